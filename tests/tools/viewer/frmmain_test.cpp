// The viewer's window over a made-up Windows directory: start, type boxes, Check and Find.

#include <gtest/gtest.h>

#include <QPointer>

#include <filesystem>

#include <string>
#include <vector>

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/ui/help.h"
#include "platform/ui/msgbox.h"
#include "tests/support/fake_locale.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "tests/tools/viewer/viewer_fixture.h"
#include "toolkit/about.h"
#include "toolkit/ptrstack.h"
#include "tools/viewer/filefacts.h"
#include "tools/viewer/frmmain.h"

namespace {

using Names = std::vector<std::string>;
using stampview::fileFacts;

// Each test starts the viewer through stampview::Main and keeps a QPointer to its main window,
// which turns null if that window is destroyed, so the destructor and the first test can check for
// it.
class ViewerWindowTest : public toolkittest::ToolkitTest {
protected:
    ViewerWindowTest()
    {
        // Set before Main so the opening test can see Main replace it with a help file beside the
        // program.
        vb::App().HelpFile = "/build/help/stampview.hlp";
        stampview::Main();
        // Main leaves the window among the loaded forms; it is picked by form name and cast to its
        // own class to reach its controls.
        for (ui::Form* loaded : ui::Forms()) {
            if (loaded->Name() == "frmMain") form = dynamic_cast<stampview::frmMain*>(loaded);
        }
        // A constructor cannot use gtest's fatal ASSERT macros, so a missing window is recorded
        // with ADD_FAILURE and construction goes on.
        if (form.isNull()) ADD_FAILURE() << "the viewer's window did not load";
    }
    ~ViewerWindowTest() override
    {
        // Unloading the main window can throw toolkittest::Ended, as Exit does in the help test;
        // catching it keeps the exception from leaving the destructor.
        try {
            if (form) form->Unload();
        } catch (const toolkittest::Ended&) {
        }
    }

    // List(i) returns each file's real name, not the row's shown text, so names with odd bytes
    // compare equal to the names they were created with.
    Names files() const
    {
        Names names;
        for (int32_t i = 0; i < form->File1->ListCount(); ++i) names.push_back(form->File1->List(i));
        return names;
    }
    // Only the five type boxes Check1[0] to Check1[4] are read; the All box is checked separately
    // through AllMask.
    std::vector<int> checkedBoxes() const
    {
        std::vector<int> checked;
        for (int i = 0; i < 5; ++i)
            if (form->Check1[i]->Value() == 1) checked.push_back(i);
        return checked;
    }
    // Precondition: at least one box has been shown, since back() of an empty list is not allowed.
    const testsupport::FakeBoxes::Shown& lastBox() const { return boxes->shown().back(); }

