// The multimedia timer: its 32-bit millisecond count and the recorded timer periods.

#include "platform/kernel/mmtimer.h"
#include "tests/support/fake_system.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

namespace {

using namespace win;
using win::fakes::FakeSystem;

TEST(TimeGetTime, CountWrapsAt32Bits)
{
    constexpr uint64_t k2to32 = uint64_t{1} << 32;
    struct Row {
        uint64_t milliseconds;
        uint32_t shown;
    } rows[] = {
        {0, 0},
        {1, 1},
        {2147483647, 2147483647},
        {2147483648, 2147483648u},  // 24.9 days: past the signed maximum, still counting up
        {k2to32 - 1, 4294967295u},  // 49.7 days less a millisecond
        {k2to32, 0},
        {k2to32 + 5, 5},
        {3 * k2to32 + 1000, 1000},
        {UINT64_MAX, 4294967295u},
    };
    for (const auto& row : rows)
        EXPECT_EQ(wrapMilliseconds(row.milliseconds), row.shown) << row.milliseconds << " ms";
}

TEST(TimeGetTime, FakeClockIsReadAtEveryCall)
{
    FakeSystem system;
    system.millisecondsSinceBoot = 1234;
    EXPECT_EQ(timeGetTime(), 1234u);
    system.millisecondsSinceBoot = (uint64_t{1} << 32) + 10;
    EXPECT_EQ(timeGetTime(), 10u);
    // A reader that takes the count as signed sees it negative after 24.9 days.
    system.millisecondsSinceBoot = 2147483648u + 500;
    EXPECT_LT(static_cast<int32_t>(timeGetTime()), 0);
}

TEST(TimeGetTime, RealCountIsTheTimeSinceBoot)
{
    double uptimeSeconds = 0;
    std::ifstream("/proc/uptime") >> uptimeSeconds;
    ASSERT_GT(uptimeSeconds, 0);
    uint32_t fromUptime = wrapMilliseconds(static_cast<uint64_t>(uptimeSeconds * 1000));
    uint32_t first = timeGetTime();
    uint32_t second = timeGetTime();
    // The count moves forward (modulo the wrap) and agrees with the kernel's uptime; uptime has
    // a resolution of 10 ms and was read first.
    EXPECT_LT(second - first, 1000u);
    EXPECT_LT(first - fromUptime, 2000u) << "uptime " << fromUptime << ", timeGetTime " << first;
}

class TimerPeriods : public ::testing::Test {
protected:
    FakeSystem system;  // starts and ends with no periods open
};

TEST_F(TimerPeriods, EachBeginIsCountedUntilItsEnd)
{
    EXPECT_EQ(openTimerPeriods(1), 0u);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(openTimerPeriods(1), 2u);
    EXPECT_EQ(openTimerPeriods(5), 1u);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(openTimerPeriods(1), 1u);
    EXPECT_EQ(openTimerPeriods(5), 1u);
}

TEST_F(TimerPeriods, EndWithoutBeginAndPeriodZeroAreRefused)
{
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO);
    EXPECT_EQ(openTimerPeriods(1), 0u);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(openTimerPeriods(0), 0u);
    timeBeginPeriod(1);
    timeEndPeriod(1);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO) << "one end per begin";
}

}  // namespace
