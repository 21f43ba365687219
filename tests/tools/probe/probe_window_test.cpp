// The window probe's main window, started through the tools' start-up with a screen whose window
// under the pointer the test sets.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWindow>

#include <optional>

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/ui/form.h"
#include "platform/ui/help.h"
#include "tests/support/fake_screen_windows.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "tests/toolkit/tool_pictures.h"
#include "toolkit/pclasscodedialog.h"
#include "toolkit/toolframe.h"
#include "toolkit/wincompact.h"
#include "tools/probe/frmmain.h"

namespace {

// Fixture that starts the probe's main form through startTool and gives each test a fake screen
// whose window facts it sets, with a way to wait on the probe's reads of that screen.
class ProbeWindowTest : public toolkittest::ToolkitTest {
protected:
    ProbeMainForm& start()
    {
        // The factory keeps the form it makes in m_main; should start-up never call it, m_main
        // stays null and the expectation below reports that.
        startTool([this] { return m_main = new ProbeMainForm(); });
        EXPECT_NE(m_main, nullptr);
        return *m_main;
    }

    // Runs the event loop until the probe has looked at the screen `looks` more times.
    bool waitForLooks(int looks)
    {
        // The target counts from the looks already made, so earlier phases do not satisfy it: with
        // 5 looks so far, waitForLooks(2) waits for the seventh.
        const int target = screenWindows->looks + looks;
        // Ten seconds bound the wait, so a timer that never ticks fails the test instead of
        // hanging it.
        QDeadlineTimer deadline(10000);
        while (screenWindows->looks < target && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return screenWindows->looks >= target;
    }

    // Tests set the facts the fake screen reports and read looks, the count of times the probe
    // asked for them.
    testsupport::FakeScreenWindowsScope screenWindows;

private:
    ProbeMainForm* m_main = nullptr;
};

TEST_F(ProbeWindowTest, StartsAsDesignedHoldingTheDialogService)
{
    // An error the start-up ignored earlier does not stop the dialog service from loading.
    vb::Err().Number = 53;
    ProbeMainForm& main = start();
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.SplashSize);
    EXPECT_EQ(main.mnuAbout->Caption(), "&About Tarnwick Bulwark...");
    EXPECT_EQ(main.mnuExit->Caption(), "E&xit \tAlt+F4");
    EXPECT_EQ(main.mnuKeepOnTop->Caption(), "Keep on &Top");
    EXPECT_EQ(main.mnuKeepOnTop->shortcut(), QKeySequence("Ctrl+T"));
    EXPECT_FALSE(main.mnuKeepOnTop->Checked());
    EXPECT_EQ(main.mnuHelpMe->shortcut(), QKeySequence("F1"));
    EXPECT_EQ(main.HelpContextID(), 300);
    EXPECT_EQ(main.Timer1->Interval(), 10);
    EXPECT_TRUE(main.Timer1->Enabled());
    EXPECT_TRUE(DialogServiceReady);
    EXPECT_FALSE(DialogServiceObject().isNothing());
    // The streamed prompt is evaluated only when the expectation fails, that is when the list is
    // not empty, so front() is only reached when there is a shown box to name.
    EXPECT_TRUE(boxes->shown().empty()) << boxes->shown().front().prompt;
}

// The window carries the tool's own icon, which its about box shows as its picture.
TEST_F(ProbeWindowTest, TheWindowHasItsIconAndTheAboutBoxShowsIt)
{
    ProbeMainForm& main = start();
    ASSERT_FALSE(main.windowIcon().isNull());
    EXPECT_TRUE(toolkittest::somethingDrawn(main.windowIcon().pixmap(32).toImage()));
    const QImage picture = toolkittest::aboutBoxPicture();
    EXPECT_TRUE(toolkittest::somethingDrawn(picture)) << "the about box shows an empty picture";
}

TEST_F(ProbeWindowTest, EveryTickShowsTheWindowUnderThePointer)
{
    // The facts land in handle, parent, ctrlid, cap, txt, modhwnd, progname and classname in that
    // order; 0x00A00007 gives 10485767, and 0xC0400000 taken as a signed 32-bit number gives
    // -1069547520.
    screenWindows->facts = {0x00A00007, 0x00A00003, 0, "Open <i>file</i>", "&Cancel && close",
                            static_cast<int32_t>(0xC0400000u), "/usr/bin/editor", "Button"};
    ProbeMainForm& main = start();
    // Two looks make sure at least one whole tick has read these facts and written the labels
    // before they are checked.
    ASSERT_TRUE(waitForLooks(2)) << "the timer runs from the start";
    // Numbers that are not negative carry a leading space where a sign would go; the negative one
    // at modhwnd does not.
    EXPECT_EQ(main.handle->Caption(), " 10485767");
    EXPECT_EQ(main.parent->Caption(), " 10485763");
    EXPECT_EQ(main.ctrlid->Caption(), " 0");
    EXPECT_EQ(main.cap->Caption(), "Open <i>file</i>");
    EXPECT_EQ(main.cap->text(), "Open <i>file</i>") << "window texts are never markup";
    EXPECT_EQ(main.txt->Caption(), "&Cancel && close");
    EXPECT_EQ(main.modhwnd->Caption(), "-1069547520");
    EXPECT_EQ(main.progname->Caption(), "/usr/bin/editor");
    EXPECT_EQ(main.classname->Caption(), "Button");

    // The pointer moves to the bare desktop: every label follows at the next tick.
    screenWindows->facts = {};
    // Empty facts give zero numbers and empty strings, which the labels must show rather than keep
    // the old values.
    ASSERT_TRUE(waitForLooks(2));
    EXPECT_EQ(main.handle->Caption(), " 0");
    EXPECT_EQ(main.parent->Caption(), " 0");
    EXPECT_EQ(main.cap->Caption(), "");
    EXPECT_EQ(main.txt->Caption(), "");
    EXPECT_EQ(main.modhwnd->Caption(), " 0");
    EXPECT_EQ(main.progname->Caption(), "");
    EXPECT_EQ(main.classname->Caption(), "");
}

TEST_F(ProbeWindowTest, KeepOnTopSwitchesTheTopmostBandBothWays)
{
    ProbeMainForm& main = start();
    const QRect placed = main.geometry();
    // Four triggers check both directions twice, each against the geometry taken before the first.
    for (const bool expected : {true, false, true, false}) {
        main.mnuKeepOnTop->trigger();
        EXPECT_EQ(main.mnuKeepOnTop->Checked(), expected);
        EXPECT_EQ(main.TopMost(), expected);
        EXPECT_EQ(main.geometry(), placed) << "place and size are kept";
    }
}

TEST_F(ProbeWindowTest, ExitQuitsHelpReleasesTheDialogServiceAndEnds)
{
    ProbeMainForm& main = start();
    // The F1 item asks the help service for the window's context, 300.
    main.mnuHelpMe->trigger();
    ASSERT_EQ(help->requests.size(), 1u);
    EXPECT_EQ(help->requests[0].command, ui::HELP_CONTEXT);
    EXPECT_EQ(help->requests[0].data, 300);

    // Left empty if the click returns without ending, which then fails the check against 0.
    std::optional<int> exitCode;
    try {
        main.mnuExit->click();
    } catch (const toolkittest::Ended& ended) {
        exitCode = ended.exitCode;
    }
    EXPECT_EQ(exitCode, 0);
    // Exit sends HELP_QUIT after the earlier request and releases the dialog service before
    // ending.
    ASSERT_EQ(help->requests.size(), 2u);
    EXPECT_EQ(help->requests[1].command, ui::HELP_QUIT);
    EXPECT_FALSE(DialogServiceReady);
    EXPECT_TRUE(DialogServiceObject().isNothing());
}

}  // namespace
