// The demonstration program end to end, through its real window: each error button clicked, the
// report dialog answered, then the trace lines and the report in the log file and the trace stack
// afterwards; the option boxes, the help line, the load and the end of the program. Built once for
// each build of the program; the rows carry both builds' line numbers and module texts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "demo/frmbwdemo.h"
#include "interceptor/bulwark.h"
#include "interceptor/errcategory.h"
#include "interceptor/frmbulwark.h"
#include "interceptor/instrumented.h"
#include "platform/runtime/app.h"
#include "platform/runtime/files.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/twips.h"
#include "tests/interceptor/client_fixture.h"

namespace {

// Every exit call the program made: module, procedure and argument text.
struct ExitCall {
    std::string module;
    std::string procedure;
    std::string arguments;
};
// A function-local static, built on its first call and kept for the whole test program, so each
// recorded exit survives until the fixture's constructor empties it at the start of the next test.
std::vector<ExitCall>& exitCalls()
{
    static std::vector<ExitCall> calls;
    return calls;
}

}  // namespace

namespace {

// The views are copied into owned strings because the list keeps them after the call returns,
// while the caller's texts need not live that long.
void recordExit(std::string_view module, std::string_view procedure, const std::string& arguments)
{
    exitCalls().push_back({std::string(module), std::string(procedure), arguments});
}

// Every test of the program sees its exit calls.
[[maybe_unused]] const bool exitsWatched = (bulwark::exitWatch = recordExit, true);

}  // namespace

namespace {

// BULWSHOW_VB5 picks which of the two builds of the program this test binary checks; kSecond then
// chooses every build-dependent text and line number below.
constexpr bool kSecond = BULWSHOW_VB5 != 0;
const std::string kExe = kSecond ? "bulwshow" : "bulwshow32";
// The module texts: the window's file and the demo module's.
const std::string W = kSecond ? "BulwShow" : "bulwshow";
const std::string M = kSecond ? "BulwShow" : "BULWSHOW";

// The line a row expects in this build.
int32_t lineOf(int32_t inBulwshow32, int32_t inBulwshow) { return kSecond ? inBulwshow : inBulwshow32; }

// Thrown by the end handler the fixture installs, so the program's End leaves through an exception
// that a test can catch instead of ending the test process.
struct ProgramEnded {
    int code;
};

// Matches may overlap because the search resumes one character after each hit: count("aaa", "aa")
// is 2.
int count(const std::string& text, const std::string& what)
{
    int found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return found;
}

class Demo : public clienttest::ClientTest {
protected:
    // The application names are set before the window loads, because trace lines, log records and
    // the introduction box's title read them; the settings send traces and error reports into the
    // one log that traceLines reads.
    Demo()
    {
        vb::App().EXEName = kExe;
        vb::App().Title = kExe;
        vb::SetProjectName(kExe);
        // Trace and error reports into one log beside the program, entry lines with arguments.
        writeSettings("[log file]\r\nWrite To Disk=1\r\nCapture To Disk=1\r\nLog File=demo.log\r\n"
                      "[include]\r\nResources=0\r\nMemory=0\r\nArguments=1\r\nUser=0\r\n");
        // The previous end handler is kept so the destructor can put it back for the tests that
        // follow.
        m_savedEnd = vb::setEndHandler([](int code) { throw ProgramEnded{code}; });
        // The exit list is static and outlives each test, so it is emptied here before the window
        // is loaded.
        exitCalls().clear();
    }

    ~Demo() override
    {
        // Clears any user-action hook a test installed, so a later test's errors are not answered
        // by it.
        setUserActionHook(nullptr);
        vb::setEndHandler(m_savedEnd);
        // A test that clicks Check1 turns the client off; this puts it back on for the next test.
        bwDisabled = 0;
    }

    // Loads the window as the program starts: the introduction box first, then the window.
    frmBWDEMO& start()
    {
        // The answer is queued before instance() because loading the window shows the introduction
        // box, and an unanswered modal box would block the load.
        boxes->answer(ui::vbOK);
        frmBWDEMO& window = frmBWDEMO::instance();
        // Activating the window and processing pending events lets the load finish before the test
        // starts clicking; the first two trace lines are always Form_Load's entry and exit.
        window.activateWindow();
        QApplication::processEvents();
        return window;
    }

