// The error routine, called from the traps of procedures written as an instrumented program
// writes them: what it puts in the error tables (local errors, remote chains, component errors,
// the reporting procedure against the innermost traced one), the error line, how the action code
// is decided (dialog, hook, silent run), when the log is written and the mail sent, and what it
// leaves behind.

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "interceptor/bulwark.h"
#include "interceptor/bulwark_state.h"
#include "interceptor/frmbulwark.h"
#include "platform/kernel/devenv.h"
#include "platform/runtime/err.h"
#include "platform/runtime/trap.h"
#include "platform/ui/screen.h"
#include "tests/interceptor/client_fixture.h"
#include "tests/support/backend_scope.h"
#include "tests/support/fake_mail.h"

namespace {

using bulwark::ErrorEntry;
using bulwark::False;
using bulwark::True;
using clienttest::ClientTest;

// What one error call saw and left.
struct Report {
    // -99 is no action code any test expects, so a Report that was never filled fails every code
    // comparison; fileNotFoundInOwnProcedure returns such a default Report when its trap never
    // ran.
    int16_t code = -99;
    int32_t errAfter = -1;   // Err.Number right after the call returned
    // -1 is never a statement line, so a Report whose Erl was not sampled stands out from the 0
    // expected after a cleared error.
    int32_t erlAfter = -1;
};

// A traced procedure as an instrumented program writes one: entry call, body under its trap (or
// under none), exit part. Its trap reports through bwERROR and acts on the action code.
class Traced {
public:
    // The same module and procedure texts go to bwPUSH, bwPOP and bwERROR, so the reporting trap
    // names the procedure that is innermost on the trace stack, as the Caller cases "Same" expect.
    Traced(std::string module, std::string procedure)
        : m_module(std::move(module)), m_procedure(std::move(procedure))
    {
    }

    // Each statement carries its line number for Erl. With trapped false no handler is installed,
    // so an error leaves this procedure for the caller's trap; the chain and caller tests use this
    // for an inner procedure.
    void run(const std::vector<vb::Statement>& body, bool trapped = true)
    {
        // Entry and exit calls are skipped when the client is disabled, matching the
        // disabled-client test, where no trace call may touch the tables.
        if (bwDisabled != True) bwPUSH(m_module, m_procedure, "()");
        vb::TrapRunner trap;
        // The handler's return value tells TrapRunner how to go on: retry the failing statement,
        // resume at the next one, or leave for the exit part.
        if (trapped) trap.onErrorGoTo([this] { return report(); });
        trap.run(body);
        // When an untrapped error leaves the body, this exit call is not reached, so the
        // procedure's level stays pushed; the caller test relies on that unbalanced exit.
        if (bwDisabled != True) bwPOP(m_module, m_procedure, "()");
    }

    // One report per bwERROR call, in call order; a retried statement that failed again would add
    // a second one.
    std::vector<Report> reports;

private:
    // Err and Erl are read right after bwERROR returns, before the resume, so tests can check that
    // the routine itself cleared the error. Code 1 retries, 2 resumes next, and 5 breaks into the
    // debugger and then retries; every other code, including 0, 3 and 4, leaves through the exit
    // part.
    vb::Resume report()
    {
        Report r;
        r.code = bwERROR(m_module, m_procedure);
        r.errAfter = vb::Err().Number;
        r.erlAfter = vb::Erl();
        reports.push_back(r);
        switch (r.code) {
        case 1: return vb::Resume::Retry;
        case 2: return vb::Resume::Next;
        // The Trap cases expect hook 5 to run the failing statement twice and count one
        // breakpoint.
        case 5: win::BreakIntoDebugger(); return vb::Resume::Retry;
        default: return vb::Resume::ExitPart;
        }
    }

    std::string m_module;
    std::string m_procedure;
};

// A mail sender that also notes how many reports the error log held when the mail went.
class LogWatchingMail : public testsupport::RecordingMail {
public:
    // Set by the fixture to count reports in the error log; when it is unset, -1 is recorded
    // instead of a count.
    std::function<int()> reportsInLog;
    // One count per sent mail, in send order; LogAndMail compares the first against reportsAtMail.
    std::vector<int> reportsAtSend;

