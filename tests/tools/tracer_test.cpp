// The process tracer's window: start-up, the lines of a traced program's events, the list's
// capacity and counter, opening a program through the menu and the recent-file list, Copy,
// Clear, Print and closing the window during a run.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/types.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/runtime/app.h"
#include "platform/runtime/files.h"
#include "platform/ui/fonts.h"
#include "platform/ui/help.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/screen.h"
#include "print/print_forms.h"
#include "print/frmprint.h"
#include "tests/support/menu_look.h"
#include "tests/toolkit/tool_pictures.h"
#include "tests/tools/tools_fixture.h"
#include "tools/traceframe/eventlines.h"
#include "tools/tracer/frmmain.h"
#include "toolkit/pclasscodedialog.h"
#include "toolkit/wincompact.h"

namespace {

using proctrace::frmMain;
using toolkittest::Ended;
using toolstest::waitFor;

// Fixture for the tracer's main window, run as proctrace32, with helpers that make dated copies of
// files in the program's temp folder and build the tail a line gives such a copy.
class TracerTest : public toolstest::ToolTest {
protected:
    TracerTest() : ToolTest("proctrace32") {}

    frmMain& start()
    {
        // The factory keeps the window it makes so that the test can reach it; a start-up that
        // never calls it leaves m_main null, which the expectation reports.
        startTool([this] { return m_main = new frmMain(); });
        EXPECT_NE(m_main, nullptr);
        return *m_main;
    }

    // A copy of a file in the temp folder under name, dated 4 March 1997 05:06:07.
    std::string dated(const std::string& source, const std::string& name) const
    {
        const std::filesystem::path copy = program.path() / name;
        // Overwriting lets a test make the same name twice.
        std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
        // Owner read, write and execute are added so that the copy can be run and its time set.
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        // A fixed date makes the tail of every line about the copy known ahead.
        toolstest::setModified(copy, 1997, 3, 4, 5, 6, 7);
        return copy.string();
    }

    static std::string size(const std::string& path)
    {
        return std::to_string(std::filesystem::file_size(path));
    }