    std::string log() const { return clienttest::readFile(path("demo.log")); }

    // The entry, exit and error lines of the log, from the arrow (or "ERROR") on, CR LF dropped.
    std::vector<std::string> traceLines() const
    {
        std::vector<std::string> lines;
        const std::string text = log();
        size_t from = 0;
        while (from < text.size()) {
            size_t end = text.find("\r\n", from);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(from, end - from);
            // Skips the CR LF; for a last line with no CR LF, from ends at size + 2 and the loop
            // stops.
            from = end + 2;
            for (const char* mark : {"] ->", "] <-", "] ERROR "}) {
                const size_t at = line.find(mark);
                // Cutting at at + 2 drops "] ", so each kept line starts with "->", "<-" or "ERROR
                // ", the form entry, exitOf and the expected error lines use.
                if (at != std::string::npos) lines.push_back(line.substr(at + 2));
            }
        }
        return lines;
    }

    // The next report dialog is answered with Continue; what it showed as the error number is kept.
    void continueInDialog()
    {
        // The action is registered for the next modal form only; it has to be in place before the
        // click, because the dialog opens and runs inside that click.
        ui::onNextModal([this](ui::Form& form) {
            auto& dialog = static_cast<frmBULWARK&>(form);
            // The caption is kept as the dialog shows it, with its leading blank: " 68" for error
            // 68.
            dialogNumbers.push_back(dialog.ErrNo->Caption());
            dialog.qvCtrlContinue->click();
        });
    }

