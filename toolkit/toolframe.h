#pragma once
// The frame the five tools share: the main window's base (named frmMain, with the public
// SplashSize flag the splash window reads), the etched rule under the menu bar, the About, Exit
// and Help Topics handlers, the unload that quits the help engine and ends the program, and the
// start-up routine that runs the splash window. A tool builds only its own window on it; see
// docs/tools-frame.md.

#include <functional>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class QApplication;

class ToolMainForm : public ui::Form {
    Q_OBJECT
public:
    ToolMainForm();

    // True keeps the designed size and place at start-up; false lets the splash window place the
    // window across the screen.
    bool SplashSize = false;

    // The two lines of the etched rule (Line1 dark, Line2 light), made by addEtchedRule.
    ui::Line* Line1 = nullptr;
    ui::Line* Line2 = nullptr;

    // The shared menu commands.
    // Exit: unloads the window (which ends the program).
    void mnuExit_Click();
    // Help Topics: the tool's help file at the window's help context.
    void mnuHelpTopics_Click();
    // About: the about box.
    void mnuAbout_Click();

protected:
    // The etched rule under the menu bar: Line1 from (0, 0) and Line2 from (0, 15) to x 65535,
    // in grey &H808080 and white as designed.
    void addEtchedRule();
    // The rule as the tools' loads set it: visible when IsWin95, in the system's button-shadow
    // and button-highlight colours.
    void showEtchedRule();
    // Wires the three shared handlers to the tool's menu items (any may be nullptr).
    void useFrameHandlers(ui::Menu* exitItem, ui::Menu* helpTopicsItem, ui::Menu* aboutItem);

    // The window's unload: the help engine is told the window needs no more help, the tool gives
    // back what it obtained (beforeEnd), and the program ends.
    void Form_Unload(int16_t& Cancel) override;
    virtual void beforeEnd() {}
};

// The start-up routine of a tool (its Main): the help file is made to point beside the
// executable (unless fixHelpFile is false, as in the resource gauge), the hourglass shows, the
// splash window loads (making, placing and showing the main window through makeMain) and is
// unloaded again, and the default pointer comes back.
struct ToolStart {
    bool fixHelpFile = true;
};
void startTool(std::function<ui::Form*()> makeMain, ToolStart options = {});

// A tool's whole program: the application object, the start-up routine and the event loop.
int runTool(int argc, char** argv, std::function<ui::Form*()> makeMain, ToolStart options = {});