    // The tail a line gives the dated copies.
    static std::string tail(const std::string& path)
    {
        // For a copy of 12345 bytes this gives ", <no version info>, 3/4/1997 5:06:07 AM, 12345".
        return ", <no version info>, 3/4/1997 5:06:07 AM, " + size(path);
    }

private:
    frmMain* m_main = nullptr;
};

TEST_F(TracerTest, StartUpSetsCaptureOnAndTheTimerNamesAllFilesOnce)
{
    frmMain& main = start();
    EXPECT_EQ(main.Caption(), "Tarnwick Bulwark");
    EXPECT_TRUE(main.capturing());
    EXPECT_TRUE(main.mnuStop->Enabled());
    // The counter starts at 0, so the first line gets number 0001.
    EXPECT_EQ(main.LineCounter, 0);
    EXPECT_EQ(main.CurrentProgram, "All files");
    EXPECT_TRUE(main.ProcTap1->Enabled);
    // ToolTest clears HelpHint, so this text is the start-up's own.
    EXPECT_EQ(HelpHint, "\r\rFor help on this topic press F1 now.");
    EXPECT_EQ(main.mnuAbout->Caption(), "&About Tarnwick Bulwark...");
    EXPECT_EQ(main.mnuExit->Caption(), "E&xit\tAlt+F4");
    EXPECT_EQ(main.HelpContextID(), 500);
    EXPECT_FALSE(DialogServiceObject().isNothing()) << "the window makes its dialog service";
    // The list scrolls across 2048 letters "w" of the window's designed font, in pixels.
    const QFontMetricsF designed(ui::fontFor("MS Sans Serif", 8.25, true));
    EXPECT_NEAR(main.List1->HorizontalExtent(), designed.horizontalAdvance(QString(2048, 'w')), 2);

    // Timer1 fires once and is then off; 3 seconds bound the wait.
    ASSERT_TRUE(waitFor([&] { return !main.Timer1->Enabled(); }, std::chrono::seconds(3)));
    EXPECT_EQ(main.Caption(), "All files - Tarnwick Bulwark [run]");
    // It fired once: a later Stop's caption stays.
    main.mnuStop_Click();
    // done() never holds, so this runs the event loop for the whole 700 milliseconds, time enough
    // for a timer still running to rewrite the caption.
    waitFor([] { return false; }, std::chrono::milliseconds(700));
    EXPECT_EQ(main.Caption(), "All files - Tarnwick Bulwark [break]");
    EXPECT_FALSE(main.capturing());
}

TEST_F(TracerTest, TheMenusCarryTheirCaptionsShortcutsAndHiddenItems)
{
    frmMain& main = start();
    struct Item {
        ui::Menu* menu;
        const char* name;
        const char* caption;
        const char* keys;
        bool visible;
    };
    // Two items' names differ from the members holding them: mnuOpen is named mnuChoose and
    // mnuHelpTopics mnuHelpOnHelp. Print Setup and the recent-file separator are hidden at start.
    const Item items[] = {
        {main.mnuFile, "mnuFile", "&File", "", true},
        {main.mnuOpen, "mnuChoose", "&Open...", "Ctrl+O", true},
        {main.mnuSetup, "mnuSetup", "Print Set&up...", "", false},
        {main.mnuPrint, "mnuPrint", "&Print...", "Ctrl+P", true},
        {main.mnuRecentFiles[0], "mnuRecentFiles", "-", "", false},
        {main.mnuEdit, "mnuEdit", "&Edit", "", true},
        {main.mnuCopy, "mnuCopy", "&Copy to Clipboard", "Ctrl+C", true},
        {main.mnuClear, "mnuClear", "Clear &Window", "Ctrl+Z", true},
        {main.mnuRun, "mnuRun", "&Run", "", true},
        {main.mnuStart, "mnuStart", "&Start", "F5", true},
        {main.mnuStop, "mnuStop", "&Stop", "Shift+F5", true},
        {main.mnuHelpTopics, "mnuHelpOnHelp", "Help &Topics", "F1", true},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(item.menu->Name(), item.name);
        EXPECT_EQ(item.menu->Caption(), item.caption);
        // An item with no shortcut gives an empty string.
        EXPECT_EQ(item.menu->shortcut().toString().toStdString(), item.keys);
        EXPECT_EQ(item.menu->isVisible(), item.visible);
    }
    // Recent-file entries 1 to 4 stay hidden until programs are opened.
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(main.mnuRecentFiles[i]->isVisible());

    // Help Topics asks for the window's context, 500.
    main.mnuHelpTopics->trigger();
    ASSERT_EQ(help->requests.size(), 1u);
    EXPECT_EQ(help->requests[0].command, ui::HELP_CONTEXT);
    EXPECT_EQ(help->requests[0].data, 500);
}

// The File menu's lines (under Open, above the recent files once there are any, above Exit) and
// the Help menu's are plain separators, drawn with nothing at their left.
TEST_F(TracerTest, TheMenusSeparatorsAreDrawnAsPlainLines)
{
    frmMain& main = start();
    // One finished run puts the program in the recent files, which shows the separator above them.
    runProgram(main, toolstest::kTapee, {"exit", "0"});
    ASSERT_TRUE(main.mnuRecentFiles[0]->isVisible());
    for (ui::Menu* title : {main.mnuFile, main.mnuHelp}) {
        int lines = 0;
        for (QAction* action : title->menu()->actions()) {
            auto* item = dynamic_cast<ui::Menu*>(action);
            // Only visible ui::Menu items captioned "-" count as separators; other actions and
            // hidden lines are skipped.
            if (item == nullptr || item->Caption() != "-" || !item->isVisible()) continue;
            ++lines;
            EXPECT_TRUE(testsupport::drawnAsPlainSeparator(*title->menu(), item))
                << title->Name() << " " << item->Name();
        }
        // Three lines in the File menu once the recent files show, one in Help.
        EXPECT_EQ(lines, title == main.mnuFile ? 3 : 1) << title->Name();
    }
}

// The window carries the tool's own icon, which its about box shows as its picture.
TEST_F(TracerTest, TheWindowHasItsIconAndTheAboutBoxShowsIt)
{
    frmMain& main = start();
    ASSERT_FALSE(main.windowIcon().isNull());
    EXPECT_TRUE(toolkittest::somethingDrawn(main.windowIcon().pixmap(32).toImage()));
    const QImage picture = toolkittest::aboutBoxPicture();
    EXPECT_TRUE(toolkittest::somethingDrawn(picture)) << "the about box shows an empty picture";
}

TEST_F(TracerTest, OnlyExecsAndTheirEndsGiveProcessLines)
{
    frmMain& main = start();
    // Each case gives tapee's arguments and the number of Start Process lines its run should give.
    const struct {
        std::vector<std::string> arguments;
        int starts;
    } cases[] = {
        {{"exit", "0"}, 1},
        {{"threads", "3"}, 1},                                   // threads give no line
        {{"fork"}, 1},                                           // nor a fork without exec
        {{"forkexec", toolstest::kTapee, "exit", "0"}, 2},      // the child's exec does
        {{"exec", toolstest::kTapee, "exit", "0"}, 2},          // and so does an exec in place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        runProgram(main, toolstest::kTapee, c.arguments);
        int starts = 0;
        int ends = 0;
        for (const std::string& line : lines(main)) {
            // The two spaces and the trailing comma keep the match to lines about the tapee path
            // itself.
            if (line.find("  Start Process " + toolstest::kTapee + ", ") != std::string::npos) ++starts;
            if (line.find("  End Process " + toolstest::kTapee + ", ") != std::string::npos) ++ends;
        }
        EXPECT_EQ(starts, c.starts);
        // An exec in place ends one process, whose last image is named once.
        EXPECT_EQ(ends, c.arguments.front() == "exec" ? 1 : c.starts);
    }
}

TEST_F(TracerTest, APreviousInstanceEndsTheNewOneBeforeItTouchesTheSettingsFile)
{
    vb::App().PrevInstance = true;
    // startTool throws Ended when start-up ends the tool, and the settings file must still not
    // exist afterwards.
    EXPECT_THROW(startTool([] { return new frmMain(); }), Ended);
    EXPECT_FALSE(std::filesystem::exists(traceframe::TraceWindow::settingsFile()));
    // The earlier instance turns the new one away with no box shown.
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(TracerTest, ATracedProgramGivesNumberedLinesOfItsProcessAndModules)
{
    frmMain& main = start();
    // Dated copies make the tail of their Start, End and Load lines known.
    const std::string tapee = dated(toolstest::kTapee, "tapee");
    const std::string library = dated(toolstest::plugin(0), "libfirst.so");
    const std::string report = (program.path() / "report.txt").string();
    runProgram(main, tapee, {"load", report, library});

    // The only box is the question before capture starts.
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].prompt, "Start capturing now?");
    EXPECT_EQ(boxes->shown()[0].style, ui::vbYesNo + ui::vbQuestion);
    EXPECT_EQ(boxes->shown()[0].title, "Tarnwick Bulwark");
    // The caption names the program, the title and the capture state, [run] while capturing.
    EXPECT_EQ(main.Caption(), tapee + " - Tarnwick Bulwark [run]");
    EXPECT_EQ(main.CurrentProgram, tapee);
    // The program's folder became the current folder.
    EXPECT_EQ(std::filesystem::current_path(), program.path());

