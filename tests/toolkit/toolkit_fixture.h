#pragma once
// The world a test of the tool library runs in: the reporter's (fake machine, fake boxes, help and
// screen, a temp current folder), the program in a temp folder of its own with known application
// facts, every report of the library's traps written to a log the test reads, a fresh pointer
// stack, and an End that leaves the test instead of the process.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/runtime/app.h"
#include "reporter/reporter.h"
#include "tests/reporter/reporter_fixture.h"
#include "tests/support/temp_folder.h"
#include "toolkit/ptrstack.h"

namespace toolkittest {

// What End throws in these tests.
struct Ended {
    int exitCode = 0;
};

class ToolkitTest : public reportertest::ReporterTest {
protected:
    ToolkitTest()
    {
        vb::App().Path = program.path().string();
        vb::App().EXEName = "toolsample";
        vb::App().ProductName = "Tarnwick Bulwark";
        vb::App().Title = "Tarnwick Bulwark";
        vb::App().FileDescription = "  Sample tool of the library ";
        vb::App().LegalCopyright = "Copyright (c) 1997 Tarnwick Software Ltd.";
        vb::App().Major = 4;
        vb::App().Minor = 0;
        vb::App().Revision = 12;
        vb::App().HelpFile = program.path().string() + "/toolsample.hlp";
        vb::App().StartMode = 0;
        bwcWriteToDisk = -1;
        bwcAbort = -1;
        bwcLogFile = here("reports.log").string();
        resetMousePointerStack();
        m_previousEnd = vb::setEndHandler([](int code) { throw Ended{code}; });
    }

    ~ToolkitTest() override
    {
        vb::setEndHandler(m_previousEnd);
        resetMousePointerStack();
    }

    // The records the library's traps wrote, one line each.
    std::string reports() const { return reportertest::readFile(here("reports.log")); }

    testsupport::TempFolder program{"bulwark-tool"};

private:
    vb::EndHandler m_previousEnd;
};

}  // namespace toolkittest
