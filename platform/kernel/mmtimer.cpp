/*
 * Reads milliseconds since boot through a replaceable clock backend held in one static slot, and
 * keeps a mutex-guarded count of open timer-period requests for each period. timeGetTime passes
 * the backend's 64-bit count through wrapMilliseconds. timeBeginPeriod and timeEndPeriod must pair
 * up per period for that period's count to return to 0.
 */
#include "platform/kernel/mmtimer.h"

#include <time.h>

#include <map>
#include <mutex>

namespace win {

namespace {

class BootClockBackend final : public ClockBackend {
public:
    uint64_t millisecondsSinceBoot() override
    {
        timespec now{};
        // Falls back to CLOCK_MONOTONIC, which stops during suspend, when CLOCK_BOOTTIME is
        // refused.
        if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
            clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<uint64_t>(now.tv_sec) * 1000 +
               static_cast<uint64_t>(now.tv_nsec) / 1000000;
    }
};

std::unique_ptr<ClockBackend>& clockSlot()
{
    static std::unique_ptr<ClockBackend> backend = std::make_unique<BootClockBackend>();
    return backend;
}

struct Periods {
    std::mutex mutex;
    std::map<uint32_t, uint32_t> open;
};

Periods& periods()
{
    static Periods state;
    return state;
}

}  // namespace

uint32_t wrapMilliseconds(uint64_t milliseconds)
{
    // Example: 4294967301 ms (2^32 + 5) reads 5.
    return static_cast<uint32_t>(milliseconds & 0xFFFFFFFFu);
}

uint32_t timeGetTime()
{
    return wrapMilliseconds(clockSlot()->millisecondsSinceBoot());
}

uint32_t timeBeginPeriod(uint32_t period)
{
    if (period == 0)
        return TIMERR_NOCANDO;
    auto& state = periods();
    std::lock_guard lock(state.mutex);
    // operator[] inserts 0 for a period not yet seen, so its first request makes the count 1.
    ++state.open[period];
    return TIMERR_NOERROR;
}

uint32_t timeEndPeriod(uint32_t period)
{
    auto& state = periods();
    std::lock_guard lock(state.mutex);
    auto found = state.open.find(period);
    if (found == state.open.end())
        return TIMERR_NOCANDO;
    // The entry is erased at zero, so openTimerPeriods reads 0 and a further timeEndPeriod gets
    // TIMERR_NOCANDO, as for a period never begun.
    if (--found->second == 0)
        state.open.erase(found);
    return TIMERR_NOERROR;
}

uint32_t openTimerPeriods(uint32_t period)
{
    auto& state = periods();
    std::lock_guard lock(state.mutex);
    auto found = state.open.find(period);
    return found == state.open.end() ? 0 : found->second;
}

void resetTimerPeriods()
{
    auto& state = periods();
    std::lock_guard lock(state.mutex);
    state.open.clear();
}

std::unique_ptr<ClockBackend> setClockBackend(std::unique_ptr<ClockBackend> backend)
{
    if (!backend)
        backend = std::make_unique<BootClockBackend>();
    clockSlot().swap(backend);
    return backend;
}

}  // namespace win