    const std::vector<std::string> all = lines(main);
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all.front(), "0001  10:11:12  Start Process " + tapee + tail(tapee));
    // The last line's number is the count of lines: with 12 lines it starts with
    // lineNumberText(12).
    EXPECT_EQ(all.back(), traceframe::lineNumberText(static_cast<int16_t>(all.size())) +
                              "  10:11:12  End Process " + tapee + tail(tapee));
    std::optional<std::size_t> loadAt;
    std::optional<std::size_t> unloadAt;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string number = traceframe::lineNumberText(static_cast<int16_t>(i + 1));
        // Sixteen characters cover the number, two spaces, the 8-character time and two more
        // spaces: 4 + 2 + 8 + 2.
        EXPECT_EQ(all[i].substr(0, 16), number + "  10:11:12  ") << "numbered in order: " << all[i];
        if (all[i] == number + "  10:11:12  Load Module " + library + tail(library)) loadAt = i;
        // Unload lines name the file and give no tail.
        if (all[i] == number + "  10:11:12  Unload Module " + library) unloadAt = i;
    }
    ASSERT_TRUE(loadAt.has_value()) << "no load line of the library";
    ASSERT_TRUE(unloadAt.has_value()) << "no unload line of the library";
    EXPECT_LT(*loadAt, *unloadAt);
    // The C library comes in at start, with its real facts.
    const auto libc = std::find_if(all.begin(), all.end(), [](const std::string& line) {
        return line.find("  Load Module /") != std::string::npos && line.find("libc.so") != std::string::npos;
    });
    ASSERT_NE(libc, all.end());
    // Like the dated copies, it carries no version info.
    EXPECT_NE(libc->find(", <no version info>, "), std::string::npos);
    // No number was skipped, so the counter equals the number of lines.
    EXPECT_EQ(main.LineCounter, static_cast<int16_t>(all.size()));
}

