/*
 * Runs the Print Setup dialog, where the user picks the current printer, its orientation and its
 * font. On load it fills Combo1 with the installed printers once and records in StartPrinterIndex
 * which of them is current. Choosing an entry while the dialog is visible switches the printer
 * backend; Cancel switches back to the recorded index, while OK just hides and keeps the change.
 * The orientation options and the two page pictures follow the current printer's orientation and
 * write any choice back to it. Most handlers run their steps under a resume-next trap, so a
 * failing step is skipped and the next one runs.
 */
#include "print/frmprintersetup.h"

#include <QPixmap>

#include "platform/runtime/app.h"
#include "platform/runtime/trap.h"
#include "platform/ui/fonts.h"
#include "platform/ui/help.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/printer.h"
#include "platform/ui/twips.h"
#include "print/print.h"
#include "reporter/reporter.h"
#include "toolkit/pclasscodedialog.h"
#include "toolkit/ptrstack.h"
#include "toolkit/wincompact.h"

namespace {

constexpr int32_t kHelpContext = 711;
constexpr int16_t kHourglass = 11;
// CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_NOSIMULATIONS
constexpr int32_t kFontDialogFlags = 4419;
// The designed client area.
constexpr double kClientWidth = 7260;
constexpr double kClientHeight = 2940;

ui::FormInstance<frmPrinterSetup>& setupInstance()
{
    static ui::FormInstance<frmPrinterSetup> instance;
    return instance;
}

vb::TrapRunner passingOver()
{
    vb::TrapRunner trap;
    trap.onErrorResumeNext();
    return trap;
}

// Makes the installed printer at position index the current printer.
void setPrinterTo(int32_t index)
{
    const auto& printers = ui::Printers();
    // The index comes from the combo box or StartPrinterIndex. -1 (no entry chosen) or anything
    // from the printer count up raises error 9 before the backend changes.
    if (index < 0 || static_cast<std::size_t>(index) >= printers.size()) vb::raiseError(9);
    ui::setPrinterBackend(printers[static_cast<std::size_t>(index)]);
}

}  // namespace

frmPrinterSetup& printerSetupDialog() { return setupInstance().get(); }

// Shows the one instance held by setupInstance() through ShowForm(..., 1).
void ShowPrinterSetup() { ShowForm(printerSetupDialog(), 1); }

frmPrinterSetup::frmPrinterSetup() : ui::Form("frmPrinterSetup")
{
    setCaption("Print Setup");
    setBorderStyle(ui::vbFixedDialog);
    setMinButton(false);
    setMaxButton(false);
    setHelpContextID(kHelpContext);
    setFont(ui::fontFor("MS Sans Serif", 8.25, true));
    setClientSize(kClientWidth, kClientHeight);
    createControls();
    setScaleMode(ui::vbPixels);
    ui::Form::Move(255, 1470);
}

