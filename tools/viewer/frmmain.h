#pragma once
// frmMain, the file-version viewer's window: drive, folder and file lists filtered by file type,
// and the facts (name, version, time stamp, size) of the chosen file or of a name looked up in
// the system and Windows directories.
//
// Places and sizes are in twips.

#include <array>
#include <cstdint>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/filelists.h"
#include "platform/ui/form.h"
#include "toolkit/toolframe.h"

namespace stampview {

// The window's help context.
inline constexpr int32_t kHelpContext = 1200;

// The tool's start-up routine: the help file beside the executable, the hourglass, and the splash
// window, which loads and shows frmMain.
void Main();

class frmMain : public ToolMainForm {
public:
    frmMain();

    // ---- controls --------------------------------------------------------------------------
    ui::DriveListBox* Drive1 = nullptr;
    ui::DirListBox* Dir1 = nullptr;
    ui::FileListBox* File1 = nullptr;
    ui::TextBox* Text1 = nullptr;                // the path of the file to check
    ui::TextBox* Text2 = nullptr;                // the result area
    std::array<ui::CheckBox*, 5> Check1{};       // the type boxes
    ui::CheckBox* AllMask = nullptr;             // "&All"
    ui::CommandButton* Command1 = nullptr;       // "&Check", never shown
    ui::CommandButton* Command2 = nullptr;       // "F&ind"
    ui::Menu* mnuFile = nullptr;
    ui::Menu* mnuExit = nullptr;
    ui::Menu* mnuHelp = nullptr;
    ui::Menu* mnuHelpMe = nullptr;
    ui::Menu* mnuSep = nullptr;
    ui::Menu* mnuAbout = nullptr;

protected:
    void Form_Load() override;
    void Form_Resize() override;

private:
    friend void Main();
    // The caption names the folder the file list shows, then the product.
    void showFolderCaption();
    // Puts a file's path into Text1 to be checked. The box shows it as text (control characters
    // as "?", bytes that are no UTF-8 replaced); the path itself is kept as the file system's
    // bytes, and Check looks up those while the box still shows it.
    void showCheckedPath(const std::string& path);
    // The path Check looks up: the one kept for what Text1 shows, or Text1's text when that was
    // put there another way.
    std::string checkedPath() const;

    void createControls();
    void createMenus();
    void connectHandlers();

    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void Command1_Click();
    void Command2_Click();
    void Check1_Click(int16_t Index);
    void AllMask_Click();

    std::string m_checkedPath;  // as the file system spells it
    std::string m_shownPath;    // Text1's text for it
};

}  // namespace stampview
