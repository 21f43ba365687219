/*
 * Builds the sample tool's main window on the shared tool frame. The constructor lays out the
 * menus, the etched rule and the list, and wires the frame's Exit, Help Topics and About handlers.
 * Form_Load then sets the captions from the product name, and Form_Resize keeps the list filling
 * the window.
 */
#include "toolkit/sampletool/frmmain.h"

#include <QStyle>

#include "platform/runtime/app.h"
#include "platform/runtime/trap.h"
#include "platform/ui/twips.h"

SampleMainForm::SampleMainForm()
{
    setClientSize(4455, 4305);
    // The desktop's own computer icon stands for the tool's; the about box shows it.
    setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    setHelpContextID(500);
    mnuFile = new ui::Menu(this, "mnuFile", "&File");
    mnuExit = new ui::Menu(mnuFile, "mnuExit", "E&xit");
    mnuHelp = new ui::Menu(this, "mnuHelp", "&Help");
    mnuHelpOnHelp = new ui::Menu(mnuHelp, "mnuHelpOnHelp", "Help &Topics");
    mnuHelpOnHelp->setShortcut("F1");
    new ui::Menu(mnuHelp, "sep1", "-");
    mnuAbout = new ui::Menu(mnuHelp, "mnuAbout", "&About");
    // The rule must exist before Form_Load: showEtchedRule skips null lines, so without this call
    // the rule never appears.
    addEtchedRule();
    List1 = new ui::ListBox(this, "List1");
    ui::Move(*List1, 75, 60, 1935, 1815);
    useFrameHandlers(mnuExit, mnuHelpOnHelp, mnuAbout);
}

void SampleMainForm::Form_Load()
{
    setCaption(vb::App().ProductName);
    showEtchedRule();
    mnuAbout->setCaption("&About " + vb::App().ProductName + "...");
    mnuExit->setCaption("E&xit\tAlt+F4");
    List1->AddItem("The shared frame of the tools");
}

void SampleMainForm::Form_Resize()
{
    vb::TrapRunner trap;
    // Each step is skipped on its own if it fails, so a failed width change still lets the height
    // change run. For example, a window 4455 wide gives the list a width of 4455 - 75 - 200 =
    // 4180.
    trap.onErrorResumeNext();
    trap.run({
        {0, [&] { ui::setWidth(*List1, Width() - ui::Left(*List1) - 200); }},
        {0, [&] { ui::setHeight(*List1, Height() - ui::Top(*List1) - 850); }},
    });
}