TEST_F(TracerTest, ControlCharactersOfAFileNameShowAsQuestionMarks)
{
    frmMain& main = start();
    // The name holds a line break and a control byte, each shown as a question mark.
    const std::string library = dated(toolstest::plugin(1), std::string("lib\nodd\x01name.so"));
    const std::string shown = (program.path() / "lib?odd?name.so").string();
    runProgram(main, toolstest::kTapee, {"load", (program.path() / "report.txt").string(), library});

    const std::vector<std::string> all = lines(main);
    EXPECT_NE(std::find_if(all.begin(), all.end(),
                           [&](const std::string& line) {
                               // The tail is built from the real file, so its date and size are
                               // read under the unmangled name.
                               return line.ends_with("  Load Module " + shown + tail(library));
                           }),
              all.end());
    EXPECT_NE(std::find_if(all.begin(), all.end(),
                           [&](const std::string& line) { return line.ends_with("  Unload Module " + shown); }),
              all.end());
    main.mnuCopy_Click();
    const std::string copied = clipboard->contents;
    // The line break inside the file name does not reach the clipboard as an extra line.
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), static_cast<long>(all.size()))
        << "one line break per line";
}

TEST_F(TracerTest, AnsweringNoAfterStartUpStillListsTheProgramsEvents)
{
    frmMain& main = start();
    // The start-up caption timer writes the caption whatever the capture state, so it has to
    // be done before the caption can show what No left.
    ASSERT_TRUE(waitFor([&] { return !main.Timer1->Enabled(); }));
    // No while capturing leaves capture on, so the run is still listed.
    runProgram(main, toolstest::kTapee, {"exit", "0"}, ui::vbNo);
    EXPECT_TRUE(main.capturing());
    EXPECT_EQ(main.Caption(), "All files - Tarnwick Bulwark [run]") << "No leaves the caption as it was";
    ASSERT_FALSE(lines(main).empty());
    EXPECT_TRUE(lines(main).front().starts_with("0001  10:11:12  Start Process " + toolstest::kTapee + ", "));

    // With capture off, No keeps it off and nothing is listed or counted.
    main.mnuStop_Click();
    runProgram(main, toolstest::kTapee, {"exit", "0"}, ui::vbNo);
    EXPECT_TRUE(lines(main).empty());
    EXPECT_EQ(main.LineCounter, 0);
    // The caption still takes the new program's name, with [break] for capture off.
    EXPECT_EQ(main.Caption(), toolstest::kTapee + " - Tarnwick Bulwark [break]");
}

