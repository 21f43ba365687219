// The fault monitor's window: start-up, the exception lines of programs that die of each kind
// of fault, the access violations it leaves out, the counter that runs on across programs, and
// what it shares with the tracer's window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/app.h"
#include "platform/ui/help.h"
#include "platform/ui/msgbox.h"
#include "tests/toolkit/tool_pictures.h"
#include "tests/tools/tools_fixture.h"
#include "tools/faultmon/frmmain.h"
#include "tools/traceframe/eventlines.h"
#include "toolkit/pclasscodedialog.h"
#include "toolkit/wincompact.h"

namespace {

using faultwatch::frmMain;
using toolkittest::Ended;
using toolstest::waitFor;

// The fixed date and time that every expected exception line carries. Tests put the four-digit
// number before it and the exception name after it.
const std::string kWhen = "   03-03-1997, 10:11:12   Unhandled exception ";

// Registers the dialog server on construction and releases it on destruction, so each test starts
// with one server registered.
class FaultMonitorTest : public toolstest::ToolTest {
protected:
    FaultMonitorTest() : ToolTest("faultwatch32") { registerDialogServer(); }
    ~FaultMonitorTest() override { ReleaseDialogServer(); }

    // The window, once its one-shot timer has switched capture off.
    frmMain& start()
    {
        // startTool takes a factory, and the lambda stores the new window in m_main so the fixture
        // keeps hold of it.
        startTool([this] { return m_main = new frmMain(); });
        EXPECT_NE(m_main, nullptr);
        // Tests assert on capture state right after start, so returning before the timer fires
        // would let it switch capture off partway through a test.
        EXPECT_TRUE(waitFor([this] { return !m_main->Timer1->Enabled(); }, std::chrono::seconds(3)));
        return *m_main;
    }

    // Runs tapee dying of kind, capturing.
    void crash(frmMain& main, const std::string& kind) { runProgram(main, toolstest::kTapee, {"crash", kind}); }

private:
    frmMain* m_main = nullptr;
};

TEST_F(FaultMonitorTest, StartUpLoadsTheDialogServerAndSwitchesCaptureOffAfterHalfASecond)
{
    vb::App().PrevInstance = true;  // several may run at once
    frmMain& main = start();
    // Once start-up has run, the dialog server's object carries this name.
    EXPECT_EQ(DialogServiceObject()->name(), "DLGHOST32.ClassCodeDialog");
    EXPECT_EQ(main.Caption(), "Tarnwick Bulwark [break]");
    EXPECT_FALSE(main.capturing());
    EXPECT_FALSE(main.mnuStop->Enabled());
    EXPECT_TRUE(main.mnuStart->Enabled());
    EXPECT_EQ(main.HelpContextID(), 10003);
    EXPECT_EQ(main.mnuOpen->Name(), "mnuLaunch");
    EXPECT_EQ(main.mnuStop->Caption(), "S&top");
    EXPECT_EQ(main.mnuHelpTopics->Name(), "mnuHelpMe");
    EXPECT_EQ(main.mnuAbout->Caption(), "&About Tarnwick Bulwark...");
    EXPECT_EQ(main.mnuExit->Caption(), "E&xit\tAlt+F4");
    EXPECT_GT(main.List1->HorizontalExtent(), 2048);

    // Help Topics sends exactly one HELP_CONTEXT request carrying the window's own context id,
    // 10003.
    main.mnuHelpTopics->trigger();
    ASSERT_EQ(help->requests.size(), 1u);
    EXPECT_EQ(help->requests[0].command, ui::HELP_CONTEXT);
    EXPECT_EQ(help->requests[0].data, 10003);

    main.mnuStart->trigger();
    EXPECT_EQ(main.Caption(), "Tarnwick Bulwark [run]");
    EXPECT_TRUE(main.capturing());
}

// The window carries the tool's own icon, which its about box shows as its picture.
TEST_F(FaultMonitorTest, TheWindowHasItsIconAndTheAboutBoxShowsIt)
{
    frmMain& main = start();
    ASSERT_FALSE(main.windowIcon().isNull());
    EXPECT_TRUE(toolkittest::somethingDrawn(main.windowIcon().pixmap(32).toImage()));
    const QImage picture = toolkittest::aboutBoxPicture();
    EXPECT_TRUE(toolkittest::somethingDrawn(picture)) << "the about box shows an empty picture";
}

// Each kind makes tapee die of one fault. Since every open empties the list, exactly one line
// shows each time, while its number comes from a count that continues across runs.
TEST_F(FaultMonitorTest, EachFaultGivesItsNamedLineWithTheFaultingModule)
{
    struct Case {
        const char* kind;
        const char* name;
        bool inProgram;  // the faulting instruction lies in tapee itself, else in the C library
    };
    const Case cases[] = {
        {"intdiv", "EXCEPTION_INT_DIVIDE_BY_ZERO", true},
        {"fltdiv", "EXCEPTION_FLT_DIVIDE_BY_ZERO", true},
        {"fltinv", "EXCEPTION_FLT_INVALID_OPERATION", true},
        {"ill", "EXCEPTION_ILLEGAL_INSTRUCTION", true},
        {"trap", "EXCEPTION_BREAKPOINT", true},
        {"step", "EXCEPTION_SINGLE_STEP", true},
        {"misaligned", "EXCEPTION_DATATYPE_MISALIGNMENT", true},
        {"buserror", "EXCEPTION_IN_PAGE_ERROR", true},
        {"stack", "EXCEPTION_STACK_OVERFLOW", true},
        // Codes outside the table: an empty name.
        {"abort", "", false},
        {"sys", "", false},
    };
    frmMain& main = start();
    int16_t number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        crash(main, c.kind);
        ++number;
        const std::vector<std::string> all = lines(main);
        ASSERT_EQ(all.size(), 1u);
        // The expected line is rebuilt through lineNumberText, so number 1 gives "0001" + kWhen +
        // name + " in module ".
        const std::string head = traceframe::lineNumberText(number) + kWhen + c.name + " in module ";
        if (c.inProgram) {
            EXPECT_EQ(all[0], head + toolstest::kTapee);
        } else {
            EXPECT_TRUE(all[0].starts_with(head + "/")) << all[0];
            EXPECT_NE(all[0].find("libc"), std::string::npos) << all[0];
        }
    }
    // LineCounter ends at the number of cases, 11, so each crash added exactly one line.
    EXPECT_EQ(main.LineCounter, number);
}

