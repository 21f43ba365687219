#pragma once
// The resource gauge's main window: the machine's memory status in one bordered label, four
// times a second; while the window is minimised the same text is its caption.

#include <string>

#include "platform/ui/controls.h"
#include "toolkit/toolframe.h"

class GaugeMainForm : public ToolMainForm {
    Q_OBJECT
public:
    GaugeMainForm();

    // Nothing sets it and it does nothing; the tools' main windows all offer it.
    void setUpdateStatusBar(const std::string&) {}

    // One refresh (ShowMemoryStatus).
    void Timer1_Timer();

    ui::Timer* Timer1 = nullptr;
    ui::Label* Label2 = nullptr;

    ui::Menu* mnuFile = nullptr;
    ui::Menu* mnuExit = nullptr;
    ui::Menu* mnuHelp = nullptr;
    ui::Menu* mnuHelpMe = nullptr;
    ui::Menu* mnuAbout = nullptr;

protected:
    void Form_Load() override;
    void Form_Resize() override;

private:
    void ShowMemoryStatus();
};
