// The dialog service: what each dialog is given, what it leaves in the properties, the Error
// flag's two senses, the owner window, and the members that never touch the disk.

#include "toolkit/pclasscodedialog.h"

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/ui/form.h"
#include "platform/ui/screen.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using testsupport::CurrentFolder;
using testsupport::FakeDialogsScope;
using testsupport::TempFolder;
namespace fs = std::filesystem;

// Each request to a fake dialog is recorded, and the fake returns the answer scripted before the
// call. One service object is shared by the steps of each test.
class ServiceObject : public testsupport::UiTest {
protected:
    // The scope is built before the service and destroyed after it, so the fake dialogs cover the
    // service's whole life.
    FakeDialogsScope dialogs;
    pClassCodeDialog service;
};

TEST_F(ServiceObject, FilterReachesTheDialogSplitAtTheBars)
{
    // The trailing bar ends the last pair without adding an empty filter, so exactly one caption
    // and one pattern list reach the dialog.
    service.setFilter("Programs (*.exe)|*.exe|");
    dialogs->cancel();
    // Setting Action is what shows the dialog. A cancel is scripted first so the call returns at
    // once.
    service.setAction(kDialogOpen);

    ASSERT_EQ(dialogs->lastFile().filters.size(), 1u);
    EXPECT_EQ(dialogs->lastFile().filters[0].caption, "Programs (*.exe)");
    EXPECT_EQ(dialogs->lastFile().filters[0].patterns, std::vector<std::string>{"*.exe"});
    EXPECT_EQ(service.Filter(), "Programs (*.exe)|*.exe|") << "the property gives its text back";
}

TEST_F(ServiceObject, CancelledOpenLeavesNoNameAndSetsError)
{
    // The pattern is offered to the dialog as the starting name. After a cancel both name
    // properties read empty and Error is true; this is Error's sense for the file dialogs.
    service.setFileName("*.exe");
    dialogs->cancel();
    service.setAction(kDialogOpen);

    EXPECT_EQ(dialogs->lastFile().fileName, "*.exe");
    EXPECT_FALSE(dialogs->lastFile().save);
    EXPECT_EQ(service.TrueFileName(), "");
    EXPECT_EQ(service.FileName(), "");
    EXPECT_TRUE(service.Error());
}

TEST_F(ServiceObject, OpenAndSaveGiveThePathTheUserChoseAndKeepTheFolderSet)
{
    // Open and Save take the same properties, and only the request's save flag differs. After
    // either dialog, Action reads back 0.
    for (int16_t action : {kDialogOpen, kDialogSave}) {
        service.setInitDir("/opt/tools");
        service.setDialogTitle("Open Program");
        service.setDefaultExt("exe");
        service.setflags(0x1000);
        dialogs->chooseFile("/opt/tools/Long Folder/Long Tool.exe");
        service.setAction(action);

        const ui::FileDialogRequest& asked = dialogs->lastFile();
        EXPECT_EQ(asked.save, action == kDialogSave);
        EXPECT_EQ(asked.initialDir, "/opt/tools");
        EXPECT_EQ(asked.title, "Open Program");
        EXPECT_EQ(asked.defaultExt, "exe");
        EXPECT_EQ(asked.flags, 0x1000);
        EXPECT_EQ(service.TrueFileName(), "/opt/tools/Long Folder/Long Tool.exe");
        EXPECT_EQ(service.FileName(), "/opt/tools/Long Folder/Long Tool.exe");
        EXPECT_FALSE(service.Error());
        EXPECT_EQ(service.InitDir(), "/opt/tools") << "the dialog itself leaves the folder alone";
        EXPECT_EQ(service.Action(), 0);
    }
}

// With InitDir left empty, the service sends the current working folder and keeps it in InitDir
// afterwards.
TEST_F(ServiceObject, EmptyInitialFolderBecomesTheCurrentOne)
{
    TempFolder folder{"bulwark-initdir"};
    CurrentFolder here(folder.path());
    dialogs->cancel();
    service.setAction(kDialogOpen);

    EXPECT_EQ(fs::path(dialogs->lastFile().initialDir), folder.path());
    EXPECT_EQ(fs::path(service.InitDir()), folder.path()) << "the property keeps it";
}

