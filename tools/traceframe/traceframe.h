#pragma once
// The window the process tracer and the fault monitor share: a list of numbered lines fed by the
// debug-event control, the File, Edit, Run and Help menus, the recent-file menu, opening a
// program (dialog service, "Start capturing now?"), the capture gate, Copy, Clear, Print with
// its call-backs, the resize and the one-shot timer. Each tool derives its frmMain from it and
// adds its load steps and its event handlers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/debug/proctap.h"
#include "platform/ui/controls.h"
#include "print/print.h"
#include "toolkit/toolframe.h"

namespace traceframe {

// Where the two tools' windows differ in their design.
struct TraceWindowDesign {
    // Names of the menu items that differ.
    const char* openItem = "mnuChoose";
    const char* separatorAfterOpen = "sep2";
    const char* separatorBeforeExit = "mnuSep";
    const char* helpTopicsItem = "mnuHelpOnHelp";
    const char* stopCaption = "&Stop";
    int32_t helpContext = 500;
    // Twips: the window's designed place and size, and the list's.
    double left = 1260, top = 2250, width = 4455, height = 4305;
    double listLeft = 75, listTop = 60, listWidth = 1935, listHeight = 1815;
};

class TraceWindow : public ToolMainForm, public PrintCallbacks {
    Q_OBJECT
public:
    explicit TraceWindow(const TraceWindowDesign& design);
    ~TraceWindow() override;

    // ---- controls --------------------------------------------------------------------------
    ui::Timer* Timer1 = nullptr;
    ui::ListBox* List1 = nullptr;
    win::ProcTap* ProcTap1 = nullptr;
    ui::Menu* mnuFile = nullptr;
    ui::Menu* mnuOpen = nullptr;  // mnuChoose in the tracer, mnuLaunch in the fault monitor
    ui::Menu* mnuSetup = nullptr;
    ui::Menu* mnuPrint = nullptr;
    std::array<ui::Menu*, 5> mnuRecentFiles{};
    ui::Menu* mnuExit = nullptr;
    ui::Menu* mnuEdit = nullptr;
    ui::Menu* mnuCopy = nullptr;
    ui::Menu* mnuClear = nullptr;
    ui::Menu* mnuRun = nullptr;
    ui::Menu* mnuStart = nullptr;
    ui::Menu* mnuStop = nullptr;
    ui::Menu* mnuHelp = nullptr;
    ui::Menu* mnuHelpTopics = nullptr;
    ui::Menu* mnuAbout = nullptr;

    // The number given to the last line (16-bit, held at 32767).
    int16_t LineCounter = 0;

    // Opens and runs a program (a full path); "" does nothing.
    void OpenFile(const std::string& file);

    // ---- menu commands (public so that other code, and tests, can run them) ------------------
    void mnuOpen_Click();
    void mnuRecentFiles_Click(int16_t Index);
    void mnuStart_Click();
    void mnuStop_Click();
    void mnuCopy_Click();
    void mnuClear_Click();
    void mnuPrint_Click();
    virtual void mnuSetup_Click();

    // Capture is on while Start is disabled.
    bool capturing() const;

    // ---- the print library's call-backs ------------------------------------------------------
    // Prints every line the list holds when printing begins; the box's number is not read.
    void PrintOption(int16_t index) override;
    void InitOrientationPicture(ui::PictureBox& picture) override;

    // The settings file of the recent-file menu: beside the executable, named after it, ".INI".
    static std::string settingsFile();

protected:
    // The caption before " [run]" or " [break]".
    virtual std::string captionBase() const = 0;
    // The tool's own steps of OpenFile after the list was cleared and before the recent-file
    // list is updated (the tracer resets the counter and keeps the program's name).
    virtual void openingProgram(const std::string& file) = 0;
    // The dialog service's members before the open dialog shows.
    virtual void prepareOpenDialog();

    // An event's line: with the list holding at most 2000 lines the line is added (nothing is
    // added for nullopt, an event whose file could not be read); with a fuller list capture goes
    // off and the user is told to clear the list.
    void addLine(const std::optional<std::string>& line);
    // The list's horizontal scroll range: the width of 2048 letters "w" in the window's font.
    void setListScrollRange();
    // The recent-file menu from the settings file.
    void loadRecentFiles();

    void Form_Resize() override;
    void beforeEnd() override;

private:
    void createMenus(const TraceWindowDesign& design);
    void copyListToClipboard();
};

}  // namespace traceframe