    std::vector<std::string> dialogNumbers;

private:
    vb::EndHandler m_savedEnd;
};

// An entry line and the exit line that repeats it.
std::string entry(int depth, const std::string& text) { return "->" + std::string(depth, '\t') + text; }
// Depth d gives d tabs after the arrow, so the outermost procedure of a path, at index 0, has
// none.
std::string exitOf(int depth, const std::string& text) { return "<-" + std::string(depth, '\t') + text; }

struct ErrorReport {
    std::string module;
    std::string procedure;
    // The line in the failing procedure for this build, chosen by lineOf.
    int32_t line;
    int32_t number;
    std::string description;
};

struct ButtonCase {
    const char* name;
    // A member pointer, so a row can name its button before the window exists and reach it on
    // whatever instance start returns.
    ui::CommandButton* frmBWDEMO::*button;
    // The procedures on the path down, outermost first, as their entry lines show them.
    std::function<std::vector<std::string>()> path;
    ErrorReport report;
};

std::ostream& operator<<(std::ostream& out, const ButtonCase& c) { return out << c.name; }

std::vector<ButtonCase> buttonCases()
{
    // Each path is a function so that App().Path and CurDir() are read while the test runs, after
    // the fixture and the window have set them, and not when the rows are built.
    return {
        {"DeviceUnavailable", &frmBWDEMO::Command1,
         [] {
             // The module text that Initialize and PositionFirst carry in this build.
             const std::string& home = kSecond ? M : W;
             return std::vector<std::string>{
                 W + " : Sub Command1_Click : ()",
                 home + " : Sub Initialize : (Title$=" + kExe + ", Path$=" + vb::App().Path + ")",
                 home + " : Sub PositionFirst : ()",
                 W + " : Function GetFirstFile : (Drive$=4:, Direc$=DOS, file$=\\*.*)"};
         },
         {W, "Function GetFirstFile", lineOf(530, 750), 68, "Device unavailable"}},
        {"InvalidProperty", &frmBWDEMO::Command3,
         [] {
             return std::vector<std::string>{W + " : Sub Command3_Click : ()",
                                             M + " : Sub SizeForm : (FormWidth%=-10)"};
         },
         {M, "Sub SizeForm", lineOf(30, 70), 380, "Invalid property value"}},
        {"FileNotFound", &frmBWDEMO::Command4,
         [] {
             return std::vector<std::string>{W + " : Sub Command4_Click : ()",
                                             M + " : Sub RemoteProc : ()"};
         },
         {M, "Sub RemoteProc", lineOf(20, 40), 53, "File not found"}},
        {"Overflow", &frmBWDEMO::Command5,
         [] { return std::vector<std::string>{W + " : Sub Command5_Click : ()"}; },
         {W, "Sub Command5_Click", lineOf(440, 520), 6, "Overflow"}},
        {"ComponentFailure", &frmBWDEMO::Command6,
         [] {
             // The drive argument is the current directory at the moment the row's path is built.
             return std::vector<std::string>{W + " : Sub Command6_Click : ()",
                                             M + " : Sub ConnectDLLServices : (iService=7)",
                                             M + " : Sub Services_GetSpace : (sDrive$=" + vb::CurDir() + ")"};
         },
         {M, "Sub Services_GetSpace", lineOf(50, 610), 429, "ActiveX component can't create object"}},
        {"RemoteDatabaseError", &frmBWDEMO::Command7,
         [] { return std::vector<std::string>{W + " : Sub Command7_Click : ()"}; },
         {W, "Sub Command7_Click", lineOf(490, 610), 3024, "Couldn't find file."}},
    };
}

class ErrorButton : public Demo, public testing::WithParamInterface<ButtonCase> {};

TEST_P(ErrorButton, ReportsTheErrorWhereItArisesAndLeavesEveryLevel)
{
    const ButtonCase& c = GetParam();
    frmBWDEMO& window = start();
    const double widthBefore = window.Width();
    // Registered before the click because the report dialog is modal and opens inside the click.
    continueInDialog();

    (window.*c.button)->click();

    // Zero pending actions means the registered action ran, so the dialog was shown exactly for
    // this error.
    EXPECT_EQ(ui::pendingModalActions(), 0u) << "the report dialog was not shown";
    EXPECT_EQ(dialogNumbers, std::vector<std::string>{" " + std::to_string(c.report.number)});

    // Entry lines down to the failing procedure, its error line, then the exits innermost first.
    const std::vector<std::string> path = c.path();
    std::vector<std::string> expected;
    // Entry lines go down the path, one tab deeper at each level.
    for (size_t depth = 0; depth < path.size(); ++depth)
        expected.push_back(entry(static_cast<int>(depth), path[depth]));
    // The viewer-style error line: number, place, line of this build, then the description.
    expected.push_back("ERROR " + std::to_string(c.report.number) + " at " + c.report.module +
                       " : " + c.report.procedure + " : Line " + std::to_string(c.report.line) +
                       " : " + c.report.description);
    // Counts down without going below zero on the unsigned index: for a path of 4 the exits come
    // at depths 3, 2, 1, 0.
    for (size_t depth = path.size(); depth-- > 0;)
        expected.push_back(exitOf(static_cast<int>(depth), path[depth]));
    const std::vector<std::string> lines = traceLines();
    ASSERT_GE(lines.size(), 2u) << log();
    // The load handler's own entry and exit come first.
    EXPECT_EQ(lines[0], entry(0, W + " : Sub Form_Load : ()"));
    EXPECT_EQ(lines[1], exitOf(0, W + " : Sub Form_Load : ()"));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected) << log();

