/*
 * Builds, fills and shows the modal about box. frmClassAbout lays out its controls in the
 * constructor and colours, places and centres them in Form_Load. ClassAbout::Show gets the single
 * form through aboutForm(), which loads it, fills its texts, shows it modally and then resets the
 * instance. showAboutBoxWith keeps the hourglass pushed for the whole showing, and
 * ClassAbout::Show pushes the default pointer above it so the dialog itself has a normal cursor.
 * Each routine runs its work as trap steps, so errors are reported under ABOUT with the routine's
 * name.
 */
#include "toolkit/about.h"

#include <QApplication>
#include <QIcon>

#include <string>

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/runtime/text.h"
#include "platform/runtime/trap.h"
#include "platform/ui/colours.h"
#include "platform/ui/fonts.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/screen.h"
#include "platform/ui/twips.h"
#include "reporter/reporter.h"
#include "toolkit/ptrstack.h"
#include "toolkit/wincompact.h"

namespace {

// One form instance per process, created on first call. Show loads it through get() and resets it
// after the modal showing, so every showing starts from a freshly loaded form.
ui::FormInstance<frmClassAbout>& aboutForm()
{
    static ui::FormInstance<frmClassAbout> form;
    return form;
}

// The main window's icon, or the program's when there is no main window.
QIcon mainIcon()
{
    // The first loaded form named frmMain wins; a program without one falls back to the
    // application icon.
    for (ui::Form* form : ui::Forms()) {
        if (form->Name() == "frmMain") return form->windowIcon();
    }
    return QApplication::windowIcon();
}

}  // namespace

// ---- frmClassAbout ------------------------------------------------------------------------------

frmClassAbout::frmClassAbout() : Form("frmClassAbout")
{
    setBorderStyle(ui::vbFixedDialog);
    setMinButton(false);
    setMaxButton(false);
    setMousePointer(ui::vbArrow);
    setScaleMode(ui::vbPixels);
    // Same help context as the support message box in Support, so F1 on either reaches the same
    // topic.
    setHelpContextID(10002);
    // The designed outer size 6195 x 4080 less the frame and the title bar.
    setClientSize(6105, 3705);
    setCaption("About Box");
    createControls();
}

void frmClassAbout::createControls()
{
    Picture1 = new ui::Image(this, "Picture1");
    Picture1->setStretch(true);
    ui::Move(*Picture1, 120, 120, 960, 960);

    Label4 = new ui::Label(this, "Label4");
    Label4->setBackStyle(0);
    Label4->setFont(ui::fontFor("MS Serif", 13.5));
    ui::Move(*Label4, 1245, 150, 4905, 975);

    Label2 = new ui::Label(this, "Label2");
    Label2->setBackStyle(0);
    ui::Move(*Label2, 1245, 1095, 4800, 630);

    // Two lines under one name with indexes 0 and 1 form an etched rule: one pixel row apart,
    // coloured shadow and highlight in Form_Load.
    Line1_0 = new ui::Line(this, "Line1", 0);
    Line1_1 = new ui::Line(this, "Line1", 1);
    for (ui::Line* line : {Line1_0, Line1_1}) {
        line->setX1(195);
        line->setX2(6045);
    }
    Line1_0->setY1(2730);
    Line1_0->setY2(2730);
    Line1_1->setY1(2745);
    Line1_1->setY2(2745);

    Label3 = new ui::Label(this, "Label3");
    Label3->setBackStyle(0);
    ui::Move(*Label3, 195, 2760, 4500, 1410);

    const QFont buttons = ui::fontFor("MS Sans Serif", 8.25, true);
    Command1 = new ui::CommandButton(this, "Command1");
    Command1->setCaption("OK");
    // Default and cancel together make both Enter and Esc press OK, which unloads the form and
    // ends the modal ShowForm in Show.
    Command1->setDefault(true);
    Command1->setCancel(true);
    Command1->setFont(buttons);
    ui::Move(*Command1, 4890, 2790, 1125, 375);
    Command1->onClick = [this] { Unload(); };

    Command3 = new ui::CommandButton(this, "Command3");
    Command3->setCaption("&Info...");
    Command3->setFont(buttons);
    ui::Move(*Command3, 4890, 3195, 1125, 375);
    // A new ClassAbout per click is enough because the class holds no state.
    Command3->onClick = [] { ClassAbout().SystemInformation(); };

    Command2 = new ui::CommandButton(this, "Command2");
    Command2->setCaption("&Support...");
    Command2->setFont(buttons);
    ui::Move(*Command2, 4890, 3600, 1125, 375);
    Command2->onClick = [] { ClassAbout().Support(); };
}

