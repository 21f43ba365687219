#pragma once
// The world a client test runs in: a fresh client, the host executable "bulwshow32" in a temp
// folder (where "BWCLIENT.INI" is looked for), a temp Windows directory (win.ini), a fixed date
// and multimedia clock, US number settings, fake message boxes, a fake machine (memory, debugger)
// and a private window registry, so that no real trace viewer takes part.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "interceptor/bulwark_state.h"
#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "tests/support/fake_locale.h"
#include "tests/support/fake_system.h"
#include "tests/support/runtime_dir.h"
#include "tests/support/ui_fixture.h"
#include "tests/support/windows_directory.h"

namespace clienttest {

inline constexpr std::string_view kStartLine =
    "[bulwshow32] 03-03-1997 10:11:12 - start Bulwark client v5.00.03 (for Visual Basic 4.0) "
    "data capture\r\n";
inline constexpr std::string_view kStopLine =
    "[bulwshow32] 03-03-1997 10:11:12 - stop Bulwark client v5.00.03 (for Visual Basic 4.0) "
    "data capture\r\n";

// The multimedia clock's reading when a test begins; far from 0 so that times are measured from
// the start tick and not from the clock's zero.
inline constexpr uint64_t kBootMilliseconds = 7'000'000;

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ClientTest : public testsupport::UiTest {
protected:
    ClientTest()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bulwark-client-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temp folder");
        m_folder = pattern;
        m_savedApp = vb::App();
        m_savedProject = vb::ProjectName();
        vb::App().Path = m_folder;
        vb::App().EXEName = "bulwshow32";
        vb::App().Title = "bulwshow32";
        vb::SetProjectName("bulwshow32");
        system.millisecondsSinceBoot = kBootMilliseconds;
        bulwark::resetClient();
    }

    ~ClientTest() override
    {
        bulwark::resetClient();
        vb::Err().Clear();
        vb::App() = m_savedApp;
        vb::SetProjectName(m_savedProject);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    bulwark::ClientState& state() { return bulwark::client(); }

    // A file in the executable's folder.
    std::string path(std::string_view name) const { return m_folder + "/" + std::string(name); }
    const std::string& folder() const { return m_folder; }

    void writeSettings(std::string_view content) { writeFile(path("BWCLIENT.INI"), content); }

    // Moves the multimedia clock on.
    void advance(uint64_t milliseconds) { system.millisecondsSinceBoot += milliseconds; }

    // Trace lines go to the log file "trace.log" of the executable's folder.
    void captureToLog()
    {
        bwOPTION(11, 1);
        bwOPTION(23, 1);
        bwOPTION(16, path("trace.log"));
    }
    std::string logText() const { return readFile(path("trace.log")); }

    // What the log file holds for these lines: each is followed by an empty line.
    static std::string logged(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        return text;
    }

    win::fakes::FakeSystem system;
    vb::fakes::FixedClock clock{vb::DateTime{1997, 3, 3, 10, 11, 12}};
    vb::fakes::ScopedLocale locale{vb::fakes::usLocale()};
    testsupport::TempWindowsDirectory windows;
    testsupport::ScopedRuntimeDir runtime;

private:
    std::string m_folder;
    vb::AppFacts m_savedApp;
    std::string m_savedProject;
};

}  // namespace clienttest