    // One report in the error log, naming the place and the error.
    const std::string text = log();
    // Exactly one report: the error is reported once, where it arises, and not again at each level
    // it passes through.
    EXPECT_EQ(count(text, "Error Information"), 1) << text;
    EXPECT_NE(text.find("Module        " + c.report.module + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Procedure     " + c.report.procedure + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Line Number   " + std::to_string(c.report.line) + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error No.     " + std::to_string(c.report.number) + "\r\n"), std::string::npos) << text;
    // The category text is computed by the interceptor's own mapping from the error number, so a
    // row needs only the number.
    EXPECT_NE(text.find("Category      " + bulwark::pfCategoryName(bulwark::pfErrCategory(c.report.number)) +
                        " error\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Description   " + c.report.description + "\r\n"), std::string::npos) << text;

    // Every level left through its exit part; the program goes on with its window.
    EXPECT_EQ(state().level, 0);
    EXPECT_TRUE(window.isLoaded());
    EXPECT_TRUE(window.isVisible());
    // For the SizeForm row (width -10) the refused width must leave the window unchanged; for
    // every other row it checks that nothing resized it.
    EXPECT_EQ(window.Width(), widthBefore) << "a refused width leaves the window as it was";
}

INSTANTIATE_TEST_SUITE_P(Buttons, ErrorButton, testing::ValuesIn(buttonCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Demo, ComponentFailureGoneOnPastTheCreationFailsAgainOnTheObjectNeverMade)
{
    frmBWDEMO& window = start();
    // The first error goes on with the next statement; the second one is answered in the dialog.
    int calls = 0;
    // The hook answers the first error with 2 and returns 0 from then on, so only the second
    // error, 91, reaches the dialog.
    setUserActionHook([&]() -> int16_t { return ++calls == 1 ? 2 : 0; });
    continueInDialog();

    window.Command6->click();

    EXPECT_EQ(dialogNumbers, std::vector<std::string>{" 91"});
    std::vector<std::string> errors;
    for (const std::string& line : traceLines())
        if (line.rfind("ERROR", 0) == 0) errors.push_back(line);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "ERROR 429 at " + M + " : Sub Services_GetSpace : Line " +
                              std::to_string(lineOf(50, 610)) + " : ActiveX component can't create object",
                          "ERROR 91 at " + M + " : Sub Services_GetSpace : Line " +
                              std::to_string(lineOf(60, 620)) +
                              " : Object variable or With block variable not set"}));
    // Both errors are written to the log, although only one was shown in the dialog.
    EXPECT_EQ(count(log(), "Error Information"), 2);
    EXPECT_EQ(state().level, 0);
}

TEST_F(Demo, GetFirstFileShowsItsArgumentsAtEntryAndAtExit)
{
    frmBWDEMO& window = start();
    continueInDialog();
    window.Command1->click();

    const std::string arguments = "(Drive$=4:, Direc$=DOS, file$=\\*.*)";
    EXPECT_NE(log().find(" : Function GetFirstFile : " + arguments + "\r\n"), std::string::npos);
    std::vector<std::string> exits;
    // Exactly one exit call for GetFirstFile, carrying the same argument text as its entry line.
    for (const ExitCall& call : exitCalls())
        if (call.procedure == "Function GetFirstFile") exits.push_back(call.module + "|" + call.arguments);
    EXPECT_EQ(exits, std::vector<std::string>{W + "|" + arguments});
}

TEST_F(Demo, GetFirstFileWritesTheFoundNameBackAndShowsItAtExit)
{
    frmBWDEMO& window = start();
    clienttest::writeFile(path("found.txt"), "x");
    std::string drive;
    std::string direc = folder();
    std::string file = "/*.txt";
    // Called directly, so the reference arguments can be read back after the call.
    EXPECT_EQ(window.GetFirstFile(drive, direc, file), 0);
    EXPECT_EQ(file, "found.txt");
    ASSERT_FALSE(exitCalls().empty());
    // The exit call shows the arguments as they are at exit, with the found name written back into
    // file$.
    EXPECT_EQ(exitCalls().back().arguments, "(Drive$=, Direc$=" + direc + ", file$=found.txt)");
    // The entry line in the log still shows the pattern, because it was written before the call
    // changed file$.
    EXPECT_NE(log().find(" : Function GetFirstFile : (Drive$=, Direc$=" + direc + ", file$=/*.txt)\r\n"),
              std::string::npos)
        << "the entry line keeps the value at entry";
}

TEST_F(Demo, MouseOverAControlTracesOneProcedureAndSetsTheHelpLine)
{
    frmBWDEMO& window = start();
    // 80, 20 pixels at 15 twips to the pixel: 1200, 300 twips.
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 20), window.Command1->mapToGlobal(QPointF(80, 20)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window.Command1, &move);

    const std::string text = W + " : Sub Command1_MouseMove : (Button=0, Shift=0, X=1200, Y=300)";
    const std::vector<std::string> lines = traceLines();
    // Four lines, Form_Load's pair plus one pair for the mouse move, prove that a single procedure
    // was traced for the move.
    ASSERT_EQ(lines.size(), 4u) << log();
    EXPECT_EQ(lines[2], entry(0, text));
    EXPECT_EQ(lines[3], exitOf(0, text));
    ASSERT_FALSE(exitCalls().empty());
    EXPECT_EQ(exitCalls().back().arguments, "(Button=0, Shift=0, X=1200, Y=300)");
    EXPECT_EQ(window.Label1->Caption(),
              "This error happens within a local SUB or FUNCTION, and is handled within that SUB or "
              "FUNCTION.");
}

