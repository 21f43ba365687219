#pragma once
// FRMPRINT: the print options dialog frmPrintOptions ("Print"): which of the tool's three print
// boxes to print, the range (shown, never read), and the way to the printer setup dialog.

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class frmPrintOptions : public ui::Form {
    Q_OBJECT
public:
    frmPrintOptions();

    ui::Label* Label1 = nullptr;            // the printer line
    ui::Frame* Frame2 = nullptr;            // "&Range"
    ui::OptionButton* Option3[2] = {};      // "&Selection", "&All"
    ui::Frame* Frame1 = nullptr;            // "Print &What"
    ui::CheckBox* Check1[3] = {};           // the print boxes
    ui::CommandButton* Command1 = nullptr;  // "OK"
    ui::CommandButton* Command2 = nullptr;  // "Cancel"
    ui::CommandButton* Command3 = nullptr;  // "&Setup..."
    ui::CommandButton* Help = nullptr;      // "&Help"

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void help_Click();

protected:
    void Form_Load() override;
    void Form_Activate() override;

private:
    void createControls();
};
