#pragma once
// The world a reporter test runs in: the tool "wincompact" (project "WinCompact") at a known
// path, a fresh reporter, a temp current folder (where "error.log" goes), a temp Windows
// directory (win.ini), a fixed date and multimedia clock, US number settings, fake message boxes,
// a recording mail sender and a private window registry, so that no real trace viewer takes part.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "reporter/reporter.h"
#include "reporter/reporter_core.h"
#include "tests/support/fake_locale.h"
#include "tests/support/fake_mail.h"
#include "tests/support/fake_system.h"
#include "tests/support/runtime_dir.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_fixture.h"
#include "tests/support/windows_directory.h"

namespace reportertest {

inline constexpr std::string_view kProgram = "wincompact";
inline constexpr std::string_view kProject = "WinCompact";
inline constexpr std::string_view kProgramPath = "/opt/tarnwick/bin/wincompact";
inline constexpr uint64_t kBootMilliseconds = 7'000'000;

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using testsupport::CurrentFolder;

class ReporterTest : public testsupport::UiTest {
protected:
    ReporterTest()
    {
        m_savedApp = vb::App();
        m_savedProject = vb::ProjectName();
        vb::App().Path = "/opt/tarnwick/bin";
        vb::App().EXEName = std::string(kProgram);
        vb::App().Title = "Tarnwick Bulwark";
        vb::SetProjectName(std::string(kProject));
        system.executable = {0x400000, std::string(kProgramPath), std::string(kProgramPath)};
        system.millisecondsSinceBoot = kBootMilliseconds;
        reporter::resetReporter();
        vb::Err().Clear();
    }

    ~ReporterTest() override
    {
        reporter::resetReporter();
        vb::Err().Clear();
        vb::App() = m_savedApp;
        vb::SetProjectName(m_savedProject);
    }

    // Makes an error current, as a trap finds it.
    static void makeCurrent(int32_t number, std::string description, std::string source,
                            int32_t line = 0, std::string helpFile = {}, int32_t helpContext = 0)
    {
        vb::Err().take(vb::RuntimeError(number, std::move(description), std::move(source),
                                        std::move(helpFile), helpContext));
        vb::SetErl(line);
    }

    std::filesystem::path here(std::string_view name) const { return folder.path() / name; }

    win::fakes::FakeSystem system;
    vb::fakes::FixedClock clock{vb::DateTime{1997, 3, 3, 10, 11, 12}};
    vb::fakes::ScopedLocale locale{vb::fakes::usLocale()};
    testsupport::TempWindowsDirectory windows;
    testsupport::ScopedRuntimeDir runtime;
    testsupport::TempFolder folder{"bulwark-reporter"};
    CurrentFolder current{folder.path()};
    testsupport::RecordingMailScope mailer;

private:
    vb::AppFacts m_savedApp;
    std::string m_savedProject;
};

}  // namespace reportertest