// FilterIndex starts at 0. The index that is set goes to the dialog, and the index the user left
// replaces it: 2 goes in and 3 comes back. A cancel keeps the 3.
TEST_F(ServiceObject, FilterIndexGoesInAndComesBackAsTheUserLeftIt)
{
    service.setFilter("Programs|*.exe|Texts|*.txt|All|*.*");
    EXPECT_EQ(service.FilterIndex(), 0);
    service.setFilterIndex(2);
    dialogs->chooseFile("/tmp/a.txt", 3);
    service.ShowOpen();
    EXPECT_EQ(dialogs->lastFile().filterIndex, 2);
    EXPECT_EQ(service.FilterIndex(), 3);

    dialogs->cancel();
    service.ShowSave();
    EXPECT_EQ(dialogs->lastFile().filterIndex, 3);
    EXPECT_EQ(service.FilterIndex(), 3) << "a cancelled dialog returns no filter";
}

// A name of 256 characters ("/" and 255 n's) is not offered, so the dialog starts empty. A name of
// 255 characters is offered whole.
TEST_F(ServiceObject, NameLongerThanTheDialogsBufferIsNotOffered)
{
    const std::string longName = "/" + std::string(255, 'n');
    service.setFileName(longName);
    dialogs->cancel();
    service.ShowOpen();
    EXPECT_EQ(dialogs->lastFile().fileName, "");

    service.setFileName(longName.substr(0, 255));
    dialogs->cancel();
    service.ShowOpen();
    EXPECT_EQ(dialogs->lastFile().fileName, longName.substr(0, 255));
}

// The print cancel sets Error to true, and the pointer is set to the hourglass. The loop can then
// show that actions 0, 3, 6 and -1 change neither. Only the print action showed a dialog.
TEST_F(ServiceObject, OtherActionsShowNothingAndRestoreThePointer)
{
    dialogs->cancel();
    service.setAction(kDialogPrint);
    ASSERT_TRUE(service.Error());
    ui::Screen().setMousePointer(ui::vbHourglass);
    for (int16_t action : {0, 3, 6, -1}) {
        service.setAction(action);
        EXPECT_TRUE(service.Error()) << "action " << action << " keeps the last dialog's flag";
        EXPECT_EQ(ui::Screen().MousePointer(), ui::vbHourglass) << "action " << action;
    }
    EXPECT_EQ(dialogs->shown().size(), 1u);
}

// whileNextShown runs while the fake dialog is up. The pointer is vbArrowHourglass then, and
// vbDefault afterwards, whatever it was before.
TEST_F(ServiceObject, PointerIsArrowAndHourglassWhileTheDialogIsUp)
{
    int16_t during = -1;
    dialogs->whileNextShown([&] { during = ui::Screen().MousePointer(); });
    dialogs->confirmFont();
    service.setAction(kDialogFont);
    EXPECT_EQ(during, ui::vbArrowHourglass);
    EXPECT_EQ(ui::Screen().MousePointer(), ui::vbDefault);
}

TEST_F(ServiceObject, FontSizeMakesTheRoundTripThroughPixels)
{
    service.setFontName("Helvetica");
    service.setFontSize(10);
    service.setFontItalic(true);
    service.setColor(0x0000FF);
    dialogs->confirmFont();
    service.setAction(kDialogFont);

    const ui::FontDialogRequest& asked = dialogs->lastFont();
    EXPECT_EQ(asked.height, 13) << "10 pt at 96 pixels per inch";
    EXPECT_EQ(asked.pixelsPerInch, 96);
    EXPECT_EQ(asked.weight, 0);
    EXPECT_TRUE(asked.italic);
    EXPECT_EQ(asked.colour, 0x0000FF);
    EXPECT_TRUE(service.Error()) << "the font dialog's flag says a font was chosen";
    EXPECT_FLOAT_EQ(service.FontSize(), 9.75f);
    EXPECT_EQ(service.FontName(), "Helvetica");
    EXPECT_TRUE(service.FontItalic());
    EXPECT_FALSE(service.FontBold());
}

// The pixel height is points × dpi / 72, with halves rounded to even. At 72 per inch, 1.5 pt gives
// 2, 2.5 gives 2 and 3.5 gives 4. At 96, 7.5 pt gives exactly 10 and 9 pt gives exactly 12.
TEST_F(ServiceObject, FontHeightRoundsHalvesToEven)
{
    struct Row {
        float points;
        double dpi;
        int32_t height;
    } rows[] = {{10, 96, 13}, {9, 96, 12}, {7.5f, 96, 10}, {1.5f, 72, 2}, {2.5f, 72, 2}, {3.5f, 72, 4}};
    for (const auto& row : rows) {
        // The conversion reads this horizontal resolution, so each row can set its own.
        screen->dpiX = row.dpi;
        service.setFontSize(row.points);
        dialogs->cancel();
        service.ShowFont();
        EXPECT_EQ(dialogs->lastFont().height, row.height) << row.points << " pt at " << row.dpi;
    }
}

