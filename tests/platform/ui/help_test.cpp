/*
 * Tests help routing: WinHelp passes each request to the installed help backend and returns its
 * answer, and helpPageFor maps a .hlp name plus a command to the file URL of the .html page with
 * the same name, adding a context fragment. Each test works in its own temporary folder, and the
 * helpers build paths and expected URLs inside it. Tests that change the program path, the current
 * folder or the backend restore it before they end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <string>

#include "platform/runtime/app.h"
#include "platform/ui/form.h"
#include "platform/ui/help.h"
#include "tests/support/ui_fixture.h"

namespace {

class HelpTest : public testsupport::UiTest {
protected:
    // Creating the temporary folder can fail, and every test needs it.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    std::string path(const char* name) const { return folder.filePath(name).toStdString(); }
    // Creates an empty file, which is enough for helpPageFor to find the page.
    void touch(const char* name) const
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The URL is fully encoded, with the fragment after # when one is given, so it compares with
    // the string helpPageFor returns.
    std::string pageUrl(const char* name, const char* fragment = nullptr) const
    {
        QUrl url = QUrl::fromLocalFile(folder.filePath(name));
        if (fragment != nullptr) url.setFragment(fragment);
        return url.toString(QUrl::FullyEncoded).toStdString();
    }

    QTemporaryDir folder;
};

TEST_F(HelpTest, WinHelpHandsTheRequestToTheEngine)
{
    auto* form = new ui::Form("frmMain");
    // The owner is recorded as the form's name, and the backend's answer comes back as 1 or 0.
    EXPECT_EQ(ui::WinHelp(form, "bulwhelp.hlp", ui::HELP_CONTEXT, 500), 1);
    EXPECT_EQ(ui::WinHelp(nullptr, "bulwhelp.hlp", ui::HELP_QUIT, 0), 1);
    // With answer set to false the recorder refuses, so WinHelp returns 0.
    help->answer = false;
    EXPECT_EQ(ui::WinHelp(nullptr, "VB.HLP", ui::HELP_CONTEXT, 1000011), 0);

    ASSERT_EQ(help->requests.size(), 3u);
    EXPECT_EQ(help->requests[0].owner, "frmMain");
    EXPECT_EQ(help->requests[0].file, "bulwhelp.hlp");
    EXPECT_EQ(help->requests[0].command, ui::HELP_CONTEXT);
    EXPECT_EQ(help->requests[0].data, 500);
    EXPECT_EQ(help->requests[1].owner, "");
    EXPECT_EQ(help->requests[1].command, ui::HELP_QUIT);
    EXPECT_EQ(help->requests[2].data, 1000011);
}

TEST_F(HelpTest, AHelpFileStandsForItsHtmlCounterpartAtTheContext)
{
    touch("bulwark.html");
    // HELP_CONTEXT 350 adds the fragment context-350, while HELP_CONTENTS opens the page itself.
    EXPECT_EQ(ui::helpPageFor(path("bulwark.hlp"), ui::HELP_CONTEXT, 350), pageUrl("bulwark.html", "context-350"));
    EXPECT_EQ(ui::helpPageFor(path("bulwark.hlp"), ui::HELP_CONTENTS, 0), pageUrl("bulwark.html"));
    // HELP_QUIT, a .hlp name with no .html beside it, and an empty name each give no page.
    EXPECT_EQ(ui::helpPageFor(path("bulwark.hlp"), ui::HELP_QUIT, 0), std::nullopt);
    EXPECT_EQ(ui::helpPageFor(path("bulwhelp.hlp"), ui::HELP_CONTEXT, 500), std::nullopt);
    EXPECT_EQ(ui::helpPageFor("", ui::HELP_CONTEXT, 500), std::nullopt);
}

TEST_F(HelpTest, ABareHelpFileIsLookedForInTheCurrentFolderThenBesideTheProgram)
{
    touch("bulwhelp.html");
    const std::string savedPath = vb::App().Path;
    // A bare name is found beside the program once App().Path points at the folder.
    vb::App().Path = folder.path().toStdString();
    EXPECT_EQ(ui::helpPageFor("bulwhelp.hlp", ui::HELP_CONTEXT, 1200), pageUrl("bulwhelp.html", "context-1200"));
    vb::App().Path = savedPath;

    const QString savedCurrent = QDir::currentPath();
    // With the current folder moved there, the same bare name resolves from it.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    EXPECT_EQ(ui::helpPageFor("bulwhelp.hlp", ui::HELP_CONTEXT, 200), pageUrl("bulwhelp.html", "context-200"));
    QDir::setCurrent(savedCurrent);
}

TEST_F(HelpTest, WithoutADisplayTheRealEngineOpensNothing)
{
    touch("bulwark.html");
    // setHelpBackend returns the backend it replaces, which is put back at the end; with nullptr
    // in place, the test expects the real engine to open nothing.
    auto recording = ui::setHelpBackend(nullptr);
    // The context request returns 0 because no page opens, while quitting still returns 1.
    EXPECT_EQ(ui::WinHelp(nullptr, path("bulwark.hlp"), ui::HELP_CONTEXT, 350), 0);
    EXPECT_EQ(ui::WinHelp(nullptr, path("bulwark.hlp"), ui::HELP_QUIT, 0), 1);
    ui::setHelpBackend(std::move(recording));
}

}  // namespace
