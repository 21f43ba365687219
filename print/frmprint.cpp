/*
 * Builds the Print options dialog in code and handles its buttons. OK prints each ticked box in
 * turn: for box i it gets the frmPrinting window held in a function-local FormInstance, sets its
 * Tag to the text of i + 1, calls Show(1), then unloads and resets that instance. Setup opens the
 * printer setup dialog. Cancel only hides, so the instance and its ticks stay for the next
 * showing.
 */
#include "print/frmprint.h"

#include "platform/runtime/app.h"
#include "platform/runtime/trap.h"
#include "platform/ui/fonts.h"
#include "platform/ui/help.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/printer.h"
#include "platform/ui/screen.h"
#include "platform/ui/twips.h"
#include "print/frmprintersetup.h"
#include "print/print.h"
#include "print/print_forms.h"
#include "reporter/reporter.h"
#include "toolkit/ptrstack.h"
#include "toolkit/splash.h"
#include "toolkit/wincompact.h"

namespace {

constexpr int32_t kHelpContext = 1300;
constexpr int32_t kNothingChosenHelp = 11085;
// The designed client area.
constexpr double kClientWidth = 5760;
constexpr double kClientHeight = 2145;

ui::FormInstance<frmPrintOptions>& optionsInstance()
{
    static ui::FormInstance<frmPrintOptions> instance;
    return instance;
}

ui::FormInstance<frmPrinting>& printingInstance()
{
    static ui::FormInstance<frmPrinting> instance;
    return instance;
}

// An error in a trapped step is reported through bwcERROR under this module's name and the given
// procedure, and the handler answers Resume::ExitPart to the runner.
vb::TrapRunner reportingTrap(const char* procedure)
{
    return vb::TrapRunner([procedure] {
        bwcERROR("FRMPRINT", procedure);
        return vb::Resume::ExitPart;
    });
}

}  // namespace

frmPrintOptions& printOptionsDialog() { return optionsInstance().get(); }
frmPrinting& printingWindow() { return printingInstance().get(); }
bool printingWindowLoaded() { return printingInstance().isLoaded(); }

frmPrintOptions::frmPrintOptions() : ui::Form("frmPrintOptions")
{
    setCaption("Print");
    setBorderStyle(ui::vbFixedDialog);
    setMinButton(false);
    setMaxButton(false);
    // The Help button and F1 call the help engine with the dialog's context.
    setHelpContextID(kHelpContext);
    setFont(ui::fontFor("MS Sans Serif", 8.25, true));
    setClientSize(kClientWidth, kClientHeight);
    createControls();
    setScaleMode(ui::vbPixels);
    ui::Form::Move(1380, 2700);
}

void frmPrintOptions::createControls()
{
    Label1 = new ui::Label(this, "Label1");
    ui::Move(*Label1, 105, 75, 4200, 285);

    Frame2 = new ui::Frame(this, "Frame2");
    Frame2->setCaption("&Range");
    ui::Move(*Frame2, 75, 420, 1680, 1575);
    const char* ranges[] = {"&Selection", "&All"};
    for (int16_t i = 0; i < 2; ++i) {
        Option3[i] = new ui::OptionButton(Frame2, "Option3", i);
        Option3[i]->setCaption(ranges[i]);
        ui::Move(*Option3[i], 300, i == 0 ? 465 : 825, 1215, 270);
    }

    Frame1 = new ui::Frame(this, "Frame1");
    Frame1->setCaption("Print &What");
    ui::Move(*Frame1, 1845, 420, 2565, 1575);
    const double tops[] = {420, 720, 1005};
    for (int16_t i = 0; i < 3; ++i) {
        Check1[i] = new ui::CheckBox(Frame1, "Check1", i);
        ui::Move(*Check1[i], 105, tops[i], 2400, 255);
    }

    Command1 = new ui::CommandButton(this, "Command1");
    Command1->setCaption("OK");
    Command1->setDefault(true);
    ui::Move(*Command1, 4560, 120, 1125, 375);
    Command1->onClick = [this] { Command1_Click(); };

    Command2 = new ui::CommandButton(this, "Command2");
    Command2->setCaption("Cancel");
    Command2->setCancel(true);
    ui::Move(*Command2, 4560, 540, 1125, 375);
    Command2->onClick = [this] { Command2_Click(); };

    Command3 = new ui::CommandButton(this, "Command3");
    Command3->setCaption("&Setup...");
    ui::Move(*Command3, 4560, 1140, 1125, 375);
    Command3->onClick = [this] { Command3_Click(); };

    Help = new ui::CommandButton(this, "Help");
    Help->setCaption("&Help");
    ui::Move(*Help, 4560, 1635, 1125, 375);
    Help->onClick = [this] { help_Click(); };
}

