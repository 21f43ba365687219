// The dialog-service client: loading the service (and the messages and end when it cannot be
// had), showing a dialog with the program's timers held, FileExists, IsLongName and FindFile.

#include "toolkit/wincompact.h"

#include "toolkit/pclasscodedialog.h"

#include "platform/automation/automation.h"
#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_fixture.h"
#include "tests/support/windows_directory.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using testsupport::FakeDialogsScope;
using testsupport::TempFolder;
using testsupport::TempWindowsDirectory;
namespace fs = std::filesystem;

// Thrown by the end handler the fixture installs, so a test catches the program's end and its exit
// code instead of the process exiting.
struct ProgramEnded {
    int code = 0;
};

// The name matters: frmMain becomes the service's owner and hidden form, and frmSplash is unloaded
// before the final message.
class TestForm : public ui::Form {
public:
    explicit TestForm(const std::string& name) : ui::Form(name) {}
};

// A form with one timer per given state, each ticking every second.
TestForm* loadFormWithTimers(const std::string& name, std::initializer_list<bool> states)
{
    // The form is loaded before its timers are added; every timer is named Timer1 and told apart
    // by index, so {false, true} gives Timer1(0) off and Timer1(1) on.
    auto* form = new TestForm(name);
    form->Load();
    int16_t index = 0;
    for (bool enabled : states) {
        auto* timer = new ui::Timer(form, "Timer1", index++);
        timer->setInterval(1000);
        timer->setEnabled(enabled);
    }
    return form;
}

// The tests read index 0 of the result as the first timer made.
std::vector<ui::Timer*> timersOf(ui::Form& form)
{
    std::vector<ui::Timer*> timers;
    for (ui::Control* control : form.Controls())
        if (auto* timer = dynamic_cast<ui::Timer*>(control)) timers.push_back(timer);
    return timers;
}

class DialogClient : public testsupport::UiTest {
protected:
    DialogClient()
    {
        // Dropping any service held from an earlier test first, so loading starts from nothing.
        ReleaseDialogServer();
        fs::create_directories(windows.systemPath());
        // The previous handler is kept and put back in the destructor.
        m_savedEnd = vb::setEndHandler([](int code) { throw ProgramEnded{code}; });
        vb::App().Path = "/opt/tarnwick/bin";
        vb::App().ProductName = "Tarnwick Bulwark";
        vb::App().HelpFile = "/opt/tarnwick/bin/bulwark.hlp";
        vb::App().hInstance = 1234;
        // Appended to the final message's prompt, as the no-server test expects.
        HelpHint = "\r\rFor help on this topic press F1 now.";
        vb::Err().Clear();
    }
    ~DialogClient() override
    {
        // Undoes what tests change: the service is let go, registerDialogServer runs after tests
        // that unregistered the 32-bit class, any 16-bit class a test registered is removed, and
        // handler, App facts, hint and Err are restored.
        ReleaseDialogServer();
        registerDialogServer();
        vb::unregisterClass("DLGHOST16.ClassCodeDialog");
        vb::setEndHandler(m_savedEnd);
        vb::App() = m_savedApp;
        HelpHint.clear();
        vb::Err().Clear();
    }

