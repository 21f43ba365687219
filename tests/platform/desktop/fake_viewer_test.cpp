// The in-process trace viewer that other suites use in place of the viewer program.

#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/desktop.h"
#include "tests/platform/desktop/helpers.h"
#include "tests/support/fake_viewer.h"

namespace {

using desktoptest::holdUntilReleased;
using desktoptest::kHoldMessage;
using desktoptest::sendAcross;
using desktoptest::sendLine;
using testsupport::FakeViewer;

// Each test gets a runtime directory of its own, so the viewer registers in an empty registry and
// is the first top-level window the desktop walk below finds.
class FakeViewerTest : public desktoptest::OwnRegistryTest {};

TEST_F(FakeViewerTest, IsFoundByTitleAndRecordsLinesFromAnyThread)
{
    // The suffix is appended to the bare title after " - ", as the walk's expected title shows.
    FakeViewer viewer{"unit"};
    EXPECT_EQ(win::GetWindowText(win::GetWindow(win::GetDesktopWindow(), win::GW_CHILD), 255),
              "Tarnwick Bulwark - unit");
    EXPECT_EQ(sendLine(viewer.handle(), "one\r\n"), 1);
    // sendLine sends from this thread, while sendAcross sends from another thread through the
    // window's socket; both are recorded, in order, and answered 1.
    EXPECT_EQ(sendAcross(viewer.handle(), win::WM_SETTEXT, 5, "two\r\n").reply, 1);
    EXPECT_EQ(viewer.lines(), (std::vector<std::string>{"one\r\n", "two\r\n"}));
    // Messages it doesn't know are answered 0 and record nothing.
    EXPECT_EQ(win::SendMessage(viewer.handle(), win::WM_USER + 1, 1), 0);
    // A hold poll whose wParam is neither 1 nor 2, the two poll kinds used below, is treated like
    // an unknown message.
    EXPECT_EQ(win::SendMessage(viewer.handle(), kHoldMessage, 3), 0);
    EXPECT_EQ(viewer.lines().size(), 2u);
}

TEST_F(FakeViewerTest, TitleWithoutSuffixIsTheBareName)
{
    FakeViewer viewer;
    EXPECT_EQ(viewer.title(), "Tarnwick Bulwark");
    EXPECT_EQ(win::GetWindowText(viewer.handle(), 255), "Tarnwick Bulwark");
}

TEST_F(FakeViewerTest, HoldEndsWhenTheTestReleasesWhileTimersRun)
{
    FakeViewer viewer;
    viewer.holdNextLine();
    int ticks = 0;
    QTimer timer;
    // The timer ticks only while this thread runs its events, which holdUntilReleased does between
    // its polls; the third tick releases the hold, so ticks >= 3 shows the hold outlasted several
    // turns of the loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 3)
            viewer.release();
    });
    timer.start(1);

    // A held line is answered 128 rather than 1, which tells the sender to start polling.
    ASSERT_EQ(sendLine(viewer.handle(), "held\r\n"), 128);
    EXPECT_TRUE(viewer.held());
    EXPECT_GT(holdUntilReleased(viewer.handle()), 0);
    EXPECT_GE(ticks, 3);
    EXPECT_FALSE(viewer.held());
    // Only the next line holds: the one after goes straight on.
    EXPECT_EQ(sendLine(viewer.handle(), "free\r\n"), 1);
}

TEST_F(FakeViewerTest, PollsAnswerAsTheHoldStands)
{
    FakeViewer viewer;
    // No hold: the first poll already lets the program go.
    EXPECT_EQ(win::SendMessage(viewer.handle(), kHoldMessage, 1), 0);
    EXPECT_NE(win::SendMessage(viewer.handle(), kHoldMessage, 2), 0);

    viewer.holdNextLine();
    // Per the table below, the first two rounds of polls still find it held, and from the fifth
    // poll on both kinds see it released.
    viewer.releaseAfterPolls(2);
    ASSERT_EQ(sendLine(viewer.handle(), "held\r\n"), 128);
    const struct {
        int32_t wParam;
        bool released;  // the reply tells the program to go on
    } polls[] = {{1, false}, {2, false}, {1, false}, {2, false}, {1, true}, {2, true}};
    for (size_t i = 0; i < std::size(polls); ++i) {
        int32_t reply = win::SendMessage(viewer.handle(), kHoldMessage, polls[i].wParam);
        // The two poll kinds signal release in opposite ways: wParam 1 ("still holding?") ends the
        // hold on a reply of 0, and wParam 2 ("released?") ends it on a non-zero reply.
        bool released = polls[i].wParam == 1 ? reply == 0 : reply != 0;
        EXPECT_EQ(released, polls[i].released) << "poll " << i << " wParam " << polls[i].wParam;
    }
    EXPECT_EQ(viewer.polls(), 2);
}

TEST_F(FakeViewerTest, LineDuringAHoldCanHoldAgain)
{
    FakeViewer viewer;
    viewer.holdNextLine();
    ASSERT_EQ(sendLine(viewer.handle(), "outer\r\n"), 128);
    viewer.holdNextLine();
    // A line sent during a hold is recorded and can be held in turn; one release ends both holds,
    // so the sender gets free on its first round.
    EXPECT_EQ(sendLine(viewer.handle(), "inner\r\n"), 128);
    viewer.release();
    EXPECT_EQ(holdUntilReleased(viewer.handle()), 1);
    EXPECT_EQ(viewer.lines(), (std::vector<std::string>{"outer\r\n", "inner\r\n"}));
}

}  // namespace
