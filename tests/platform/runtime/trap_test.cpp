/*
 * Exercises TrapRunner, which runs a procedure body as a list of numbered statements and applies
 * the current error trap to each run-time error. A handler can answer Retry, Next or ExitPart,
 * resume-next mode skips the failing statement, and with no trap the error leaves to the caller.
 * The TrapTest fixture starts each test with a cleared Err and a known project name, and replaces
 * End and the unhandled-error report. Ending then throws ProgramEndedInTrap and reports are
 * recorded. Handlers and statements append what they saw to the fixture's vectors, which are
 * compared against the exact expected order.
 */
#include "platform/runtime/trap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"

namespace {

using vb::Err;
using vb::Erl;
using vb::Resume;
using vb::TrapRunner;

// What End would have done, thrown by the test's end handler instead of ending the process.
struct ProgramEndedInTrap {
    // The code End was given: 0 for a plain End and 1 after an unhandled error in these tests.
    int exitCode;
};

// An exception of no run-time kind, which no trap may swallow.
struct Escape {};

// What a handler saw when it was called.
struct Seen {
    // Err's number, Erl's line and Err's source at the moment a handler or the report ran.
    int32_t number;
    int32_t line;
    std::string source;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "{" << s.number << ", line " << s.line << ", \"" << s.source << "\"}";
}

// A fresh current error, a known project name, End and the unhandled-error report intercepted.
class TrapTest : public ::testing::Test {
protected:
    // Each replaced hook and the project name are saved here and put back in TearDown, so one
    // test's settings do not outlive it.
    void SetUp() override
    {
        m_savedProject = vb::ProjectName();
        vb::SetProjectName("BulwShow");
        Err().Clear();
        // Throwing instead of exiting lets a test catch the end of the program and check its exit
        // code.
        m_savedEnd = vb::setEndHandler([](int code) { throw ProgramEndedInTrap{code}; });
        // The report also records Erl, so a test can check the line an unhandled error carried
        // when it got there.
        m_savedReport = vb::setUnhandledErrorReport(
            [this](const vb::RuntimeError& e) { reported.push_back({e.number(), Erl(), e.source()}); });
    }
    void TearDown() override
    {
        vb::setUnhandledErrorReport(m_savedReport);
        vb::setEndHandler(m_savedEnd);
        Err().Clear();
        vb::SetProjectName(m_savedProject);
    }

    // A handler that records what it saw and answers with the queued decisions in turn.
    TrapRunner::Handler recordingHandler(std::vector<Resume> decisions)
    {
        // next counts calls, and once it passes the last decision that decision repeats, so
        // {Retry} answers Retry every time. decisions must not be empty, or at() throws.
        return [this, decisions, next = std::size_t{0}]() mutable {
            // Reads Err and Erl inside the handler, while the error is still current.
            seen.push_back({Err().Number, Erl(), Err().Source});
            return decisions.at(std::min(next++, decisions.size() - 1));
        };
    }

    std::vector<Seen> seen;
    std::vector<Seen> reported;
    std::vector<std::string> ran;

private:
    std::string m_savedProject;
    vb::EndHandler m_savedEnd;
    vb::UnhandledErrorReport m_savedReport;
};

// A statement that records its name and then raises error n for its first `failures` runs.
std::function<void()> failing(std::vector<std::string>& ran, std::string name, int32_t n,
                              int failures = 1000)
{
    // Each run appends name before raising, so ran also records failed attempts. The statement
    // raises while count is below failures, so failures of 2 fails twice and passes on the third
    // run; the default of 1000 fails on every run these tests make.
    return [&ran, name, n, failures, count = 0]() mutable {
        ran.push_back(name);
        if (count++ < failures) vb::raiseError(n);
    };
}

std::function<void()> passing(std::vector<std::string>& ran, std::string name)
{
    return [&ran, name] { ran.push_back(name); };
}

// 440 fails twice and passes on the third run under Retry, so it runs three times and the handler
// sees two errors at 440. A nullptr statement at 430 only marks a line. After Resume the error
// number and Erl are both zero.
TEST_F(TrapTest, RetryRunsTheFailingStatementAgainUntilItSucceeds)
{
    TrapRunner trap(recordingHandler({Resume::Retry}));
    trap.run({
        {430, nullptr},
        {440, failing(ran, "440", 6, 2)},
        {450, passing(ran, "450")},
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"440", "440", "440", "450"}));
    EXPECT_EQ(seen, (std::vector<Seen>{{6, 440, "BulwShow"}, {6, 440, "BulwShow"}}));
    EXPECT_EQ(Err().Number, 0) << "Resume clears the error";
    EXPECT_EQ(Erl(), 0);
}