void frmPrinterSetup::createControls()
{
    Frame1 = new ui::Frame(this, "Frame1");
    Frame1->setCaption("&Printer");
    ui::Move(*Frame1, 135, 105, 5700, 1650);

    Option1 = new ui::OptionButton(Frame1, "Option1");
    Option1->setCaption("&Default Printer");
    ui::Move(*Option1, 180, 300, 3570, 285);
    Option1->setValue(true);

    Label1 = new ui::Label(Frame1, "Label1");
    ui::Move(*Label1, 480, 600, 5055, 315);

    Option2 = new ui::OptionButton(Frame1, "Option2");
    Option2->setCaption("&Specific Printer");
    ui::Move(*Option2, 180, 900, 3570, 285);

    Combo1 = new ui::ComboBox(Frame1, "Combo1", ui::vbComboDropdownList);
    ui::Move(*Combo1, 420, 1275, 5220, 315);
    Combo1->onClick = [this] { Combo1_Click(); };

    Frame2 = new ui::Frame(this, "Frame2");
    Frame2->setCaption("&Orientation");
    ui::Move(*Frame2, 135, 1800, 5700, 1005);
    const char* orientations[] = {"Po&rtrait", "&Landscape"};
    for (int16_t i = 0; i < 2; ++i) {
        Option3[i] = new ui::OptionButton(Frame2, "Option3", i);
        Option3[i]->setCaption(orientations[i]);
        ui::Move(*Option3[i], 945, i == 0 ? 255 : 555, i == 0 ? 2895 : 4560, i == 0 ? 270 : 330);
        Option3[i]->onClick = [this, i] { Option3_Click(i); };
    }

    // The pictures sit in the orientation frame's space, one shown at a time.
    Orientation[0] = new ui::PictureBox(this, "Orientation", 0);
    ui::Move(*Orientation[0], 435, 2100, 405, 480);
    Orientation[1] = new ui::PictureBox(this, "Orientation", 1);
    ui::Move(*Orientation[1], 390, 2100, 495, 480);
    for (ui::PictureBox* picture : Orientation) picture->setBorderStyle(0);
    // The pages drawn into the dialog; a tool's InitOrientationPicture may put its own in.
    Orientation[0]->setPicture(QPixmap(QStringLiteral(":/pictures/portrait.svg")));
    Orientation[1]->setPicture(QPixmap(QStringLiteral(":/pictures/landscape.svg")));

    Command1 = new ui::CommandButton(this, "Command1");
    Command1->setCaption("OK");
    Command1->setDefault(true);
    ui::Move(*Command1, 6000, 120, 1125, 375);
    Command1->onClick = [this] { Command1_Click(); };

    Command2 = new ui::CommandButton(this, "Command2");
    Command2->setCaption("Cancel");
    Command2->setCancel(true);
    ui::Move(*Command2, 6000, 540, 1125, 375);
    Command2->onClick = [this] { Command2_Click(); };

    Command4 = new ui::CommandButton(this, "Command4");
    Command4->setCaption("&Font...");
    ui::Move(*Command4, 6000, 1020, 1125, 375);
    Command4->onClick = [this] { Command4_Click(); };

    Command3 = new ui::CommandButton(this, "Command3");
    Command3->setCaption("&Help");
    ui::Move(*Command3, 6000, 1620, 1125, 375);
    Command3->onClick = [this] { Command3_Click(); };
}

void frmPrinterSetup::Form_Load()
{
    vb::TrapRunner trap = passingOver();
    // The hourglass is pushed first and popped last; with resume-next the pop still runs if a step
    // between them fails.
    trap.run({
        {0, [] { MousePush(kHourglass); }},
        {0, [this] { SetFormFontBold(*this); }},
        {0, [this] { CenterForm(*this); }},
        {0, [this] { Label1->setCaption("(Currently " + ui::Printer().DeviceName() + ")"); }},
        {0, [this] { Combo1->Clear(); }},
        {0, [this] { if (PrintCallbacks* tool = printCallbacks()) tool->InitOrientationPicture(*Orientation[0]); }},
        {0, [this] { if (PrintCallbacks* tool = printCallbacks()) tool->InitOrientationPicture(*Orientation[1]); }},
        {0, [this] {
             // The list is read once, here: later showings keep it and StartPrinterIndex.
             const std::string current = ui::Printer().DeviceName();
             const auto& printers = ui::Printers();
             for (std::size_t i = 0; i < printers.size(); ++i) {
                 const std::string name = printers[i]->deviceName();
                 Combo1->AddItem(name);
                 // If two printers share the current name, the later index wins. If none matches,
                 // StartPrinterIndex keeps the value it had.
                 if (name == current) StartPrinterIndex = static_cast<int16_t>(i);
             }
         }},
        {0, [this] { Combo1->setListIndex(0); }},
        {0, [this] { chooseOrientationOfPrinter(); }},
        {0, [] { MousePop(); }},
    });
}

void frmPrinterSetup::Form_Activate()
{
    vb::TrapRunner trap = passingOver();
    // Focus goes to the "&Default Printer" option on each activation, whichever printer option is
    // marked.
    trap.run({{0, [this] { Option1->setFocus(); }}});
}

