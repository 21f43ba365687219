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

}  // namespace