struct HelpCase {
    const char* name;
    // A function of the window, because the controls exist only after start has loaded it.
    std::function<QWidget*(frmBWDEMO&)> control;
    // The procedure text as the program spells it, lower-case initials included ("Sub
    // check6_MouseMove").
    const char* procedure;
    const char* help;
};

std::ostream& operator<<(std::ostream& out, const HelpCase& c) { return out << c.name; }

class HelpLine : public Demo, public testing::WithParamInterface<HelpCase> {};

TEST_P(HelpLine, MovingOverTheControlRunsItsHandlerAndShowsItsHelp)
{
    frmBWDEMO& window = start();
    QWidget* control = GetParam().control(window);
    // 3, 3 pixels at 15 twips to the pixel reach the handler as X=45, Y=45.
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), control->mapToGlobal(QPointF(3, 3)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(control, &move);

    EXPECT_EQ(window.Label1->Caption(), GetParam().help);
    ASSERT_FALSE(exitCalls().empty());
    EXPECT_EQ(exitCalls().back().module, W);
    EXPECT_EQ(exitCalls().back().procedure, GetParam().procedure);
    EXPECT_EQ(exitCalls().back().arguments, "(Button=0, Shift=0, X=45, Y=45)");
    // One entry line: the move ran the handler once and nothing else traced that procedure.
    EXPECT_EQ(count(log(), "->" + W + " : " + GetParam().procedure + " : (Button=0"), 1) << log();
}

