// The stand-in trace viewer in a process of its own: found by title, taking lines byte for byte,
// holding the sender and letting it go, and what a sender sees once it has gone.

#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/registry.h"
#include "tests/platform/desktop/helpers.h"
#include "tests/support/fake_viewer.h"
#include "tests/support/viewer_process.h"

namespace {

using desktoptest::ForeignPeerGuard;
using desktoptest::holdUntilReleased;
using desktoptest::kHoldMessage;
using desktoptest::sendAcross;
using desktoptest::sendLine;
using desktoptest::walkHandles;
using desktoptest::walkTitles;
using testsupport::FakeViewer;
using testsupport::ViewerProcess;

class ViewerProcessTest : public desktoptest::OwnRegistryTest {};

TEST_F(ViewerProcessTest, ProcessesFindEachOthersWindowsByTitleNewestFirst)
{
    FakeViewer own{"test"};
    ViewerProcess bare;
    ASSERT_TRUE(bare.ready()) << bare.error();
    ViewerProcess named{{"--suffix", "second"}};
    ASSERT_TRUE(named.ready()) << named.error();

    const std::vector<std::string> expected = {"Tarnwick Bulwark - second", "Tarnwick Bulwark",
                                               "Tarnwick Bulwark - test"};
    EXPECT_EQ(walkTitles(), expected);
    EXPECT_EQ(walkHandles(), (std::vector<win::Hwnd>{named.handle(), bare.handle(), own.handle()}));

    // A third process walks the same windows, this one's among them.
    QProcess lister;
    lister.start(QString::fromStdString(testsupport::viewerProgramPath()), {"--list"});
    ASSERT_TRUE(lister.waitForFinished(20000));
    EXPECT_EQ(lister.exitCode(), 0);
    EXPECT_EQ(lister.readAllStandardOutput().toStdString(),
              expected[0] + "\n" + expected[1] + "\n" + expected[2] + "\n");
}

TEST_F(ViewerProcessTest, EachLineIsPrintedByteExactAsItArrives)
{
    ViewerProcess viewer;
    ASSERT_TRUE(viewer.ready()) << viewer.error();
    const std::vector<std::string> lines = {
        "[demo] [00000] 12-16-2024 10:11:12 - start Bulwark client v5.00.00 data capture\r\n",
        "[demo] [00001] [00000.010] ->\tdemo : Main : ()\r\n",
        "[demo] [00002] [00000.020] ->\t\tdemo : Sub : (\"x\", 1)\r\n",
        "\r\n",
        "ANSI bytes caf\xE9 \x80\x9F\xFF and a tab\t\r\n",
        std::string(100 * 1000, 'w') + "\r\n",  // more than a pipe or socket buffer holds
        "no line end, passed on as it is",
    };
    std::string expected;
    for (const std::string& line : lines) {
        // From a thread of its own, so that this one keeps reading what the viewer prints.
        auto result = sendAcross(viewer.handle(), win::WM_SETTEXT,
                                 static_cast<int32_t>(line.size()), line);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.reply, 1) << line.substr(0, 40);
        expected += line;
        ASSERT_EQ(viewer.output(expected.size()), expected) << "after " << line.substr(0, 40);
    }
}

struct HoldCase {
    const char* name;
    QStringList arguments;
    bool holdByCommand;     // "hold" on standard input, else the first line holds by option
    bool releaseByCommand;  // "release" on standard input, else the viewer's own poll count
};

// Names the case in test listings.
void PrintTo(const HoldCase& c, std::ostream* out)
{
    *out << c.name;
}


class ViewerHold : public ViewerProcessTest, public testing::WithParamInterface<HoldCase> {};