// One failure at line 20, each of the handler's answers.
struct DecisionCase {
    // The handler's answer and the statements expected to have run, ending with the exit part that
    // the test appends after run returns.
    Resume decision;
    std::vector<std::string> ran;
};

// Lets gtest print the parameter as its decision instead of as raw bytes.
void PrintTo(const DecisionCase& c, std::ostream* out)
{
    *out << "decision " << static_cast<int>(c.decision);
}

class TrapDecisionTest : public TrapTest, public ::testing::WithParamInterface<DecisionCase> {
protected:
    // The body with its failure at line 20, run under trap, and where it went on.
    void expectTheBodyGoesOnAsDecided(TrapRunner& trap)
    {
        trap.run({
            {10, passing(ran, "10")},
            {20, failing(ran, "20", 53, 1)},
            {30, passing(ran, "30")},
        });
        ran.push_back("exit part");
        EXPECT_EQ(ran, GetParam().ran);
        EXPECT_EQ(seen, (std::vector<Seen>{{53, 20, "BulwShow"}}));
        EXPECT_EQ(Err().Number, 0) << "every way out of the handler clears the error";
        EXPECT_EQ(Err().Source, "");
    }
};

TEST_P(TrapDecisionTest, HandlerDecidesWhereTheBodyGoesOn)
{
    TrapRunner trap(recordingHandler({GetParam().decision}));
    expectTheBodyGoesOnAsDecided(trap);
}

// The same with the handler kept by the procedure itself, as the instrumented-procedure helper
// arms its trap: referred to, not copied.
TEST_P(TrapDecisionTest, AHandlerTheProcedureKeepsDecidesTheSame)
{
    // handler is declared before trap, so it is destroyed after trap and outlives the reference
    // trap keeps. Err is set to 5 so that arming can be seen to clear it.
    const TrapRunner::Handler handler = recordingHandler({GetParam().decision});
    TrapRunner trap;
    Err().Number = 5;
    trap.onErrorGoToKept(handler);
    EXPECT_EQ(Err().Number, 0) << "arming the trap clears the error";
    expectTheBodyGoesOnAsDecided(trap);
}

INSTANTIATE_TEST_SUITE_P(
    Decisions, TrapDecisionTest,
    ::testing::Values(DecisionCase{Resume::Retry, {"10", "20", "20", "30", "exit part"}},
                      DecisionCase{Resume::Next, {"10", "20", "30", "exit part"}},
                      DecisionCase{Resume::ExitPart, {"10", "20", "exit part"}}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) {
        // Each decision gives the instance its name; the last return covers values outside the
        // three listed.
        switch (info.param.decision) {
        case Resume::Retry: return std::string("Retry");
        case Resume::Next: return std::string("Next");
        case Resume::ExitPart: return std::string("ExitPart");
        }
        return std::string("Unknown");
    });

TEST_F(TrapTest, NextAfterAFailureThatMakesTheNextStatementFailTrapsTheSecondError)
{
    // Component failure: the object is never created, so calling it fails in turn.
    TrapRunner trap(recordingHandler({Resume::Next}));
    trap.run({
        {40, nullptr},
        {50, failing(ran, "create", 429)},
        {60, failing(ran, "test", 91)},
    });
    EXPECT_EQ(seen, (std::vector<Seen>{{429, 50, "BulwShow"}, {91, 60, "BulwShow"}}));
}

