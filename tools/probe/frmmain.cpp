/*
 * Builds the window probe: eight bordered value labels, each with a transparent caption label
 * beside it, and a 10 ms timer. On every tick the timer copies the fields of probe::probeNow()
 * into the value labels. Form_Load names the About item, shows the etched rule, loads the dialog
 * server and centres the window; beforeEnd releases the server. Keep on Top switches the window
 * between the topmost and normal bands.
 */
#include "tools/probe/frmmain.h"

#include <QIcon>

#include "platform/runtime/app.h"
#include "platform/ui/fonts.h"
#include "platform/ui/form.h"
#include "platform/ui/twips.h"
#include "toolkit/wincompact.h"

ProbeMainForm::ProbeMainForm()
{
    setIcon(QIcon(QStringLiteral(":/pictures/winprobe32.svg")));
    setHelpContextID(300);

    mnuFile = new ui::Menu(this, "mnuFile", "&File");
    mnuExit = new ui::Menu(mnuFile, "mnuExit", "E&xit");
    mnuEdit = new ui::Menu(this, "mnuEdit", "&Edit");
    mnuKeepOnTop = new ui::Menu(mnuEdit, "mnuKeepOnTop", "Keep on &Top");
    mnuKeepOnTop->setShortcut("Ctrl+T");
    mnuKeepOnTop->setChecked(false);
    mnuHelp = new ui::Menu(this, "mnuHelp", "&Help");
    mnuHelpMe = new ui::Menu(mnuHelp, "mnuHelpMe", "Help &Topics");
    mnuHelpMe->setShortcut("F1");
    new ui::Menu(mnuHelp, "mnuSep", "-");
    mnuAbout = new ui::Menu(mnuHelp, "mnuAbout", "&About");

    addEtchedRule();
    // Line1 is stretched from just left of the form to far past any width, so the rule spans the
    // window however wide it grows.
    Line1->setX1(-75);
    Line1->setX2(65460);

    handle = valueLabel("handle", 1875, 180, 1140);
    modhwnd = valueLabel("modhwnd", 4515, 180, 1500);
    parent = valueLabel("parent", 1875, 480, 1140);
    ctrlid = valueLabel("ctrlid", 4515, 480, 1500);
    cap = valueLabel("cap", 1170, 900, 4860);
    txt = valueLabel("txt", 1170, 1200, 4860);
    progname = valueLabel("progname", 1170, 1500, 4860);
    classname = valueLabel("classname", 1170, 1800, 4860);

    // Several caption labels start at negative left positions, running in from beyond the form's
    // left edge behind their value labels.
    captionLabel("hWnd Mouse Over", -1125, 210, 2970, 225);
    captionLabel("Module handle", 2835, 180, 1575, 255);
    captionLabel("Parent hWnd", -225, 510, 1995, 255);
    captionLabel("Ctrl ID no.", 2910, 495, 1500, 255);
    captionLabel("Caption", -930, 900, 1995, 255);
    captionLabel("text/label", -930, 1230, 1995, 255);
    captionLabel("Module name", -930, 1515, 1995, 255);
    captionLabel("Class name", -930, 1830, 1995, 255);

    Timer1 = new ui::Timer(this, "Timer1");
    Timer1->setInterval(10);
    Timer1->onTimer = [this] { Timer1_Timer(); };
    mnuKeepOnTop->onClick = [this] { mnuKeepOnTop_Click(); };
    useFrameHandlers(mnuExit, mnuHelpMe, mnuAbout);
    // The area the controls live in, below the menu bar the menus above have made.
    setClientSize(6120, 2190);
}

ui::Label* ProbeMainForm::valueLabel(const std::string& name, double left, double top,
                                     double width)
{
    auto* label = new ui::Label(this, name);
    label->setBorderStyle(1);
    label->setFont(ui::fontFor("MS Sans Serif", 8.25));
    // One line: a long title is cut at the label's edge rather than wrapped out of sight.
    label->setWordWrap(false);
    // Every value label is 255 twips high; only position and width vary.
    ui::Move(*label, left, top, width, 255);
    return label;
}

void ProbeMainForm::captionLabel(const std::string& caption, double left, double top,
                                 double width, double height)
{
    // The counter is pre-incremented, so the eight caption labels are named Label1 to Label8 in
    // call order.
    auto* label = new ui::Label(this, "Label" + std::to_string(++m_captionLabels));
    label->setCaption(caption);
    label->setBackStyle(0);
    label->setTextAlignment(1);
    label->setFont(ui::fontFor("MS Sans Serif", 8.25));
    ui::Move(*label, left, top, width, height);
    // Sent to the bottom of the stacking order, so wherever a caption label overlaps a value
    // label, the value label stays visible on top.
    label->lower();
}

void ProbeMainForm::Form_Load()
{
    mnuAbout->setCaption("&About " + vb::App().ProductName + "...");
    mnuExit->setCaption("E&xit \tAlt+F4");
    SplashSize = true;
    showEtchedRule();
    // The probe never uses the dialog service; it holds it while it runs, as every tool does.
    LoadDialogServer();
    CenterForm(*this);
}

void ProbeMainForm::beforeEnd()
{
    ReleaseDialogServer();
}

void ProbeMainForm::Timer1_Timer()
{
    const probe::ProbeLabels labels = probe::probeNow();
    handle->setCaption(labels.handle);
    parent->setCaption(labels.parent);
    ctrlid->setCaption(labels.ctrlid);
    cap->setCaption(labels.cap);
    txt->setCaption(labels.txt);
    progname->setCaption(labels.progname);
    modhwnd->setCaption(labels.modhwnd);
    classname->setCaption(labels.classname);
}

void ProbeMainForm::mnuKeepOnTop_Click()
{
    mnuKeepOnTop->setChecked(!mnuKeepOnTop->Checked());
    // The band is read after the toggle, so a check mark means topmost.
    const int32_t band = mnuKeepOnTop->Checked() ? ui::HWND_TOPMOST : ui::HWND_NOTOPMOST;
    // SWP_NOMOVE and SWP_NOSIZE make SetWindowPos ignore the zero position and size and change
    // only the z-order.
    ui::SetWindowPos(hWnd(), band, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
}