    std::string systemDir() const { return windows.systemPath() + "/"; }
    // A server program that leaves a mark if anyone ever runs it.
    void placeServerProgram(const std::string& name) const
    {
        const fs::path program = fs::path(windows.systemPath()) / name;
        // The script only touches folder/ran when executed, so that file shows whether loading
        // ever started a program; the permissions make it executable by the owner.
        std::ofstream(program) << "#!/bin/sh\ntouch '" << (folder / "ran").string() << "'\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    // Runs LoadDialogServer; the exit code when it ended the program.
    std::optional<int> load()
    {
        try {
            // Returning means the program did not end; ending goes through the handler and
            // surfaces below as the exit code.
            LoadDialogServer();
            return std::nullopt;
        } catch (const ProgramEnded& ended) {
            return ended.code;
        }
    }

    // Captured by the member initialiser, before the constructor body changes App, so the
    // destructor can restore it.
    vb::AppFacts m_savedApp = vb::App();
    vb::EndHandler m_savedEnd;
    // Being a member, it is built before the constructor body uses systemPath and keeps the
    // directory lookups redirected for the whole test.
    TempWindowsDirectory windows;
    TempFolder folder{"bulwark-dlgclient"};
    FakeDialogsScope dialogs;
};

TEST_F(DialogClient, RegisteredServerLoadsWithoutAWordAndIsSetUp)
{
    auto* main = new TestForm("frmMain");
    main->Load();
    vb::Err().Number = 5;  // an error the caller left behind
    EXPECT_EQ(load(), std::nullopt);

    // A registered 32-bit server loads with no message box at all.
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_TRUE(DialogServiceReady);
    ASSERT_FALSE(DialogServiceObject().isNothing());
    EXPECT_EQ(DialogServiceObject()->name(), "DLGHOST32.ClassCodeDialog");
    EXPECT_EQ(DialogService().InitDir(), "/opt/tarnwick/bin");
    EXPECT_EQ(DialogService().Owner(), main->hWnd());
    EXPECT_EQ(DialogService().HiddenForm(), main->hWnd());
    EXPECT_EQ(DialogService().UserInstance(), 1234);
}

TEST_F(DialogClient, SetUpStepsThatFailAreSkipped)
{
    vb::App().hInstance = 0x400000;  // beyond 16 bits
    EXPECT_EQ(load(), std::nullopt) << "no frmMain is loaded";
    EXPECT_TRUE(DialogServiceReady);
    // Owner stays 0 because no frmMain is loaded, and UserInstance stays 0 because 0x400000 does
    // not fit; the load still succeeds.
    EXPECT_EQ(DialogService().Owner(), 0);
    EXPECT_EQ(DialogService().UserInstance(), 0);
    EXPECT_EQ(DialogService().InitDir(), "/opt/tarnwick/bin") << "the steps before still ran";
    EXPECT_EQ(vb::Err().Number, 0) << "the skipped steps' errors stay inside";
}

TEST_F(DialogClient, WithoutAServerTheUserIsToldAndTheProgramEnds)
{
    // Each row places a different program, or none, in system32; folder/ran proves none of them
    // ever runs.
    vb::unregisterClass("DLGHOST32.ClassCodeDialog");
    struct Row {
        const char* present;
        std::string last;
    } rows[] = {
        {"", "Required Dialog Server DLGHOST16.EXE not found in " + systemDir() + "."},
        {"DLGHOST32.EXE", "Required Dialog Server DLGHOST16.EXE not found in " + systemDir() + "."},
        {"DLGHOST16.EXE",
         "Can't initialize required Dialog Server DLGHOST16.EXE due to permission denied."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.present);
        // An empty name places nothing; files stay from earlier rows, so the third row has both
        // programs.
        if (*row.present) placeServerProgram(row.present);
        auto* splash = new TestForm("frmSplash");
        splash->Load();
        QPointer<TestForm> watched(splash);
        const std::size_t before = boxes->shown().size();
        bool splashGoneAtLastBox = false;
        // One OK for each of the three expected boxes; the third also notes whether frmSplash was
        // already unloaded when it appeared.
        boxes->answer(ui::vbOK);
        boxes->answer(ui::vbOK);
        boxes->answerAfter([&](const auto&) { splashGoneAtLastBox = !splash->isLoaded(); }, ui::vbOK);

        EXPECT_EQ(load(), 0) << "the program ends";

        // Boxes from earlier rows stay in the log, hence the offset from before.
        ASSERT_EQ(boxes->shown().size(), before + 3);
        const auto& first = boxes->shown()[before];
        const auto& second = boxes->shown()[before + 1];
        const auto& last = boxes->shown()[before + 2];
        EXPECT_EQ(first.prompt, "Cannot load 32-bit dialog server, attempting to initialize...");
        EXPECT_EQ(first.icon, ui::BoxIcon::Critical);
        EXPECT_EQ(second.prompt, "Cannot load 16-bit dialog server, attempting to initialize...");
        EXPECT_EQ(last.prompt, row.last + " Program will now terminate." + HelpHint);
        EXPECT_EQ(last.icon, ui::BoxIcon::Critical);
        EXPECT_EQ(last.title, "Tarnwick Bulwark");
        EXPECT_EQ(last.helpFile, "/opt/tarnwick/bin/bulwark.hlp");
        EXPECT_EQ(last.context, 106);
        EXPECT_TRUE(splashGoneAtLastBox) << "the splash window goes before the last message";
        EXPECT_FALSE(DialogServiceReady);
        EXPECT_FALSE(fs::exists(folder / "ran")) << "a server program was started";
        // Cleared so one row's error does not reach the next.
        vb::Err().Clear();
    }
}

TEST_F(DialogClient, SixteenBitServerStandsInWhenItIsRegistered)
{
    vb::unregisterClass("DLGHOST32.ClassCodeDialog");
    // The factory makes an in-process pClassCodeDialog whenever the 16-bit class is asked for.
    vb::registerClass("DLGHOST16.ClassCodeDialog",
                      [](const std::string& id) { return std::make_shared<pClassCodeDialog>(id); });
    boxes->answer(ui::vbOK);
    EXPECT_EQ(load(), std::nullopt);
    // Only the first warning appears: the 16-bit attempt succeeds, so neither the second nor the
    // final box follows.
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].prompt, "Cannot load 32-bit dialog server, attempting to initialize...");
    EXPECT_EQ(DialogServiceObject()->name(), "DLGHOST16.ClassCodeDialog");
    EXPECT_TRUE(DialogServiceReady);
    EXPECT_EQ(vb::Err().Number, 0);
}

