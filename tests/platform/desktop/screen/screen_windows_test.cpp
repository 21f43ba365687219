// The X backend against a virtual X server of each test's own: the test sets a scene of windows
// through its own X client, moves the pointer and reads what a look finds.

#include "platform/desktop/screen/screen_windows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/runtime/app.h"
#include "tests/support/x_test_client.h"
#include "tests/support/xvfb_server.h"

namespace {

using testsupport::XTestClient;
using testsupport::XvfbServer;

// Resolves /proc/self/exe to this test binary's path, the form that moduleName is compared
// against.
std::string ownExecutable()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::string hostName()
{
    // The last byte stays zero, so the name is terminated even if gethostname truncates it.
    std::array<char, 256> host{};
    ::gethostname(host.data(), host.size() - 1);
    return host.data();
}

// Each test gets its own Xvfb server, an X client that builds the scene, and the backend under
// test connected to that same display.
class ScreenWindows : public ::testing::Test {
protected:
    // If Xvfb is missing, GTEST_SKIP returns from start and gtest then skips the body. A failed
    // ASSERT also ends start, and the fatal failure stops the test before its body.
    // serverArguments lets a subclass start Xvfb with an extension switched off.
    void start(const QStringList& serverArguments = {})
    {
        if (!XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed";
        server = std::make_unique<XvfbServer>(serverArguments);
        ASSERT_TRUE(server->running()) << server->error();
        client = std::make_unique<XTestClient>(server->display());
        ASSERT_TRUE(client->connected());
        backend = win::makeX11ScreenWindows(server->display());
    }
    void SetUp() override { start(); }

    // The backend is never told the coordinates: the client warps the real pointer, and
    // windowUnderPointer must find it on its own.
    win::PointerWindowFacts lookAt(int x, int y)
    {
        client->warpPointer(x, y);
        return backend->windowUnderPointer();
    }

    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<XTestClient> client;
    std::unique_ptr<win::ScreenWindowsBackend> backend;
};

TEST_F(ScreenWindows, TopLevelWindowOfThisProcess)
{
    // Spans x 100–299 and y 80–179, so (299,179) is its last pixel and (300,180) lies outside.
    const xcb_window_t window = client->window(0, 100, 80, 200, 100);
    client->setNetWmName(window, "Probe target ✓");
    // Both name properties are set, and the expected text shows that _NET_WM_NAME wins over
    // WM_NAME.
    client->setWmName(window, "old name");
    client->setWmClass(window, "target", "ProbeTarget");

    const win::PointerWindowFacts facts = lookAt(150, 120);
    EXPECT_EQ(facts.handle, window);
    EXPECT_EQ(facts.parent, 0u) << "a top-level window has no parent";
    EXPECT_EQ(facts.parentText, "");
    EXPECT_EQ(facts.controlId, 0);
    EXPECT_EQ(facts.text, "Probe target ✓");
    EXPECT_EQ(facts.className, "ProbeTarget");
    EXPECT_EQ(facts.moduleName, ownExecutable());
    // The window's owner is this process, so the handle equals the run time's instance handle.
    EXPECT_EQ(facts.moduleHandle, vb::App().hInstance);

    // Over bare root, every field keeps its default value.
    EXPECT_EQ(lookAt(20, 20), win::PointerWindowFacts{}) << "the bare root shows nothing";
    EXPECT_EQ(lookAt(299, 179).handle, window) << "its last pixel";
    EXPECT_EQ(lookAt(300, 180).handle, 0u) << "just outside";
}

TEST_F(ScreenWindows, ControlInsideAFramedClient)
{
    // A window manager's scene: a frame, the client it manages inside (marked with WM_STATE)
    // leaving a title strip, and a button inside the client.
    client->actAsWindowManager();
    const xcb_window_t frame = client->window(0, 50, 50, 300, 200);
    client->setWmName(frame, "frame");
    const xcb_window_t dialog = client->window(frame, 0, 30, 300, 170);
    client->setWmState(dialog);
    client->setNetWmName(dialog, "Dialog title");
    client->setWmClass(dialog, "dialog", "Dialog");
    const xcb_window_t button = client->window(dialog, 20, 20, 80, 30);
    client->setWmName(button, "OK");
    client->setWmClass(button, "ok", "Button");

    // Frame origin (50,50), plus the dialog's offset (0,30), plus the button's offset (20,20),
    // plus 5 inside, gives (75,105).
    const win::PointerWindowFacts onButton = lookAt(50 + 20 + 5, 50 + 30 + 20 + 5);
    EXPECT_EQ(onButton.handle, button);
    EXPECT_EQ(onButton.parent, dialog);
    EXPECT_EQ(onButton.parentText, "Dialog title");
    EXPECT_EQ(onButton.text, "OK");
    EXPECT_EQ(onButton.className, "Button");
    EXPECT_EQ(onButton.moduleName, ownExecutable());

    // (250,200) lies inside the dialog but outside the button.
    const win::PointerWindowFacts onDialog = lookAt(50 + 200, 50 + 150);
    EXPECT_EQ(onDialog.handle, dialog);
    EXPECT_EQ(onDialog.parent, 0u) << "the client is a top-level window; its frame is never shown";
    EXPECT_EQ(onDialog.parentText, "");
    EXPECT_EQ(onDialog.text, "Dialog title");
    EXPECT_EQ(onDialog.className, "Dialog");

    // (150,60) falls in the frame's top 30 rows, which are above the dialog.
    const win::PointerWindowFacts onTitle = lookAt(50 + 100, 50 + 10);
    EXPECT_EQ(onTitle.handle, dialog) << "the frame's title strip belongs to its client";
    EXPECT_EQ(onTitle.parent, 0u);
    EXPECT_EQ(onTitle.text, "Dialog title");
    EXPECT_EQ(onTitle.moduleName, ownExecutable());
}

TEST_F(ScreenWindows, ChildOfATopLevelWithoutAWindowManager)
{
    // Nobody marks clients: the root's child is the client, whatever lies inside it.
    const xcb_window_t top = client->window(0, 200, 200, 200, 200);
    client->setNetWmName(top, "Unmanaged");
    const xcb_window_t child = client->window(top, 50, 50, 50, 50);
    client->setWmName(child, "inner");

    // (260,260) is (10,10) inside the child, which sits at (250,250) on screen.
    const win::PointerWindowFacts onChild = lookAt(260, 260);
    EXPECT_EQ(onChild.handle, child);
    EXPECT_EQ(onChild.parent, top);
    EXPECT_EQ(onChild.parentText, "Unmanaged");
    EXPECT_EQ(onChild.text, "inner");
    const win::PointerWindowFacts onTop = lookAt(210, 210);
    EXPECT_EQ(onTop.handle, top);
    EXPECT_EQ(onTop.parent, 0u);
    EXPECT_EQ(onTop.text, "Unmanaged");
}

TEST_F(ScreenWindows, NamesAsTheClientSetThem)
{
    const xcb_window_t latin1 = client->window(0, 0, 200, 100, 100);
    // Without a UTF-8 type, WM_NAME is read as Latin-1 and converted to UTF-8.
    client->setWmName(latin1, "Caf\xE9");
    const xcb_window_t utf8WmName = client->window(0, 100, 200, 100, 100);
    // A WM_NAME typed UTF8_STRING is taken unchanged.
    client->setProperty(utf8WmName, "WM_NAME", "UTF8_STRING", "Café");
    const xcb_window_t longName = client->window(0, 200, 200, 100, 100);
    std::string title = "a";
    for (int i = 0; i < 200; ++i) title += "é";
    // 1 + 200 × 2 = 401 bytes, well over the 254 the text can hold.
    client->setNetWmName(longName, title);
    const xcb_window_t unnamed = client->window(0, 300, 200, 100, 100);

    EXPECT_EQ(lookAt(50, 250).text, "Café");
    EXPECT_EQ(lookAt(150, 250).text, "Café");
    // "a" takes one byte and each "é" takes two, so bytes 254–255 would hold the 127th "é". The
    // cut stops at 253.
    const std::string cut = lookAt(250, 250).text;
    EXPECT_EQ(cut.size(), 253u) << "254 bytes would split a character";
    EXPECT_EQ(cut, title.substr(0, 253));
    // A window with no name or class properties is still found, with empty text and class.
    const win::PointerWindowFacts none = lookAt(350, 250);
    EXPECT_EQ(none.handle, unnamed);
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.className, "");
}

TEST_F(ScreenWindows, AnotherProcessesWindowNamesItsExecutable)
{
    QProcess owner;
    // The helper shows its window at (400,300) on this test's display and prints "<window>
    // <handle>" once the server has it.
    owner.start(WINDOW_OWNER_PATH, {QString::fromStdString(server->display()), "400", "300",
                                    "Second program"});
    ASSERT_TRUE(owner.waitForStarted(10000));
    ASSERT_TRUE(owner.waitForReadyRead(20000)) << owner.readAllStandardError().toStdString();
    const QList<QByteArray> said = owner.readLine().trimmed().split(' ');
    ASSERT_EQ(said.size(), 2);

    const win::PointerWindowFacts facts = lookAt(450, 350);
    EXPECT_EQ(facts.handle, said[0].toUInt());
    EXPECT_EQ(facts.text, "Second program");
    // Compared with the canonical path, because moduleName holds the resolved executable path
    // whatever form WINDOW_OWNER_PATH has.
    EXPECT_EQ(facts.moduleName, std::filesystem::canonical(WINDOW_OWNER_PATH).string());
    EXPECT_EQ(facts.moduleHandle, said[1].toInt());
    EXPECT_NE(facts.moduleName, ownExecutable());

    // Closing the helper's standard input ends its read loop, so it disconnects and its window
    // goes with it.
    owner.closeWriteChannel();
    EXPECT_TRUE(owner.waitForFinished(10000));
    EXPECT_EQ(lookAt(450, 350), win::PointerWindowFacts{}) << "its window went with it";
}

// After both the client and the server are gone, looks give empty facts rather than throwing. A
// second call must do the same.
TEST_F(ScreenWindows, AServerThatGoesLeavesEmptyLooks)
{
    const xcb_window_t window = client->window(0, 100, 100, 100, 100);
    EXPECT_EQ(lookAt(150, 150).handle, window);
    client.reset();
    server.reset();
    EXPECT_EQ(backend->windowUnderPointer(), win::PointerWindowFacts{});
    EXPECT_EQ(backend->windowUnderPointer(), win::PointerWindowFacts{});
}

// Without the X Resource extension the owner is the process id the client states, believed only
// for a client that says it runs on this machine.
class WithoutResourceExtension : public ScreenWindows {
protected:
    // Xvfb's "-extension X-Resource" option turns the extension off, so the backend must fall back
    // to the stated process id.
    void SetUp() override { start({"-extension", "X-Resource"}); }
};

TEST_F(WithoutResourceExtension, OwnerFromTheStatedProcessId)
{
    struct Case {
        const char* what;
        bool stated;
        std::string machine;
        bool named;
    };
    // Only the first case names the executable. A pid stated with another machine name, or with
    // none, is ignored, just like a pid that is never stated.
    const Case cases[] = {
        {"stated on this machine", true, hostName(), true},
        {"stated on another machine", true, "elsewhere.example", false},
        {"stated without the machine", true, "", false},
        {"not stated", false, "", false},
    };
    // Each case gets its own 100-pixel column, so windows from earlier cases are never under the
    // pointer.
    int x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const xcb_window_t window = client->window(0, x, 0, 100, 100);
        if (c.stated) client->setOwner(window, static_cast<uint32_t>(::getpid()), c.machine);
        const win::PointerWindowFacts facts = lookAt(x + 50, 50);
        EXPECT_EQ(facts.handle, window);
        EXPECT_EQ(facts.moduleName, c.named ? ownExecutable() : "");
        EXPECT_EQ(facts.moduleHandle, c.named ? vb::App().hInstance : 0);
        x += 100;
    }
}

}  // namespace
