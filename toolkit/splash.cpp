#include "toolkit/splash.h"

#include <QFont>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/runtime/files.h"
#include "platform/runtime/text.h"
#include "platform/runtime/trap.h"
#include "platform/ui/colours.h"
#include "platform/ui/fonts.h"
#include "platform/ui/picture.h"
#include "platform/ui/screen.h"
#include "platform/ui/twips.h"
#include "toolkit/toolframe.h"
#include "toolkit/wincompact.h"

namespace {

MainFormFactory& mainFactory()
{
    static MainFormFactory factory;
    return factory;
}

ui::Form* firstLoadedMain()
{
    for (ui::Form* form : ui::Forms()) {
        if (form->Name() == "frmMain") return form;
    }
    return nullptr;
}

// Gives a form a font without changing its controls', which keep the fonts they were made with.
void setFormFontOnly(ui::Form& form, const QFont& font)
{
    for (ui::Control* control : form.Controls()) {
        if (QWidget* widget = control->widget()) widget->setFont(widget->font());
    }
    form.setFont(font);
}

// A reference to a main window that is not there is the original's error 91.
ui::Form& need(ui::Form* form)
{
    if (form == nullptr) vb::raiseError(91);
    return *form;
}

}  // namespace

void setMainFormFactory(MainFormFactory factory) { mainFactory() = std::move(factory); }

frmSplash::frmSplash() : Form("frmSplash")
{
    setBorderStyle(ui::vbFixedDialog);
    setControlBox(false);
    setMinButton(false);
    setMaxButton(false);
    setMousePointer(ui::vbHourglass);
    setScaleMode(ui::vbPixels);
    setClientSize(7440, 5340);
    setHelpContextID(1400);
    Label1 = new ui::Label(this, "Label1");
    Label1->setBackStyle(0);
    ui::Move(*Label1, 3780, 2190, 5535, 2085);
}

void frmSplash::Form_Load()
{
    ui::Form* main = nullptr;
    QFont font;
    vb::TrapRunner trap;
    trap.onErrorResumeNext();
    trap.run({
        {0, [&] { setScaleMode(ui::vbPixels); }},
        {0, [&] { setClientSize(550 * ui::twipsPerPixelX(), 310 * ui::twipsPerPixelY()); }},
        {0, [&] { Label1->move(700 - Label1->width() - 15, Label1->y()); }},
        {0, [&] { Label1->setForeColor(ui::vbBlack); }},
        {0, [&] {
             Move((ui::Screen().Width() - Width()) / 2, (ui::Screen().Height() - Height()) / 2);
         }},
        {0, [&] {
             const vb::AppFacts& app = vb::App();
             Label1->setCaption("v" + std::to_string(app.Major) + "." + std::to_string(app.Minor) + "." +
                                std::to_string(app.Revision));
         }},
        {0, [&] {
             const bool bulwark = vb::UCase(kProductFamily).find("BULWARK") != std::string::npos;
             setPicture(ui::LoadPicture(vb::App().Path + (bulwark ? "/bulwark.bmp" : "/lintmaster.bmp")));
         }},
        {0, [&] { Show(); }},
        {0, [&] {
             ui::DoEvents();
             // The main window loads next and takes a while: the splash is seen painted meanwhile.
             waitUntilPainted(std::chrono::milliseconds(1000));
         }},
        {0, [&] {
             ui::SetWindowPos(hWnd(), ui::HWND_TOPMOST, 0, 0, 0, 0,
                              ui::SWP_NOSIZE | ui::SWP_NOMOVE | ui::SWP_NOREDRAW);
         }},
        {0, [&] { setCaption(""); }},
        {0, [&] { HelpHint = std::string(kHelpHintText); }},
        {0, [&] { vb::ChDir(vb::App().Path); }},
        // The main window's load handler runs now; an error that leaves it ends only it.
        {0, [&] {
             if (!mainFactory()) vb::raiseError(91);
             need(mainFactory()()).Load();
         }},
        {0, [&] {
             main = firstLoadedMain();
             if (main == nullptr) return;
             main->setScaleMode(ui::vbTwips);
             setScaleMode(ui::vbTwips);
             font = ui::fontFor("ms sans serif", 8, IsWin95() || IsWinNT4());
             setFormFontOnly(*this, font);
             setFormFontOnly(*main, font);
             for (ui::Control* control : main->Controls()) {
                 if (vb::UCase(control->Name()) != "STATBAR" || control->widget() == nullptr) continue;
                 QWidget* bar = control->widget();
                 ui::setHeight(*bar, main->TextHeight("I") + 6 * ui::twipsPerPixelY());
                 // A plain panel has no bevels of its own to clear.
                 QFont plain = font;
                 plain.setBold(false);
                 bar->setFont(plain);
                 break;
             }
         }},
        {0, [&] { need(main).setCaption(vb::App().ProductName); }},
        {0, [&] {
             // Started as an automation server: kept off the screen and never shown.
             if (vb::App().StartMode != 0) need(main).Move(need(main).Left(), -9000);
         }},
        {0, [&] {
             if (vb::App().StartMode != 0) return;
             auto* tool = dynamic_cast<ToolMainForm*>(&need(main));
             if (tool != nullptr && tool->SplashSize) return;
             // The primary screen's area for windows, so the desktop's panels stay clear.
             const ui::ScreenObject& screen = ui::Screen();
             main->Move(screen.AvailableLeft(), screen.AvailableTop(), screen.AvailableWidth(),
                        0.95 * screen.AvailableHeight());
         }},
        {0, [&] {
             if (vb::App().StartMode == 0) need(main).Show();
         }},
    });
    vb::Err().Clear();
}
