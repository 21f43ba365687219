// Chains of one and two hops written by the reporter and read back by the interception client's
// error routine, as a host that calls a component carrying the reporter sees them. Built once
// per revision of the reporter.

#include <gtest/gtest.h>

#include <string>

#include "interceptor/bulwark.h"
#include "interceptor/bulwark_state.h"
#include "platform/runtime/err.h"
#include "platform/runtime/trap.h"
#include "reporter/reporter.h"
#include "reporter/reporter_core.h"
#include "tests/interceptor/client_fixture.h"

namespace {

constexpr const char* kComponentPath = "/opt/tarnwick/bin/printlib";

class ChainReadBack : public clienttest::ClientTest {
protected:
    ChainReadBack()
    {
        reporter::resetReporter();
        system.executable = {0x400000, kComponentPath, kComponentPath};
        bwOPTION(21, 1);  // silent: no dialog
        bwcRemote = -1;
    }
    ~ChainReadBack() override { reporter::resetReporter(); }

    const bulwark::ErrorEntry& entry(int i) { return state().errors[static_cast<size_t>(i)]; }

    // The component's procedure PRINT.PrintList fails at line 12 with an error of its own code
    // and reports it through the reporter.
    static void printList()
    {
        vb::TrapRunner trap([] {
            bwcERROR("PRINT", "PrintList");
            return vb::Resume::ExitPart;
        });
        trap.run({{12, [] {
                       vb::Err().Raise(53, std::string("PrintLib"), std::string("File not found"));
                   }}});
    }

    // The component's procedure WINCOMPACT.Sub Load calls PrintList at line 30 and reports what
    // comes back through the reporter as well.
    static void load()
    {
        vb::TrapRunner trap([] {
            bwcERROR("WINCOMPACT", "Sub Load");
            return vb::Resume::ExitPart;
        });
        trap.run({{30, [] { printList(); }}});
    }

    // The host's traced procedure calls into the component at line 460; its trap asks the client.
    void host(void (*component)())
    {
        bwPUSH("bulwshow", "Sub Command6_Click", "()");
        vb::TrapRunner trap([] {
            bwERROR("bulwshow", "Sub Command6_Click");
            return vb::Resume::ExitPart;
        });
        trap.run({{460, component}});
        bwPOP("bulwshow", "Sub Command6_Click", "()");
    }

#if BULWARK_REPORTER_R2
    const std::string firstSource = std::string(kComponentPath) + " (remote)";
    const std::string secondSource = std::string(kComponentPath) + " (remote)";
#else
    const std::string firstSource = "PrintLib (remote)";
    const std::string secondSource = "WinCompact (remote)";
#endif
};

TEST_F(ChainReadBack, OneHop)
{
    vb::SetProjectName("WinCompact");
    host(printList);
    ASSERT_EQ(state().hopCount, 1);
    EXPECT_EQ(entry(1).source, firstSource);
    EXPECT_EQ(entry(1).module, "PRINT");
    EXPECT_EQ(entry(1).procedure, "PrintList");
    EXPECT_EQ(entry(1).line, 12);
    EXPECT_EQ(entry(1).number, 53);
    // The host itself sees an error that came back from a component.
    EXPECT_EQ(entry(0).number, 440);
}

TEST_F(ChainReadBack, TwoHops)
{
    vb::SetProjectName("WinCompact");
    host(load);
    ASSERT_EQ(state().hopCount, 2);
    // The entry nearest the host joins the texts of the hops beyond it.
    EXPECT_EQ(entry(1).source, secondSource + " << " + firstSource);
    EXPECT_EQ(entry(1).module, "WINCOMPACT << PRINT");
    EXPECT_EQ(entry(1).procedure, "Sub Load << PrintList");
    EXPECT_EQ(entry(1).line, 30);
    EXPECT_EQ(entry(1).number, 53);
    EXPECT_EQ(entry(2).source, firstSource);
    EXPECT_EQ(entry(2).module, "PRINT");
    EXPECT_EQ(entry(2).procedure, "PrintList");
    EXPECT_EQ(entry(2).line, 12);
    EXPECT_EQ(entry(2).number, 53);
}

}  // namespace
