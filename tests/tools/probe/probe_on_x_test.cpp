// The window probe's labels on real X windows: a private Xvfb, windows set up through the test's
// own X client (and a second program's), the pointer moved onto them, and the probe's window,
// running as in the other tests, reading them at its ticks.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/desktop/screen/screen_windows.h"
#include "platform/runtime/convert.h"
#include "tests/support/x_test_client.h"
#include "tests/support/xvfb_server.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/toolframe.h"
#include "tools/probe/frmmain.h"

namespace {

using testsupport::XTestClient;
using testsupport::XvfbServer;

// Starts a private Xvfb, connects a test X client to it, and points the screen-windows backend at
// that display before starting the probe window. The test is skipped when Xvfb is missing.
class ProbeOnXTest : public toolkittest::ToolkitTest {
protected:
    void SetUp() override
    {
        if (!XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed";
        server = std::make_unique<XvfbServer>();
        ASSERT_TRUE(server->running()) << server->error();
        client = std::make_unique<XTestClient>(server->display());
        ASSERT_TRUE(client->connected());
        // The previous backend is kept so that TearDown can restore it. m_installed records
        // whether this step was reached, since SetUp can stop early on a skip or a failed
        // assertion.
        m_previous = win::setScreenWindowsBackend(win::makeX11ScreenWindows(server->display()));
        m_installed = true;
        startTool([this] { return main = new ProbeMainForm(); });
        ASSERT_NE(main, nullptr);
    }

    void TearDown() override
    {
        if (m_installed) win::setScreenWindowsBackend(std::move(m_previous));
    }

    // Moves the pointer and runs the event loop until the probe shows that handle.
    bool pointAt(int x, int y, uint32_t window)
    {
        client->warpPointer(x, y);
        // The probe shows handles in Str form, so the window id is cast to int32_t first to match.
        const std::string expected = vb::Str(static_cast<int32_t>(window));
        QDeadlineTimer deadline(10000);
        while (main->handle->Caption() != expected && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return main->handle->Caption() == expected;
    }

    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<XTestClient> client;
    ProbeMainForm* main = nullptr;

private:
    std::unique_ptr<win::ScreenWindowsBackend> m_previous;
    bool m_installed = false;
};

TEST_F(ProbeOnXTest, LabelsOfAWindowOfThisProgram)
{
    // A top-level dialog with a button inside it. The pointer positions below fall on the button
    // at 150,150 and on the dialog alone at 350,250.
    const xcb_window_t dialog = client->window(0, 100, 100, 300, 200);
    client->setNetWmName(dialog, "Find & Replace");
    client->setWmClass(dialog, "finder", "FindDialog");
    const xcb_window_t button = client->window(dialog, 30, 40, 90, 30);
    client->setWmName(button, "Replace all");
    client->setWmClass(button, "replace", "Button");

    ASSERT_TRUE(pointAt(150, 150, button));
    // For the button, parent holds the dialog's id and cap the dialog's name, while txt holds the
    // button's own name and ctrlid shows 0.
    EXPECT_EQ(main->parent->Caption(), vb::Str(static_cast<int32_t>(dialog)));
    EXPECT_EQ(main->ctrlid->Caption(), " 0");
    EXPECT_EQ(main->cap->Caption(), "Find & Replace");
    EXPECT_EQ(main->txt->Caption(), "Replace all");
    EXPECT_EQ(main->classname->Caption(), "Button");
    // Both windows belong to this test's X client, so progname is this test's own executable and
    // modhwnd is its hInstance.
    EXPECT_EQ(main->progname->Caption(), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(main->modhwnd->Caption(), vb::Str(vb::App().hInstance));

    ASSERT_TRUE(pointAt(350, 250, dialog));
    // The top-level dialog has no parent, so parent shows 0 and cap is empty.
    EXPECT_EQ(main->parent->Caption(), " 0");
    EXPECT_EQ(main->cap->Caption(), "");
    EXPECT_EQ(main->txt->Caption(), "Find & Replace");
    EXPECT_EQ(main->classname->Caption(), "FindDialog");
}

TEST_F(ProbeOnXTest, AnotherProgramsWindowNamesThatProgram)
{
    QProcess owner;
    // The second program opens a window at 500,300 on the same display and prints one line holding
    // two numbers: the window id, and the value the probe should show as modhwnd.
    owner.start(WINDOW_OWNER_PATH, {QString::fromStdString(server->display()), "500", "300",
                                    "Second program"});
    ASSERT_TRUE(owner.waitForStarted(10000));
    ASSERT_TRUE(owner.waitForReadyRead(20000)) << owner.readAllStandardError().toStdString();
    const QList<QByteArray> said = owner.readLine().trimmed().split(' ');
    ASSERT_EQ(said.size(), 2);

    ASSERT_TRUE(pointAt(550, 350, said[0].toUInt()));
    EXPECT_EQ(main->txt->Caption(), "Second program");
    EXPECT_EQ(main->progname->Caption(), std::filesystem::canonical(WINDOW_OWNER_PATH).string());
    EXPECT_EQ(main->modhwnd->Caption(), vb::Str(said[1].toInt()));
    // The test closes the owner's standard input and then expects it to exit within ten seconds.
    owner.closeWriteChannel();
    EXPECT_TRUE(owner.waitForFinished(10000));
}

}  // namespace
