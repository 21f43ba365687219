#pragma once
// ABOUT: the about box every tool's About command shows (ShowAboutBox), the class that fills and
// shows it (ClassAbout, one object per showing) and its form (frmClassAbout).

#include <functional>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

// The about box's build settings: the support contact and the legal warning.
struct AboutTexts {
    std::string supportHours;
    std::string phone;
    std::string fax;
    std::string email;
    std::string web;
    std::string ftp;
    std::string postal1;
    std::string postal2;
    std::string postal3;
    std::string warning;
};
// The texts this build was made with (toolkit's CMake settings BULWARK_SUPPORT_* and
// BULWARK_ABOUT_WARNING).
const AboutTexts& aboutTexts();

// The About command of every tool: the about box, modal, with the hourglass pushed around it.
void ShowAboutBox();
// ShowAboutBox around another showing: the hourglass pushed, show run under the trap
// (ABOUT, ShowAboutBox), the hourglass popped however show ends.
void showAboutBoxWith(const std::function<void()>& show);

class frmClassAbout : public ui::Form {
    Q_OBJECT
public:
    frmClassAbout();

    ui::Image* Picture1 = nullptr;
    ui::Label* Label4 = nullptr;
    ui::Label* Label2 = nullptr;
    ui::Line* Line1_0 = nullptr;
    ui::Line* Line1_1 = nullptr;
    ui::Label* Label3 = nullptr;
    ui::CommandButton* Command1 = nullptr;  // "OK"
    ui::CommandButton* Command3 = nullptr;  // "&Info..."
    ui::CommandButton* Command2 = nullptr;  // "&Support..."

protected:
    void Form_Load() override;

private:
    void createControls();
};

class ClassAbout {
public:
    // Fills, places and shows the about box modally; returns when it is closed.
    void Show();
    // The support contact in a message box.
    void Support();
    // Nothing.
    void SystemInformation() {}
};