TEST_F(FaultMonitorTest, AnAccessViolationAddsNoLineAndLeavesTheCounter)
{
    frmMain& main = start();
    crash(main, "intdiv");
    ASSERT_EQ(main.LineCounter, 1);
    // Opening still empties the list, but the violation adds no line and leaves LineCounter at 1.
    crash(main, "segv");
    EXPECT_TRUE(lines(main).empty()) << "opening emptied the list and the violation added nothing";
    EXPECT_EQ(main.LineCounter, 1);
    // A stack overflow is told apart from it.
    crash(main, "stack");
    ASSERT_EQ(lines(main).size(), 1u);
    // The counter stayed at 1 through the violation, so the overflow is numbered 0002.
    EXPECT_EQ(lines(main)[0], "0002" + kWhen + "EXCEPTION_STACK_OVERFLOW in module " + toolstest::kTapee);
}

TEST_F(FaultMonitorTest, TheNumberingRunsOnAcrossProgramsUntilClear)
{
    frmMain& main = start();
    crash(main, "intdiv");
    crash(main, "ill");
    // intdiv took 0001 and ill takes 0002, but only the last run's line remains.
    ASSERT_EQ(lines(main).size(), 1u) << "opening empties the list";
    EXPECT_EQ(lines(main)[0], "0002" + kWhen + "EXCEPTION_ILLEGAL_INSTRUCTION in module " + toolstest::kTapee);
    EXPECT_EQ(main.Caption(), "Tarnwick Bulwark [run]") << "an open leaves no program in the caption";

    // Clearing resets LineCounter to 0, so the next line starts again at 0001.
    main.mnuClear_Click();
    EXPECT_EQ(main.LineCounter, 0);
    crash(main, "trap");
    ASSERT_EQ(lines(main).size(), 1u);
    EXPECT_TRUE(lines(main)[0].starts_with("0001" + kWhen + "EXCEPTION_BREAKPOINT"));
}

