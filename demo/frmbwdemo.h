#pragma once
// frmBWDEMO, the demonstration program's only window and its start-up object: six buttons that
// each raise a typical run-time error, check boxes and a text box that set the client's options,
// a help line for the control under the mouse, Exit, and the data-access control Data1 that one
// of the buttons uses. Every event handler is an instrumented procedure, so using the window
// feeds the client with entry, exit and error calls.
//
// Places and sizes are in twips; those of the controls inside a frame are relative to the frame.

#include <cstdint>
#include <string>

#include "demo/edition.h"
#include "platform/data/databar.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class frmBWDEMO : public ui::Form {
public:
    frmBWDEMO();

    // The window's default instance, loaded on first use: loading shows the introduction and
    // then the window.
    static frmBWDEMO& instance();

    // ---- controls --------------------------------------------------------------------------
    ui::CommandButton* Command1 = nullptr;   // "Device unavailable"
    ui::CommandButton* Command4 = nullptr;   // "File not found"
    ui::CommandButton* Command3 = nullptr;   // "Invalid property"
    ui::CommandButton* Command5 = nullptr;   // "Overflow"
    ui::CommandButton* Command6 = nullptr;   // "Component failure"
    ui::CommandButton* Command7 = nullptr;   // "Remote database error"
    ui::Frame* Frame2 = nullptr;             // "&Interceptor Options"
    ui::CheckBox* Check6 = nullptr;
    ui::CheckBox* Check1 = nullptr;
    ui::CheckBox* Check8 = nullptr;
    ui::TextBox* Text1 = nullptr;            // the log file's name
    ui::Frame* Frame1 = nullptr;             // "&Trace Options"
    ui::CheckBox* Check7 = nullptr;
    ui::CheckBox* Check2 = nullptr;
    ui::CheckBox* Check3 = nullptr;
    ui::CheckBox* Check4 = nullptr;
    ui::CheckBox* Check5 = nullptr;
    ui::Label* Label1 = nullptr;             // the help line
    ui::CommandButton* Command2 = nullptr;   // "Exit"
    ui::Data* Data1 = nullptr;

    // The first file a directory search finds for Drive, Direc and file joined, written back
    // into file; the result is never set and stays 0.
    int16_t GetFirstFile(std::string& Drive, std::string& Direc, std::string& file);

protected:
    void Form_Load() override;
    void Form_Unload(int16_t& Cancel) override;

private:
    void createControls();
    void createOptionBoxes();
    void connectHandlers();

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();

    void Check1_Click();
    void Check2_Click();
    void Check3_Click();
    void Check4_Click();
    void Check5_Click();
    void Check6_Click();
    void Check7_Click();
    void Check8_Click();

    void Check1_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void Check2_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void Check3_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void Check4_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void Check5_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void check6_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void check7_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void check8_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void Command1_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void Command3_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void Command4_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void Command5_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void Command6_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void Command7_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void text1_MouseMove(int16_t Button, int16_t Shift, float X, float Y);

#if !BULWSHOW_VB5
    // "Device unavailable" starts here; the second build keeps these two in the demo module.
    void Initialize(const std::string& Title, const std::string& Path);
    void PositionFirst();
#endif
};