TEST_F(TracerTest, LinesThatArriveDuringTheQuestionMayBeCleared)
{
    frmMain& main = start();
    for (const int16_t reply : {ui::vbYes, ui::vbNo}) {
        SCOPED_TRACE(reply);
        main.ProcTap1->Arguments = {"exit", "0"};
        // The first box, the start question, gets Yes after a line is added while it is open; the
        // second, asking to clear the window, gets reply.
        boxes->answerAfter([&](const auto&) { main.List1->AddItem("an event that came meanwhile"); }, ui::vbYes);
        boxes->answer(reply);
        bool ended = false;
        auto connection = QObject::connect(main.ProcTap1, &win::ProcTap::RunEnded, [&] { ended = true; });
        main.OpenFile(toolstest::kTapee);
        // A line already in the list makes OpenFile ask whether to clear it.
        ASSERT_EQ(boxes->shown().back().prompt, "Clear window now?");
        EXPECT_EQ(boxes->shown().back().style, ui::vbYesNo + ui::vbQuestion);
        // Yes clears the line that came meanwhile; No keeps it.
        EXPECT_EQ(main.List1->ListCount(), reply == ui::vbYes ? 0 : 1);
        // Each run ends before the next opens, so the two never overlap.
        ASSERT_TRUE(waitFor([&] { return ended; }));
        QObject::disconnect(connection);
    }
}

TEST_F(TracerTest, AnEventWhoseFileIsNotFoundTakesANumberButNoLine)
{
    frmMain& main = start();
    runProgram(main, toolstest::kTapee, {"exit", "0"});
    // Taken after a full run, so the checks below see only the effect of the next event.
    const int16_t counted = main.LineCounter;
    const auto listed = main.List1->ListCount();
    main.ProcTap1_StartProcess(0x7fffffff);  // a task no event named
    EXPECT_EQ(main.LineCounter, counted + 1);
    EXPECT_EQ(main.List1->ListCount(), listed);
    // The next line shows the skipped number.
    main.ProcTap1_EndProcess(static_cast<uint32_t>(main.ProcTap1->programId()));
    ASSERT_EQ(main.List1->ListCount(), listed + 1);
    // counted + 1 went to the event with no line, so this line shows counted + 2.
    EXPECT_TRUE(main.List1->List(listed).starts_with(traceframe::lineNumberText(static_cast<int16_t>(counted + 2)) +
                                                     "  10:11:12  End Process "));
}

TEST_F(TracerTest, TheListTakes2001LinesThenCaptureGoesOffWithAMessage)
{
    frmMain& main = start();
    runProgram(main, toolstest::kTapee, {"exit", "0"});
    // The ended run's task is known to the window, so events for it give lines.
    const auto task = static_cast<uint32_t>(main.ProcTap1->programId());
    // Clear empties the list and sets the counter back to 0.
    main.mnuClear_Click();
    for (int i = 0; i < 2000; ++i) main.List1->AddItem("filler");

    // The 2001st line still fits, numbered 0001 because of the clear.
    main.ProcTap1_StartProcess(task);
    ASSERT_EQ(main.List1->ListCount(), 2001);
    EXPECT_TRUE(main.List1->List(2000).starts_with("0001  10:11:12  Start Process "));
    EXPECT_TRUE(main.capturing());

    // OK for the message the next event raises.
    boxes->answer(ui::vbOK);
    main.ProcTap1_StartProcess(task);
    EXPECT_EQ(main.List1->ListCount(), 2001);
    EXPECT_EQ(main.LineCounter, 2) << "the lost line's number is taken";
    EXPECT_FALSE(main.capturing());
    EXPECT_EQ(main.Caption(), toolstest::kTapee + " - Tarnwick Bulwark [break]");
    ASSERT_EQ(boxes->shown().back().prompt, "List space exceeded, capture disabled. Please clear the list now.");
    EXPECT_EQ(boxes->shown().back().style, ui::vbCritical);
    EXPECT_EQ(boxes->shown().back().title, "Tarnwick Bulwark");

    // Capture off: nothing counted; Start again with the list still full: the message again.
    const auto shownBefore = boxes->shown().size();
    // With capture off the event is neither counted nor answered with a box.
    main.ProcTap1_StartProcess(task);
    EXPECT_EQ(main.LineCounter, 2);
    EXPECT_EQ(boxes->shown().size(), shownBefore);
    // Start turns capture on; with the list still full the end event takes number 3 and the
    // message turns capture off again.
    main.mnuStart_Click();
    boxes->answer(ui::vbOK);
    main.ProcTap1_EndProcess(task);
    EXPECT_EQ(main.LineCounter, 3);
    EXPECT_FALSE(main.capturing());
}

