#pragma once
// PRINTING: the print progress window frmPrinting ("Print Status"). Shown modally once per
// checked print box; its one-shot timer calls the tool's PrintOption with the box number in Tag,
// and PrintEndJob hides it, which ends the modal showing. Cancel sets PrintCanceled.

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class frmPrinting : public ui::Form {
    Q_OBJECT
public:
    frmPrinting();

    ui::Label* Label1 = nullptr;
    ui::CommandButton* Command1 = nullptr;  // "Cancel"
    ui::Timer* Timer1 = nullptr;

    void Command1_Click();
    void Timer1_Timer();

protected:
    void Form_Load() override;

private:
    void createControls();
};
