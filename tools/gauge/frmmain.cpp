/*
 * Builds the resource gauge's window: File and Help menus, one bordered, word-wrapped label and a
 * timer set to 250 ms. On each tick the timer rewrites the label, and sometimes the caption,
 * through the gauge text helpers. Form_Load shows the hourglass pointer and the etched rule, then
 * centres the window. Form_Resize keeps the label filling the window.
 */
#include "tools/gauge/frmmain.h"

#include <QIcon>

#include "platform/runtime/app.h"
#include "platform/runtime/trap.h"
#include "platform/ui/fonts.h"
#include "platform/ui/screen.h"
#include "platform/ui/twips.h"
#include "toolkit/wincompact.h"
#include "tools/gauge/memory_text.h"

GaugeMainForm::GaugeMainForm()
{
    setIcon(QIcon(QStringLiteral(":/pictures/heapgauge32.svg")));
    setHelpContextID(200);
    setFont(ui::fontFor("MS Sans Serif", 8.25, true));

    mnuFile = new ui::Menu(this, "mnuFile", "&File");
    mnuExit = new ui::Menu(mnuFile, "mnuExit", "E&xit");
    mnuHelp = new ui::Menu(this, "mnuHelp", "&Help");
    mnuHelpMe = new ui::Menu(mnuHelp, "mnuHelpMe", "Help &Topics");
    mnuHelpMe->setShortcut("F1");
    new ui::Menu(mnuHelp, "mnuSep", "-");
    mnuAbout = new ui::Menu(mnuHelp, "mnuAbout", "&About");

    addEtchedRule();

    Label2 = new ui::Label(this, "Label2");
    Label2->setBorderStyle(1);
    Label2->setBackStyle(0);
    Label2->setWordWrap(true);
    Label2->setFont(ui::fontFor("MS Sans Serif", 8.25, false));
    ui::Move(*Label2, 60, 120, 3930, 2130);

    Timer1 = new ui::Timer(this, "Timer1");
    Timer1->setInterval(250);
    Timer1->onTimer = [this] { Timer1_Timer(); };
    useFrameHandlers(mnuExit, mnuHelpMe, mnuAbout);
    // The area the controls live in, below the menu bar the menus above have made.
    setClientSize(4065, 2310);
}

void GaugeMainForm::Form_Load()
{
    // The start-up routine puts the default pointer back once the splash window has gone.
    ui::Screen().setMousePointer(ui::vbHourglass);
    mnuAbout->setCaption("&About " + vb::App().ProductName + "...");
    mnuExit->setCaption("E&xit\tAlt+F4");
    SplashSize = true;
    showEtchedRule();
    CenterForm(*this);
}

void GaugeMainForm::Timer1_Timer()
{
    ShowMemoryStatus();
}

void GaugeMainForm::ShowMemoryStatus()
{
    const std::string text = gauge::currentMemoryText();
    Label2->setCaption(text);
    // The caption is compared against the one-line form of the text. While minimised, the title
    // therefore changes only when the figures do. While not minimised, it is set back to the
    // product name on every tick.
    if (const auto caption = gauge::captionAtRefresh(WindowState() == 1, Caption(),
                                                     gauge::captionLine(text),
                                                     vb::App().ProductName))
        setCaption(*caption);
}

void GaugeMainForm::Form_Resize()
{
    // A size that comes out negative is refused by the label, which keeps its last size.
    vb::TrapRunner trap;
    trap.onErrorResumeNext();
    trap.run({
        {0,
         [&] {
             // The label fills the window minus its own top offset, the caption bar converted from
             // pixels to twips, and a 650-twip margin. For example, Height 4000, Top 120 and a
             // 19-pixel caption at 15 twips each give 4000 - 120 - 285 - 650 = 2945.
             ui::setHeight(*Label2, Height() - ui::Top(*Label2) -
                                        ui::GetSystemMetrics(ui::SM_CYCAPTION) *
                                            ui::Screen().TwipsPerPixelY() -
                                        650);
         }},
        {0, [&] { ui::setWidth(*Label2, Width() - ui::Left(*Label2) - 200); }},
    });
}
