/*
 * Implements the shared tool frame: the menu handlers, the etched rule, the unload that ends the
 * program, and start-up. startTool registers the main-window factory before it loads frmSplash,
 * because the splash's load handler calls that factory. runTool creates the application object
 * first and enters the event loop only after start-up returns.
 */
#include "toolkit/toolframe.h"

#include <QApplication>

#include <utility>

#include "platform/runtime/app.h"
#include "platform/ui/colours.h"
#include "platform/ui/help.h"
#include "platform/ui/screen.h"
#include "toolkit/about.h"
#include "toolkit/splash.h"
#include "toolkit/wincompact.h"

ToolMainForm::ToolMainForm() : Form("frmMain") {}

void ToolMainForm::mnuExit_Click() { Unload(); }

void ToolMainForm::mnuHelpTopics_Click()
{
    ui::WinHelp(this, vb::App().HelpFile, ui::HELP_CONTEXT, HelpContextID());
}

void ToolMainForm::mnuAbout_Click() { ShowAboutBox(); }

void ToolMainForm::addEtchedRule()
{
    Line1 = new ui::Line(this, "Line1");
    Line1->setX2(65535);
    Line1->setBorderColor(0x808080);
    Line2 = new ui::Line(this, "Line2");
    Line2->setY1(15);
    Line2->setX2(65535);
    Line2->setY2(15);
    Line2->setBorderColor(0xFFFFFF);
}

void ToolMainForm::showEtchedRule()
{
    // Visible whenever the major version is 4, which holds on NT 4 as well as on the Windows 95
    // family.
    const bool visible = IsWin95();
    for (ui::Line* line : {Line1, Line2}) {
        if (line != nullptr) line->setVisible(visible);
    }
    if (Line1 != nullptr) Line1->setBorderColor(ui::vbButtonShadow);
    if (Line2 != nullptr) Line2->setBorderColor(ui::vb3DHighlight);
}

void ToolMainForm::useFrameHandlers(ui::Menu* exitItem, ui::Menu* helpTopicsItem, ui::Menu* aboutItem)
{
    if (exitItem != nullptr) exitItem->onClick = [this] { mnuExit_Click(); };
    if (helpTopicsItem != nullptr) helpTopicsItem->onClick = [this] { mnuHelpTopics_Click(); };
    if (aboutItem != nullptr) aboutItem->onClick = [] { ShowAboutBox(); };
}

void ToolMainForm::Form_Unload(int16_t& /*Cancel*/)
{
    // The help engine is told to quit before beforeEnd and vb::End, which ends the program.
    ui::WinHelp(this, vb::App().HelpFile, ui::HELP_QUIT, 0);
    beforeEnd();
    vb::End();
}

void startTool(std::function<ui::Form*()> makeMain, ToolStart options)
{
    if (options.fixHelpFile) FixHelpFile();
    ui::Screen().setMousePointer(ui::vbHourglass);
    // The factory must be set before the splash loads. Its load handler calls the factory, and an
    // empty one raises 91, so that step is skipped.
    setMainFormFactory(std::move(makeMain));
    {
        ui::FormInstance<frmSplash> splash;
        splash.get();  // loading it runs the start-up
        // Unloads the splash after its load handler has already run the whole start-up.
        splash.reset();
    }
    ui::Screen().setMousePointer(ui::vbDefault);
}

int runTool(int argc, char** argv, std::function<ui::Form*()> makeMain, ToolStart options)
{
    // Must exist before startTool creates any window.
    QApplication app(argc, argv);
    startTool(std::move(makeMain), options);
    return QApplication::exec();
}
