// Keeping a window on top on a real X server (a private Xvfb), with and without a window manager
// (the test's own X client taking that part): a shown form keeps its X window, painted, while the
// desktop is told of the "above" state; the splash, put on top as it shows, keeps its picture.
// The windows belong to a second program on the xcb platform, as this one runs offscreen.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/x_test_client.h"
#include "tests/support/xvfb_server.h"

namespace {

using testsupport::XTestClient;
using testsupport::XvfbServer;

constexpr uint32_t kTeal = 0x008080;

class OnTopOnXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed";
        server = std::make_unique<XvfbServer>();
        ASSERT_TRUE(server->running()) << server->error();
        client = std::make_unique<XTestClient>(server->display());
        ASSERT_TRUE(client->connected());
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.closeWriteChannel();
            if (!program.waitForFinished(10000)) program.kill();
            program.waitForFinished(10000);
        }
    }

    void start(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(server->display()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(TOPMOST_WINDOW_PATH, arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // The program's next line in words, serving as window manager while it waits.
    std::vector<std::string> next()
    {
        QDeadlineTimer deadline(30000);
        while (!program.canReadLine() && !deadline.hasExpired()) {
            if (windowManager) client->serveWindowManagerRequests();
            program.waitForReadyRead(20);
        }
        std::vector<std::string> words;
        for (const QByteArray& word : program.readLine().trimmed().split(' '))
            if (!word.isEmpty()) words.push_back(word.toStdString());
        if (words.empty()) ADD_FAILURE() << "no answer: " << program.readAllStandardError().toStdString();
        return words;
    }

    std::vector<std::string> ask(const std::string& command)
    {
        program.write((command + "\n").c_str());
        program.waitForBytesWritten(5000);
        return next();
    }

    // Serves as window manager until the root has been asked for this state of the window.
    bool stateAsked(xcb_window_t window, uint32_t action)
    {
        QDeadlineTimer deadline(10000);
        const auto asked = [&] {
            const auto& requests = client->stateRequests();
            return std::any_of(requests.begin(), requests.end(), [&](const XTestClient::StateRequest& r) {
                return r.window == window && r.action == action &&
                       (r.first == "_NET_WM_STATE_ABOVE" || r.second == "_NET_WM_STATE_ABOVE");
            });
        };
        while (!asked() && !deadline.hasExpired()) {
            client->serveWindowManagerRequests();
            program.waitForReadyRead(20);
        }
        return asked();
    }

    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<XTestClient> client;
    QProcess program;
    bool windowManager = false;
};

class FormOnTopOnXTest : public OnTopOnXTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FormOnTopOnXTest, OnTopAndBackTheFormKeepsItsPaintedXWindow)
{
    windowManager = GetParam();
    if (windowManager) client->actAsWindowManager();
    ASSERT_NO_FATAL_FAILURE(start({"form"}));
    const std::vector<std::string> shown = next();
    ASSERT_EQ(shown.size(), 3u);
    const std::string id = shown[1];
    const auto window = static_cast<xcb_window_t>(std::stoul(id));
    EXPECT_EQ(client->pixel(window, 10, 10), kTeal) << "the form is not painted to begin with";

    EXPECT_EQ(ask("top"), (std::vector<std::string>{"top", id, "1"}));
    EXPECT_TRUE(client->viewable(window));
    EXPECT_EQ(client->pixel(window, 10, 10), kTeal) << "on top, the window lost its picture";
    if (windowManager) {
        EXPECT_TRUE(stateAsked(window, 1)) << "the window manager heard of no \"above\"";
    }

    EXPECT_EQ(ask("notop"), (std::vector<std::string>{"notop", id, "0"}));
    EXPECT_TRUE(client->viewable(window));
    EXPECT_EQ(client->pixel(window, 10, 10), kTeal);
    if (windowManager) {
        EXPECT_TRUE(stateAsked(window, 0)) << "the window manager heard of no end of \"above\"";
    }

    program.write("quit\n");
}

INSTANTIATE_TEST_SUITE_P(Desktops, FormOnTopOnXTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WindowManager" : "NoWindowManager"; });

TEST_F(OnTopOnXTest, TheSplashShowsItsPictureInItsOneWindowOnceOnTop)
{
    const QImage bitmap(SHIPPED_SPLASH_BITMAP);
    ASSERT_FALSE(bitmap.isNull()) << SHIPPED_SPLASH_BITMAP;
    ASSERT_NO_FATAL_FAILURE(start({"splash", QFileInfo(SHIPPED_SPLASH_BITMAP).absolutePath()}));
    // While the main window loads the splash is up, on top; nothing has been painted since.
    const std::vector<std::string> splash = next();
    ASSERT_EQ(splash.size(), 3u);
    EXPECT_EQ(splash[2], "1") << "the splash was given another X window";
    const auto window = static_cast<xcb_window_t>(std::stoul(splash[1]));
    EXPECT_TRUE(client->viewable(window));
    // Places clear of the version written over the picture.
    const QPoint places[] = {{10, 10}, {110, 150}, {300, 80}, {500, 30}, {200, 295}, {60, 250}};
    for (const QPoint& place : places) {
        const QRgb expected = bitmap.pixel(place);
        const uint32_t seen = client->pixel(window, place.x(), place.y());
        const auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
        EXPECT_TRUE(near(qRed(expected), static_cast<int>(seen >> 16 & 0xFF)) &&
                    near(qGreen(expected), static_cast<int>(seen >> 8 & 0xFF)) &&
                    near(qBlue(expected), static_cast<int>(seen & 0xFF)))
            << "at " << place.x() << ", " << place.y() << " the splash shows " << std::hex << seen
            << " instead of " << (expected & 0xFFFFFF);
    }
    EXPECT_EQ(ask("go"), (std::vector<std::string>{"started"}));
}

}  // namespace
