/*
 * Checks the window probe's label texts. probeLabels turns one PointerWindowFacts into strings,
 * writing numbers in Str form with a leading space and passing texts through unchanged. probeNow
 * asks the fake screen backend afresh on every call.
 */
#include "tools/probe/probe_labels.h"

#include <gtest/gtest.h>

#include "tests/support/fake_screen_windows.h"

namespace {

TEST(ProbeLabels, NumbersAsStrWritesThemTextsAsTheyAre)
{
    win::PointerWindowFacts facts;
    facts.handle = 0x00A00007;
    facts.parent = 0;
    facts.controlId = 0;
    facts.parentText = "";
    facts.text = "<b>Not bold</b> & more";
    facts.moduleHandle = static_cast<int32_t>(0xC0400000u);
    facts.moduleName = "/usr/bin/xterm";
    facts.className = "XTerm";

    const probe::ProbeLabels labels = probe::probeLabels(facts);
    // 0x00A00007 is 10485767 in decimal. A non-negative number gets one leading space, so 0 prints
    // as " 0".
    EXPECT_EQ(labels.handle, " 10485767");
    EXPECT_EQ(labels.parent, " 0");
    EXPECT_EQ(labels.ctrlid, " 0");
    EXPECT_EQ(labels.cap, "");
    EXPECT_EQ(labels.txt, "<b>Not bold</b> & more");
    // 0xC0400000 cast to int32_t is 3225419776 - 4294967296 = -1069547520, and the minus sign
    // takes the place of the leading space.
    EXPECT_EQ(labels.modhwnd, "-1069547520");
    EXPECT_EQ(labels.progname, "/usr/bin/xterm");
    EXPECT_EQ(labels.classname, "XTerm");
}

TEST(ProbeLabels, EveryLookIsFresh)
{
    testsupport::FakeScreenWindowsScope screen;
    screen->facts.handle = 42;
    screen->facts.parent = 41;
    screen->facts.parentText = "Dialog";
    screen->facts.text = "OK";
    EXPECT_EQ(probe::probeNow().handle, " 42");
    EXPECT_EQ(probe::probeNow().cap, "Dialog");
    screen->facts = {};
    const probe::ProbeLabels nothing = probe::probeNow();
    EXPECT_EQ(nothing.handle, " 0");
    EXPECT_EQ(nothing.cap, "");
    EXPECT_EQ(nothing.txt, "");
    // Three probeNow calls made three looks, so nothing is kept between calls.
    EXPECT_EQ(screen->looks, 3);
}

}  // namespace