// The chosen height of -16 pixels reads back as 12 pt at 96 per inch (16 × 72 / 96). Weight 700
// reads back as bold, and the family name returns at full length.
TEST_F(ServiceObject, ChosenFontComesBackWholeWithItsStyle)
{
    const std::string family = "Noto Sans Mono CJK JP Condensed ExtraLight";  // over 31 bytes
    service.setFontName(std::string(40, 'x'));
    dialogs->chooseFont({family, -16, 700, false, true, true, 0x00FF00});
    service.ShowFont();
    EXPECT_EQ(dialogs->lastFont().faceName, std::string(40, 'x')) << "the name is not cut";
    EXPECT_TRUE(service.Error());
    EXPECT_EQ(service.FontName(), family);
    EXPECT_FLOAT_EQ(service.FontSize(), 12);
    EXPECT_TRUE(service.FontBold());
    EXPECT_FALSE(service.FontItalic());
    EXPECT_TRUE(service.FontUnderline());
    EXPECT_TRUE(service.FontStrikethru());
    EXPECT_EQ(service.Color(), 0x00FF00);

    dialogs->chooseFont({family, 16, 500, false, false, false, 0});
    service.ShowFont();
    EXPECT_FALSE(service.FontBold()) << "only a weight above 500 is bold";
}

// After a cancelled font dialog Error is false, and every font property and Color keep the
// caller's values. Bold went to the dialog as weight 700.
TEST_F(ServiceObject, CancelledFontKeepsWhatTheCallerSet)
{
    service.setFontName("Courier");
    service.setFontSize(11);
    service.setFontBold(true);
    service.setFontUnderline(true);
    service.setColor(0x123456);
    dialogs->cancel();
    service.setAction(kDialogFont);

    EXPECT_FALSE(service.Error());
    EXPECT_EQ(dialogs->lastFont().weight, 700);
    EXPECT_EQ(service.FontName(), "Courier");
    EXPECT_FLOAT_EQ(service.FontSize(), 11);
    EXPECT_TRUE(service.FontBold());
    EXPECT_TRUE(service.FontUnderline());
    EXPECT_FALSE(service.FontItalic());
    EXPECT_FALSE(service.FontStrikethru());
    EXPECT_EQ(service.Color(), 0x123456);
}

// Landscape comes back as Orientation 2. The page range goes to the dialog and stays as set. A
// cancel sets Error and resets Orientation to 0.
TEST_F(ServiceObject, PrintGivesOrientationAndKeepsThePages)
{
    service.setFromPage(2);
    service.setToPage(5);
    service.setflags(0x100);
    dialogs->choosePrinter("Office", ui::DMORIENT_LANDSCAPE);
    service.setAction(kDialogPrint);
    EXPECT_EQ(dialogs->lastPrint().fromPage, 2);
    EXPECT_EQ(dialogs->lastPrint().toPage, 5);
    EXPECT_EQ(dialogs->lastPrint().flags, 0x100);
    EXPECT_FALSE(service.Error());
    EXPECT_EQ(service.Orientation(), 2);
    EXPECT_EQ(service.FromPage(), 2);
    EXPECT_EQ(service.ToPage(), 5);

    dialogs->cancel();
    service.setAction(kDialogPrint);
    EXPECT_TRUE(service.Error());
    EXPECT_EQ(service.Orientation(), 0);
}

class OwnerForm : public ui::Form {
public:
    OwnerForm() : ui::Form("frmMain") {}
};

// The owner is disabled only while the open or save dialog is up; font and print leave it enabled.
// Each row starts `enabled` at the opposite value, so a dialog that never ran fails the check.
TEST_F(ServiceObject, OwnerIsDisabledOnlyAroundOpenAndSave)
{
    auto* owner = new OwnerForm;
    owner->Load();
    owner->Show();
    service.setOwner(owner->hWnd());
    struct Row {
        int16_t action;
        bool enabledDuring;
    } rows[] = {{kDialogOpen, false}, {kDialogSave, false}, {kDialogFont, true}, {kDialogPrint, true}};
    for (const auto& row : rows) {
        bool enabled = !row.enabledDuring;
        dialogs->whileNextShown([&] { enabled = owner->isEnabled(); });
        dialogs->cancel();
        service.setAction(row.action);
        EXPECT_EQ(enabled, row.enabledDuring) << "action " << row.action;
        EXPECT_TRUE(owner->isEnabled()) << "after action " << row.action;
    }
    // The print request carries the owner window given to setOwner.
    EXPECT_EQ(dialogs->lastPrint().owner, owner->hWnd());
}