TEST_F(TracerTest, TheCounterStopsAt32767AndTheToolRunsOn)
{
    frmMain& main = start();
    runProgram(main, toolstest::kTapee, {"exit", "0"});
    const auto task = static_cast<uint32_t>(main.ProcTap1->programId());
    main.mnuClear_Click();
    // Set directly one below the int16_t maximum of 32767.
    main.LineCounter = 32766;
    main.ProcTap1_StartProcess(task);
    main.ProcTap1_StartProcess(task);
    // The first start takes 32767; the second cannot go higher and shows the same number again.
    EXPECT_EQ(main.LineCounter, 32767);
    ASSERT_EQ(main.List1->ListCount(), 2);
    EXPECT_TRUE(main.List1->List(0).starts_with("32767  10:11:12  Start Process "));
    EXPECT_TRUE(main.List1->List(1).starts_with("32767  10:11:12  Start Process "));
}

TEST_F(TracerTest, CopyJoinsEveryLineWithALineBreakAndAnEmptyListCopiesNothing)
{
    frmMain& main = start();
    clipboard->contents = "earlier";
    main.mnuCopy_Click();
    // An empty list still writes the clipboard, replacing what was there with an empty string.
    EXPECT_EQ(clipboard->contents, "");

    main.List1->AddItem("0001  first");
    main.List1->AddItem("0002  second");
    main.mnuCopy->trigger();
    // Each line, the last included, is followed by a carriage return and line feed.
    EXPECT_EQ(clipboard->contents, "0001  first\r\n0002  second\r\n");
}

TEST_F(TracerTest, ClearEmptiesTheListAndStartsTheNumbersAgain)
{
    frmMain& main = start();
    runProgram(main, toolstest::kTapee, {"exit", "0"});
    ASSERT_GT(main.LineCounter, 1);
    main.mnuClear->trigger();
    EXPECT_EQ(main.List1->ListCount(), 0);
    EXPECT_EQ(main.LineCounter, 0);
    // After Clear the next event's line is numbered 0001 again.
    main.ProcTap1_EndProcess(static_cast<uint32_t>(main.ProcTap1->programId()));
    ASSERT_EQ(main.List1->ListCount(), 1);
    EXPECT_TRUE(main.List1->List(0).starts_with("0001  10:11:12  End Process " + toolstest::kTapee + ", "));
}