// In resume-next mode the failing statement is skipped and the next one runs, still seeing 53.
// After run returns, Err keeps the number, its standard description and Erl 20.
TEST_F(TrapTest, ErrorsIgnoredSkipTheFailingStatementAndKeepTheError)
{
    TrapRunner trap;
    trap.onErrorResumeNext();
    int32_t numberSeenAt30 = -1;
    trap.run({
        {10, passing(ran, "10")},
        {20, failing(ran, "20", 53)},
        {30, [&] { numberSeenAt30 = Err().Number; }},
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"10", "20"}));
    EXPECT_EQ(numberSeenAt30, 53);
    EXPECT_EQ(Err().Number, 53);
    EXPECT_EQ(Err().Description, "File not found");
    EXPECT_EQ(Erl(), 20);
}

TEST_F(TrapTest, ErrorsIgnoredLetTheProjectNameBeLearntFromARaisedError)
{
    std::string learnt;
    TrapRunner trap;
    trap.run({
        {0, [&] { trap.onErrorResumeNext(); }},
        {0, [] { Err().Raise(5); }},
        {0, [&] { learnt = Err().Source; }},
        {0, [] { Err().Clear(); }},
    });
    EXPECT_EQ(learnt, "BulwShow");
    EXPECT_EQ(Err().Number, 0);
}

// No procedure below the caller traps: the error climbs to the first armed trap, and the line it
// reports is that of the caller's own calling statement.
TEST_F(TrapTest, UntrappedErrorReachesTheCallersTrapAtTheLineOfTheCall)
{
    // GetFirstFile and PositionFirst arm no trap, so Dir's error 68 leaves both runs. Nothing
    // after 530 or 580 runs, not even GetFirstFile's exit part. The caller's handler sees Erl 540,
    // its own statement's line.
    auto getFirstFile = [&] {
        TrapRunner trap;
        trap.run({{530, failing(ran, "Dir", 68)}, {535, passing(ran, "after Dir")}});
        ran.push_back("GetFirstFile exit part");
    };
    auto positionFirst = [&] {
        TrapRunner trap;
        trap.run({{570, passing(ran, "570")}, {580, getFirstFile}, {585, passing(ran, "585")}});
    };
    TrapRunner caller(recordingHandler({Resume::Next}));
    caller.run({
        {540, positionFirst},
        {545, passing(ran, "545")},
    });
    EXPECT_EQ(seen, (std::vector<Seen>{{68, 540, "BulwShow"}}));
    EXPECT_EQ(ran, (std::vector<std::string>{"570", "Dir", "545"}));
}

TEST_F(TrapTest, ErrorRaisedInsideTheHandlerLeavesAndReachesTheCaller)
{
    // The reporter's remote road: clear, disarm, raise the same number with a chain as source.
    // The handler disarms the trap that holds it and then uses what it carries.
    TrapRunner callee;
    callee.onErrorGoTo([&, chain = std::string("1!BulwShow!BULWSHOW!Sub RemoteProc!20!53")] {
        seen.push_back({Err().Number, Erl(), Err().Source});
        const int32_t number = Err().Number;
        Err().Clear();
        callee.onErrorGoTo0();
        Err().Raise(number, chain);
        return Resume::Next;
    });
    TrapRunner caller(recordingHandler({Resume::ExitPart}));
    caller.run({
        {410, [&] {
             callee.run({{10, nullptr}, {20, failing(ran, "IsRemote", 53)}, {30, passing(ran, "30")}});
         }},
        {420, passing(ran, "420")},
    });
    EXPECT_EQ(seen, (std::vector<Seen>{{53, 20, "BulwShow"},
                                       {53, 410, "1!BulwShow!BULWSHOW!Sub RemoteProc!20!53"}}));
    EXPECT_EQ(ran, (std::vector<std::string>{"IsRemote"}));
}

