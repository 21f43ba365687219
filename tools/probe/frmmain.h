#pragma once
// The window probe's main window: every 10 ms the facts of the window under the mouse pointer,
// anywhere on the screen, in a fixed grid of labels; it can be kept above every other window.

#include <string>

#include "platform/ui/controls.h"
#include "toolkit/toolframe.h"
#include "tools/probe/probe_labels.h"

class ProbeMainForm : public ToolMainForm {
    Q_OBJECT
public:
    ProbeMainForm();

    // Nothing sets it and it does nothing; the tools' main windows all offer it.
    void setUpdateStatusBar(const std::string&) {}

    // One probe: every label is written, changed or not.
    void Timer1_Timer();
    // Keep on Top: flips the check mark and moves the window into or out of the topmost band.
    void mnuKeepOnTop_Click();

    ui::Timer* Timer1 = nullptr;
    ui::Label* handle = nullptr;
    ui::Label* modhwnd = nullptr;
    ui::Label* parent = nullptr;
    ui::Label* ctrlid = nullptr;
    ui::Label* cap = nullptr;
    ui::Label* txt = nullptr;
    ui::Label* progname = nullptr;
    ui::Label* classname = nullptr;

    ui::Menu* mnuFile = nullptr;
    ui::Menu* mnuExit = nullptr;
    ui::Menu* mnuEdit = nullptr;
    ui::Menu* mnuKeepOnTop = nullptr;
    ui::Menu* mnuHelp = nullptr;
    ui::Menu* mnuHelpMe = nullptr;
    ui::Menu* mnuAbout = nullptr;

protected:
    void Form_Load() override;
    void beforeEnd() override;

private:
    ui::Label* valueLabel(const std::string& name, double left, double top, double width);
    void captionLabel(const std::string& caption, double left, double top, double width,
                      double height);

    int m_captionLabels = 0;
};