    viewertest::ViewerTree tree;
    QPointer<stampview::frmMain> form;
};

TEST_F(ViewerWindowTest, OpensOnTheSystemDirectoryWithTheFirstControlChecked)
{
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(mousePointerDepth(), 0);
    // Dir1, File1 and Text1 all open on the system folder.
    EXPECT_EQ(form->Dir1->Path(), tree.sys());
    EXPECT_EQ(form->File1->Path(), tree.sys());
    EXPECT_EQ(form->Drive1->Drive(), "/");
    // The window is titled by the folder it opened on, though the splash window titled it with
    // the product alone after its load.
    EXPECT_EQ(form->Caption(), std::filesystem::path(tree.sys()).filename().string() + " - Tarnwick Bulwark");
    EXPECT_EQ(checkedBoxes(), std::vector<int>{0});
    EXPECT_EQ(form->AllMask->Value(), 0);
    // Only box 0 is checked, so only the two control patterns apply and the other sample files in
    // the folder are left out of the list.
    EXPECT_EQ(form->File1->Pattern(), "*.ocx;*.vbx");
    EXPECT_EQ(files(), (Names{"Alpha.ocx", "CONTROLS.VBX"}));
    // The first listed file is selected at once, which fills Text1 with its full path and Text2
    // with its facts.
    EXPECT_EQ(form->File1->ListIndex(), 0);
    EXPECT_EQ(form->Text1->Text(), tree.sys() + "/Alpha.ocx");
    EXPECT_EQ(form->Text2->Text(), fileFacts(tree.sys() + "/Alpha.ocx"));
    EXPECT_NE(form->Text2->Text().find("Version: 6.0.81.69"), std::string::npos);
    EXPECT_TRUE(form->SplashSize);
    EXPECT_EQ(form->mnuAbout->Caption(), "&About Tarnwick Bulwark...");
    EXPECT_EQ(form->mnuExit->Caption(), "E&xit\tAlt+F4");
    EXPECT_FALSE(form->Command1->Visible());
    EXPECT_TRUE(form->Line1->Visible());
    // Main replaces the help file set by the fixture with one in the program's own folder.
    EXPECT_EQ(vb::App().HelpFile, program.path().string() + "/stampview.hlp");
    EXPECT_TRUE(boxes->shown().empty());
    // An empty report string means nothing was trapped while the window opened.
    EXPECT_EQ(reports(), "");
}

TEST_F(ViewerWindowTest, TypeBoxesAndAllSettleOnOnePattern)
{
    // kAll stands for a click on AllMask, one past the indices of the five Check1 boxes.
    constexpr int kAll = 5;
    const Names everything = {"Alpha.ocx", "both.dll",  "CONTROLS.VBX", "empty.exe",  "libshared.dll",
                              "Mixed.Dll", "notes.txt", "PROG.EXE",     "sans.FON", "serial.drv"};
    // The pattern follows box order, not click order: clicking box 4 then box 1 from the opening
    // state yields "*.ocx;*.vbx;*.exe;*.fon". Unchecking the last checked box falls back to All
    // with "*.*": clicks 2, 0, 2 go {0,2}, {2}, then none. Matching ignores letter case, as
    // "Mixed.Dll" and "sans.FON" show, and the list is sorted without regard to case.
    struct Row {
        std::vector<int> clicks;  // from the window as it opens, with box 0 checked
        std::vector<int> checked;
        int all;
        std::string pattern;
        Names listed;
    } rows[] = {
        {{}, {0}, 0, "*.ocx;*.vbx", {"Alpha.ocx", "CONTROLS.VBX"}},
        {{0}, {}, 1, "*.*", everything},
        {{2}, {0, 2}, 0, "*.ocx;*.vbx;*.dll",
         {"Alpha.ocx", "both.dll", "CONTROLS.VBX", "libshared.dll", "Mixed.Dll"}},
        {{0, 3}, {3}, 0, "*.drv", {"serial.drv"}},
        {{4, 1}, {0, 1, 4}, 0, "*.ocx;*.vbx;*.exe;*.fon",
         {"Alpha.ocx", "CONTROLS.VBX", "empty.exe", "PROG.EXE", "sans.FON"}},
        {{kAll}, {}, 1, "*.*", everything},
        {{1, kAll}, {}, 1, "*.*", everything},
        {{kAll, kAll}, {}, 1, "*.*", everything},  // "&All" alone cannot be unchecked
        {{2, 0, 2}, {}, 1, "*.*", everything},
        {{kAll, 1, 0}, {0, 1}, 0, "*.ocx;*.vbx;*.exe",
         {"Alpha.ocx", "CONTROLS.VBX", "empty.exe", "PROG.EXE"}},
    };
    for (const Row& row : rows) {
        // Rows are reset with setValue, not clicks, and the assertion checks that the pattern
        // already follows, so every row starts from the opening pattern whatever the row before
        // left.
        form->Check1[0]->setValue(1);
        for (int i = 1; i < 5; ++i) form->Check1[i]->setValue(0);
        ASSERT_EQ(form->File1->Pattern(), "*.ocx;*.vbx");
        for (int click : row.clicks) {
            if (click == kAll)
                form->AllMask->click();
            else
                form->Check1[click]->click();
        }
        // The click sequence labels every failure so a broken row can be told apart.
        std::string what;
        for (int click : row.clicks) what += std::to_string(click) + " ";
        EXPECT_EQ(checkedBoxes(), row.checked) << what;
        EXPECT_EQ(form->AllMask->Value(), row.all) << what;
        EXPECT_EQ(form->File1->Pattern(), row.pattern) << what;
        EXPECT_EQ(files(), row.listed) << what;
    }
    EXPECT_TRUE(boxes->shown().empty());
}

// With All on, index 3 of the sorted list is empty.exe; setListIndex selects in code, while
// setCurrentRow below stands for a user's click, and both refresh Text1 and Text2.
TEST_F(ViewerWindowTest, ChoosingAFileChecksIt)
{
    form->AllMask->click();
    form->File1->setListIndex(3);  // empty.exe
    EXPECT_EQ(form->Text1->Text(), tree.sys() + "/empty.exe");
    const std::string facts = form->Text2->Text();
    // An empty file has no version and no size, yet its block keeps all four lines.
    EXPECT_TRUE(facts.starts_with("Filename: empty.exe\r\nVersion: \r\nTime stamp: ")) << facts;
    EXPECT_TRUE(facts.ends_with("\r\nSize: ")) << facts;

    form->File1->setCurrentRow(2);  // the user's click on CONTROLS.VBX
    EXPECT_NE(form->Text2->Text().find("Version: 4.0.1381.65535"), std::string::npos);
}

// An empty box gets an information message; any path that is not found, including a hidden file, a
// pipe and a Windows-style path, gets a critical one; neither changes Text2.
TEST_F(ViewerWindowTest, CheckAsksForANameAndReportsOneThatIsNotThere)
{
    const std::string before = form->Text2->Text();
    struct Row {
        std::string path;
        std::string message;
        int32_t style;
    } rows[] = {
        {"", "Type in a filename first!", ui::vbInformation},
        {tree.sys() + "/missing.dll",
         "'" + tree.sys() + "/missing.dll' not found. Try using 'Find' first.", ui::vbCritical},
        {tree.sys() + "/.hidden.ocx",
         "'" + tree.sys() + "/.hidden.ocx' not found. Try using 'Find' first.", ui::vbCritical},
        {tree.sys() + "/pipe.exe",
         "'" + tree.sys() + "/pipe.exe' not found. Try using 'Find' first.", ui::vbCritical},
        {"C:\\WINDOWS\\SYSTEM\\x.dll",
         "'C:\\WINDOWS\\SYSTEM\\x.dll' not found. Try using 'Find' first.", ui::vbCritical},
    };
    for (const Row& row : rows) {
        form->Text1->setText(row.path);
        // The answer is queued before the click that shows the box.
        boxes->answer(ui::vbOK);
        form->Command1->click();
        ASSERT_FALSE(boxes->shown().empty());
        EXPECT_EQ(lastBox().prompt, row.message);
        EXPECT_EQ(lastBox().style, row.style);
        EXPECT_EQ(lastBox().title, "Tarnwick Bulwark");
        EXPECT_EQ(form->Text2->Text(), before);
        // Check must clear any error it handled, so none is left pending after it returns.
        EXPECT_EQ(vb::Err().Number, 0) << "a skipped error outlives Check: " << row.path;
    }
    // Exactly one box per row, none extra.
    EXPECT_EQ(boxes->shown().size(), std::size(rows));
}

// Names that Linux allows but a row or a text box cannot show as they are: each is listed once,
// shown with "?" for its control characters and U+FFFD for bytes that are no UTF-8, and choosing
// or checking it shows the facts of that very file.
TEST_F(ViewerWindowTest, EveryListedFileShowsItsOwnFactsWhateverItsName)
{
    // Sub holds no other files, as the count after listing all files shows.
    const std::string sub = tree.sys() + "/Sub";
    const struct {
        std::string name, shown;
    } cases[] = {
        {"bad\xff.exe", "bad\xef\xbf\xbd.exe"},
        {"a.dll\r\nVersion: 9.9.9.9\r\nTime stamp: 1\r\nSize: 2.dll",
         "a.dll??Version: 9.9.9.9??Time stamp: 1??Size: 2.dll"},
        {"a\nb.dll", "a?b.dll"},
        {"d\xe9j\xe0\t.ocx", "d\xef\xbf\xbdj\xef\xbf\xbd?.ocx"},
    };
    // Each case is a copy of Alpha.ocx, so the version and size are known and only the name
    // differs.
    for (const auto& c : cases) std::filesystem::copy_file(tree.sys() + "/Alpha.ocx", sub + "/" + c.name);
    form->Dir1->setPath(sub);
    form->AllMask->click();
    ASSERT_EQ(form->File1->ListCount(), static_cast<int32_t>(std::size(cases)));

    for (const auto& c : cases) {
        int row = -1;
        // Rows are found by real name through List(i), then the row's text is checked against the
        // shown form; the window replaces bytes that are no UTF-8, which fileFacts alone leaves as
        // they are.
        for (int32_t i = 0; i < form->File1->ListCount(); ++i)
            if (form->File1->List(i) == c.name) row = i;
        ASSERT_GE(row, 0) << c.shown;
        EXPECT_EQ(form->File1->item(row)->text().toStdString(), c.shown);
        form->File1->setCurrentRow(row);  // the user's click
        // Text1 and Text2 carry the shown name, yet Check below still finds the file, so Check
        // ties that shown text to the listed file.
        EXPECT_EQ(form->Text1->Text(), sub + "/" + c.shown);
        const std::string facts = "Filename: " + c.shown + "\r\nVersion: 6.0.81.69\r\nTime stamp: ";
        EXPECT_TRUE(form->Text2->Text().starts_with(facts)) << form->Text2->Text();
        EXPECT_TRUE(form->Text2->Text().ends_with("\r\nSize: 20,480")) << form->Text2->Text();

        // Check again: the file the box names is still the one listed.
        form->Text2->setText("");
        form->Command1->click();
        EXPECT_TRUE(form->Text2->Text().starts_with(facts)) << c.shown;
    }
    EXPECT_TRUE(boxes->shown().empty());

    // One that went away since it was listed is reported under the name the box shows.
    const int32_t last = form->File1->ListIndex();
    std::filesystem::remove(sub + "/" + form->File1->List(last));
    const std::string shown = form->Text1->Text();
    boxes->answer(ui::vbOK);
    form->Command1->click();
    ASSERT_EQ(boxes->shown().size(), 1u);
    // The message quotes the text as shown, not the real name.
    EXPECT_EQ(lastBox().prompt, "'" + shown + "' not found. Try using 'Find' first.");
    // A path put over it is looked up as it stands.
    form->Text1->setText(tree.sys() + "/Alpha.ocx");
    form->Text2->setText("");
    // With a real path typed over the shown name, Check looks it up literally and shows no further
    // box.
    form->Command1->click();
    EXPECT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(form->Text2->Text(), fileFacts(tree.sys() + "/Alpha.ocx"));

    // The caption names a folder the same way.
    std::filesystem::create_directory(sub + "/in\nner");
    // A line feed in a folder name turns into "?" in the caption too.
    form->Dir1->setPath(sub + "/in\nner");
    EXPECT_EQ(form->Caption(), "in?ner - Tarnwick Bulwark");
}

// boxes->type queues the text the next input box returns. Each hit is "found in " plus the folder
// with its slash, a line break and the facts; the system folder comes first, and hits are joined
// by a blank line.
TEST_F(ViewerWindowTest, FindShowsTheFactsOfEachDirectoryThatHoldsTheName)
{
    const std::string sysDir = tree.sys() + "/";
    const std::string winDir = tree.win() + "/";
    struct Row {
        std::string answer;
        std::string result;
    } rows[] = {
        {"both.dll", "found in " + sysDir + "\r\n" + fileFacts(sysDir + "both.dll") +
                         "\r\n\r\nfound in " + winDir + "\r\n" + fileFacts(winDir + "both.dll")},
        {"Alpha.ocx", "found in " + sysDir + "\r\n" + fileFacts(sysDir + "Alpha.ocx")},
        {"winonly.exe", "\r\n\r\nfound in " + winDir + "\r\n" + fileFacts(winDir + "winonly.exe")},
        {"/somewhere/else/both.dll",
         "found in " + sysDir + "\r\n" + fileFacts(sysDir + "both.dll") + "\r\n\r\nfound in " +
             winDir + "\r\n" + fileFacts(winDir + "both.dll")},
    };
    // A name found only in the Windows folder still starts with the blank line, since the system
    // part is empty; a typed path is cut to its name, so /somewhere/else/both.dll finds the same
    // two files as both.dll.
    for (const Row& row : rows) {
        boxes->type(row.answer);
        form->Command2->click();
        // Text1 takes the answer just as typed, path and all.
        EXPECT_EQ(form->Text1->Text(), row.answer);
        EXPECT_EQ(form->Text2->Text(), row.result) << row.answer;
    }
    ASSERT_EQ(boxes->shown().size(), std::size(rows));
    // The last box was the input box itself, with an empty default.
    EXPECT_TRUE(lastBox().input);
    EXPECT_EQ(lastBox().prompt,
              "Enter a filename to search the system path for below, then press OK. Press cancel "
              "to abort.");
    EXPECT_EQ(lastBox().title, "Tarnwick Bulwark");
    EXPECT_EQ(lastBox().defaultText, "");
    // Find changes neither the lists nor the pattern.
    EXPECT_EQ(form->File1->Path(), tree.sys());
    EXPECT_EQ(form->File1->Pattern(), "*.ocx;*.vbx");
}

TEST_F(ViewerWindowTest, FindReportsANameInNeitherDirectory)
{
    const std::string sysDir = tree.sys() + "/";
    const std::string winDir = tree.win() + "/";
    // A hidden name and the name of a folder count as not found, as with ordinaryFileFound; the
    // message names the Windows folder before the system one.
    for (const std::string answer : {"nothing.dll", ".secret.exe", "Sub"}) {
        boxes->type(answer);
        boxes->answer(ui::vbOK);
        form->Command2->click();
        EXPECT_EQ(lastBox().prompt,
                  "'" + answer + "' not found in " + winDir + " or " + sysDir + ".");
        EXPECT_EQ(lastBox().style, ui::vbCritical);
        EXPECT_EQ(form->Text1->Text(), answer);
        // A miss clears Text2 rather than keeping the previous facts.
        EXPECT_EQ(form->Text2->Text(), "");
    }
}

TEST_F(ViewerWindowTest, CancelOrNoAnswerInFindChangesNothing)
{
    const std::string path = form->Text1->Text();
    const std::string result = form->Text2->Text();
    // Cancel and an empty answer both stop after the input box, so exactly two boxes are shown and
    // both text boxes keep their contents.
    boxes->cancelInput();
    form->Command2->click();
    boxes->type("");
    form->Command2->click();
    EXPECT_EQ(boxes->shown().size(), 2u);
    EXPECT_EQ(form->Text1->Text(), path);
    EXPECT_EQ(form->Text2->Text(), result);
}

TEST_F(ViewerWindowTest, ChangingFolderFollowsWithTheFileListAndCaption)
{
    // Setting Dir1's path moves File1 to the same folder and retitles the window.
    form->Dir1->setPath(tree.win());
    EXPECT_EQ(form->File1->Path(), tree.win());
    EXPECT_EQ(form->Caption(), std::filesystem::path(tree.win()).filename().string() + " - Tarnwick Bulwark");
    form->AllMask->click();
    EXPECT_EQ(files(), (Names{"both.dll", "winonly.exe"}));

    form->Dir1->setPath("/");
    // The root folder has an empty filename part, so the caption starts with the separator.
    EXPECT_EQ(form->Caption(), " - Tarnwick Bulwark");
}

TEST_F(ViewerWindowTest, TheFolderListFollowsTheDriveUnlessItCannotBeRead)
{
    // system.mounts stands for the mounted file systems Drive1 lists after Refresh, in the given
    // order.
    system.mounts = {{"/", "ext4", false},
                     {tree.win(), "ext4", false},
                     {tree.win() + "-gone", "nfs4", false}};
    form->Drive1->Refresh();
    ASSERT_EQ(form->Drive1->ListCount(), 3);

    // Emitting activated stands for a user's choice of entry 1; Dir1 and File1 then move to that
    // mount point.
    emit form->Drive1->activated(1);  // the user's choice
    EXPECT_EQ(form->Dir1->Path(), tree.win());
    EXPECT_EQ(form->File1->Path(), tree.win());

    // The third mount point cannot be read; the drive list shows it chosen, but Dir1 stays on the
    // last folder that could be read and no error, box or report is left behind.
    emit form->Drive1->activated(2);
    EXPECT_EQ(form->Drive1->Drive(), tree.win() + "-gone");
    EXPECT_EQ(form->Dir1->Path(), tree.win());
    EXPECT_EQ(vb::Err().Number, 0);
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_EQ(reports(), "");
}

TEST_F(ViewerWindowTest, HelpOpensAtTheWindowsContextAboutShowsAndExitEnds)
{
    // Help asks for HELP_CONTEXT with the window's context number and the current help file.
    form->mnuHelpMe->onClick();
    ASSERT_FALSE(help->requests.empty());
    EXPECT_EQ(help->requests.back().command, ui::HELP_CONTEXT);
    EXPECT_EQ(help->requests.back().data, 1200);
    EXPECT_EQ(help->requests.back().file, vb::App().HelpFile);

    std::string about;
    // onNextModal handles the next modal form: it records the About box's name and unloads it, so
    // onClick returns instead of waiting; a mouse pointer depth of 0 afterwards shows the busy
    // pointer was popped.
    ui::onNextModal([&](ui::Form& box) {
        about = box.Name();
        box.Unload();
    });
    form->mnuAbout->onClick();
    EXPECT_EQ(about, "frmClassAbout");
    EXPECT_EQ(mousePointerDepth(), 0);

    // Exit ends the program by throwing toolkittest::Ended, and before that it tells help to quit.
    EXPECT_THROW(form->mnuExit->onClick(), toolkittest::Ended);
    EXPECT_EQ(help->requests.back().command, ui::HELP_QUIT);
    EXPECT_EQ(reports(), "");
}

// The library's traps report through the viewer's own reporter revision: the executable's full
// path, "#" before the number, no blanks around numbers.
TEST_F(ViewerWindowTest, TheLibrarysTrapsReportThroughTheViewersReporter)
{
    // The About box raises error 7 inside and MousePush gets a value it rejects with error 380;
    // each lands in reports() in the reporter's format.
    showAboutBoxWith([] { vb::raiseError(7); });
    MousePush(99);
    EXPECT_EQ(reports(),
              "Tarnwick Bulwark reports /opt/tarnwick/bin/wincompact program error #7 (Out of "
              "memory) occured in module ABOUT, ShowAboutBox, line 0.\r\n"
              "Tarnwick Bulwark reports /opt/tarnwick/bin/wincompact program error #380 (Invalid "
              "property value) occured in module PTRSTACK, MousePush, line 0.\r\n");
    MousePop();

    // Shown, as nothing in the viewer switches the reporter's log or abort on.
    bwcAbort = 0;
    // With abort and disk logging both cleared, the reporter shows its message in a box, and the
    // queued Ignore answers it.
    bwcWriteToDisk = 0;
    boxes->answer(ui::vbIgnore);
    MousePush(-5);
    MousePop();
    ASSERT_FALSE(boxes->shown().empty());
    EXPECT_EQ(lastBox().title, "Unexpected Error");
    EXPECT_EQ(lastBox().style, 18);
    // The box prompt is the report text without its trailing line break.
    EXPECT_EQ(lastBox().prompt,
              "Tarnwick Bulwark reports /opt/tarnwick/bin/wincompact program error #380 (Invalid "
              "property value) occured in module PTRSTACK, MousePush, line 0.");
}

}  // namespace