TEST_F(TrapTest, ErrorRaisedInsideTheHandlerIsNotTrappedByThatHandler)
{
    int calls = 0;
    // The handler itself raises 5, and that error must leave run instead of reaching the handler
    // again, so the handler runs once.
    TrapRunner trap([&]() -> Resume {
        ++calls;
        vb::raiseError(5);
    });
    try {
        trap.run({{10, failing(ran, "10", 6)}});
        FAIL() << "the handler's error did not leave the procedure";
    } catch (const vb::RuntimeError& e) {
        EXPECT_EQ(e.number(), 5);
    }
    EXPECT_EQ(calls, 1);
}

// The mode changes between statements. Resume-next skips the 53 at 20 and 30 still runs; arming a
// handler there clears Err, so 30 reads 0. The handler takes the 6 at 40. After onErrorGoTo0, the
// 91 at 60 leaves run and 70 never runs.
TEST_F(TrapTest, StatementsChangeTheTrapModeMidBody)
{
    int32_t numberAfterArming = -1;
    TrapRunner trap;
    try {
        trap.run({
            {10, [&] { trap.onErrorResumeNext(); }},
            {20, failing(ran, "20", 53)},
            {30, [&] {
                 trap.onErrorGoTo(recordingHandler({Resume::Next}));
                 numberAfterArming = Err().Number;
             }},
            {40, failing(ran, "40", 6)},
            {50, [&] { trap.onErrorGoTo0(); }},
            {60, failing(ran, "60", 91)},
            {70, passing(ran, "70")},
        });
        FAIL() << "the error at 60 did not leave the procedure";
    } catch (const vb::RuntimeError& e) {
        EXPECT_EQ(e.number(), 91);
    }
    EXPECT_EQ(numberAfterArming, 0) << "an On Error statement clears the error";
    EXPECT_EQ(seen, (std::vector<Seen>{{6, 40, "BulwShow"}}));
    EXPECT_EQ(ran, (std::vector<std::string>{"20", "40", "60"}));
}

// A kept handler that disarms its own trap goes on running, and a later owned handler (or none)
// takes its place for the errors after it.
TEST_F(TrapTest, AKeptHandlerMayDisarmItsTrapWhileItRuns)
{
    TrapRunner trap;
    int kept = 0;
    // Runs once, for the error at 10: it disarms the trap it was called from and arms an owned
    // recording handler, which then takes the error at 20.
    const auto handler = [&] {
        ++kept;
        trap.onErrorGoTo0();
        trap.onErrorGoTo(recordingHandler({Resume::Next}));
        return Resume::Next;
    };
    trap.onErrorGoToKept(handler);
    trap.run({
        {10, failing(ran, "10", 53)},
        {20, failing(ran, "20", 6)},
        {30, [&] { trap.onErrorGoTo0(); }},
    });
    EXPECT_EQ(kept, 1) << "the second error went to the owned handler that replaced the kept one";
    EXPECT_EQ(seen, (std::vector<Seen>{{6, 20, "BulwShow"}}));
    EXPECT_EQ(ran, (std::vector<std::string>{"10", "20"}));
    // The body disarmed the trap at 30, so a later run lets error 91 leave as a RuntimeError.
    EXPECT_THROW(trap.run({{40, failing(ran, "40", 91)}}), vb::RuntimeError)
        << "disarmed, the trap lets an error leave";
}

// The line an error reports, for bodies with and without line numbers.
TEST_F(TrapTest, ErlIsTheLastNumberedLineReachedBeforeTheFailure)
{
    struct Case {
        const char* name;
        std::vector<vb::Statement> body;
        int32_t line;
    };
    auto overflow = [] { vb::raiseError(6); };
    // Erl is the last line number reached. A bare number counts even without a statement, an
    // unnumbered statement (0) keeps the line before it, and a body with no numbers reports 0.
    const Case cases[] = {
        {"numbered line without statement before the failing one",
         {{430, nullptr}, {440, overflow}}, 440},
        {"unnumbered statement after a numbered one", {{430, nullptr}, {0, overflow}}, 430},
        {"unnumbered after a numbered statement that ran",
         {{10, [] {}}, {0, [] {}}, {0, overflow}}, 10},
        {"procedure without line numbers", {{0, [] {}}, {0, overflow}}, 0},
    };
    for (const Case& c : cases) {
        seen.clear();
        TrapRunner trap(recordingHandler({Resume::ExitPart}));
        trap.run(c.body);
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].line, c.line) << c.name;
    }
}

