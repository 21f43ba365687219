/*
 * Drives the printer setup dialog: each test queues handlers with ui::onNextModal, one per modal
 * form in the order the forms open, then shows the dialog through ShowPrinterSetup or through the
 * options dialog that PrintManager opens. Each handler runs while its form is shown modally,
 * inspects it and ends it with OK (Command1) or Cancel (Command2). After the call, the test checks
 * the current printer backend, the pictures the tool was asked to draw, the help requests and the
 * message boxes. PrinterSetupTest installs two printers, the fixture's recording printer first and
 * current. PrinterFontTest adds fake common dialogs and a pClassCodeDialog as the dialog service
 * so the Font button can be driven.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/runtime/err.h"
#include "platform/ui/commondialogs.h"
#include "platform/ui/help.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/printer.h"
#include "print/frmprintersetup.h"
#include "tests/print/print_fixture.h"
#include "tests/support/fake_dialogs.h"
#include "toolkit/pclasscodedialog.h"
#include "toolkit/wincompact.h"

namespace {

using printtest::PrintTest;

// Unchecked downcast: it is valid only for the form that onNextModal hands over while the printer
// setup dialog is the modal one.
frmPrinterSetup& asSetup(ui::Form& form) { return static_cast<frmPrinterSetup&>(form); }

// Two installed printers: the recording one (current) and a second whose sheet lies landscape.
class PrinterSetupTest : public PrintTest {
protected:
    PrinterSetupTest()
    {
        // The second printer starts landscape, so the dialog's orientation buttons and pictures
        // have to follow the printer rather than keep their design state.
        second->currentOrientation = ui::vbPRORLandscape;
        // The order fixes the combo entries: entry 0 is the recording printer and entry 1 the
        // second one. The recording printer stays the current backend until a test changes it.
        ui::setPrinters(std::vector<std::shared_ptr<ui::PrinterBackend>>{printer.shared(), second});
    }

    std::shared_ptr<testsupport::RecordingPrinter> second =
        std::make_shared<testsupport::RecordingPrinter>("Second Printer");
};

TEST_F(PrinterSetupTest, LoadListsThePrintersSelectsTheFirstAndChangesNothing)
{
    ui::setPrinterBackend(second);   // the current printer is not the first in the list
    ui::onNextModal([this](ui::Form& form) {
        frmPrinterSetup& dialog = asSetup(form);
        EXPECT_EQ(dialog.Caption(), "Print Setup");
        EXPECT_EQ(dialog.Label1->Caption(), "(Currently Second Printer)");
        ASSERT_EQ(dialog.Combo1->ListCount(), 2);
        EXPECT_EQ(dialog.Combo1->List(0), "Recording Printer");
        EXPECT_EQ(dialog.Combo1->List(1), "Second Printer");
        EXPECT_EQ(dialog.Combo1->ListIndex(), 0);
        // StartPrinterIndex keeps the list position of the printer that was current at load (1,
        // the second printer), while the combo itself shows entry 0.
        EXPECT_EQ(dialog.StartPrinterIndex, 1);
        EXPECT_EQ(ui::Printer().device(), second) << "selecting the first entry at load picks nothing";
        EXPECT_TRUE(dialog.Option1->Value());
        EXPECT_TRUE(dialog.Option3[1]->Value()) << "the current printer lies landscape";
        EXPECT_TRUE(dialog.Orientation[1]->isVisible());
        EXPECT_FALSE(dialog.Orientation[0]->isVisible());
        dialog.Command1->click();
    });
    ShowPrinterSetup();
    // InitOrientationPicture is called once per picture during the load, index 0 before index 1.
    EXPECT_EQ(tool.pictures, (std::vector<std::string>{"Orientation(0)", "Orientation(1)"}));
}

// The two pages are the dialog's own pictures: an upright sheet, and one on its side, each filling
// the place the design gives it; the tool (which here draws none) is asked all the same.
TEST_F(PrinterSetupTest, TheOrientationPicturesShowAnUprightAndALyingPage)
{
    ui::onNextModal([](ui::Form& form) {
        frmPrinterSetup& dialog = asSetup(form);
        for (int i = 0; i < 2; ++i) {
            const QPixmap& picture = dialog.Orientation[i]->Picture();
            ASSERT_FALSE(picture.isNull()) << "Orientation(" << i << ")";
            EXPECT_EQ(picture.size(), dialog.Orientation[i]->size()) << "Orientation(" << i << ")";
            // Something is drawn: more than one colour.
            const QImage image = picture.toImage();
            // Each pixel is compared with the top-left one; the loops stop at the first one that
            // differs, so a single-colour picture counts as blank.
            bool drawn = false;
            for (int y = 0; y < image.height() && !drawn; ++y)
                for (int x = 0; x < image.width() && !drawn; ++x) drawn = image.pixel(x, y) != image.pixel(0, 0);
            EXPECT_TRUE(drawn) << "Orientation(" << i << ") is blank";
        }
        const QSize upright = dialog.Orientation[0]->Picture().size();
        const QSize lying = dialog.Orientation[1]->Picture().size();
        // An upright sheet is narrower than the same sheet on its side.
        EXPECT_LT(upright.width(), lying.width());
        dialog.Command1->click();
    });
    ShowPrinterSetup();
    EXPECT_EQ(tool.pictures, (std::vector<std::string>{"Orientation(0)", "Orientation(1)"}));
}

TEST_F(PrinterSetupTest, PickingAPrinterSwitchesToItAndToItsOrientation)
{
    ui::onNextModal([this](ui::Form& form) {
        frmPrinterSetup& dialog = asSetup(form);
        EXPECT_TRUE(dialog.Option3[0]->Value());
        // Setting ListIndex runs the combo's change handler, which switches the current printer at
        // once, before OK is pressed.
        dialog.Combo1->setListIndex(1);
        EXPECT_EQ(ui::Printer().DeviceName(), "Second Printer");
        EXPECT_TRUE(dialog.Option2->Value()) << "a specific printer";
        EXPECT_TRUE(dialog.Option3[1]->Value());
        EXPECT_TRUE(dialog.Orientation[1]->isVisible());
        EXPECT_FALSE(dialog.Orientation[0]->isVisible());
        // Portrait acts on the printer at once.
        dialog.Option3[0]->click();
        EXPECT_EQ(second->currentOrientation, ui::vbPRORPortrait);
        dialog.Command1->click();
    });
    ShowPrinterSetup();
    EXPECT_EQ(ui::Printer().device(), second) << "OK keeps the printer chosen";
}

TEST_F(PrinterSetupTest, CancelReturnsToTheFirstLoadsPrinterAndKeepsOrientationChanges)
{
    ui::onNextModal([](ui::Form& form) {
        frmPrinterSetup& dialog = asSetup(form);
        dialog.Combo1->setListIndex(1);
        dialog.Option3[0]->click();
        dialog.Command2->click();
    });
    ShowPrinterSetup();
    // Cancel goes back to the printer that was current at this first load, the recording one, even
    // though the second printer was picked.
    EXPECT_EQ(ui::Printer().device(), printer.shared());
    EXPECT_EQ(second->currentOrientation, ui::vbPRORPortrait) << "no copy of an orientation is put back";

    // The dialog stays loaded: a later Cancel goes back to the printer of the first load, whatever
    // is current now, and the list and pictures are not made again.
    ui::setPrinterBackend(second);
    // This printer is added after the first load; the count check below shows the list does not
    // pick it up.
    auto third = std::make_shared<testsupport::RecordingPrinter>("Printer Added Later");
    ui::setPrinters(std::vector<std::shared_ptr<ui::PrinterBackend>>{printer.shared(), second, third});
    ui::onNextModal([](ui::Form& form) {
        // The label still names the printer that was current at the first load, not the second
        // one, which is current now.
        EXPECT_EQ(asSetup(form).Label1->Caption(), "(Currently Recording Printer)");
        EXPECT_EQ(asSetup(form).Combo1->ListCount(), 2) << "the list is read once";
        asSetup(form).Command2->click();
    });
    ShowPrinterSetup();
    EXPECT_EQ(ui::Printer().device(), printer.shared());
    // Still two pictures: the second show does not load the form again, so the tool is not asked
    // again.
    EXPECT_EQ(tool.pictures.size(), 2u);
}

TEST_F(PrinterSetupTest, TheOptionsDialogsSetupButtonOpensIt)
{
    ui::onNextModal([](ui::Form& form) {
        // Command3 on the options dialog opens the setup dialog as a nested modal form, which the
        // second queued handler answers. Command2 then cancels the options dialog.
        static_cast<frmPrintOptions&>(form).Command3->click();
        static_cast<frmPrintOptions&>(form).Command2->click();
    });
    ui::onNextModal([](ui::Form& form) {
        asSetup(form).Combo1->setListIndex(1);
        asSetup(form).Command1->click();
    });
    // The options dialog is cancelled, so nothing prints, but the printer picked inside the setup
    // dialog stays current.
    PrintManager(nullptr, "Results", "", "", 1, 0, 0);
    EXPECT_EQ(ui::Printer().device(), second);
}

TEST_F(PrinterSetupTest, TheHelpButtonOpensTheToolsHelpAtTheDialogsContext)
{
    ui::onNextModal([](ui::Form& form) {
        // Command3 here is the setup dialog's Help button; OK then closes the dialog.
        asSetup(form).Command3->click();
        asSetup(form).Command1->click();
    });
    ShowPrinterSetup();
    ASSERT_EQ(help->requests.size(), 1u);
    EXPECT_EQ(help->requests[0].file, vb::App().HelpFile);
    EXPECT_EQ(help->requests[0].command, ui::HELP_CONTEXT);
    // The context number is the one the setup dialog sends with the application's help file.
    EXPECT_EQ(help->requests[0].data, 711);
}

class PrinterFontTest : public PrinterSetupTest {
protected:
    // The service is installed for each test and cleared again in the destructor, so later tests
    // start with none.
    PrinterFontTest() { DialogServiceObject() = vb::ObjectRef<vb::AutomationObject>(service); }
    ~PrinterFontTest() override { DialogServiceObject() = vb::ObjectRef<vb::AutomationObject>(); }

    // Presses "&Font..." in the shown dialog, then OK.
    static void pressFont()
    {
        ui::onNextModal([](ui::Form& form) {
            asSetup(form).Command4->click();
            asSetup(form).Command1->click();
        });
        ShowPrinterSetup();
    }

    testsupport::FakeDialogsScope dialogs;
    std::shared_ptr<pClassCodeDialog> service = std::make_shared<pClassCodeDialog>();
};

TEST_F(PrinterFontTest, AChosenFontBecomesThePrintersFontAndColour)
{
    // A plain starting font lets the check inside the dialog see which name and size the setup
    // dialog passed on.
    printer->currentFont = ui::PrinterFont{"Arial", 10, false, false, false, false};
    ui::FontDialogAnswer chosen;
    chosen.faceName = "Courier New";
    chosen.height = -16;   // character height in the dialog's pixels: the service makes points of it
    chosen.weight = 700;
    chosen.italic = true;
    chosen.strikeOut = true;
    chosen.colour = 0x0000FF;
    // This callback runs while the font dialog is up, so it sees the service as the setup dialog
    // prepared it.
    dialogs->whileNextShown([this] {
        EXPECT_EQ(service->DialogTitle(), "Choose Printer Font");
        EXPECT_EQ(service->flags(), 4419);
        EXPECT_EQ(service->FontName(), "Arial");
        EXPECT_FLOAT_EQ(service->FontSize(), 10);
        EXPECT_TRUE(service->CancelError());
    });
    dialogs->chooseFont(chosen);
    pressFont();

    EXPECT_EQ(printer->currentFont.name, "Courier New");
    EXPECT_TRUE(printer->currentFont.bold);
    EXPECT_TRUE(printer->currentFont.italic);
    EXPECT_FALSE(printer->currentFont.underline);
    EXPECT_TRUE(printer->currentFont.strikethru);
    // The size is whatever the service made of the -16 pixel height. The test only asks that the
    // printer and the service agree and that the size is positive.
    EXPECT_FLOAT_EQ(static_cast<float>(printer->currentFont.size), service->FontSize());
    EXPECT_GT(printer->currentFont.size, 0);
    EXPECT_EQ(ui::Printer().ForeColor(), 0x0000FF);
    // A successful font choice shows no message box.
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(PrinterFontTest, ACancelledFontDialogLeavesThePrinterAlone)
{
    const ui::PrinterFont before{"Arial", 10, false, true, false, false};
    printer->currentFont = before;
    dialogs->cancel();
    pressFont();
    // The whole font is compared, including the underline that was set beforehand.
    EXPECT_EQ(printer->currentFont, before);
}

TEST_F(PrinterFontTest, AFontSizeOfZeroOrLessGoesToTheDialogAsZero)
{
    printer->currentFont.size = -3;
    dialogs->whileNextShown([this] { EXPECT_FLOAT_EQ(service->FontSize(), 0); });
    dialogs->cancel();
    pressFont();
    // The dialog was handed a height of 0 for the negative printer font size.
    EXPECT_EQ(dialogs->lastFont().height, 0);
}

TEST_F(PrinterFontTest, WithoutADialogServiceTheErrorIsNamedInABox)
{
    // Removing the service set by the constructor makes the Font button fail, which leads to the
    // error box.
    DialogServiceObject() = vb::ObjectRef<vb::AutomationObject>();
    boxes->answer(ui::vbOK);
    pressFont();
    ASSERT_EQ(boxes->shown().size(), 1u);
    // The prompt embeds the runtime's own text for the error number, in the dialog's exact
    // wording.
    EXPECT_EQ(boxes->shown()[0].prompt,
              "A '" + vb::ErrorText(91) + "' system error occured trying to set the printer font.");
    EXPECT_EQ(boxes->shown()[0].style, ui::vbCritical);
    EXPECT_EQ(boxes->shown()[0].title, "Tarnwick Bulwark");
    EXPECT_EQ(mousePointerDepth(), 0) << "the pointer is popped after the box";
}

}  // namespace