TEST_F(TracerTest, OpenAsksTheDialogServiceForAProgramAndCancelDoesNothing)
{
    frmMain& main = start();
    // The next file dialog is cancelled.
    dialogs->cancel();
    main.mnuOpen->trigger();
    const ui::FileDialogRequest& request = dialogs->lastFile();
    EXPECT_EQ(request.title, "Open Program");
    EXPECT_EQ(request.fileName, "*.exe");
    EXPECT_EQ(request.defaultExt, "exe");
    // The flags are checked as the whole number the request carries.
    EXPECT_EQ(request.flags, 2054);
    ASSERT_EQ(request.filters.size(), 1u);
    // The dialog is owned by the main window's handle.
    EXPECT_EQ(request.owner, main.hWnd());
    EXPECT_TRUE(boxes->shown().empty()) << "a cancelled dialog opens nothing";
    EXPECT_EQ(main.CurrentProgram, "All files");
    // The mouse pointer is back to default after the cancelled dialog.
    EXPECT_EQ(ui::Screen().MousePointer(), ui::vbDefault);

    main.ProcTap1->Arguments = {"exit", "0"};
    // This time the dialog returns the tapee, which is then run with the question answered Yes.
    dialogs->chooseFile(toolstest::kTapee);
    boxes->answer(ui::vbYes);
    bool ended = false;
    QObject::connect(main.ProcTap1, &win::ProcTap::RunEnded, [&] { ended = true; });
    main.mnuOpen->trigger();
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_EQ(main.CurrentProgram, toolstest::kTapee);
    EXPECT_FALSE(lines(main).empty());
}

TEST_F(TracerTest, TheRecentFileMenuListsOpenedProgramsAndReopensThem)
{
    frmMain& main = start();
    const std::string first = dated(toolstest::kTapee, "first");
    const std::string second = dated(toolstest::kTapee, "second");
    runProgram(main, first, {"exit", "0"});
    runProgram(main, second, {"exit", "0"});
    ASSERT_TRUE(main.mnuRecentFiles[1]->isVisible());
    // The newest program takes &1 and the one before it moves to &2.
    EXPECT_EQ(main.mnuRecentFiles[1]->Caption(), "&1 " + second);
    EXPECT_EQ(main.mnuRecentFiles[2]->Caption(), "&2 " + first);
    EXPECT_TRUE(main.mnuRecentFiles[0]->isVisible());
    // Stored beside the executable, in a file named after it.
    EXPECT_TRUE(std::filesystem::exists(program.path() / "proctrace32.INI"));

    // Leaving the program's folder shows that reopening makes it current again.
    std::filesystem::current_path("/");
    bool ended = false;
    QObject::connect(main.ProcTap1, &win::ProcTap::RunEnded, [&] { ended = true; });
    boxes->answer(ui::vbYes);
    // Entry 2 holds the first program.
    main.mnuRecentFiles[2]->trigger();
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_EQ(main.CurrentProgram, first);
    EXPECT_EQ(std::filesystem::current_path(), program.path()) << "the program's folder is current";
    ASSERT_FALSE(lines(main).empty());
    // The reopened run lists from 0001 with the first copy's date and size.
    EXPECT_EQ(lines(main).front(), "0001  10:11:12  Start Process " + first + tail(first));
    EXPECT_EQ(main.mnuRecentFiles[1]->Caption(), "&1 " + first) << "the reopened program moves up";
}

TEST_F(TracerTest, PrintSendsEveryLineToThePrinter)
{
    frmMain& main = start();
    const std::vector<std::string> listed = {"0001  10:11:12  Start Process /a/b", "0002  10:11:12  End Process /a/b"};
    for (const std::string& line : listed) main.List1->AddItem(line);
    // The callback handles the print options dialog when it opens modally: Results is checked, the
    // second box hidden, selection printing off, and Command1 confirms.
    ui::onNextModal([](ui::Form& form) {
        auto& dialog = static_cast<frmPrintOptions&>(form);
        EXPECT_EQ(dialog.Check1[0]->Caption(), "Results");
        EXPECT_EQ(dialog.Check1[0]->Value(), 1);
        EXPECT_FALSE(dialog.Check1[1]->isVisible());
        EXPECT_FALSE(dialog.Option3[0]->isEnabled()) << "no selection to print";
        dialog.Command1->click();
    });
    boxes->answer(ui::vbOK);  // the job was sent
    main.mnuPrint->trigger();

    std::vector<std::string> printed;
    // Collects the text of every piece of every printed row, so each listed line can be looked up.
    for (const auto& row : printer->rows) {
        for (const auto& piece : row.pieces) printed.push_back(piece.text);
    }
    for (const std::string& line : listed) {
        EXPECT_NE(std::find(printed.begin(), printed.end(), line), printed.end()) << line;
    }
    // The last box reports where the job was sent.
    EXPECT_NE(boxes->shown().back().prompt.find("has been sent to Recording Printer"), std::string::npos);
}

