#pragma once
// The client's report dialog: the intercepted error, its chain, the call tree and the machine's
// state, in four panels chosen from a drop-down list, with Continue, Break to, Help, Check (the
// knowledge-base lookup) and Print. The dialog driver (pfShowDialog) loads it, fills the header,
// the error list and the call tree, decides what is offered, shows it modally and reads back the
// choice and the system text; the dialog itself keeps only its collected flag. The choice, the
// kept user text and the dialog-up flag are the client's (bulwark::client()).
//
// Places and sizes are in twips; the controls inside a panel are placed relative to the panel.

#include <array>
#include <cstdint>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class frmBULWARK : public ui::Form {
public:
    frmBULWARK();

    // ---- controls --------------------------------------------------------------------------
    // Header: the error sentence and the count of logged errors.
    ui::Label* lblErrCnt = nullptr;
    // Chooses the panel: entry i brings Picture1(i) to the front.
    ui::ComboBox* Combo1 = nullptr;
    // The four panels, on top of each other: the user's text, the details of one error, the
    // call tree, the system information.
    std::array<ui::PictureBox*, 4> Picture1{};
    ui::TextBox* Text1 = nullptr;
    // Details grid of panel 1: captions on the left, values on the right.
    ui::Label* qvCtrlLabel7 = nullptr;
    ui::Label* qvCtrlProjLab = nullptr;
    ui::Label* qvCtrlLabel1 = nullptr;
    ui::Label* qvCtrlLabel2 = nullptr;
    ui::Label* qvCtrlLabel4 = nullptr;
    ui::Label* qvCtrlLabel5 = nullptr;
    ui::Label* qvCtrlLabel6 = nullptr;
    ui::TextBox* ErrType = nullptr;
    ui::TextBox* errProject = nullptr;
    ui::Label* ErrModule = nullptr;
    ui::Label* ErrProcedure = nullptr;
    ui::Label* ErrLine = nullptr;
    ui::Label* ErrNo = nullptr;
    // The error chain: choosing an entry shows its details.
    ui::ComboBox* errText = nullptr;
    // Panel 2: the call-tree rows.
    ui::ListBox* qvCtrlCalls = nullptr;
    // Panel 3: the system text, in a fixed-pitch font.
    ui::TextBox* qvCtrlArgs = nullptr;
    ui::CommandButton* qvCtrlContinue = nullptr;
    ui::CommandButton* cmdWWW = nullptr;
    ui::CommandButton* qvCtrlMore = nullptr;
    ui::CommandButton* qvHelp = nullptr;
    ui::CommandButton* bwPrint = nullptr;

    // ---- public operations -----------------------------------------------------------------
    // The Windows directory, as the platform reports it into a buffer of 255 characters.
    std::string pfSys();
    // The status hook: every mouse move over the window or a described control passes its text.
    // Nothing is shown; the last text is kept for whoever wants to show it.
    void UpdateStatusBar(std::string& msg);
    const std::string& lastStatus() const { return m_status; }

    // Whether the system information has been collected into qvCtrlArgs since the dialog loaded.
    bool collected() const { return m_collected; }

    // Centres the dialog on the screen in whole twips, the odd twip of the halving dropped.
    void centreOnScreen();

    // The knowledge-base index "allmskb.txt" in the Windows directory; empty when the Windows
    // directory cannot be had.
    std::string knowledgeBaseIndex();

    // ---- event handlers --------------------------------------------------------------------
    void Combo1_Click();
    void errText_Click();
    void qvCtrlContinue_Click();
    void qvCtrlMore_Click();
    void qvHelp_Click();
    void bwPrint_Click();
    void cmdWWW_Click();

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Paint() override;
    void Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) override;
    void Form_KeyDown(int16_t& KeyCode, int16_t Shift) override;
    void Form_MouseMove(int16_t Button, int16_t Shift, float X, float Y) override;

    // Tells the window's own paints and mouse moves from those its controls pass on to it.

private:
    // The collector's writer: each line goes in at the end of qvCtrlArgs.
    class SystemTextBox;

    void createControls();
    void createDetailsGrid(QWidget* panel);
    void setTabOrder();
    void describeForStatusBar();
    // Collects the system text into qvCtrlArgs.
    void pfSysInfo();
    // Prints the panel of the chosen entry of Combo1.
    void printChosenPanel();

    bool m_collected = false;
    // Whether the last paint of the window reached its own surface, not only a control's.
    std::string m_status;
};

// The dialog's default instance, as the client's routines touch it: the first touch creates and
// loads it; once unloaded, the next touch makes a fresh one.
ui::FormInstance<frmBULWARK>& reportDialog();