TEST_F(FaultMonitorTest, AnsweringNoLeavesCaptureOffUntilStart)
{
    frmMain& main = start();
    // With capture off, the run adds nothing even though vbNo answers the message box.
    runProgram(main, toolstest::kTapee, {"crash", "intdiv"}, ui::vbNo);
    EXPECT_TRUE(lines(main).empty());
    EXPECT_EQ(main.LineCounter, 0);
    EXPECT_EQ(main.Caption(), "Tarnwick Bulwark [break]");

    main.mnuStart_Click();
    // The same vbNo answer now yields a line, which shows that the capture state decides, not the
    // answer.
    runProgram(main, toolstest::kTapee, {"crash", "intdiv"}, ui::vbNo);
    ASSERT_EQ(lines(main).size(), 1u);
    EXPECT_TRUE(lines(main)[0].starts_with("0001" + kWhen + "EXCEPTION_INT_DIVIDE_BY_ZERO"));
}

TEST_F(FaultMonitorTest, SignalsSentByOthersAndCleanEndsGiveNoLine)
{
    frmMain& main = start();
    // An ordinary exit with code 3 counts as a clean end and gives no line.
    runProgram(main, toolstest::kTapee, {"exit", "3"});
    EXPECT_TRUE(lines(main).empty());
    // The run is driven by hand so the test can act between start and end. tapee sleeps, and vbYes
    // is queued for the box shown on opening.
    main.ProcTap1->Arguments = {"sleep"};
    boxes->answer(ui::vbYes);
    bool ended = false;
    bool started = false;
    QObject::connect(main.ProcTap1, &win::ProcTap::RunEnded, [&] { ended = true; });
    QObject::connect(main.ProcTap1, &win::ProcTap::StartProcess, [&] { started = true; });
    main.OpenFile(toolstest::kTapee);
    // The signal is to reach the traced program itself, not the child on its way to it.
    ASSERT_TRUE(waitFor([&] { return started; }));
    ::kill(main.ProcTap1->programId(), SIGTERM);
    // The run must end from the outside SIGTERM without adding a line or moving the counter.
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_TRUE(lines(main).empty());
    EXPECT_EQ(main.LineCounter, 0);
}

TEST_F(FaultMonitorTest, ExceptionLinesFollowTheListRulesAndTheCounterStopsAt32767)
{
    frmMain& main = start();
    main.mnuStart_Click();
    // Called directly with capture on. The newline in the module path shows as '?' in the list.
    main.ProcTap1_UnhandledException(0x12345678, "/opt/odd\nmodule.so");
    ASSERT_EQ(main.List1->ListCount(), 1);
    EXPECT_EQ(main.List1->List(0), "0001" + kWhen + " in module /opt/odd?module.so")
        << "an unknown code has an empty name";

    // From 32766, the first call reaches 32767 and the second stays there, so List(2) also starts
    // with 32767 followed by three spaces.
    main.LineCounter = 32766;
    main.ProcTap1_UnhandledException(0xC0000094, "m");
    main.ProcTap1_UnhandledException(0xC0000094, "m");
    EXPECT_EQ(main.LineCounter, 32767);
    EXPECT_TRUE(main.List1->List(2).starts_with("32767   "));

    // Filling List1 to 2001 entries makes the next exception add no line, switch capture off and
    // show a critical message, which the queued vbOK closes.
    for (int i = main.List1->ListCount(); i < 2001; ++i) main.List1->AddItem("filler");
    boxes->answer(ui::vbOK);
    main.ProcTap1_UnhandledException(0xC0000094, "m");
    EXPECT_EQ(main.List1->ListCount(), 2001);
    EXPECT_FALSE(main.capturing());
    EXPECT_EQ(main.Caption(), "Tarnwick Bulwark [break]");
    EXPECT_EQ(boxes->shown().back().prompt, "List space exceeded, capture disabled. Please clear the list now.");
    EXPECT_EQ(boxes->shown().back().style, ui::vbCritical);
}

TEST_F(FaultMonitorTest, OpenSetsTheDialogServiceAndClosingReleasesIt)
{
    frmMain& main = start();
    // The queued cancel makes the open dialog come back cancelled, so no program runs. CancelError
    // staying false means the cancel raises no error, and no message box appears.
    dialogs->cancel();
    main.mnuOpen->trigger();
    const ui::FileDialogRequest& request = dialogs->lastFile();
    EXPECT_EQ(request.title, "Open Program");
    EXPECT_EQ(request.fileName, "*.exe");
    EXPECT_EQ(request.flags, 2054);
    EXPECT_FALSE(DialogService().CancelError());
    EXPECT_TRUE(boxes->shown().empty());

    // Exit ends the tool by throwing Ended, and closing leaves the dialog service object released.
    EXPECT_THROW(main.mnuExit->click(), Ended);
    EXPECT_TRUE(DialogServiceObject().isNothing());
}

}  // namespace
