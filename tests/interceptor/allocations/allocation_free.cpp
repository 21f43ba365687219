// What a traced call allocates while nothing is written: the trap runner's body and the
// instrumented-procedure helper must cost no allocation at all, since every procedure of a host
// pays for them on every call. This program counts every allocation it makes, so it is a program
// of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <string_view>

#include "interceptor/bulwark.h"
#include "interceptor/instrumented.h"
#include "platform/runtime/trap.h"
#include "tests/interceptor/client_fixture.h"

#include "tests/support/allocation_counter.h"

namespace {

using clienttest::ClientTest;

class AllocationFree : public ClientTest {
protected:
    // One call of the helper as a host writes it, with an argument text too long to be kept
    // without an allocation, around a body of three statements.
    void call()
    {
        bulwark::Instrumented proc{"bulwshow", "Sub Command5_Click", [this] {
            return "(Index=" + std::to_string(index) + ", Caption=\"File not found, not at all\")";
        }};
        proc.run({
            {10, [this] { ++index; }},
            {20, nullptr},
            {30, [this] { index -= 1; }},
        });
    }

    // Allocations made by `calls` calls after one call that sizes what the client keeps.
    uint64_t allocationsOf(int calls)
    {
        call();
        const uint64_t before = allocationcounter::made();
        for (int i = 0; i < calls; ++i) call();
        return allocationcounter::made() - before;
    }

    int index = 3;
};

TEST_F(AllocationFree, TheCounterSeesAllocations)
{
    const uint64_t before = allocationcounter::made();
    std::string text(100, 'x');
    EXPECT_GT(allocationcounter::made(), before);
}

TEST_F(AllocationFree, TrapRunnerTakesItsBodyWithoutAllocating)
{
    int ran = 0;
    const uint64_t before = allocationcounter::made();
    for (int i = 0; i < 100; ++i) {
        vb::TrapRunner trap;
        trap.onErrorGoTo([] { return vb::Resume::ExitPart; });
        trap.run({{10, [&] { ++ran; }}, {20, nullptr}, {30, [&] { ++ran; }}});
    }
    EXPECT_EQ(allocationcounter::made() - before, 0u);
    EXPECT_EQ(ran, 200);
}

TEST_F(AllocationFree, HelperWithEveryOutputOff)
{
    bwSTART();
    state().captureToDisk = 0;
    state().rtfCapture = 0;
    state().viewerOn = bulwark::False;
    state().ringOn = bulwark::False;
    EXPECT_EQ(allocationsOf(100), 0u);
    EXPECT_EQ(state().level, 0);
    EXPECT_EQ(index, 3);
}

// A pair of trace calls as a host writes it, in each form the texts come in. The texts are longer
// than a std::string keeps without an allocation.
struct PairForm {
    const char* name;
    void (*pair)();
};

const std::string kPairModule = "bulwshow_module_name";
const std::string kPairProcedure = "Sub Command5_Click";
const std::string kPairArguments = "(Index=3, Caption=\"File not found\")";

const PairForm kPairForms[] = {
    {"Literals",
     [] {
         bwPUSH("bulwshow_module_name", "Sub Command5_Click", "(Index=3, Caption=\"File not found\")");
         bwPOP("bulwshow_module_name", "Sub Command5_Click", "(Index=3, Caption=\"File not found\")");
     }},
    {"Strings",
     [] {
         bwPUSH(kPairModule, kPairProcedure, kPairArguments);
         bwPOP(kPairModule, kPairProcedure, kPairArguments);
     }},
    {"Views",
     [] {
         const std::string_view module = kPairModule;
         bwPUSH(module, std::string_view(kPairProcedure), std::string_view(kPairArguments));
         bwPOP(module, std::string_view(kPairProcedure), std::string_view(kPairArguments));
     }},
    // A nested pair whose texts the outer level's text must not be mistaken for.
    {"NestedLiteralsAndStrings",
     [] {
         bwPUSH("bulwshow_module_name", "Sub Outer_Procedure_Name", "()");
         bwPUSH(kPairModule, kPairProcedure, kPairArguments);
         bwPOP(kPairModule, kPairProcedure, kPairArguments);
         bwPOP("bulwshow_module_name", "Sub Outer_Procedure_Name", "()");
     }},
};

void PrintTo(const PairForm& form, std::ostream* out)
{
    *out << form.name;
}

class PairAllocations : public AllocationFree, public ::testing::WithParamInterface<PairForm> {};

TEST_P(PairAllocations, NoneWithEveryOutputOff)
{
    bwSTART();
    state().captureToDisk = 0;
    state().rtfCapture = 0;
    state().viewerOn = bulwark::False;
    state().ringOn = bulwark::False;
    // The first pair sizes what the client keeps.
    GetParam().pair();
    const uint64_t before = allocationcounter::made();
    for (int i = 0; i < 100; ++i) GetParam().pair();
    EXPECT_EQ(allocationcounter::made() - before, 0u);
    EXPECT_EQ(state().level, 0) << "every exit balanced its entry";
}

INSTANTIATE_TEST_SUITE_P(Forms, PairAllocations, ::testing::ValuesIn(kPairForms),
                         [](const ::testing::TestParamInfo<PairForm>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AllocationFree, HelperWithTracingOff)
{
    bwSTART();
    bwOPTION(22, 0);
    EXPECT_EQ(allocationsOf(100), 0u);
}

TEST_F(AllocationFree, HelperWithTheClientDisabled)
{
    bwDisabled = -1;
    const uint64_t allocations = allocationsOf(100);
    bwDisabled = 0;
    EXPECT_EQ(allocations, 0u);
}

}  // namespace
