/*
 * Checks the gauge's memory text in three ways. currentMemoryText reads the fake system's memory
 * status and writes seven lines, each ending in " \r", with numbers grouped by the active locale's
 * separator. memoryText formats a status it is given directly. captionAtRefresh decides what the
 * window caption becomes on each tick. Each parameterised case installs its own FakeSystem and
 * locale, and both last only for that test.
 */
#include "tools/gauge/memory_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_locale.h"
#include "tests/support/fake_system.h"

namespace {

using win::MemoryFigures;
using win::fakes::kGiB;
using win::fakes::kMiB;

// One machine: the figures handed to the fake system and the exact text expected from them.
struct TextCase {
    const char* name;
    MemoryFigures figures;
    std::string expected;
};

class MemoryTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MemoryTextTest, SevenLinesFromTheStatus)
{
    win::fakes::FakeSystem machine;
    vb::fakes::ScopedLocale locale(vb::fakes::usLocale());
    // Figures run in MEMORYSTATUS order: load, total and available physical, total and available
    // page file, total and available virtual.
    machine.memory = GetParam().figures;
    EXPECT_EQ(gauge::currentMemoryText(), GetParam().expected);
}

// The cases show that a zero figure prints as nothing, leaving a line that starts with " bytes",
// and that figures below 1,000, such as 999, print ungrouped. In the clamped case, 3 GiB fits and
// prints as 3,221,225,472, while kTotalVirtual32 less 300 MiB gives 2,147,352,576 - 314,572,800 =
// 1,832,779,776.
INSTANTIATE_TEST_SUITE_P(
    Machines, MemoryTextTest,
    ::testing::Values(
        TextCase{"SmallMachine",
                 {45, 512 * kMiB, 200000000, 1536 * kMiB, 1000000000, win::kTotalVirtual32,
                  2000000000},
                 "45% resources remaining \r"
                 "536,870,912 bytes total physical \r"
                 "200,000,000 bytes available physical \r"
                 "1,610,612,736 bytes total page file \r"
                 "1,000,000,000 bytes available page file \r"
                 "2,147,352,576 bytes total virtual \r"
                 "2,000,000,000 bytes available virtual \r"},
        // Figures past 4 GiB - 1 read as that, as the 32-bit status holds them, and never
        // negative past 2 GiB.
        TextCase{"LargeMachineClamped",
                 {25, 16 * kGiB, 4 * kGiB, 20 * kGiB, 3 * kGiB, win::kTotalVirtual32,
                  win::kTotalVirtual32 - 300 * kMiB},
                 "25% resources remaining \r"
                 "4,294,967,295 bytes total physical \r"
                 "4,294,967,295 bytes available physical \r"
                 "4,294,967,295 bytes total page file \r"
                 "3,221,225,472 bytes available page file \r"
                 "2,147,352,576 bytes total virtual \r"
                 "1,832,779,776 bytes available virtual \r"},
        TextCase{"NoPageFile",
                 {7, 999, 1000, 0, 0, 1, 12},
                 "7% resources remaining \r"
                 "999 bytes total physical \r"
                 "1,000 bytes available physical \r"
                 " bytes total page file \r"
                 " bytes available page file \r"
                 "1 bytes total virtual \r"
                 "12 bytes available virtual \r"},
        TextCase{"AllInUse",
                 {100, 0, 0, 0, 0, 0, 0},
                 "100% resources remaining \r"
                 " bytes total physical \r"
                 " bytes available physical \r"
                 " bytes total page file \r"
                 " bytes available page file \r"
                 " bytes total virtual \r"
                 " bytes available virtual \r"}),
    [](const auto& info) { return std::string(info.param.name); });

// Under the German locale the group separator is '.', so 3000000000 prints as 3.000.000.000. The
// text is cut before the available-physical label, so only the first three fields are compared.
TEST(MemoryText, GroupsWithTheLocalesSeparator)
{
    vb::fakes::ScopedLocale locale(vb::fakes::germanLocale());
    win::MEMORYSTATUS status;
    status.dwMemoryLoad = 45;
    status.dwTotalPhys = 3000000000u;
    status.dwAvailPhys = 1234567;
    const std::string text = gauge::memoryText(status);
    EXPECT_EQ(text.substr(0, text.find(" bytes available physical")),
              "45% resources remaining \r3.000.000.000 bytes total physical \r1.234.567");
}

// One caption case: whether the window is minimised, its caption before the tick, and what
// captionAtRefresh should return, where nullopt means the caption is left alone.
struct CaptionCase {
    const char* name;
    bool minimised;
    std::string caption;
    std::optional<std::string> expected;
};

class CaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionTest, FollowsTheTextOnlyWhileMinimised)
{
    const CaptionCase& c = GetParam();
    // Every case passes the same text and name. Not minimised, the name comes back even when the
    // caption already holds it. Minimised, the text comes back with its '\r' kept, but only when
    // it differs from the caption.
    EXPECT_EQ(gauge::captionAtRefresh(c.minimised, c.caption, "1% resources remaining \r",
                                      "Tarnwick Bulwark"),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    States, CaptionTest,
    ::testing::Values(
        CaptionCase{"NormalSetsTheNameEvenWhenItHasIt", false, "Tarnwick Bulwark",
                    "Tarnwick Bulwark"},
        CaptionCase{"RestoredGetsTheNameBack", false, "1% resources remaining \r",
                    "Tarnwick Bulwark"},
        CaptionCase{"MinimisedTakesTheText", true, "Tarnwick Bulwark",
                    "1% resources remaining \r"},
        CaptionCase{"MinimisedUnchangedTextSetsNothing", true, "1% resources remaining \r",
                    std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
