// Many traced programs sending to one viewer at once: more senders than the window holds
// connections, each keeping its own between lines. Every line must reach the viewer exactly
// once, and every sender must be told it arrived.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/registered_window.h"
#include "tests/platform/desktop/helpers.h"
#include "tests/support/viewer_process.h"

namespace {

using desktoptest::sendLine;
using testsupport::ViewerProcess;

class ManySenders : public desktoptest::OwnRegistryTest {};

std::string lineOf(int sender, int index)
{
    char text[32];
    std::snprintf(text, sizeof text, "s%03d l%04d\r\n", sender, index);
    return text;
}

TEST_F(ManySenders, EveryLineOfTwoHundredBusySendersArrivesExactlyOnce)
{
    constexpr int kSenders = 200;
    constexpr int kLines = 1000;
    static_assert(kSenders > static_cast<int>(win::RegisteredWindow::kMaxConnections),
                  "the senders must outnumber the connections a window holds");

    ViewerProcess viewer;
    ASSERT_TRUE(viewer.ready()) << viewer.error();
    const win::Hwnd window = viewer.handle();

    size_t expectedBytes = 0;
    for (int s = 0; s < kSenders; ++s)
        for (int i = 0; i < kLines; ++i)
            expectedBytes += lineOf(s, i).size();

    // Each sender counts the lines the viewer did not answer as taken; all start together.
    std::vector<int> unanswered(kSenders, 0);
    std::atomic<bool> go{false};
    std::vector<std::thread> senders;
    senders.reserve(kSenders);
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kLines; ++i)
                if (sendLine(window, lineOf(s, i)) != 1)
                    ++unanswered[static_cast<size_t>(s)];
        });
    }
    const auto started = std::chrono::steady_clock::now();
    go = true;
    // This thread reads what the viewer prints while the senders send, so its output never
    // backs up; the deadline only guards against a hang.
    const std::string& printed = viewer.output(expectedBytes, std::chrono::seconds{120});
    for (std::thread& sender : senders)
        sender.join();
    const auto took = std::chrono::steady_clock::now() - started;
    std::printf("%d senders x %d lines: %lld ms\n", kSenders, kLines,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

    int lost = 0;
    for (int count : unanswered)
        lost += count;
    EXPECT_EQ(lost, 0) << "lines the viewer did not answer";

    std::unordered_map<std::string_view, int> seen;
    seen.reserve(static_cast<size_t>(kSenders * kLines));
    std::string_view rest = printed;
    while (!rest.empty()) {
        size_t end = rest.find("\r\n");
        ASSERT_NE(end, std::string_view::npos) << "a line without its end: " << rest.substr(0, 40);
        ++seen[rest.substr(0, end + 2)];
        rest.remove_prefix(end + 2);
    }
    int missing = 0;
    int repeated = 0;
    for (int s = 0; s < kSenders; ++s) {
        for (int i = 0; i < kLines; ++i) {
            auto found = seen.find(lineOf(s, i));
            if (found == seen.end())
                ++missing;
            else if (found->second != 1)
                ++repeated;
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(repeated, 0);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kSenders * kLines)) << "lines nobody sent";
}

}  // namespace