TEST_P(ViewerHold, LineAnswered128HoldsUntilReleasedWhileTheHeldProgramsTimersRun)
{
    const HoldCase& c = GetParam();
    ViewerProcess viewer{c.arguments};
    ASSERT_TRUE(viewer.ready()) << viewer.error();
    win::Hwnd h = viewer.handle();
    if (c.holdByCommand) {
        ASSERT_TRUE(viewer.command("hold"));
    }

    // The held program's own timer; halfway it writes a line of its own, as an event handler
    // of a held program may, and it asks for the release when the test drives that.
    int ticks = 0;
    int32_t nestedReply = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 2)
            nestedReply = sendLine(h, "nested\r\n");
        if (ticks == 3 && c.releaseByCommand)
            viewer.command("release");
    });
    timer.start(1);

    ASSERT_EQ(sendLine(h, "holding\r\n"), 128);
    int ticksAtHold = ticks;
    int rounds = holdUntilReleased(h);
    timer.stop();
    ASSERT_GT(rounds, 0) << "still held at the deadline";
    if (c.releaseByCommand) {
        EXPECT_GE(ticks - ticksAtHold, 3) << "the timer did not run during the hold";
        EXPECT_EQ(nestedReply, 1);
    } else {
        EXPECT_EQ(rounds, 21);  // 20 polls answered "held", the 21st released
    }
    // Released: polls say so, and lines are taken again.
    EXPECT_EQ(win::SendMessage(h, kHoldMessage, 1), 0);
    EXPECT_NE(win::SendMessage(h, kHoldMessage, 2), 0);
    EXPECT_EQ(sendLine(h, "after\r\n"), 1);
    std::string expected = std::string{"holding\r\n"} +
                           (nestedReply == 1 ? "nested\r\n" : "") + "after\r\n";
    EXPECT_EQ(viewer.output(expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerHold,
    testing::Values(HoldCase{"FirstLineByOptionReleasedByCommand", {"--hold-first"}, false, true},
                    HoldCase{"ByCommandReleasedAfterPolls", {"--release-after", "20"}, true,
                             false}),
    [](const auto& info) { return std::string{info.param.name}; });

enum class Before { KeptConnection, FirstSend, Walk };

struct VanishCase {
    const char* name;
    Before noticedBy;
};

// Names the case in test listings.
void PrintTo(const VanishCase& c, std::ostream* out)
{
    *out << c.name;
}


class VanishedViewer : public ViewerProcessTest, public testing::WithParamInterface<VanishCase> {};

TEST_P(VanishedViewer, AnswersZeroAndItsEntriesGo)
{
    ViewerProcess viewer;
    ASSERT_TRUE(viewer.ready()) << viewer.error();
    win::Hwnd h = viewer.handle();
    if (GetParam().noticedBy == Before::KeptConnection) {
        ASSERT_EQ(sendLine(h, "first\r\n"), 1);
    }
    viewer.kill();

    namespace fs = std::filesystem;
    std::string folder = win::registryFolder();
    ASSERT_TRUE(fs::exists(folder + "/" + win::titleName(h))) << "a killed viewer cleans nothing";
    if (GetParam().noticedBy == Before::Walk) {
        std::vector<win::Hwnd> handles = walkHandles();
        EXPECT_EQ(std::count(handles.begin(), handles.end(), h), 0);
    } else {
        EXPECT_EQ(sendLine(h, "lost\r\n"), 0);
    }
    EXPECT_FALSE(fs::exists(folder + "/" + win::titleName(h)));
    EXPECT_FALSE(fs::exists(folder + "/" + win::socketName(h)));
    EXPECT_EQ(win::GetWindowText(h, 255), "");
    EXPECT_EQ(win::SendMessage(h, kHoldMessage, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, VanishedViewer,
                         testing::Values(VanishCase{"OnAKeptConnection", Before::KeptConnection},
                                         VanishCase{"OnTheFirstSend", Before::FirstSend},
                                         VanishCase{"OnAWalk", Before::Walk}),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(ViewerProcessTest, SenderRefusesAWindowOfAnotherUser)
{
    ViewerProcess viewer;
    ASSERT_TRUE(viewer.ready()) << viewer.error();
    {
        ForeignPeerGuard foreign;
        EXPECT_EQ(sendLine(viewer.handle(), "not for them\r\n"), 0);
    }
    // Refused, not gone: the entry stays, and the next line is the first the viewer prints.
    EXPECT_EQ(win::GetWindowText(viewer.handle(), 255), "Tarnwick Bulwark");
    EXPECT_EQ(sendLine(viewer.handle(), "after\r\n"), 1);
    EXPECT_EQ(viewer.output(7), "after\r\n");
}

}  // namespace