INSTANTIATE_TEST_SUITE_P(
    Controls, HelpLine,
    testing::Values(
        HelpCase{"Command1", [](frmBWDEMO& w) -> QWidget* { return w.Command1; }, "Sub Command1_MouseMove",
                 "This error happens within a local SUB or FUNCTION, and is handled within that SUB or "
                 "FUNCTION."},
        HelpCase{"Command3", [](frmBWDEMO& w) -> QWidget* { return w.Command3; }, "Sub Command3_MouseMove",
                 "This error happens in a remote module, and is handled in the remote module."},
        HelpCase{"Command4", [](frmBWDEMO& w) -> QWidget* { return w.Command4; }, "Sub Command4_MouseMove",
                 "This error happens within a SUB or FUNCTION, and is not handled within the SUB or "
                 "FUNCTION where the error occured, but in the SUB or FUNCTION that called it."},
        HelpCase{"Command5", [](frmBWDEMO& w) -> QWidget* { return w.Command5; }, "Sub Command5_MouseMove",
                 "This button generates an overflow, handled locally."},
        HelpCase{"Command6", [](frmBWDEMO& w) -> QWidget* { return w.Command6; }, "Sub Command6_MouseMove",
                 "Trap a series of errors from components"},
        HelpCase{"Command7", [](frmBWDEMO& w) -> QWidget* { return w.Command7; }, "Sub Command7_MouseMove",
                 "This button demonstrates the Visual Basic support for remote errors."},
        HelpCase{"Check1", [](frmBWDEMO& w) -> QWidget* { return w.Check1; }, "Sub Check1_MouseMove",
                 "Clear this box to see how Visual Basic handles these errors without BULWARK. WARNING! "
                 "It won't be a pretty site though."},
        HelpCase{"Check2", [](frmBWDEMO& w) -> QWidget* { return w.Check2; }, "Sub Check2_MouseMove",
                 "This box controls whether memory is shown routine-by-routine"},
        HelpCase{"Check3", [](frmBWDEMO& w) -> QWidget* { return w.Check3; }, "Sub Check3_MouseMove",
                 "This box controls whether resources is shown routine-by-routine"},
        HelpCase{"Check4", [](frmBWDEMO& w) -> QWidget* { return w.Check4; }, "Sub Check4_MouseMove",
                 "This box controls whether arguments are shown routine-by-routine"},
        HelpCase{"Check5", [](frmBWDEMO& w) -> QWidget* { return w.Check5; }, "Sub Check5_MouseMove",
                 "This box controls whether user-defined information is shown routine-by-routine"},
        HelpCase{"Check6", [](frmBWDEMO& w) -> QWidget* { return w.Check6; }, "Sub check6_MouseMove",
                 "This box controls whether errors are shown to the user or not."},
        HelpCase{"Check7", [](frmBWDEMO& w) -> QWidget* { return w.Check7; }, "Sub check7_MouseMove",
                 "This box controls whether tracing is on or off"},
        HelpCase{"Check8", [](frmBWDEMO& w) -> QWidget* { return w.Check8; }, "Sub check8_MouseMove",
                 "This box controls whether errors are written to the log file or not."},
        HelpCase{"Text1", [](frmBWDEMO& w) -> QWidget* { return w.Text1; }, "Sub text1_MouseMove",
                 "This is the log file name to write errors into."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Demo, TheExitButtonAndTheFramesLeaveTheHelpLineAsItIs)
{
    frmBWDEMO& window = start();
    window.Label1->setCaption("kept");
    // Controls with no traced mouse-move handler: moving over them must neither trace nor change
    // the help line.
    for (QWidget* quiet : std::vector<QWidget*>{window.Command2, window.Frame1, window.Frame2}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), quiet->mapToGlobal(QPointF(3, 3)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(quiet, &move);
    }
    EXPECT_EQ(window.Label1->Caption(), "kept");
    // Only Form_Load's exit, or none, may have been recorded: none of the three moves reached an
    // exit part.
    EXPECT_TRUE(exitCalls().empty() || exitCalls().back().procedure == "Sub Form_Load");
}

struct OptionCase {
    const char* name;
    ui::CheckBox* frmBWDEMO::*box;
    // The option number bwOPTION takes for this box.
    int16_t option;
};

std::ostream& operator<<(std::ostream& out, const OptionCase& c) { return out << c.name; }

class OptionBox : public Demo, public testing::WithParamInterface<OptionCase> {};

TEST_P(OptionBox, EachClickSendsTheBoxValueAsItsOption)
{
    frmBWDEMO& window = start();
    ui::CheckBox* box = window.*GetParam().box;
    box->click();   // grayed or cleared -> checked, or checked -> cleared
    const int16_t first = box->Value();
    // Read after the first click, to compare with the value after the second click.
    const vb::Variant afterFirst = bwOPTION(GetParam().option, "GET");
    box->click();
    EXPECT_NE(box->Value(), first);
    EXPECT_NE(bwOPTION(GetParam().option, "GET"), afterFirst) << "the second click set the option back";
    // The client holds what the box shows now: setting the box's value again changes nothing.
    const vb::Variant afterSecond = bwOPTION(GetParam().option, "GET");
    // Setting the option to the value the box shows must leave the option unchanged, so the two
    // already agree.
    bwOPTION(GetParam().option, box->Value());
    EXPECT_EQ(bwOPTION(GetParam().option, "GET"), afterSecond);
}

// Each box with the option number its click sets.
INSTANTIATE_TEST_SUITE_P(Boxes, OptionBox,
                         testing::Values(OptionCase{"IncludeMemory", &frmBWDEMO::Check2, 12},
                                         OptionCase{"IncludeResources", &frmBWDEMO::Check3, 13},
                                         OptionCase{"IncludeArguments", &frmBWDEMO::Check4, 14},
                                         OptionCase{"IncludeUser", &frmBWDEMO::Check5, 15},
                                         OptionCase{"SilentRunning", &frmBWDEMO::Check6, 21},
                                         OptionCase{"Tracing", &frmBWDEMO::Check7, 22}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Demo, SwitchingTheClientOffAndOnMakesAnEntryWithoutExitThenAnExitWithoutEntry)
{
    frmBWDEMO& window = start();
    // Counts only Check1_Click's exit calls, since other handlers also record exits.
    const auto checkExits = [] {
        int n = 0;
        for (const ExitCall& call : exitCalls()) n += call.procedure == "Sub Check1_Click" ? 1 : 0;
        return n;
    };
    window.Check1->click();   // off: the handler entered, and its exit part finds the client off
    // -1 is True: the client reads as switched off.
    EXPECT_EQ(bwDisabled, -1);
    EXPECT_EQ(checkExits(), 0);
    // While it is off, using the window traces nothing.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), window.Command5->mapToGlobal(QPointF(5, 5)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window.Command5, &move);
    // This click's entry is skipped because the client is still off when the handler enters; it is
    // back on by the time the exit part runs.
    window.Check1->click();   // on again: no entry call, but the exit part makes its call
    EXPECT_EQ(bwDisabled, 0);
    EXPECT_EQ(checkExits(), 1);

    // One entry line, from the first click; the second click added an exit only.
    EXPECT_EQ(count(log(), "->" + W + " : Sub Check1_Click : ()"), 1) << log();
    // The move made while the client was off left no line at all.
    EXPECT_EQ(count(log(), "Command5_MouseMove"), 0) << log();
}

TEST_F(Demo, WriteToLogFileHandsTheTextBoxAsThePathEvenWhenCleared)
{
    frmBWDEMO& window = start();
    window.Text1->setText(path("other.log"));
    // The box starts grayed, so the first click checks it.
    window.Check8->click();   // grayed -> checked
    EXPECT_EQ(window.Check8->Value(), 1);
    // Option 23 reads True and option 16 holds the text box's path.
    EXPECT_EQ(bwOPTION(23, "GET"), vb::Variant(int16_t{-1}));
    EXPECT_EQ(bwOPTION(16, "GET"), vb::Variant(path("other.log")));
    EXPECT_TRUE(window.Text1->isEnabled());

    window.Text1->setText(path("cleared.log"));
    window.Check8->click();   // checked -> cleared
    EXPECT_EQ(bwOPTION(23, "GET"), vb::Variant(int16_t{0}));
    // The path is handed on even when the box clears logging off, and it is the text as it is now.
    EXPECT_EQ(bwOPTION(16, "GET"), vb::Variant(path("cleared.log")));
    // The text box follows the check box: disabled while logging is off.
    EXPECT_FALSE(window.Text1->isEnabled());
}

TEST_F(Demo, ClearingTracingStopsEntryLinesButErrorsStillReachTheClient)
{
    frmBWDEMO& window = start();
    // Clears tracing: later procedures write no entry or exit lines.
    window.Check7->click();
    continueInDialog();
    window.Command5->click();
    const std::vector<std::string> lines = traceLines();
    ASSERT_FALSE(lines.empty());
    // The box's own handler made its entry call and, tracing being off by then, no exit line.
    EXPECT_EQ(lines[lines.size() - 2], entry(0, W + " : Sub Check7_Click : ()"));
    const std::string& error = lines.back();
    EXPECT_EQ(error.rfind("ERROR 6 at " + W + " : Sub Command5_Click", 0), 0u) << error;
    EXPECT_NE(error.find(" : Line " + std::to_string(lineOf(440, 520)) + " : Overflow"), std::string::npos)
        << error;
    // Command5_Click wrote no entry line, yet its error line above still reached the log.
    EXPECT_EQ(count(log(), "Command5_Click : ()"), 0);
}

TEST_F(Demo, LoadShowsTheIntroductionBeforeTheWindow)
{
    // Starts true so that a callback that never runs fails the check further down, just as a
    // visible window would.
    bool visibleWhileAsked = true;
    boxes->answerAfter(
        [&](const testsupport::FakeBoxes::Shown&) {
            visibleWhileAsked = false;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (dynamic_cast<frmBWDEMO*>(top) != nullptr && top->isVisible()) visibleWhileAsked = true;
        },
        ui::vbOK);
    frmBWDEMO& window = frmBWDEMO::instance();

    // Exactly one box during the load: the introduction, answered OK.
    ASSERT_EQ(boxes->shown().size(), 1u);
    const auto& box = boxes->shown()[0];
    EXPECT_EQ(box.title, kExe);
    EXPECT_EQ(box.icon, ui::BoxIcon::None);
    EXPECT_EQ(box.buttons, std::vector<int16_t>{ui::vbOK});
    EXPECT_EQ(box.prompt,
              "This is a demo of Tarnwick Bulwark error interceptor component of Tarnwick Bulwark.\n\n"
              "It shows how Tarnwick Bulwark keeps programs from crashing.\n\n"
              "Tarnwick Bulwark also includes profiling, tracing and other tools to help you write "
              "more stable programs, faster.\n\n");
    // The window was not yet visible while the box was up, but is once the load finishes.
    EXPECT_FALSE(visibleWhileAsked);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Caption(), "Tarnwick Bulwark Interceptor");
}

TEST_F(Demo, WindowHasItsPlaceAndSizeInPixelsAt96Dpi)
{
    frmBWDEMO& window = start();
    // Pixels at 96 dpi, 15 twips to the pixel; the rectangle is the client area, without the
    // frame.
    EXPECT_EQ(window.geometry(), QRect(81, 104, 509, 298)) << "the client area, frame not counted";
    EXPECT_EQ(window.client()->size(), QSize(509, 298));
    EXPECT_EQ(window.Command1->geometry(), QRect(6, 5, 249, 33));
    EXPECT_EQ(window.Command2->geometry(), QRect(424, 260, 81, 33));
    EXPECT_EQ(window.Check8->geometry(), QRect(8, 60, 150, 20)) << "inside its frame";
    EXPECT_EQ(window.Data1->geometry(), QRect(209, 286, 77, 20)) << "cut off by the bottom edge";
    EXPECT_TRUE(window.Command2->Default());
    EXPECT_TRUE(window.Command2->Cancel());
    EXPECT_TRUE(window.font().bold());
    EXPECT_TRUE(window.Command1->font().bold());
    EXPECT_FALSE(window.Check1->font().bold());
    EXPECT_EQ(window.Check1->Value(), 1);
    EXPECT_EQ(window.Check2->Value(), 2);
    EXPECT_EQ(window.Check6->Value(), 0);
}

TEST_F(Demo, ExitStopsTheClientAndEndsTheProgram)
{
    frmBWDEMO& window = start();
    try {
        // In a test End leaves by an exception, which must not cross Qt's signal code: the
        // button's handler is called as its click calls it.
        window.Command2->onClick();
        // Reached only if onClick returns, which means End was never called.
        FAIL() << "the program did not end";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.code, 0);
    }
    const std::string text = log();
    // Ending the program stops the client, which writes its stop line into the log.
    EXPECT_NE(text.find(" - stop Bulwark client v"), std::string::npos) << text;
    const std::vector<std::string> lines = traceLines();
    ASSERT_FALSE(lines.empty());
    // Form_Unload is entered one level inside Command2_Click, so its line carries one tab; End
    // stops both before their exit parts.
    EXPECT_EQ(lines.back(), entry(1, W + " : Sub Form_Unload : (Cancel=0)"))
        << "neither handler reaches its exit part";
    // Level 2: both handlers were entered and neither was left.
    EXPECT_EQ(state().level, 2);
}

TEST_F(Demo, WithTheClientSwitchedOffAnErrorEndsTheProgramThroughTheRunTimesBox)
{
    // The threadsafe style runs the block in a freshly started child process, so the child's state
    // does not come from this test's Qt threads.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            vb::setEndHandler({});
            frmBWDEMO& window = start();
            window.Check1->click();
            boxes->answer(ui::vbOK);
            // What the box showed, told to the parent on the way out.
            vb::addAtEnd([this] {
                // The last box is the run-time error box shown with the client off, after the
                // introduction box.
                const auto& box = boxes->shown().back();
                std::string prompt = box.prompt;
                // Newlines become "|" so that the whole prompt sits on one stderr line; the
                // regex's "\|\|" is the blank line between its two parts.
                for (char& ch : prompt)
                    if (ch == '\n') ch = '|';
                // Written to stderr as the program ends, where EXPECT_EXIT matches it; reports=0
                // shows that no report went to the log while the client was off.
                std::fprintf(stderr, "box %s critical=%d [%s] reports=%d\n", box.title.c_str(),
                             box.icon == ui::BoxIcon::Critical ? 1 : 0, prompt.c_str(),
                             count(log(), "Error Information"));
            });
            window.Command4->click();
        },
        testing::ExitedWithCode(1),
        "box " + kExe + R"( critical=1 \[Run-time error '53':\|\|File not found\] reports=0)");
}

}  // namespace