TEST_F(DialogClient, ReleaseEmptiesTheReferenceAndIsLongNameThenFails)
{
    ASSERT_EQ(load(), std::nullopt);
    EXPECT_FALSE(IsLongName("/opt/My Documents/a very long name.txt"));
    ReleaseDialogServer();
    EXPECT_TRUE(DialogServiceObject().isNothing());
    EXPECT_FALSE(DialogServiceReady);
    try {
        IsLongName("/tmp/x");
        ADD_FAILURE() << "IsLongName answered without a service";
    } catch (const vb::RuntimeError& error) {
        // Without a service the call raises runtime error number 91 instead of answering.
        EXPECT_EQ(error.number(), 91);
    }
}

// A tool that makes its own service while an older one is still held somewhere: letting go of
// the older must leave the new one ready, with what the user chose in it.
TEST_F(DialogClient, LettingGoOfAReplacedServiceKeepsTheNewOneReady)
{
    std::ofstream(folder / "chosen.txt") << "c";
    const std::string chosen = (folder / "chosen.txt").string();
    for (const bool olderLoaded : {true, false}) {
        SCOPED_TRACE(olderLoaded ? "older one loaded" : "older one made in-process");
        // Both ways of having an older service are tried: loaded through LoadDialogServer, or
        // assigned directly.
        if (olderLoaded)
            ASSERT_EQ(load(), std::nullopt);
        else
            DialogServiceObject() = vb::ObjectRef<vb::AutomationObject>(std::make_shared<pClassCodeDialog>());
        // A second reference to the first service, kept while DialogServiceObject is pointed at
        // fresh.
        vb::ObjectRef<vb::AutomationObject> older = DialogServiceObject();
        auto fresh = std::make_shared<pClassCodeDialog>();
        DialogServiceObject() = vb::ObjectRef<vb::AutomationObject>(fresh);
        fresh->setFileName(chosen);
        // Dropping the older service must not clear DialogServiceReady now that fresh is current.
        older.reset();
        EXPECT_TRUE(DialogServiceReady);
        EXPECT_TRUE(FileExists(chosen));
        EXPECT_EQ(DialogServiceObject().shared().get(), fresh.get()) << "no other service was loaded";
        EXPECT_EQ(DialogService().FileName(), chosen);
        // The local reference goes first, so ReleaseDialogServer drops the last one.
        fresh.reset();
        ReleaseDialogServer();
        EXPECT_FALSE(DialogServiceReady);
    }
    // The service itself ending, with nothing else holding it, still clears the flag.
    DialogServiceObject() = vb::ObjectRef<vb::AutomationObject>(std::make_shared<pClassCodeDialog>());
    EXPECT_TRUE(DialogServiceReady);
    // Resetting the reference directly, without ReleaseDialogServer, still clears the flag.
    DialogServiceObject().reset();
    EXPECT_FALSE(DialogServiceReady);
}

TEST_F(DialogClient, FileExistsFindsFilesOnlyAndCreatesNothing)
{
    std::ofstream(folder / "plain.txt") << "p";
    std::ofstream(folder / ".hidden") << "h";
    fs::create_directory(folder / "sub");
    const std::string base = folder.path().string();
    // Folders, with or without a trailing slash, count as absent, and a wildcard counts when a
    // file matches it, as *.txt matches plain.txt.
    struct Row {
        std::string path;
        bool exists;
    } rows[] = {
        {"", false},
        {base + "/plain.txt", true},
        {base + "/.hidden", true},
        {base + "/sub", false},
        {base + "/sub/", false},
        {base + "/", false},
        {base + "/*.txt", true},
        {base + "/*.log", false},
        {base + "/New Report.txt", false},
        {base + "/missing/x.txt", false},
    };
    EXPECT_FALSE(DialogServiceReady);
    for (const auto& row : rows)
        EXPECT_EQ(FileExists(row.path), row.exists) << "'" << row.path << "'";
    EXPECT_TRUE(DialogServiceReady) << "the first real question loads the service";
    EXPECT_FALSE(fs::exists(folder / "New Report.txt"));
    // Exactly the three entries made above remain, so no lookup created a file or folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 3);
}