// The state letter of /proc/PID/stat and the TracerPid of /proc/PID/status.
struct ProcessState {
    // '?' and -1 stay when the files give nothing for them.
    char state = '?';
    int tracer = -1;
};

// Reads a process's state and tracer from /proc; nullopt when the stat file gives no state, as
// when the process is gone.
std::optional<ProcessState> processState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name sits in parentheses and can hold spaces or ')', so the last ')' is
    // searched: in "42 (tapee) S 1" the state S sits two characters after it.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
    ProcessState result;
    result.state = text[close + 2];
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // "TracerPid:" is 10 characters; stoi skips the tab before the number, which is 0 when
        // nothing traces the process.
        if (line.starts_with("TracerPid:")) result.tracer = std::stoi(line.substr(10));
    }
    return result;
}

TEST_F(TracerTest, ClosingTheWindowStopsTheControlAndTheProgramRunsOnUntraced)
{
    frmMain& main = start();
    // A sleeping program stays alive past the window's end.
    main.ProcTap1->Arguments = {"sleep"};
    boxes->answer(ui::vbYes);
    main.OpenFile(toolstest::kTapee);
    // The first line shows that the run is under way before the window closes.
    ASSERT_TRUE(waitFor([&] { return main.List1->ListCount() > 0; }));
    const pid_t pid = main.ProcTap1->programId();
    ASSERT_GT(pid, 0);

    // Exit ends the tool through Ended, stopping the control as it goes.
    EXPECT_THROW(main.mnuExit->click(), Ended);
    const std::optional<ProcessState> state = processState(pid);
    ASSERT_TRUE(state.has_value()) << "the program still runs";
    EXPECT_EQ(state->tracer, 0) << "no longer traced";
    // Neither a tracing stop 't' nor a stopped 'T': the program was let go running.
    EXPECT_NE(state->state, 't');
    EXPECT_NE(state->state, 'T');
    ::kill(pid, SIGKILL);
    // It was this process's child: reap it so that nothing is left behind.
    ::waitpid(pid, nullptr, 0);
}

TEST_F(TracerTest, OpeningTheNextProgramDoesNotWaitOnAProgramThatBentItsModuleList)
{
    frmMain& main = start();
    const std::filesystem::path bent = program.path() / "bent";
    ::setenv("TAPEE_BENT", bent.c_str(), 1);
    // TAPEE_BENT names the file the program creates once it has bent its module list; the variable
    // is set only around this start.
    main.ProcTap1->Arguments = {"hostile", "cycle", "0"};
    boxes->answer(ui::vbYes);
    main.OpenFile(toolstest::kTapee);
    ::unsetenv("TAPEE_BENT");
    const pid_t pid = main.ProcTap1->programId();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(bent); }));
    // The program is calling the linker's hook over its circular list by now.
    waitFor([] { return false; }, std::chrono::milliseconds(1000));

    main.ProcTap1->Arguments = {"exit", "0"};
    boxes->answer(ui::vbYes);  // Start capturing now?
    // Times the second OpenFile, which has to stop the old run before starting the next.
    QElapsedTimer timer;
    timer.start();
    main.OpenFile(toolstest::kTapee);
    // The old run's stop may hold the window up to a second; starting the next run is quick.
    EXPECT_LT(timer.elapsed(), 1500);
    // A new program runs, not the old one.
    EXPECT_NE(main.ProcTap1->programId(), pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace
