#pragma once
// The sample tool's main window: a list under the etched rule, and the File and Help menus every
// tool has.

#include "platform/ui/controls.h"
#include "toolkit/toolframe.h"

class SampleMainForm : public ToolMainForm {
    Q_OBJECT
public:
    SampleMainForm();

    ui::ListBox* List1 = nullptr;
    ui::Menu* mnuFile = nullptr;
    ui::Menu* mnuExit = nullptr;
    ui::Menu* mnuHelp = nullptr;
    ui::Menu* mnuHelpOnHelp = nullptr;
    ui::Menu* mnuAbout = nullptr;

protected:
    void Form_Load() override;
    void Form_Resize() override;
};