TEST_F(TrapTest, OtherExceptionsAreTrappedAsRunTimeErrors)
{
    struct Case {
        const char* name;
        std::function<void()> statement;
        int32_t number;
        std::string description;
        std::string source;
    };
    // bad_alloc becomes 7, Out of memory, and other standard exceptions become 51, Internal error,
    // both with the project as source. A RuntimeError keeps its own number, text and source.
    const Case cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, 7, "Out of memory", "BulwShow"},
        {"runtime_error", [] { throw std::runtime_error("disk on fire"); }, 51, "Internal error",
         "BulwShow"},
        {"out_of_range", [] { (void)std::string().at(3); }, 51, "Internal error", "BulwShow"},
        {"component's own error",
         [] { throw vb::RuntimeError(3024, "Couldn't find file.", "DAO.Database"); }, 3024,
         "Couldn't find file.", "DAO.Database"},
    };
    for (const Case& c : cases) {
        std::vector<Seen> errors;
        std::string description;
        // Also through an untrapped callee, which must pass the exception on unchanged.
        TrapRunner trap([&] {
            errors.push_back({Err().Number, Erl(), Err().Source});
            description = Err().Description;
            return Resume::Next;
        });
        trap.run({
            {10, c.statement},
            {20, [&] { TrapRunner callee; callee.run({{5, c.statement}}); }},
        });
        EXPECT_EQ(errors, (std::vector<Seen>{{c.number, 10, c.source}, {c.number, 20, c.source}}))
            << c.name;
        EXPECT_EQ(description, c.description) << c.name;
    }
}

// Exceptions that are not run-time errors pass resume-next and handlers alike: the statement after
// them never runs and no handler is called.
TEST_F(TrapTest, ExceptionsOfNoRunTimeKindPassEveryTrap)
{
    TrapRunner ignoring;
    ignoring.onErrorResumeNext();
    EXPECT_THROW(ignoring.run({{10, [] { throw Escape{}; }}, {20, passing(ran, "20")}}), Escape);
    TrapRunner handling(recordingHandler({Resume::Next}));
    EXPECT_THROW(handling.run({{10, [] { throw Escape{}; }}, {20, passing(ran, "20")}}), Escape);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(ran.empty());
}

