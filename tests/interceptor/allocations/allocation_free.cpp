// What a traced call allocates while nothing is written: the trap runner's body and the
// instrumented-procedure helper must cost no allocation at all, since every procedure of a host
// pays for them on every call. This program counts every allocation it makes, so it is a program
// of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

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
