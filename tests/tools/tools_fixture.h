#pragma once
// The world a test of the process tracer or the fault monitor runs in: the tool library's (fake
// boxes, dialogs, clipboard and printer, the program in a temp folder of its own, End leaving the
// test), the real debug-event control, and the tests' own traced program (tapee, which does what
// its arguments say) and libraries.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/form.h"
#include "tests/support/fake_dialogs.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "tools/traceframe/traceframe.h"
#include "toolkit/splash.h"
#include "toolkit/toolframe.h"

namespace toolstest {

inline const std::string kTapee = TAPEE_PATH;
inline std::string plugin(int n)
{
    return std::string(TAP_PLUGIN_DIR) + "/libtap_plugin_" + std::to_string(n) + ".so";
}

// Runs the event loop until done() holds or the time is up; what done() says at the end.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Sets a file's last-modified time to a local calendar moment.
inline void setModified(const std::filesystem::path& file, int year, int month, int day, int hour,
                        int minute, int second)
{
    std::tm moment{};
    moment.tm_year = year - 1900;
    moment.tm_mon = month - 1;
    moment.tm_mday = day;
    moment.tm_hour = hour;
    moment.tm_min = minute;
    moment.tm_sec = second;
    moment.tm_isdst = -1;
    const std::time_t when = std::mktime(&moment);
    std::filesystem::last_write_time(
        file, std::filesystem::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(when)));
}

class ToolTest : public toolkittest::ToolkitTest {
protected:
    explicit ToolTest(const char* exeName)
    {
        vb::App().EXEName = exeName;
        // Test programs run side by side: another one is no earlier instance of the tool.
        vb::App().PrevInstance = false;
        HelpHint.clear();
    }

    ~ToolTest() override
    {
        for (ui::Form* form : ui::Forms()) {
            if (auto* window = dynamic_cast<traceframe::TraceWindow*>(form)) window->ProcTap1->Stop();
        }
    }

    // Runs the window's OpenFile of program with arguments, answering "Start capturing now?"
    // with reply, and waits until every process of the run has ended.
    void runProgram(traceframe::TraceWindow& window, const std::string& program,
                    std::vector<std::string> arguments, int16_t reply = ui::vbYes)
    {
        bool ended = false;
        auto connection = QObject::connect(window.ProcTap1, &win::ProcTap::RunEnded, [&] { ended = true; });
        window.ProcTap1->Arguments = std::move(arguments);
        boxes->answer(reply);
        window.OpenFile(program);
        EXPECT_TRUE(waitFor([&] { return ended; })) << program << " did not end";
        QObject::disconnect(connection);
    }

    static std::vector<std::string> lines(const traceframe::TraceWindow& window)
    {
        std::vector<std::string> all;
        for (int32_t i = 0; i < window.List1->ListCount(); ++i) all.push_back(window.List1->List(i));
        return all;
    }

    testsupport::FakeDialogsScope dialogs;
    testsupport::CurrentFolder restoreFolder{std::filesystem::current_path()};
};

}  // namespace toolstest