    // The log is counted before the mail is handed on, so the count shows whether the report was
    // written before or after the mail went.
    bool send(const mail::Message& message) override
    {
        reportsAtSend.push_back(reportsInLog ? reportsInLog() : -1);
        return RecordingMail::send(message);
    }
};

using LogWatchingMailScope =
    testsupport::BackendScope<LogWatchingMail, mail::MailBackend, &mail::setMailBackend>;

// The search restarts one character past each match, so overlapping matches are counted too:
// "abab" holds "ab" twice.
int countOccurrences(const std::string& text, std::string_view what)
{
    int found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

// Fixture for the error routine: it points the error log into the test's folder, installs the
// log-watching mail backend, and offers helpers to answer the report dialog and raise a standard
// error.
class ErrorRoutine : public ClientTest {
protected:
    ErrorRoutine()
    {
        // The dialog's path writes the error log; keep it in the test's folder.
        state().logFile = path("error.log");
        // Lets the mail sender count the log's reports at the moment it sends.
        mailer->reportsInLog = [this] { return reportsInLog(); };
    }

    // The reports the error log holds: each one has one "Error Information" heading.
    int reportsInLog() const
    {
        // One "Error Information" heading per report, so the heading count is the report count.
        return countOccurrences(clienttest::readFile(path("error.log")), "Error Information");
    }

    // The next report dialog is answered with Continue (or Break to); whileUp looks at it first.
    void answerDialog(ui::CommandButton* frmBULWARK::*button = &frmBULWARK::qvCtrlContinue,
                      std::function<void(frmBULWARK&)> whileUp = {})
    {
        // One action is queued for the next modal form only; tests check pendingModalActions() is
        // 0 afterwards to prove the dialog really came up. whileUp runs before the click, so it
        // sees the state while the dialog is shown.
        ui::onNextModal([button, whileUp](ui::Form& form) {
            // The next modal form is taken to be the report dialog.
            auto& dialog = static_cast<frmBULWARK&>(form);
            if (whileUp) whileUp(dialog);
            (dialog.*button)->click();
        });
    }

    // Error 53 raised at line 440 of a procedure that reports its own errors; the statement
    // goes through when it is tried again.
    Report fileNotFoundInOwnProcedure()
    {
        Traced proc{"bulwshow", "Sub Command5_Click"};
        // The error is raised on the first attempt only, so a Retry code (1 or 5) lets the
        // statement through instead of looping.
        int attempts = 0;
        proc.run({{430, nullptr}, {440, [&] {
                                       if (attempts++ == 0) vb::raiseError(53);
                                   }}});
        return proc.reports.empty() ? Report{} : proc.reports.front();
    }

    // Entry 0 holds this program's own view of the error; entries 1 to hopCount hold the chain's
    // links, nearest this program first, as the chain cases show.
    const ErrorEntry& entry(int i) { return state().errors[static_cast<size_t>(i)]; }

    // Installs the LogWatchingMail backend for the lifetime of the fixture.
    LogWatchingMailScope mailer;
};

// ---- a local error --------------------------------------------------------------------------

struct ButtonCase {
    const char* name;
    bool insideDevelopmentEnvironment;
    // Which dialog button answers the report; its code is what bwERROR is expected to return.
    ui::CommandButton* frmBULWARK::*button;
    int16_t code;
};

// Lets gtest print a parameter by its name.
std::ostream& operator<<(std::ostream& out, const ButtonCase& c) { return out << c.name; }

class DialogAnswer : public ErrorRoutine, public testing::WithParamInterface<ButtonCase> {};

TEST_P(DialogAnswer, ReportsTheErrorAndReturnsTheButtonsCode)
{
    // Runs each button both with and without the tracer, which is how the development environment
    // is simulated.
    system.tracerAttached = GetParam().insideDevelopmentEnvironment;
    // Any non-default pointer works here; the test checks that it is replaced while the dialog is
    // up and put back afterwards.
    ui::Screen().setMousePointer(11);
    int16_t pointerWhileUp = -1;
    int16_t upWhileShown = False;
    answerDialog(GetParam().button, [&](frmBULWARK&) {
        pointerWhileUp = ui::Screen().MousePointer();
        upWhileShown = state().dialogUp;
    });

    const Report r = fileNotFoundInOwnProcedure();

    EXPECT_EQ(r.code, GetParam().code);
    EXPECT_EQ(ui::pendingModalActions(), 0u) << "the dialog was not shown";
    EXPECT_EQ(upWhileShown, True);
    EXPECT_EQ(pointerWhileUp, 0) << "the default pointer over the dialog";
    EXPECT_EQ(ui::Screen().MousePointer(), 11) << "the host's pointer is put back";
    EXPECT_EQ(r.errAfter, 0) << "the error is cleared";
    EXPECT_EQ(r.erlAfter, 0);
    EXPECT_EQ(state().dialogUp, False);
    EXPECT_FALSE(reportDialog().isLoaded());

    const ErrorEntry& e = entry(0);
    // The program name followed by " (local)" marks an error raised in this program rather than
    // one received from a component.
    EXPECT_EQ(e.source, "bulwshow32 (local)");
    EXPECT_EQ(e.module, "bulwshow");
    EXPECT_EQ(e.procedure, "Sub Command5_Click");
    EXPECT_EQ(e.line, 440);
    EXPECT_EQ(e.number, 53);
    EXPECT_EQ(e.description, "File not found");
    // Error 53 falls in category 3, whose name gets " error" appended for an error without a
    // chain.
    EXPECT_EQ(e.category, "File System (disk, directory or file) access error");
    EXPECT_EQ(e.helpFile, vb::ErrorHelpFor(53).file);
    EXPECT_EQ(e.helpContext, vb::ErrorHelpFor(53).context);
    // No chain came with the error, so no links are stored.
    EXPECT_EQ(state().hopCount, 0);
    EXPECT_EQ(state().traceSnapshot[0], " 1");
    EXPECT_EQ(state().traceSnapshot[1], " 1 : bulwshow : Sub Command5_Click : ()");
    // Code 0 leaves through the exit part, where Traced's bwPOP runs, so the level is back at 0.
    EXPECT_EQ(state().level, 0) << "the procedure left through its exit part, balanced";
    // Restores the default pointer so the next test starts from it.
    ui::Screen().setMousePointer(0);
}

// Break To is only exercised with the tracer attached; its code 5 makes the trap break and retry.
INSTANTIATE_TEST_SUITE_P(
    Error, DialogAnswer,
    testing::Values(ButtonCase{"ContinueOutside", false, &frmBULWARK::qvCtrlContinue, 0},
                    ButtonCase{"ContinueInside", true, &frmBULWARK::qvCtrlContinue, 0},
                    ButtonCase{"BreakToInside", true, &frmBULWARK::qvCtrlMore, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// No bwSTART and no bwPUSH: bwERROR has to start the client itself and still file the error as
// local.
TEST_F(ErrorRoutine, TheFirstErrorOfAClientNotYetStartedIsStillLocal)
{
    bwOPTION(21, 1);  // silent: no dialog
    // A bare trap instead of Traced, so nothing is on the trace stack when bwERROR runs.
    vb::TrapRunner trap([] {
        bwERROR("bulwshow", "Sub Command1_Click");
        return vb::Resume::ExitPart;
    });
    trap.run({{360, [] { vb::raiseError(68); }}});

    EXPECT_TRUE(state().started);
    EXPECT_EQ(entry(0).source, "bulwshow32 (local)");
    // Nothing traced: the given texts, " << " and nothing.
    EXPECT_EQ(entry(0).module, "bulwshow << ");
    EXPECT_EQ(entry(0).procedure, "Sub Command1_Click << ");
    EXPECT_EQ(state().traceSnapshot[0], " 0");
}

// The source carries no leading hop digit, so no link is read: the error stays in entry 0 under
// the raiser's name, and the hop count stays 0.
TEST_F(ErrorRoutine, AnErrorFromAComponentWithoutAChainIsRemoteAndOtherwiseAsLocal)
{
    bwOPTION(21, 1);
    Traced proc{"bulwshow", "Sub Command6_Click"};
    proc.run({{460, [] {
                   vb::Err().Raise(91, std::string("BizSrvr.clsServer"), std::string("gone"));
               }}});

    EXPECT_EQ(entry(0).source, "BizSrvr.clsServer (remote)");
    EXPECT_EQ(entry(0).number, 91);
    EXPECT_EQ(entry(0).description, "Object variable or With block variable not set")
        << "the run time's own message, whatever the raiser wrote";
    EXPECT_EQ(entry(0).category, "Non-initialzed object or variant error");
    EXPECT_EQ(state().hopCount, 0);
}

// vbObjectError + 5 is negative, so it lands in category 62. The entry shows 5 with the base taken
// off, but the category still comes from the raised number; read from 5 it would have been
// category 2, General run-time.
TEST_F(ErrorRoutine, AComponentsObjectErrorShowsItsOwnNumberAndBothMessages)
{
    bwOPTION(21, 1);
    Traced proc{"bulwshow", "Sub Command6_Click"};
    proc.run({{460, [] { vb::Err().Raise(vb::vbObjectError + 5, std::string("BizSrvr")); }}});

    EXPECT_EQ(entry(0).number, 5);
    // The run time's text for 5 and the text for the raised object error, joined by " : ".
    EXPECT_EQ(entry(0).description,
              "Invalid procedure call or argument : Application-defined or object-defined error");
    EXPECT_EQ(entry(0).category, "Remote OLE Automation error");
    EXPECT_EQ(entry(0).source, "BizSrvr (remote)");
}

// ---- how the procedure goes on --------------------------------------------------------------

struct DecisionCase {
    const char* name;
    int16_t silentRun;
    int16_t hook;
    // When true, the fixture's answerDialog must be used up; when false, any dialog fails the
    // test.
    bool dialog;   // the dialog is shown (and answered with Continue)
    int16_t code;
};

std::ostream& operator<<(std::ostream& out, const DecisionCase& c) { return out << c.name; }

class Decision : public ErrorRoutine, public testing::WithParamInterface<DecisionCase> {};

TEST_P(Decision, HookSilentRunAndDialogGiveTheActionCode)
{
    const DecisionCase& c = GetParam();
    bwOPTION(21, c.silentRun);
    // The hook returns a fixed value for every call, so each case shows how that one value is
    // treated.
    setUserActionHook([hook = c.hook] { return hook; });
    if (c.dialog) answerDialog();

    Traced proc{"bulwshow", "Sub Command5_Click"};
    int attempts = 0;
    proc.run({{440, [&] {
                   // Raised once only, so retry codes end after a single report and the size check
                   // holds for every case.
                   if (attempts++ == 0) vb::raiseError(6);
               }}});

    ASSERT_EQ(proc.reports.size(), 1u);
    EXPECT_EQ(proc.reports[0].code, c.code);
    EXPECT_EQ(ui::pendingModalActions(), 0u) << "a dialog was expected";
    // An unexpected dialog fails the test through the fixture's modal check.
}

// Without silent run, hook values 1 to 5 are returned as they are, -1 gives 0 with no dialog, and
// 0, 7 or -2 bring up the dialog. With silent run no dialog ever comes: 1 to 5 still pass through
// and every other value gives 0.
INSTANTIATE_TEST_SUITE_P(
    Error, Decision,
    testing::Values(DecisionCase{"NoHookDialog", False, 0, true, 0},
                    DecisionCase{"Hook1Retry", False, 1, false, 1},
                    DecisionCase{"Hook2Next", False, 2, false, 2},
                    DecisionCase{"Hook3", False, 3, false, 3},
                    DecisionCase{"Hook4", False, 4, false, 4},
                    DecisionCase{"Hook5Break", False, 5, false, 5},
                    DecisionCase{"HookMinus1NoDialog", False, -1, false, 0},
                    DecisionCase{"Hook7ShowsTheDialog", False, 7, true, 0},
                    DecisionCase{"HookMinus2ShowsTheDialog", False, -2, true, 0},
                    DecisionCase{"SilentNoHook", True, 0, false, 0},
                    DecisionCase{"SilentHook3", True, 3, false, 3},
                    DecisionCase{"SilentHook7", True, 7, false, 0},
                    DecisionCase{"SilentHookMinus1", True, -1, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// What the procedure's trap makes of each code: the failing statement again, the next one, or
// the exit part.
struct TrapCase {
    int16_t hook;
    // 2 means the statement was retried and went through the second time.
    int attempts;       // how often the failing statement ran
    bool nextRan;
    // Breakpoints counted while this hook's procedure ran.
    int breakpoints;
};

TEST_F(ErrorRoutine, TheTrapActsOnTheReturnedCode)
{
    const std::vector<TrapCase> cases{
        {1, 2, true, 0}, {2, 1, true, 0}, {3, 1, false, 0}, {4, 1, false, 0}, {5, 2, true, 1}};
    // Attached for every case; system.breakpoints is reset each round, so the count belongs to
    // that hook alone.
    system.tracerAttached = true;
    for (const TrapCase& c : cases) {
        setUserActionHook([hook = c.hook] { return hook; });
        system.breakpoints = 0;
        int attempts = 0;
        bool nextRan = false;
        Traced proc{"bulwshow", "Sub Command5_Click"};
        proc.run({{440, [&] {
                       if (attempts++ == 0) vb::raiseError(6);
                   }},
                  {450, [&] { nextRan = true; }}});
        EXPECT_EQ(attempts, c.attempts) << "hook " << c.hook;
        EXPECT_EQ(nextRan, c.nextRan) << "hook " << c.hook;
        EXPECT_EQ(system.breakpoints, c.breakpoints) << "hook " << c.hook;
        // Every code, Retry and Next included, still ends through Traced's exit call, so the level
        // stays balanced.
        EXPECT_EQ(state().level, 0) << "hook " << c.hook;
    }
}

// ---- the error line -------------------------------------------------------------------------

TEST_F(ErrorRoutine, WritesTheErrorLineToTheTraceOutputs)
{
    // Routes the trace outputs into the text read by logText().
    captureToLog();
    bwOPTION(21, 1);
    fileNotFoundInOwnProcedure();

    // Format: program in brackets, "ERROR", number, "at module : procedure : Line n :
    // description", then CRLF.
    const std::string line =
        "[bulwshow32] ERROR 53 at bulwshow : Sub Command5_Click : Line 440 : File not found\r\n";
    const std::string log = logText();
    const size_t at = log.find("[bulwshow32] ERROR");
    ASSERT_NE(at, std::string::npos) << log;
    // Two more characters than the line are compared, so the error line must be followed by an
    // empty line.
    EXPECT_EQ(log.substr(at, line.size() + 2), line + "\r\n");
    // The client's start line still opens the log; the error line comes after it.
    EXPECT_EQ(log.substr(0, clienttest::kStartLine.size()), clienttest::kStartLine);
}

// The inner procedure has no trap and stays on the stack. The outer trap reports a chained error:
// number 440 with the remote text, the module and procedure columns run reporter << innermost
// traced << chain link, and the line is the outer calling statement, 460.
TEST_F(ErrorRoutine, TheErrorLineOfAComponentErrorCallerAndChain)
{
    captureToLog();
    bwOPTION(21, 1);
    Traced outer{"bulwshow", "Sub Command6_Click"};
    Traced inner{"SERVICES", "Sub Services_GetSpace"};
    outer.run({{460, [&] {
                    // A hop count digit, then component!module!procedure!line!number for each
                    // link.
                    const std::string chain = "1BizSrvr!clsServer!test!60!91";
                    inner.run({{20, [&] { vb::Err().Raise(91, chain); }}}, false);
                }}});

    const std::string line =
        "[bulwshow32] ERROR 440 at bulwshow << SERVICES << clsServer : Sub Command6_Click << Sub "
        "Services_GetSpace << test : Line 460 : Remote Automation error\r\n";
    const std::string log = logText();
    const size_t at = log.find("[bulwshow32] ERROR");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.substr(at, line.size()), line);
}

// ---- remote chains --------------------------------------------------------------------------

// One link as the reporter's writing rule adds it to a source (first revision): the hop count
// digit raised by one, or "0" and the start source for an error that carries no chain yet.
std::string addHop(const std::string& source, const std::string& ownName,
                   const std::string& module, const std::string& procedure, int line, int number)
{
    std::string s = source;
    // A count is only recognised as 1 to 9 in the first character; "0..." and text without a digit
    // both count as no chain.
    const bool chained = !s.empty() && s[0] >= '1' && s[0] <= '9';
    if (!chained) s = "0" + s;
    else s += "!" + ownName;
    s[0] = static_cast<char>(s[0] + 1);
    return s + "!" + module + "!" + procedure + "!" + std::to_string(line) + "!" +
           std::to_string(number);
}

// The entry fields that are compared as one value, so a failure prints the whole entry at once;
// help fields are checked separately.
struct Expected {
    std::string source, module, procedure;
    int32_t line;
    int32_t number;
    std::string description, category;
};

std::ostream& operator<<(std::ostream& out, const Expected& e)
{
    // Used by gtest to print both sides of a failed comparison.
    return out << "{" << e.source << " | " << e.module << " | " << e.procedure << " | " << e.line
               << " | " << e.number << " | " << e.description << " | " << e.category << "}";
}

Expected expectedOf(const ErrorEntry& e)
{
    return {e.source, e.module, e.procedure, e.line, e.number, e.description, e.category};
}

bool operator==(const Expected& a, const Expected& b)
{
    return a.source == b.source && a.module == b.module && a.procedure == b.procedure &&
           a.line == b.line && a.number == b.number && a.description == b.description &&
           a.category == b.category;
}

struct ChainCase {
    const char* name;
    std::string source;        // the source the error reaches this program with
    int32_t number;            // the number it reaches it with
    int16_t hopCount;
    // Index 0 is the local entry; the indices after it follow the chain, nearest link first.
    std::vector<Expected> entries;  // 0 .. hop count
};

std::ostream& operator<<(std::ostream& out, const ChainCase& c) { return out << c.name; }

// For a chained error, entry 0 carries number 440 with these texts. Categories in chained entries
// carry no " error" suffix, unlike the chain-less entries above.
const std::string kRemote = "Remote Automation error";
const std::string kOle = "Object Linking and Embedding";

std::vector<ChainCase> chainCases()
{
    const std::string oneLink = addHop("BizSrvr", "", "clsServer", "test", 60, 91);
    // "2OrderSrv!ORDERS!Sub Load!0!3024!BizSrvr!clsServer!test!60!91": the last link, BizSrvr, is
    // nearest this program and goes to entry 1; OrderSrv goes to entry 2.
    const std::string twoLinks =
        addHop(addHop("OrderSrv", "", "ORDERS", "Sub Load", 0, 3024), "BizSrvr", "clsServer",
               "test", 60, 91);
    return {
        {"OneLink", oneLink, 91, 1,
         {{"bulwshow32 (local) << BizSrvr (remote)", "bulwshow << clsServer",
           "Sub Command6_Click << test", 460, 440, kRemote, kOle},
          {"BizSrvr (remote)", "clsServer", "test", 60, 91,
           "Object variable or With block variable not set", "Non-initialzed object or variant"}}},
        {"TwoLinksFirstInTheDeepestEntry", twoLinks, 91, 2,
         {{"bulwshow32 (local) << BizSrvr (remote) << OrderSrv (remote)",
           "bulwshow << clsServer << ORDERS", "Sub Command6_Click << test << Sub Load", 460, 440,
           kRemote, kOle},
          {"BizSrvr (remote) << OrderSrv (remote)", "clsServer << ORDERS", "test << Sub Load", 60,
           91, "Object variable or With block variable not set",
           "Non-initialzed object or variant"},
          // Every link takes the category of the number received, not of its own.
          {"OrderSrv (remote)", "ORDERS", "Sub Load", 0, 3024, vb::ErrorText(3024),
           "Non-initialzed object or variant"}}},
        {"SecondRevisionTailAfterTheNumber",
         "1/opt/tools/stampview32!VIEWER!Sub Scan!70!53\r\n(handled remotely by Tarnwick Bulwark)",
         53, 1,
         {{"bulwshow32 (local) << /opt/tools/stampview32 (remote)", "bulwshow << VIEWER",
           "Sub Command6_Click << Sub Scan", 460, 440, kRemote, kOle},
          {"/opt/tools/stampview32 (remote)", "VIEWER", "Sub Scan", 70, 53, "File not found",
           "File System (disk, directory or file) access"}}},
        {"BangWithoutCountReadsNoLink", "BizSrvr!clsServer", 91, 0,
         {{"bulwshow32 (local)", "bulwshow", "Sub Command6_Click", 460, 440, kRemote, kOle}}},
        {"ShortLinkIsUnknownWhereFieldsAreMissing", "1Comp!MOD", 91, 1,
         {{"bulwshow32 (local) << Comp (remote)", "bulwshow << <unknown>",
           "Sub Command6_Click << <unknown>", 460, 440, kRemote, kOle},
          {"Comp (remote)", "<unknown>", "<unknown>", 0, 0, "",
           "Non-initialzed object or variant"}}},
    };
}

class Chain : public ErrorRoutine, public testing::WithParamInterface<ChainCase> {};

// Each entry is read back from the chain, and the stale texts must be overwritten. Entry 0's help
// is that of 440, each link's help is for its own number, and number 0 gets help context 0.
TEST_P(Chain, FillsTheEntriesFromTheChain)
{
    const ChainCase& c = GetParam();
    bwOPTION(21, 1);
    // Earlier texts in the entries must not show through.
    for (ErrorEntry& e : state().errors) e.source = e.module = e.procedure = "stale";
    Traced proc{"bulwshow", "Sub Command6_Click"};
    proc.run({{460, [&] { vb::Err().Raise(c.number, c.source, std::string("remote text")); }}});

    EXPECT_EQ(state().hopCount, c.hopCount);
    for (size_t i = 0; i < c.entries.size(); ++i)
        EXPECT_EQ(expectedOf(entry(static_cast<int>(i))), c.entries[i]) << "entry " << i;
    EXPECT_EQ(entry(0).helpFile, vb::ErrorHelpFor(440).file);
    EXPECT_EQ(entry(0).helpContext, vb::ErrorHelpFor(440).context);
    for (int i = 1; i <= state().hopCount; ++i) {
        const int32_t number = entry(i).number;
        EXPECT_EQ(entry(i).helpContext, number == 0 ? 0 : vb::ErrorHelpFor(number).context)
            << "entry " << i;
    }
    // The help look-ups run after the error is taken, so any error they raised would show here.
    EXPECT_EQ(proc.reports.at(0).errAfter, 0) << "the help look-ups leave no error behind";
}

INSTANTIATE_TEST_SUITE_P(Error, Chain, testing::ValuesIn(chainCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds "1C1!M1!P1!1!1" and then appends links 2 to 12, each with line and number equal to its
// index. The tables hold ten links, so links 12 down to 3 are kept and 1 and 2 are dropped.
TEST_F(ErrorRoutine, AChainLongerThanTheTablesKeepsTheTenLinksNearestThisProgram)
{
    bwOPTION(21, 1);
    std::string chain;
    for (int hop = 1; hop <= 12; ++hop)
        chain = hop == 1 ? addHop("C1", "", "M1", "P1", 1, 1)
                         : chain + "!C" + std::to_string(hop) + "!M" + std::to_string(hop) + "!P" +
                               std::to_string(hop) + "!" + std::to_string(hop) + "!" +
                               std::to_string(hop);
    // Drops the single-digit count from addHop and writes the two-digit count 12 in its place.
    chain = "12" + chain.substr(1);
    Traced proc{"bulwshow", "Sub Command6_Click"};
    proc.run({{460, [&] { vb::Err().Raise(91, chain); }}});

    EXPECT_EQ(state().hopCount, 10);
    EXPECT_EQ(entry(1).procedure, "P12 << P11 << P10 << P9 << P8 << P7 << P6 << P5 << P4 << P3");
    EXPECT_EQ(entry(10).source, "C3 (remote)");
    EXPECT_EQ(entry(10).number, 3);
}

TEST_F(ErrorRoutine, AChainNamingMoreHopsThanItCarriesShowsNoEarlierErrorAndDoesNotGrow)
{
    bwOPTION(21, 1);
    // Writes every report to disk, so each repeat leaves a log file to compare.
    bwOPTION(23, 1);
    const std::string logPath = path("error.log");
    Traced proc{"bulwshow", "Sub Command6_Click"};
    // A first error with two full links fills entries 1 and 2, so leftovers from it would show in
    // the next report.
    const std::string earlier = addHop(addHop("OrderSrv", "", "ORDERS", "Sub Load", 7, 3024),
                                       "BizSrvr", "clsServer", "test", 60, 91);
    proc.run({{460, [&] { vb::Err().Raise(91, earlier); }}});
    ASSERT_EQ(state().hopCount, 2);

    // Three hops named, one link carried: entries 1 and 2 get no link of this error.
    const std::string shortChain = "3Comp!MOD!Sub Go!5!53";
    std::vector<std::string> reports;
    for (int repeat = 0; repeat < 4; ++repeat) {
        // Each repeat starts without a log file, so the file holds only that repeat's report.
        std::filesystem::remove(logPath);
        proc.run({{460, [&] { vb::Err().Raise(91, shortChain); }}});
        reports.push_back(clienttest::readFile(logPath));
        ASSERT_EQ(reportsInLog(), 1);
        for (const std::string_view text : {"OrderSrv", "BizSrvr", "ORDERS", "clsServer"})
            EXPECT_EQ(reports.back().find(text), std::string::npos) << text << " of the 1st error";
    }
    EXPECT_EQ(state().hopCount, 3);
    EXPECT_EQ(entry(3).source, "Comp (remote)");
    EXPECT_EQ(entry(2).source, " << Comp (remote)");
    EXPECT_EQ(entry(1).source, " <<  << Comp (remote)");
    EXPECT_EQ(entry(1).module, "<unknown> << <unknown> << MOD");
    EXPECT_EQ(entry(0).source, "bulwshow32 (local) <<  <<  << Comp (remote)");
    for (const std::string& report : reports)
        EXPECT_EQ(report, reports.front()) << "every repeat gives the same report";
}

// A chain of `links` links whose link sources are padded to `width` characters.
std::string longChain(int links, size_t width)
{
    std::string text = std::to_string(links);
    for (int i = 1; i <= links; ++i) {
        const std::string n = std::to_string(i);
        const std::string pad(width > n.size() ? width - n.size() : 0, 'x');
        text += (i == 1 ? "C" : "!C") + n + pad + "!M" + n + "!P" + n + "!" + n + "!" + n;
    }
    return text;
}

// The error routine reads a long chain in time linear in its length: the old reader took 3 s for
// 4,000 links and 236 s for 32,767. The bounds leave room for a slow machine under the sanitizers.
TEST_F(ErrorRoutine, ALongChainIsReadQuickly)
{
    bwOPTION(21, 1);
    Traced proc{"bulwshow", "Sub Command6_Click"};
    // Width 20 pads every source, making the string much longer for the same 32,767 links.
    for (const auto& [links, width] : {std::pair{4'000, size_t{1}}, std::pair{32'767, size_t{1}},
                                       std::pair{32'767, size_t{20}}}) {
        const std::string chain = longChain(links, width);
        const auto start = std::chrono::steady_clock::now();
        proc.run({{460, [&] { vb::Err().Raise(91, chain); }}});
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_LT(took, std::chrono::seconds(1)) << links << " links, " << chain.size() << " bytes";
        // Ten links are kept whatever the length: entry 1 is the last link, whose number is links,
        // and entry 10 is link links - 9, e.g. 3991 for 4,000 links.
        EXPECT_EQ(state().hopCount, 10);
        EXPECT_EQ(entry(1).number, links);
        EXPECT_EQ(entry(10).line, links - 9);
    }
}

// ---- the reporting procedure and the innermost traced one ----------------------------------

struct CallerCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> traced;  // entries, outermost first
    std::string module, procedure;                            // of the reporting trap
    std::string expectedModule, expectedProcedure;
};

std::ostream& operator<<(std::ostream& out, const CallerCase& c) { return out << c.name; }

class Caller : public ErrorRoutine, public testing::WithParamInterface<CallerCase> {};

// Pushes the traced entries with arguments, then reports from a bare trap under the given names.
// Entry 0 names the reporting procedure alone when it matches the innermost traced one; otherwise
// it shows "reporter << innermost".
TEST_P(Caller, Entry0NamesTheReportingAndTheTracedProcedure)
{
    const CallerCase& c = GetParam();
    bwOPTION(21, 1);
    for (const auto& [module, procedure] : c.traced) bwPUSH(module, procedure, "(x=1)");
    vb::TrapRunner trap([&] {
        bwERROR(c.module, c.procedure);
        return vb::Resume::ExitPart;
    });
    trap.run({{10, [] { vb::raiseError(53); }}});
    EXPECT_EQ(entry(0).module, c.expectedModule);
    EXPECT_EQ(entry(0).procedure, c.expectedProcedure);
}

// Matching ignores letter case and surrounding blanks, and the stored texts are the traced ones.
// Only the innermost entry counts, so "DeepIndentation" matches at level 4. With the same module
// text, module shows just the innermost one.
INSTANTIATE_TEST_SUITE_P(
    Error, Caller,
    testing::Values(
        CallerCase{"Same", {{"bulwshow", "Sub Command4_Click"}}, "bulwshow", "Sub Command4_Click",
                   "bulwshow", "Sub Command4_Click"},
        CallerCase{"CaseAndBlanksDoNotCount", {{"bulwshow", "Sub Command4_Click"}}, " BULWSHOW ",
                   "sub command4_click", "bulwshow", "Sub Command4_Click"},
        CallerCase{"OneLevelUp",
                   {{"bulwshow", "Sub Command4_Click"}, {"SERVICES", "Sub Services_GetSpace"}},
                   "bulwshow", "Sub Command4_Click", "bulwshow << SERVICES",
                   "Sub Command4_Click << Sub Services_GetSpace"},
        // The demo's window and module texts differ in letter case only: the same module.
        CallerCase{"OneLevelUpSameModuleText",
                   {{"bulwshow", "Sub Command4_Click"}, {"BULWSHOW", "Sub RemoteProc"}},
                   "bulwshow", "Sub Command4_Click", "BULWSHOW",
                   "Sub Command4_Click << Sub RemoteProc"},
        CallerCase{"DeepIndentation",
                   {{"a", "P1"}, {"b", "P2"}, {"c", "P3"}, {"d", "P4"}},
                   "d", "P4", "d", "P4"},
        CallerCase{"NothingTraced", {}, "bulwshow", "Sub Form_Load", "bulwshow << ",
                   "Sub Form_Load << "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorRoutine, ACallerReportingAnUntrappedErrorMarksItAndItsUnbalancedExitStaysQuiet)
{
    system.tracerAttached = true;  // where the unbalanced-exit box would be offered
    Traced outer{"bulwshow", "Sub Command4_Click"};
    Traced inner{"SERVICES", "Sub Services_GetSpace"};
    std::string moduleWhileUp;
    std::string procedureWhileUp;
    // Entry 0 is read while the dialog is up, because its texts are cleared once the caller's exit
    // has used the marks.
    answerDialog(&frmBULWARK::qvCtrlContinue, [&](frmBULWARK&) {
        moduleWhileUp = entry(0).module;
        procedureWhileUp = entry(0).procedure;
    });
    outer.run({{410, [&] { inner.run({{50, [] { vb::raiseError(53); }}}, false); }}});

    ASSERT_EQ(outer.reports.size(), 1u);
    EXPECT_EQ(moduleWhileUp, "bulwshow << SERVICES");
    EXPECT_EQ(procedureWhileUp, "Sub Command4_Click << Sub Services_GetSpace");
    EXPECT_EQ(entry(0).line, 410) << "the caller's calling statement";
    EXPECT_EQ(state().traceSnapshot[0], " 2");
    // Level 2's snapshot line starts its module with a tab; level 1's line has none.
    EXPECT_EQ(state().traceSnapshot[2], " 2 : \tSERVICES : Sub Services_GetSpace : ()");
    // The caller's exit found the callee's level: unbalanced, but marked, so no box (the fake
    // boxes fail the test on any box), and the marks are used up.
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_EQ(state().level, 0);
    EXPECT_EQ(entry(0).module, "");
    EXPECT_EQ(entry(0).procedure, "");
}

TEST_F(ErrorRoutine, TheCodePointerCountOfTheCurrentLevelIsKept)
{
    bwOPTION(21, 1);
    Traced proc{"bulwshow", "Sub Command5_Click"};
    // Three code pointer calls on the current level, then error 6 on a statement numbered 0, so
    // the entry's line stays 0.
    proc.run({{0, [] { bwCODEPOINTER(); }},
              {0, [] { bwCODEPOINTER(); }},
              {0, [] { bwCODEPOINTER(); }},
              {0, [] { vb::raiseError(6); }}});
    EXPECT_EQ(state().codePointerAtError, 3);
    EXPECT_EQ(entry(0).line, 0);
}

// An earlier dialog is marked as up. bwERROR must wait without writing anything, and events must
// keep running, because only the timer clears the mark here.
TEST_F(ErrorRoutine, AnErrorWhileAReportDialogIsUpWaitsForItAndLetsEventsRun)
{
    captureToLog();
    bwOPTION(21, 1);
    bwSTART();
    state().dialogUp = True;  // an earlier error's dialog
    bool errorLineWhileUp = true;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 3) {
            errorLineWhileUp = logText().find("ERROR") != std::string::npos;
            state().dialogUp = False;  // that dialog's Continue
        }
    });
    // A zero interval fires on each pass of the event loop, so the ticks count how often events
    // ran during the wait.
    timer.start(0);
    // No trace call before it: the error routine's own wait is what is seen.
    int16_t code = -99;
    vb::TrapRunner trap([&] {
        code = bwERROR("bulwshow", "Sub Timer1_Timer");
        return vb::Resume::ExitPart;
    });
    trap.run({{10, [] { vb::raiseError(53); }}});
    timer.stop();

    // At least three ticks show that the wait let the event loop run.
    EXPECT_GE(ticks, 3);
    EXPECT_FALSE(errorLineWhileUp) << "the report waited for the dialog to go";
    EXPECT_EQ(code, 0);
    EXPECT_NE(logText().find("ERROR 53"), std::string::npos);
}

// Pushes two levels more than kMaxLevel. The expectations show the stored depth stops at 1000,
// with no internal error box and no code pointer count for that level.
TEST_F(ErrorRoutine, AnErrorDeeperThanTheStacksTablesIsStillReported)
{
    bwOPTION(21, 1);
    // The names run P1 to Pk; the reporting name differs from the innermost stored one, so entry 0
    // joins both.
    for (int k = 1; k <= bulwark::kMaxLevel + 2; ++k)
        bwPUSH("deep", "Sub P" + std::to_string(k), "()");
    vb::TrapRunner trap([] {
        bwERROR("deep", "Sub P1002");
        return vb::Resume::ExitPart;
    });
    trap.run({{10, [] { vb::raiseError(6); }}});

    EXPECT_TRUE(boxes->shown().empty()) << "no internal error";
    EXPECT_EQ(entry(0).number, 6);
    EXPECT_EQ(state().codePointerAtError, 0);
    EXPECT_EQ(state().traceSnapshot[0], " 1000") << "as deep as the snapshot holds";
    // The innermost stored procedure is level 1000's.
    EXPECT_EQ(entry(0).procedure, "Sub P1002 << Sub P1000");
}

// ---- log and mail ---------------------------------------------------------------------------

struct LogCase {
    const char* name;
    int16_t silentRun;
    int16_t hook;
    int16_t writeToDisk;
    bool dialog;
    // Checked only when the dialog is shown.
    int reportsWhileUp;     // in the log while the dialog is up
    int reportsAtMail;      // in the log when the mail went
    int reportsAfter;
};

std::ostream& operator<<(std::ostream& out, const LogCase& c) { return out << c.name; }

class LogAndMail : public ErrorRoutine, public testing::WithParamInterface<LogCase> {};

// Option 23 writes errors to disk, and option 4 gives the mail address. The mail goes in every
// case; only the dialog path or option 23 writes the log, and each writes it once.
TEST_P(LogAndMail, TheLogIsWrittenOnceAtItsPlaceAndTheMailGoes)
{
    const LogCase& c = GetParam();
    bwOPTION(21, c.silentRun);
    bwOPTION(23, c.writeToDisk);
    bwOPTION(4, "dev@example.org");
    setUserActionHook([hook = c.hook] { return hook; });
    int whileUp = -1;
    if (c.dialog)
        answerDialog(&frmBULWARK::qvCtrlContinue, [&](frmBULWARK&) { whileUp = reportsInLog(); });

    fileNotFoundInOwnProcedure();

    if (c.dialog) {
        EXPECT_EQ(whileUp, c.reportsWhileUp);
    }
    ASSERT_EQ(mailer->sent.size(), 1u);
    EXPECT_EQ(mailer->sent[0].message.recipient, "dev@example.org");
    EXPECT_EQ(mailer->reportsAtSend.at(0), c.reportsAtMail);
    EXPECT_EQ(reportsInLog(), c.reportsAfter);
}

// Without the dialog and with option 23 off, nothing is written; with option 23 on, the report is
// written after the mail.
INSTANTIATE_TEST_SUITE_P(
    Error, LogAndMail,
    testing::Values(
        // With the dialog and write errors to disk off: right after the dialog, before the mail.
        LogCase{"DialogDiskOff", False, 0, False, true, 0, 1, 1},
        // With write errors to disk on: after the mail, whatever path was taken.
        LogCase{"DialogDiskOn", False, 0, True, true, 0, 0, 1},
        LogCase{"SilentDiskOff", True, 0, False, false, 0, 0, 0},
        LogCase{"SilentDiskOn", True, 0, True, false, 0, 0, 1},
        LogCase{"Hook2DiskOff", False, 2, False, false, 0, 0, 0},
        LogCase{"Hook2DiskOn", False, 2, True, false, 0, 0, 1},
        LogCase{"HookMinus1DiskOn", False, -1, True, false, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Without option 4 set, no mail is sent.
TEST_F(ErrorRoutine, NoAddressNoMail)
{
    bwOPTION(21, 1);
    fileNotFoundInOwnProcedure();
    EXPECT_TRUE(mailer->sent.empty());
}

// ---- a client that is off, and its own failures ---------------------------------------------

TEST_F(ErrorRoutine, ADisabledClientReturns0AtOnceAndLeavesTheErrorCurrent)
{
    captureToLog();
    bwOPTION(23, 1);
    bwOPTION(4, "dev@example.org");
    bwDisabled = True;
    int32_t errWhileReported = 0;
    int16_t code = -99;
    vb::TrapRunner trap([&] {
        code = bwERROR("bulwshow", "Sub Command5_Click");
        errWhileReported = vb::Err().Number;
        return vb::Resume::ExitPart;
    });
    trap.run({{440, [] { vb::raiseError(53); }}});

    EXPECT_EQ(code, 0);
    EXPECT_EQ(errWhileReported, 53);
    EXPECT_FALSE(state().started);
    EXPECT_TRUE(mailer->sent.empty());
    EXPECT_EQ(entry(0).number, 0) << "the tables are untouched";
    EXPECT_EQ(logText(), "") << "no error line, no report";
}

// Clearing the level texts makes the routine fail inside itself with error 9. It shows the
// internal box, answered OK, returns 0 with the error cleared, and writes no log or mail.
TEST_F(ErrorRoutine, AFailureBeforeTheTablesShowsTheInternalErrorBoxAndLeaves)
{
    captureToLog();
    bwOPTION(4, "dev@example.org");
    bwSTART();
    const std::string before = logText();
    state().levelText.clear();  // the stack's tables are gone
    // Queued before the call, because the box is modal and shows while bwERROR runs.
    boxes->answer(ui::vbOK);

    const Report r = fileNotFoundInOwnProcedure();

    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.errAfter, 0);
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].prompt,
              "bwERROR() generated error 9, 'Subscript out of range', inside BULWARK\r\n");
    EXPECT_EQ(boxes->shown()[0].title, "Bulwark - Internal Error Handler");
    EXPECT_EQ(logText(), before) << "no error line and no report";
    EXPECT_TRUE(mailer->sent.empty());
    // The dialog mark is left down, so a later error does not wait for a dialog that never came
    // up.
    EXPECT_EQ(state().dialogUp, False);
}

}  // namespace