// The help properties drop what is set and read back empty or 0. CancelError, HiddenForm and hDC
// keep their values. Style reads true and ChooseDirectory returns "".
TEST_F(ServiceObject, PlainPropertiesAndHelpStubs)
{
    service.setHelpFile("x.hlp");
    service.setHelpContext(7);
    service.setHelpCommand(3);
    service.setCancelError(true);
    service.setHiddenForm(42);
    service.sethDC(9);
    EXPECT_EQ(service.HelpFile(), "");
    EXPECT_EQ(service.HelpContext(), 0);
    EXPECT_EQ(service.HelpCommand(), 0);
    EXPECT_TRUE(service.CancelError());
    EXPECT_EQ(service.HiddenForm(), 42);
    EXPECT_EQ(service.hDC(), 9);
    EXPECT_TRUE(service.Style());
    EXPECT_EQ(service.ChooseDirectory(), "");
}

// Values outside -32768..32767 raise runtime error 6 and leave the stored -5 in place. 32767, the
// top of the range, is taken.
TEST_F(ServiceObject, UserInstanceOutsideSixteenBitsOverflowsAndStoresNothing)
{
    service.setUserInstance(-5);
    EXPECT_EQ(service.UserInstance(), -5);
    for (int64_t bad : {int64_t{32768}, int64_t{-32769}, int64_t{0x400000}}) {
        try {
            service.setUserInstance(bad);
            ADD_FAILURE() << bad << " was taken";
        } catch (const vb::RuntimeError& error) {
            EXPECT_EQ(error.number(), 6) << bad;
        }
        EXPECT_EQ(service.UserInstance(), -5) << bad;
    }
    service.setUserInstance(32767);
    EXPECT_EQ(service.UserInstance(), 32767);
}

TEST_F(ServiceObject, VersionAndServerNameTheHostingProgram)
{
    // The application facts are global, so the copy is put back at the end. EXPECT failures do not
    // stop the test, so the restore always runs.
    const vb::AppFacts saved = vb::App();
    vb::App().Major = 5;
    vb::App().Minor = 0;
    vb::App().Revision = 12;
    vb::App().Path = "/opt/tarnwick/bin";
    vb::App().EXEName = "bwtrace";
    // VersionInfo joins Major, Minor and Revision with dots. Server joins Path and EXEName with a
    // single slash, so a Path of "/" gives "/" and the name.
    EXPECT_EQ(service.VersionInfo(), "32-bit Dialog Server version 5.0.12");
    EXPECT_EQ(service.Server(), "/opt/tarnwick/bin/bwtrace");
    vb::App().Path = "/";
    EXPECT_EQ(service.Server(), "/bwtrace");
    vb::App() = saved;
}

// CallByName finds members whatever their letter case. ShowOpen returns an empty Variant, and an
// unknown name raises runtime error 438.
TEST_F(ServiceObject, MembersAnswerLateBoundByName)
{
    auto shared = std::make_shared<pClassCodeDialog>();
    vb::ObjectRef<vb::AutomationObject> object(shared);
    shared->setFileName("/tmp/x.txt");
    EXPECT_EQ(vb::CallByName(object, "TrueFileName"), vb::Variant("/tmp/x.txt"));
    EXPECT_EQ(vb::CallByName(object, "FILENAME"), vb::Variant("/tmp/x.txt"));
    EXPECT_EQ(vb::CallByName(object, "Action"), vb::Variant(int16_t{0}));
    dialogs->cancel();
    EXPECT_TRUE(vb::CallByName(object, "ShowOpen").isEmpty());
    EXPECT_EQ(vb::CallByName(object, "Error"), vb::Variant(true));
    try {
        vb::CallByName(object, "NoSuchMember");
        ADD_FAILURE() << "an unknown member answered";
    } catch (const vb::RuntimeError& error) {
        EXPECT_EQ(error.number(), 438);
    }
}

// Building any instance sets DialogServiceReady and destroying any instance clears it, even while
// another instance (the fixture's) still exists.
TEST_F(ServiceObject, CreatingAndReleasingTheObjectSetsTheReadyFlag)
{
    EXPECT_TRUE(DialogServiceReady) << "the fixture's object exists";
    {
        pClassCodeDialog another;
        EXPECT_TRUE(DialogServiceReady);
    }
    EXPECT_FALSE(DialogServiceReady);
    pClassCodeDialog again;
    EXPECT_TRUE(DialogServiceReady);
}

}  // namespace