void frmPrinterSetup::Combo1_Click()
{
    // Choosing the first entry at load must not change the printer.
    if (!Visible()) return;
    // Option2 is marked first, then the printer is switched. If the switch fails, the orientation
    // is still read, from the printer that was in use before.
    vb::TrapRunner trap = passingOver();
    trap.run({
        {0, [this] { Option2->setValue(true); }},
        {0, [this] { setPrinterTo(Combo1->ListIndex()); }},
        {0, [this] { chooseOrientationOfPrinter(); }},
    });
}

void frmPrinterSetup::chooseOrientationOfPrinter()
{
    // Any orientation other than portrait selects the landscape option, index 1.
    const int16_t index = ui::Printer().Orientation() == ui::vbPRORPortrait ? 0 : 1;
    // Choosing an option raises its click; one chosen already is applied all the same.
    if (Option3[index]->Value())
        Option3_Click(index);
    else
        Option3[index]->setValue(true);
}

void frmPrinterSetup::Option3_Click(int16_t index)
{
    vb::TrapRunner trap = passingOver();
    // Index 1 is "&Landscape": its picture is shown, the other is hidden, and the printer's
    // orientation is set to match.
    const bool landscape = index == 1;
    trap.run({
        {0, [&] { Orientation[1]->setVisible(landscape); }},
        {0, [&] { Orientation[0]->setVisible(!landscape); }},
        {0, [&] { ui::Printer().setOrientation(landscape ? ui::vbPRORLandscape : ui::vbPRORPortrait); }},
    });
}

// Keeps the printer and orientation already applied by the combo box and the options.
void frmPrinterSetup::Command1_Click() { Hide(); }

void frmPrinterSetup::Command2_Click()
{
    vb::TrapRunner trap = passingOver();
    // Returns to the printer that was current at load; orientation or font changes made meanwhile
    // are not undone here.
    trap.run({
        {0, [this] { setPrinterTo(StartPrinterIndex); }},
        {0, [this] { Hide(); }},
    });
}

void frmPrinterSetup::Command3_Click()
{
    // Unlike the print options dialog's Help button, this one calls the help engine with no trap
    // around it.
    ui::WinHelp(this, vb::App().HelpFile, ui::HELP_CONTEXT, HelpContextID());
}

void frmPrinterSetup::Command4_Click()
{
    // MousePush sits inside the try and MousePop comes after the catch, so the pointer is popped
    // both on success and after a runtime error.
    ui::PrinterObject& printer = ui::Printer();
    try {
        MousePush(kHourglass);
        pClassCodeDialog& service = DialogService();
        service.setflags(kFontDialogFlags);
        service.setColor(printer.ForeColor());
        service.setFontName(printer.FontName());
        service.setFontBold(printer.FontBold());
        service.setFontItalic(printer.FontItalic());
        service.setFontUnderline(printer.FontUnderline());
        service.setFontStrikethru(printer.FontStrikethru());
        service.setFontSize(static_cast<float>(printer.FontSize()));
        // A printer font size of zero or less is handed to the dialog as 0.
        if (service.FontSize() <= 0) service.setFontSize(0);
        service.setDialogTitle("Choose Printer Font");
        service.setOwner(hWnd());
        service.setCancelError(true);
        ShowDialog(4);
        // After the font dialog Error reads True when the user chose a font.
        if (service.Error()) {
            // Every attribute from the dialog is copied back to the printer; nothing changes when
            // Error reads false.
            printer.setForeColor(service.Color());
            printer.setFontBold(service.FontBold());
            printer.setFontItalic(service.FontItalic());
            printer.setFontUnderline(service.FontUnderline());
            printer.setFontStrikethru(service.FontStrikethru());
            printer.setFontSize(service.FontSize());
            printer.setFontName(service.FontName());
        }
    } catch (const vb::RuntimeError& error) {
        // A failure anywhere, including in the dialog, is shown with its description and Err is
        // cleared. The printer keeps whatever font settings were applied before the failure.
        vb::Err().take(error);
        ui::MsgBox("A '" + error.description() + "' system error occured trying to set the printer font.",
                   ui::vbCritical, vb::App().ProductName);
        vb::Err().Clear();
    }
    MousePop();
}
