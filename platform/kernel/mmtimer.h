#pragma once
// The multimedia timer: milliseconds since the machine started, as a 32-bit count that wraps
// to 0 after about 49.7 days, as the original's does. The time since boot includes time spent
// suspended, since the original's count did not stop either.
//
// Timer periods: the original raised the system's timer resolution with timeBeginPeriod and
// lowered it with timeEndPeriod. Linux timers need no such request; the calls are counted per
// period so that what a program asked for can be read back.

#include <cstdint>
#include <memory>

namespace win {

inline constexpr uint32_t TIMERR_NOERROR = 0;
inline constexpr uint32_t TIMERR_NOCANDO = 97;

// Milliseconds since the machine started, wrapping at 2^32.
uint32_t timeGetTime();

// The 32-bit count that a 64-bit millisecond count shows: its low 32 bits.
uint32_t wrapMilliseconds(uint64_t milliseconds);

// Asks for a timer resolution of period ms; TIMERR_NOCANDO for a period of 0.
uint32_t timeBeginPeriod(uint32_t period);

// Withdraws one request for period ms; TIMERR_NOCANDO when none is open.
uint32_t timeEndPeriod(uint32_t period);

// Requests for period ms still open (begun and not yet ended).
uint32_t openTimerPeriods(uint32_t period);

// Forgets every open request (for test fixtures).
void resetTimerPeriods();

// Where the time comes from; the default reads CLOCK_BOOTTIME.
class ClockBackend {
public:
    virtual ~ClockBackend() = default;
    virtual uint64_t millisecondsSinceBoot() = 0;
};

// Installs a backend (nullptr restores the real one) and returns the one in use before.
std::unique_ptr<ClockBackend> setClockBackend(std::unique_ptr<ClockBackend> backend);

}  // namespace win