void frmPrintOptions::Form_Load()
{
    vb::TrapRunner trap = reportingTrap("form_Load");
    // Only "&All" can be chosen: it is selected and "&Selection" is disabled, and nothing reads
    // the range afterwards.
    trap.run({
        {0, [this] { CenterForm(*this); }},
        {0, [this] { setCaption("Print"); }},
        {0, [this] { Option3[1]->setValue(true); }},
        {0, [this] { Option3[0]->setEnabled(false); }},
        {0, [] { ui::Screen().setMousePointer(ui::vbDefault); }},
    });
}

void frmPrintOptions::Form_Activate()
{
    try {
        // The printer name is read on every activation, so a printer picked in the setup dialog
        // shows once this dialog is active again.
        Refresh();
        Label1->setCaption("Printer:     " + ui::Printer().DeviceName());
        Label1->Refresh();
    } catch (const vb::RuntimeError& error) {
        vb::Err().take(error);
        ui::MsgBox("A '" + error.description() + "' system error occured trying to load the printer setup dialog.",
                   ui::vbCritical, vb::App().ProductName);
        vb::Err().Clear();
        Hide();
        return;
    }
    try {
        ui::Printer().setColorMode(ui::vbPRCMColor);
    } catch (const vb::RuntimeError&) {
        // A printer without colour prints in black: nothing to tell.
    }
}

void frmPrintOptions::Command1_Click()
{
    vb::TrapRunner trap;
    // With resume-next each failing step is passed over. Because chosen starts false, a box that
    // can't be read counts as nothing chosen.
    trap.onErrorResumeNext();
    bool chosen = false;
    trap.run({
        {0, [&] { chosen = Check1[0]->Value() == 1 || Check1[1]->Value() == 1 || Check1[2]->Value() == 1; }},
    });
    // This path returns before the pointer is pushed, so no MousePop is owed on it.
    if (!chosen) {
        trap.run({
            {0, [] {
                 ui::MsgBox("You need to choose what to print, then press OK to print it." + HelpHint,
                            ui::vbExclamation, std::string("Print"), vb::App().HelpFile, kNothingChosenHelp);
             }},
        });
        return;
    }
    // 11 is vbHourglass's value; the pointer stays pushed until the MousePop after the loop.
    trap.run({{0, [] { MousePush(11); }}});
    for (int16_t i = 0; i < 3; ++i) {
        if (Check1[i]->Value() != 1) continue;
        // Tag tells the printing window which box to print: "1", "2" or "3" for Check1[0], [1] and
        // [2]. After Show returns, the instance is unloaded if still loaded and then reset, so
        // each box gets a new window.
        trap.run({
            {0, [&] {
                 frmPrinting& window = printingInstance().get();
                 window.Tag = std::to_string(i + 1);
                 window.Show(1);
             }},
            {0, [] { if (printingInstance().isLoaded()) printingInstance()->Unload(); }},
            {0, [] { printingInstance().reset(); }},
        });
    }
    trap.run({
        {0, [] { MousePop(); }},
        {0, [this] { Hide(); }},
    });
}

void frmPrintOptions::Command2_Click()
{
    vb::TrapRunner trap = reportingTrap("Command2_Click");
    trap.run({{0, [this] { Hide(); }}});
}

void frmPrintOptions::Command3_Click()
{
    vb::TrapRunner trap = reportingTrap("Command3_Click");
    trap.run({{0, [] { ShowPrinterSetup(); }}});
}

void frmPrintOptions::help_Click()
{
    vb::TrapRunner trap = reportingTrap("help_Click");
    trap.run({{0, [this] { ui::WinHelp(this, vb::App().HelpFile, ui::HELP_CONTEXT, HelpContextID()); }}});
}