void frmClassAbout::Form_Load()
{
    // On an error the handler reports (ABOUT, form_Load) and answers ExitPart; each step below is
    // a separate entry, so failures are judged one step at a time.
    vb::TrapRunner trap([] {
        bwcERROR("ABOUT", "form_Load");
        return vb::Resume::ExitPart;
    });
    trap.run({
        {0, [&] {
             Line1_0->setBorderColor(ui::vbButtonShadow);
             Line1_1->setBorderColor(ui::vb3DHighlight);
         }},
        {0, [&] { setCaption("About " + vb::App().ProductName); }},
        {0, [&] {
             // The rule sits just above the warning, in pixels of the form, and ends where the
             // buttons end.
             const double right = ui::twipsX(Command1->x() + Command2->width());
             // With Label3 at y 2760, the dark line goes through twipsY(2756) and the light one
             // through twipsY(2757), just above the warning text; the right end is Command1's x
             // plus a button width, 4890 + 1125 = 6015 as designed.
             const double dark = ui::twipsY(Label3->y() - 4);
             const double light = ui::twipsY(Label3->y() - 3);
             Line1_0->setY1(dark);
             Line1_0->setY2(dark);
             Line1_0->setX2(right);
             Line1_1->setY1(light);
             Line1_1->setY2(light);
             Line1_1->setX2(right);
         }},
        {0, [&] {
             // Centred across the screen and within its top three quarters: a 768-high screen and
             // a 300-high form give a top of (576 - 300) / 2 = 138.
             Move((ui::Screen().Width() - Width()) / 2, (0.75 * ui::Screen().Height() - Height()) / 2);
         }},
        {0, [&] {
             // The labels take the button-face colour so they blend with the dialog's face.
             for (ui::Label* label : {Label2, Label3, Label4}) label->setBackColor(ui::vbButtonFace);
         }},
        {0, [&] { Picture1->setPicture(mainIcon().pixmap(64)); }},
    });
}

// ---- ClassAbout ---------------------------------------------------------------------------------

void ClassAbout::Show()
{
    frmClassAbout* frm = nullptr;
    // Resume-next trapping lets the remaining steps run after one raises; whatever the last
    // failure left in Err is cleared at the end.
    vb::TrapRunner trap;
    trap.onErrorResumeNext();
    const vb::AppFacts& app = vb::App();
    trap.run({
        {0, [&] {
             frm = &aboutForm().get();  // the first touch loads it: its load handler runs now
             frm->setMousePointer(ui::vbDefault);
         }},
        {0, [&] {
             // Older Windows gets bold text on Label2 and the buttons, newer Windows plain text.
             const bool bold = IsOldWindows();
             frm->Label2->setFontBold(bold);
             for (ui::CommandButton* button : {frm->Command1, frm->Command2, frm->Command3})
                 button->setFontBold(bold);
         }},
        {0, [&] {
             // For product "Tool" with no suffix and version 2.1.7 this gives "Tool  2.1.7", a
             // carriage-return line break, then the trimmed description.
             frm->Label4->setCaption(app.ProductName + ProductSuffix() + "  " + std::to_string(app.Major) +
                                     "." + std::to_string(app.Minor) + "." + std::to_string(app.Revision) +
                                     "\r" + vb::Trim(ProductDescription()));
         }},
        {0, [&] { frm->Label2->setCaption(app.LegalCopyright + "\r"); }},
        {0, [&] { frm->Label3->setCaption(aboutTexts().warning); }},
        {0, [&] { CenterForm(*frm); }},
        {0, [&] {
             // Info is hidden and Support moves up into Info's slot, from y 3600 to 3195, leaving
             // no gap under OK.
             frm->Command2->setVisible(true);
             frm->Command3->setVisible(false);
             frm->Command2->move(frm->Command2->x(), frm->Command3->y());
         }},
        {0, [&] {
             frm->Label4->setFontBold(false);
             frm->Label3->setFontBold(false);
         }},
        {0, [&] { MousePush(ui::vbDefault); }},
        {0, [&] { ShowForm(*frm, 1); }},
        {0, [&] { aboutForm().reset(); }},
        {0, [&] { MousePop(); }},
    });
    // Errors from skipped steps must not reach the caller.
    vb::Err().Clear();
}

void ClassAbout::Support()
{
    vb::TrapRunner trap([] {
        bwcERROR("ABOUT", "Support");
        return vb::Resume::ExitPart;
    });
    trap.run({
        {0, [&] {
             const AboutTexts& t = aboutTexts();
             // Tabs line the values up after their labels, and the two later postal lines start
             // with a tab so they sit under the first.
             const std::string text = t.supportHours + "\r\r" +
                                      "tel.: \t" + t.phone + "\r" +
                                      "fax: \t" + t.fax + "\r" +
                                      "email: \t" + t.email + "\r" +
                                      "web: \t" + t.web + "\r" +
                                      "ftp: \t" + t.ftp + "\r" +
                                      "mail:\t" + t.postal1 + "\r\t" + t.postal2 + "\r\t" + t.postal3;
             ui::MsgBox(text, ui::vbOKOnly, "Obtaining Support for " + vb::App().ProductName,
                        vb::App().HelpFile, 10002);
         }},
    });
}

// ---- ShowAboutBox -------------------------------------------------------------------------------

void ShowAboutBox()
{
    // The real showing runs inside the hourglass and trap wrapper, which takes any callable, so
    // another showing can be passed instead.
    showAboutBoxWith([] { ClassAbout().Show(); });
}

void showAboutBoxWith(const std::function<void()>& show)
{
    // Pushed before the trap is set up; the PopOnLeaving destructor below pops it whether the trap
    // returns normally or an exception unwinds.
    MousePush(ui::vbHourglass);
    // The hourglass comes off on every way out, a failing step's too.
    struct PopOnLeaving {
        ~PopOnLeaving() { MousePop(); }
    } pop;
    // Errors from show are reported as (ABOUT, ShowAboutBox).
    vb::TrapRunner trap([] {
        bwcERROR("ABOUT", "ShowAboutBox");
        return vb::Resume::ExitPart;
    });
    trap.run({
        {0, [&] { show(); }},
    });
}