TEST_F(DialogClient, ShowDialogHoldsTheTimersAndGivesEachItsOwnStateBack)
{
    // first has one running timer; main has one stopped and one running.
    TestForm* first = loadFormWithTimers("frmFirst", {true});
    TestForm* main = loadFormWithTimers("frmMain", {false, true});
    ASSERT_EQ(load(), std::nullopt);
    TestForm* late = nullptr;
    std::vector<bool> during;
    // Records the three timers of first and main while the dialog is up, then unloads first and
    // loads frmLate with one timer on and one off.
    dialogs->whileNextShown([&] {
        for (TestForm* form : {first, main})
            for (ui::Timer* timer : timersOf(*form)) during.push_back(timer->Enabled());
        // Forms come and go while the dialog is up.
        first->Unload();
        late = loadFormWithTimers("frmLate", {true, false});
    });
    // The fake dialog is cancelled, so ShowDialog returns with no file chosen.
    dialogs->cancel();
    ShowDialog(kDialogOpen);

    EXPECT_EQ(during, (std::vector<bool>{false, false, false})) << "every timer is held";
    // Only main is checked afterwards; first was unloaded during the dialog.
    const auto mainTimers = timersOf(*main);
    EXPECT_FALSE(mainTimers[0]->Enabled()) << "a timer that was off stays off";
    EXPECT_TRUE(mainTimers[1]->Enabled()) << "a running timer runs again";
    ASSERT_NE(late, nullptr);
    const auto lateTimers = timersOf(*late);
    // frmLate's timers were not running when the dialog opened, so they stay as the form set them.
    EXPECT_TRUE(lateTimers[0]->Enabled()) << "a form loaded meanwhile keeps its own timers";
    EXPECT_FALSE(lateTimers[1]->Enabled());
}

TEST_F(DialogClient, ShowDialogPointsTheNextDialogAtTheChosenFolder)
{
    auto* main = new TestForm("frmMain");
    main->Load();
    ASSERT_EQ(load(), std::nullopt);
    fs::create_directory(folder / "picked");
    std::ofstream(folder / "picked" / "tool") << "t";

    // Cleared first so the test shows ShowDialog sets the owner back to frmMain.
    DialogService().setOwner(0);
    // The chosen file exists, so InitDir moves to its folder.
    dialogs->chooseFile((folder / "picked" / "tool").string());
    ShowDialog(kDialogOpen);
    EXPECT_EQ(DialogService().InitDir(), (folder / "picked").string());
    EXPECT_EQ(DialogService().Owner(), main->hWnd()) << "the owner is the main window again";

    dialogs->chooseFile((folder / "nowhere" / "new.txt").string());
    ShowDialog(kDialogSave);
    EXPECT_EQ(DialogService().InitDir(), (folder / "picked").string()) << "a name not on disk moves nothing";
    // The missing folder is not created either.
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
}

TEST_F(DialogClient, FindFileLooksInTheWindowsSystemAndGivenFolders)
{
    ASSERT_EQ(load(), std::nullopt);
    const fs::path given = folder / "tools";
    // systemPath() plus "32" names a folder system3232 beside system32; the twin.dll row shows
    // FindFile looks there too.
    const fs::path ntTwin = fs::path(windows.systemPath() + "32");
    fs::create_directories(given);
    fs::create_directories(ntTwin);
    std::ofstream(fs::path(windows.path()) / "both.ini") << "w";
    std::ofstream(fs::path(windows.systemPath()) / "both.ini") << "s";
    std::ofstream(fs::path(windows.systemPath()) / "sys.dll") << "s";
    std::ofstream(given / "sys.dll") << "g";
    std::ofstream(given / "own.exe") << "g";
    std::ofstream(ntTwin / "twin.dll") << "t";
    // The rows show the order: the Windows folder beats system32 for both.ini, system32 beats the
    // given folder for sys.dll, a directory in the name is dropped from the search, and a name
    // found nowhere comes back unchanged.
    struct Row {
        std::string file;
        std::string found;
    } rows[] = {
        {"both.ini", windows.path() + "/both.ini"},
        {"/elsewhere/sys.dll", windows.systemPath() + "/sys.dll"},
        {"own.exe", given.string() + "/own.exe"},
        {"twin.dll", ntTwin.string() + "/twin.dll"},
        {"/elsewhere/none.dll", "/elsewhere/none.dll"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FindFile(given.string(), row.file), row.found) << row.file;
}

}  // namespace
