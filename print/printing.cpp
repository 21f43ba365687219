/*
 * Builds the print progress window: a label, a Cancel button and a one-shot timer. Loading the
 * window centres it, clears PrintCanceled, writes the start text and turns the timer on; the timer
 * turns itself off and asks the tool to print the box whose number is in Tag, so printing begins
 * only once the window is up. Cancel only sets PrintCanceled, which PrintLine reads after its
 * DoEvents.
 */
#include "print/printing.h"

#include "platform/runtime/trap.h"
#include "platform/ui/fonts.h"
#include "platform/ui/twips.h"
#include "print/print.h"
#include "reporter/reporter.h"
#include "toolkit/wincompact.h"

namespace {

constexpr int32_t kHelpContext = 1300;
// The designed client area.
constexpr double kClientWidth = 4170;
constexpr double kClientHeight = 1650;

vb::TrapRunner reportingTrap(const char* procedure)
{
    return vb::TrapRunner([procedure] {
        bwcERROR("PRINTING", procedure);
        return vb::Resume::ExitPart;
    });
}

}  // namespace

frmPrinting::frmPrinting() : ui::Form("frmPrinting")
{
    setCaption("Print Status");
    setBorderStyle(ui::vbFixedDialog);
    setMinButton(false);
    setMaxButton(false);
    setHelpContextID(kHelpContext);
    setFont(ui::fontFor("MS Sans Serif", 8.25, true));
    setClientSize(kClientWidth, kClientHeight);
    createControls();
    setScaleMode(ui::vbPixels);
    ui::Form::Move(3495, 1650);
}

void frmPrinting::createControls()
{
    Label1 = new ui::Label(this, "Label1");
    Label1->setTextAlignment(2);
    Label1->setBackStyle(0);
    ui::Move(*Label1, 150, 90, 3855, 975);

    Command1 = new ui::CommandButton(this, "Command1");
    Command1->setCancel(true);
    ui::Move(*Command1, 1575, 1140, 1125, 375);
    Command1->onClick = [this] { Command1_Click(); };

    Timer1 = new ui::Timer(this, "Timer1");
    Timer1->setEnabled(false);
    // Built switched off with a 1 ms interval: Form_Load turns it on, so the first tick comes
    // right after loading.
    Timer1->setInterval(1);
    Timer1->onTimer = [this] { Timer1_Timer(); };
}

void frmPrinting::Form_Load()
{
    // PrintCanceled is cleared at every load, so a cancel during one box does not stop the next.
    vb::TrapRunner trap = reportingTrap("form_Load");
    trap.run({
        {0, [this] { setCaption("Print Status"); }},
        {0, [this] { CenterForm(*this); }},
        {0, [] { PrintCanceled = false; }},
        {0, [this] { SetFormFontBold(*this); }},
        {0, [this] { Command1->setCaption("Cancel"); }},
        {0, [this] { Label1->setCaption("Printing selection.\rPress Cancel to abort."); }},
        {0, [this] { Timer1->setEnabled(true); }},
    });
}

void frmPrinting::Timer1_Timer()
{
    vb::TrapRunner trap = reportingTrap("Timer1_Timer");
    // The timer turns itself off first: PrintOption runs the whole job, and the DoEvents calls
    // inside PrintLine would otherwise let it fire again.
    trap.run({
        {0, [this] { Timer1->setEnabled(false); }},
        {0, [this] {
             PrintCallbacks* tool = printCallbacks();
             // Tag holds the box number as text, e.g. "2" prints box 2; with no tool set nothing
             // is printed.
             if (tool != nullptr) tool->PrintOption(static_cast<int16_t>(std::stoi(Tag)));
         }},
    });
}

void frmPrinting::Command1_Click()
{
    vb::TrapRunner trap = reportingTrap("Command1_Click");
    trap.run({{0, [] { PrintCanceled = true; }}});
}
