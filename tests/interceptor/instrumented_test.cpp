// The instrumented-procedure helper a host writes its procedures with: entry and exit calls around
// the body, the trap acting on bwERROR's action code, and bwDisabled tested at entry and exit.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interceptor/bulwark.h"
#include "interceptor/instrumented.h"
#include "platform/runtime/err.h"
#include "tests/interceptor/client_fixture.h"

namespace {

using clienttest::ClientTest;

class InstrumentedProcedure : public ClientTest {
protected:
    InstrumentedProcedure()
    {
        captureToLog();
        bwOPTION(21, 1);  // silent run: the hook alone decides, no dialog
    }
    ~InstrumentedProcedure() override { setUserActionHook(nullptr); }

    // The action codes the trap gets, one per error call; 0 once they run out.
    void answer(std::vector<int16_t> codes)
    {
        setUserActionHook([this, codes]() mutable -> int16_t {
            ++errorCalls;
            if (codes.empty()) return 0;
            const int16_t code = codes.front();
            codes.erase(codes.begin());
            return code;
        });
    }

    int errorCalls = 0;
};

struct ActionCase {
    const char* name;
    std::vector<int16_t> codes;
    std::string ran;   // statements run, in order
    int errorCalls;
};

class ActionCodes : public InstrumentedProcedure,
                    public testing::WithParamInterface<ActionCase> {};

TEST_P(ActionCodes, TrapGoesOnAsTheCodeSays)
{
    answer(GetParam().codes);
    std::string ran;
    int failures = 1;   // statement 20 fails this many times, then succeeds
    bulwark::Instrumented proc{"bulwshow", "Sub Command5_Click", [] { return std::string{"()"}; }};
    proc.run({
        {10, [&] { ran += "a"; }},
        {20, [&] { ran += "b"; if (failures-- > 0) vb::Err().Raise(6); }},
        {30, [&] { ran += "c"; }},
    });
    EXPECT_EQ(ran, GetParam().ran);
    EXPECT_EQ(errorCalls, GetParam().errorCalls);
    EXPECT_EQ(state().level, 0) << "the exit part pops what the entry pushed";
}

INSTANTIATE_TEST_SUITE_P(Codes, ActionCodes,
                         testing::Values(ActionCase{"Leave", {0}, "ab", 1},
                                         ActionCase{"Retry", {1}, "abbc", 1},
                                         ActionCase{"Next", {2}, "abc", 1},
                                         ActionCase{"BreakThenRetry", {5}, "abbc", 1},
                                         ActionCase{"OtherLeaves", {4}, "ab", 1}),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(InstrumentedProcedure, ClientOffAtEntryLeavesTheErrorToTheCaller)
{
    answer({2});
    bwDisabled = -1;
    bulwark::Instrumented proc{"bulwshow", "Sub Command4_Click", [] { return std::string{"()"}; }};
    EXPECT_THROW(proc.run({{410, [] { vb::Err().Raise(6); }}}), vb::RuntimeError);
    bwDisabled = 0;
    EXPECT_EQ(errorCalls, 0);
}

TEST_F(InstrumentedProcedure, ArgumentTextIsTakenAtEntryAndAtExit)
{
    bwSTART();
    state().includeArguments = -1;
    int16_t width = -5;
    bulwark::Instrumented proc{"BULWSHOW", "Sub SizeForm",
                               [&] { return "(FormWidth%=" + std::to_string(width) + ")"; }};
    proc.run({{30, [&] { width = 7; }}});
    const std::string log = logText();
    EXPECT_NE(log.find("->BULWSHOW : Sub SizeForm : (FormWidth%=-5)"), std::string::npos) << log;
    EXPECT_NE(log.find("<-BULWSHOW : Sub SizeForm"), std::string::npos) << log;
}

// The argument text is built only when something will show it: an entry line written now, or a
// later line or report that needs the procedure's stored text while it runs.
struct ArgumentsCase {
    const char* name;
    bool log;            // the log file takes lines
    bool tracingOff;     // option 22 given 0
    bool disabled;       // bwDisabled True
    int calls;           // times the argument text is built
};

class ArgumentsBuilt : public InstrumentedProcedure,
                       public testing::WithParamInterface<ArgumentsCase> {};

TEST_P(ArgumentsBuilt, OnlyWhenALineIsWritten)
{
    const ArgumentsCase& t = GetParam();
    bwSTART();
    if (!t.log) state().captureToDisk = 0;
    if (t.tracingOff) bwOPTION(22, 0);
    if (t.disabled) bwDisabled = -1;
    int calls = 0;
    bulwark::Instrumented proc{"bulwshow", "Sub Command5_Click", [&] {
        ++calls;
        return std::string{"(Index=3, Caption=\"File not found and a text longer than that\")"};
    }};
    std::string ran;
    proc.run({{10, [&] { ran += "a"; }}, {20, [&] { ran += "b"; }}});
    proc.runIgnoringErrors({{30, [&] { ran += "c"; }}});
    bwDisabled = 0;
    EXPECT_EQ(ran, "abc");
    EXPECT_EQ(calls, t.calls);
    EXPECT_EQ(state().level, 0);
}

INSTANTIATE_TEST_SUITE_P(States, ArgumentsBuilt,
                         testing::Values(ArgumentsCase{"EveryOutputOff", false, false, false, 0},
                                         ArgumentsCase{"TracingOff", true, true, false, 0},
                                         ArgumentsCase{"ClientDisabled", true, false, true, 0},
                                         ArgumentsCase{"LogFileOn", true, false, false, 2}),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(InstrumentedProcedure, ReportWithEveryOutputOffShowsTheArguments)
{
    answer({2});
    bwSTART();
    state().captureToDisk = 0;
    int calls = 0;
    bulwark::Instrumented outer{"bulwshow", "Sub Form_Load", [&] {
        ++calls;
        return std::string{"()"};
    }};
    bulwark::Instrumented inner{"bulwshow", "Sub Command5_Click", [&] {
        ++calls;
        return std::string{"(Index=3)"};
    }};
    outer.run({{10, [&] { inner.run({{20, [] { vb::Err().Raise(6); }}}); }}});
    EXPECT_EQ(errorCalls, 1);
    EXPECT_EQ(calls, 2) << "each level's text is built once, for the report";
    ASSERT_GE(state().traceSnapshot.size(), 3u);
    EXPECT_EQ(state().traceSnapshot[1], " 1 : bulwshow : Sub Form_Load : ()");
    EXPECT_EQ(state().traceSnapshot[2], " 2 : \tbulwshow : Sub Command5_Click : (Index=3)");
    EXPECT_EQ(state().level, 0);
}

// A host's own pair inside the body balances without asking for the procedure's arguments, which
// still wait, and the report of a later error has them.
TEST_F(InstrumentedProcedure, APairInsideTheBodyLeavesTheArgumentsWaiting)
{
    answer({2});
    bwSTART();
    state().captureToDisk = 0;
    int calls = 0;
    int levelInside = -1;
    int callsBeforeError = -1;
    bulwark::Instrumented proc{"bulwshow", "Sub Form_Load", [&] {
        ++calls;
        return std::string{"(Cancel=0)"};
    }};
    proc.run({
        {10, [&] {
             bwPUSH("bulwshow", "Sub SizeForm", "()");
             levelInside = state().level;
             bwPOP("bulwshow", "Sub SizeForm", "()");
         }},
        {20, [&] {
             callsBeforeError = calls;
             vb::Err().Raise(6);
         }},
    });
    EXPECT_EQ(levelInside, 2);
    EXPECT_EQ(callsBeforeError, 0);
    EXPECT_EQ(errorCalls, 1);
    ASSERT_GE(state().traceSnapshot.size(), 2u);
    EXPECT_EQ(state().traceSnapshot[1], " 1 : bulwshow : Sub Form_Load : (Cancel=0)");
    EXPECT_EQ(state().level, 0);
}

// A line written after outputs came on shows the arguments of a procedure entered while they
// were off: the exit line and a code pointer's location.
TEST_F(InstrumentedProcedure, LinesAfterOutputsCameOnShowTheArguments)
{
    bwSTART();
    state().includeArguments = -1;
    state().captureToDisk = 0;
    bulwark::Instrumented proc{"BULWSHOW", "Sub SizeForm",
                               [] { return std::string{"(FormWidth%=7)"}; }};
    proc.run({
        {10, [&] { state().captureToDisk = 1; }},
        {20, [] { bwCODEPOINTER(); }},
    });
    const std::string log = logText();
    EXPECT_EQ(log.find("->BULWSHOW"), std::string::npos) << log;
    EXPECT_NE(log.find("-- BULWSHOW : Sub SizeForm : CODE POINTER = 1"), std::string::npos) << log;
    EXPECT_NE(log.find("<-BULWSHOW : Sub SizeForm : (FormWidth%=7)"), std::string::npos) << log;
}

// A procedure left without its exit part (the body switched the client off) keeps its level, and
// that level's text gets its arguments before the procedure's source is gone.
TEST_F(InstrumentedProcedure, LevelLeftWithoutExitKeepsItsArguments)
{
    bwSTART();
    state().captureToDisk = 0;
    int calls = 0;
    {
        bulwark::Instrumented proc{"bulwshow", "Sub Command4_Click", [&] {
            ++calls;
            return std::string{"(Flag=True)"};
        }};
        proc.run({{10, [] { bwDisabled = -1; }}});
    }
    bwDisabled = 0;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(state().level, 1);
    EXPECT_EQ(state().levelText[1], " 1 : bulwshow : Sub Command4_Click : (Flag=True)");
    EXPECT_TRUE(state().pendingArguments.empty());
}

// The host's own exit inside an instrumented body is held against the entry's whole text, laid
// out or not: a procedure text the entry holds balances it, another one does not.
TEST_F(InstrumentedProcedure, HostExitInsideTheBodyIsHeldAgainstTheWholeEntry)
{
    struct Case {
        const char* module;
        const char* procedure;
        int levelAfter;
    };
    const Case cases[] = {{"bulwshow", "Sub A", 1}, {"show", "Sub A", 1}, {"bulwshow", "Sub B", 0}};
    for (const Case& t : cases) {
        bulwark::resetClient();
        bwSTART();
        state().captureToDisk = 0;
        bwPUSH("bulwshow", "Sub Outer", "()");
        int levelAfter = -1;
        bulwark::Instrumented proc{"bulwshow", "Sub A", [] { return std::string{"(x=1)"}; }};
        proc.run({
            {10, [&] { bwPOP(t.module, t.procedure, ""); }},
            {20, [&] { levelAfter = state().level; }},
        });
        EXPECT_EQ(levelAfter, t.levelAfter) << t.module << " : " << t.procedure;
    }
}

}  // namespace

namespace {

// The load handler's variant, with its entry call outside any trap or under the procedure's trap:
// either way the body's failing statements are skipped without a report, and the trap armed for
// the entry call does not reach the body.
class LoadHandlerVariant : public InstrumentedProcedure,
                           public testing::WithParamInterface<bulwark::EntryTrap> {};

TEST_P(LoadHandlerVariant, SkipsFailingStatementsUnreportedAndBalancesTheTrace)
{
    answer({1, 1, 1});
    bwSTART();
    std::string ran;
    bulwark::Instrumented proc{"bulwshow", "Sub Form_Load", [] { return std::string{"()"}; }};
    proc.runIgnoringErrors({{0, [&] { ran += "a"; }},
                            {0, [&] { vb::Err().Raise(6); }},
                            {0, [&] { ran += "c"; }}},
                           GetParam());
    EXPECT_EQ(ran, "ac");
    EXPECT_EQ(errorCalls, 0);
    EXPECT_EQ(state().level, 0);
    const std::string log = logText();
    EXPECT_NE(log.find("->bulwshow : Sub Form_Load"), std::string::npos) << log;
    EXPECT_NE(log.find("<-bulwshow : Sub Form_Load"), std::string::npos) << log;
    EXPECT_EQ(log.find("Overflow"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(EntryTraps, LoadHandlerVariant,
                         testing::Values(bulwark::EntryTrap::None, bulwark::EntryTrap::Armed),
                         [](const auto& info) {
                             return std::string{info.param == bulwark::EntryTrap::None ? "None"
                                                                                      : "Armed"};
                         });

}  // namespace
