#pragma once
// The printer setup dialog frmPrinterSetup ("Print Setup"): the printer the print library prints
// on, its orientation and its font. Every change acts on the current printer at once; Cancel
// only makes the printer that was current at the dialog's first load current again.

#include <cstdint>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class frmPrinterSetup : public ui::Form {
    Q_OBJECT
public:
    frmPrinterSetup();

    // Position in the installed printers of the printer current at load; Cancel returns to it.
    int16_t StartPrinterIndex = 0;

    ui::Frame* Frame1 = nullptr;              // "&Printer"
    ui::OptionButton* Option1 = nullptr;      // "&Default Printer"
    ui::Label* Label1 = nullptr;              // "(Currently ...)"
    ui::OptionButton* Option2 = nullptr;      // "&Specific Printer"
    ui::ComboBox* Combo1 = nullptr;           // installed printers
    ui::Frame* Frame2 = nullptr;              // "&Orientation"
    ui::OptionButton* Option3[2] = {};        // "Po&rtrait", "&Landscape"
    ui::PictureBox* Orientation[2] = {};      // portrait and landscape page images
    ui::CommandButton* Command1 = nullptr;    // "OK"
    ui::CommandButton* Command2 = nullptr;    // "Cancel"
    ui::CommandButton* Command4 = nullptr;    // "&Font..."
    ui::CommandButton* Command3 = nullptr;    // "&Help"

    void Combo1_Click();
    void Option3_Click(int16_t index);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

protected:
    void Form_Load() override;
    void Form_Activate() override;

private:
    void createControls();
    // Chooses the orientation option of the current printer's orientation, applying it.
    void chooseOrientationOfPrinter();
};

// Shows the printer setup dialog modally; returns when it is hidden. The dialog is loaded at its
// first showing and only hidden afterwards.
void ShowPrinterSetup();
// The dialog's one instance (loading it when it is not loaded).
frmPrinterSetup& printerSetupDialog();