// End throws straight through run without being trapped, so 530 never runs, the handler sees
// nothing and the exit code is 0.
TEST_F(TrapTest, EndInsideATrappedStatementEndsWithoutReachingTheHandler)
{
    TrapRunner trap(recordingHandler({Resume::Next}));
    try {
        trap.run({{510, passing(ran, "510")}, {520, [] { vb::End(); }}, {530, passing(ran, "530")}});
        FAIL() << "End returned";
    } catch (const ProgramEndedInTrap& ended) {
        EXPECT_EQ(ended.exitCode, 0);
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(ran, (std::vector<std::string>{"510"}));
}

// A function whose body sets its result through a captured local, as GetFirstFile does.
int16_t getFirstFile(std::string& file, bool driveExists, std::vector<Seen>& seen)
{
    // result is set by the statement through its capture and returned after run, so a failure that
    // ends in ExitPart returns 0 and file keeps the caller's value.
    int16_t result = 0;
    TrapRunner trap([&] {
        seen.push_back({Err().Number, Erl(), Err().Source});
        return Resume::ExitPart;
    });
    trap.run({
        {530, [&] {
             if (!driveExists) vb::raiseError(68);
             file = "AUTOEXEC.BAT";
             result = 1;
         }},
    });
    return result;
}

TEST_F(TrapTest, FunctionReturnsWhatItsBodySetAndZeroWhenLeftOnError)
{
    std::string file = "\\*.*";
    EXPECT_EQ(getFirstFile(file, false, seen), 0);
    EXPECT_EQ(file, "\\*.*");
    EXPECT_EQ(seen, (std::vector<Seen>{{68, 530, "BulwShow"}}));

    // This call raises nothing, so seen still holds only the first call's entry.
    EXPECT_EQ(getFirstFile(file, true, seen), 1);
    EXPECT_EQ(file, "AUTOEXEC.BAT");
    EXPECT_EQ(seen.size(), 1u);
}

// Neither trap is armed, so error 6 climbs out of both runs to runEventHandler. It reports the
// error with Erl 0 and ends with code 1, and Err still holds 6 afterwards.
TEST_F(TrapTest, UnhandledErrorIsReportedAndEndsTheProgram)
{
    try {
        vb::runEventHandler([&] {
            // The click handler has no trap armed, nor does the routine it calls.
            TrapRunner click;
            click.run({{440, [&] { TrapRunner inner; inner.run({{20, failing(ran, "20", 6)}}); }}});
        });
        FAIL() << "the program went on after an unhandled error";
    } catch (const ProgramEndedInTrap& ended) {
        EXPECT_EQ(ended.exitCode, 1);
    }
    EXPECT_EQ(reported, (std::vector<Seen>{{6, 0, "BulwShow"}}));
    EXPECT_EQ(Err().Number, 6);
}

// The trapped error ends the click's body through ExitPart and nothing is reported, so
// runEventHandler returns normally.
TEST_F(TrapTest, EventHandlerWhoseErrorsAreTrappedGoesOn)
{
    vb::runEventHandler([&] {
        TrapRunner click(recordingHandler({Resume::ExitPart}));
        click.run({{440, failing(ran, "440", 6)}});
    });
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(seen, (std::vector<Seen>{{6, 440, "BulwShow"}}));
}

// A std::logic_error that escapes an event handler is reported as 51, as other standard exceptions
// are when trapped.
TEST_F(TrapTest, UnhandledStandardExceptionIsReportedAsInternalError)
{
    EXPECT_THROW(vb::runEventHandler([] { throw std::logic_error("bug"); }), ProgramEndedInTrap);
    EXPECT_EQ(reported, (std::vector<Seen>{{51, 0, "BulwShow"}}));
}

TEST_F(TrapTest, FailingReportStillEndsTheProgram)
{
    // The report itself raises; the text for the original error 53 must still reach stderr, and
    // the program must still end.
    vb::setUnhandledErrorReport([](const vb::RuntimeError&) { vb::raiseError(482); });
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(vb::runEventHandler([] { vb::raiseError(53); }), ProgramEndedInTrap);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Run-time error '53':\n\nFile not found\n");
}

TEST(UnhandledErrorText, IsTheRunTimesOwnMessage)
{
    struct Case {
        vb::RuntimeError error;
        const char* text;
    };
    // The number is shown in decimal, and a negative number also gets its 32-bit hex form in
    // parentheses. A blank line follows, then the description, which may be empty.
    const Case cases[] = {
        {vb::RuntimeError(6, "Overflow", "P"), "Run-time error '6':\n\nOverflow"},
        {vb::RuntimeError(3024, "Couldn't find file.", "DAO"),
         "Run-time error '3024':\n\nCouldn't find file."},
        {vb::RuntimeError(vb::vbObjectError, "Automation error", "P"),
         "Run-time error '-2147221504 (80040000)':\n\nAutomation error"},
        {vb::RuntimeError(-1, "", "P"), "Run-time error '-1 (ffffffff)':\n\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vb::unhandledErrorText(c.error), c.text) << "number " << c.error.number();
    }
}

TEST(UnhandledErrorDeathTest, DefaultReportWritesTheMessageAndExitsWithOne)
{
    // Clearing both hooks brings back the defaults, so in the child process the report writes the
    // message to stderr and End exits with 1.
    EXPECT_EXIT(
        {
            vb::setEndHandler({});
            vb::setUnhandledErrorReport({});
            vb::runEventHandler([] { vb::raiseError(6); });
        },
        ::testing::ExitedWithCode(1), "Run-time error '6':\n\nOverflow\n");
}

}  // namespace
