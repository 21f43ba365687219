#pragma once
// The dialog service: one object with the dialog-server interface. A caller sets the properties
// that describe a dialog, sets Action to its number (1 open, 2 save, 4 font, 5 print) or calls
// the matching Show member, then reads Error and the results. The same object also converts file
// names between their long and short forms and offers a few file helpers.
//
// Linux keeps one name per file: there are no short aliases, so no path needs a long name, every
// conversion gives its argument back, and the name look-ups give the name the directory search
// finds. No member reports an error: the dialogs run with their errors ignored, the file helpers
// give an error number or nothing.
//
// Members keep the interface's names; a property X is read with X() and written with setX().
// Every member can also be called late-bound by name (callMethod) when it takes no argument.

#include <cstdint>
#include <string>

#include "platform/automation/automation.h"

// True while a dialog service object exists; the dialog-service client reads it.
extern bool DialogServiceReady;

// Dialog numbers for Action.
inline constexpr int16_t kDialogOpen = 1;
inline constexpr int16_t kDialogSave = 2;
inline constexpr int16_t kDialogFont = 4;
inline constexpr int16_t kDialogPrint = 5;

class pClassCodeDialog : public vb::AutomationObject {
public:
    // Creating the object sets DialogServiceReady; the name is the one it was created under.
    explicit pClassCodeDialog(std::string progId = "pClassCodeDialog");
    // Releasing it clears DialogServiceReady, unless the library's dialog service is by then
    // another object.
    ~pClassCodeDialog() override;

    // ---- long and short file names ---------------------------------------------------------
    // Whether a path needs a long name: never on Linux, where a name has no 8.3 alias.
    bool IsLongFileName(const std::string& work) const;
    // Long path to short path: the path itself. Nothing is looked up or created.
    std::string Convert32to16(const std::string& LongFileName) const;
    std::string LongToShort(const std::string& LongFileName) const;
    // Short path to long path: the path itself.
    std::string Convert16to32(const std::string& ShortFileName) const;
    std::string ShortToLong(const std::string& ShortFileName) const;
    // The name of the path's last component as the directory search finds it (wildcards match,
    // the first match in name order); "" when nothing matches.
    std::string GetShortFileName(const std::string& LongFileName) const;
    std::string GetLongFileName(const std::string& ShortFileName) const;
    // Makes sure the file exists (creates it empty when nothing of that name does) and puts its
    // name, without folders, in the argument; the argument stays as it was when that fails. A
    // pattern is never created.
    void CreateAliasFileName(std::string& LongFileName) const;
    // Creates the file empty (an existing one is emptied): the run-time error number, 0 on
    // success.
    int16_t CreateFile(const std::string& LongFileName) const;
    // Creates one folder: the run-time error number (75 exists, 76 parent missing), 0 on success.
    int16_t CreatePath(const std::string& Path) const;
    // Gives the file ShortName the name LongName in one step, replacing a file of that name;
    // nothing when ShortName does not exist or both name the same file. Failures are ignored.
    void ReName(const std::string& ShortName, const std::string& LongName) const;
    // The current directory.
    std::string GetDir() const;

    // ---- dialogs -----------------------------------------------------------------------------
    void ShowOpen();
    void ShowSave();
    void ShowFont();
    void ShowPrint();
    // Runs dialog n with the arrow-and-hourglass pointer up meanwhile; other numbers run none.
    void setAction(int16_t n);
    int16_t Action() const { return 0; }
    // After open or save: the file name is "" (cancelled or failed). After print: the dialog
    // failed or was cancelled. After font: the user chose a font (the opposite sense).
    bool Error() const { return m_error; }

    // ---- properties ---------------------------------------------------------------------------
    // The stored name as a short path (on Linux the stored name itself); never touches the disk.
    std::string FileName() const;
    void setFileName(std::string name) { m_fileName = std::move(name); }
    // The stored name as the last open or save dialog returned it ("" after a cancel).
    std::string TrueFileName() const { return m_fileName; }
    std::string Filter() const { return m_filter; }
    void setFilter(std::string filter) { m_filter = std::move(filter); }
    int32_t flags() const { return m_flags; }
    void setflags(int32_t flags) { m_flags = flags; }
    std::string DialogTitle() const { return m_dialogTitle; }
    void setDialogTitle(std::string title) { m_dialogTitle = std::move(title); }
    std::string InitDir() const { return m_initDir; }
    void setInitDir(std::string folder) { m_initDir = std::move(folder); }
    std::string DefaultExt() const { return m_defaultExt; }
    void setDefaultExt(std::string ext) { m_defaultExt = std::move(ext); }
    // The window handle of the form that owns the dialogs.
    int32_t Owner() const { return m_owner; }
    void setOwner(int32_t hwnd) { m_owner = hwnd; }
    int32_t HiddenForm() const { return m_hiddenForm; }
    void setHiddenForm(int32_t handle) { m_hiddenForm = handle; }
    bool CancelError() const { return m_cancelError; }
    void setCancelError(bool on) { m_cancelError = on; }
    std::string HelpFile() const { return {}; }
    void setHelpFile(const std::string&) {}
    int32_t HelpContext() const { return 0; }
    void setHelpContext(int32_t) {}
    int32_t HelpCommand() const { return 0; }
    void setHelpCommand(int32_t) {}
    bool Style() const { return true; }
    int16_t FromPage() const { return m_fromPage; }
    void setFromPage(int16_t page) { m_fromPage = page; }
    int16_t ToPage() const { return m_toPage; }
    void setToPage(int16_t page) { m_toPage = page; }
    int32_t Color() const { return m_color; }
    void setColor(int32_t colour) { m_color = colour; }
    std::string FontName() const { return m_fontName; }
    void setFontName(std::string name) { m_fontName = std::move(name); }
    bool FontBold() const { return m_fontBold; }
    void setFontBold(bool on) { m_fontBold = on; }
    bool FontItalic() const { return m_fontItalic; }
    void setFontItalic(bool on) { m_fontItalic = on; }
    bool FontUnderline() const { return m_fontUnderline; }
    void setFontUnderline(bool on) { m_fontUnderline = on; }
    bool FontStrikethru() const { return m_fontStrikethru; }
    void setFontStrikethru(bool on) { m_fontStrikethru = on; }
    float FontSize() const { return m_fontSize; }
    void setFontSize(float points) { m_fontSize = points; }
    int32_t hDC() const { return m_hDC; }
    void sethDC(int32_t hdc) { m_hDC = hdc; }
    int16_t UserInstance() const { return static_cast<int16_t>(m_userInstance); }
    // A value outside -32768..32767 raises 6 (overflow) and stores nothing.
    void setUserInstance(int64_t instance);
    // The 1-based filter of the open and save dialogs; after one, the filter left selected.
    int32_t FilterIndex() const { return m_filterIndex; }
    void setFilterIndex(int32_t index) { m_filterIndex = index; }
    // The orientation the last print dialog returned: 1 portrait, 2 landscape, 0 none.
    int16_t Orientation() const { return m_orientation; }
    std::string ChooseDirectory() const { return {}; }
    // "32-bit Dialog Server version " and the hosting program's major.minor.revision.
    std::string VersionInfo() const;
    // The path of the program that hosts the service.
    std::string Server() const;
    void Quit() {}

    // Late binding of the members that take no argument, by name without regard to case.
    vb::Variant callMethod(const std::string& method) override;

private:
    void fileDialog(bool save);

    // What the font dialog keeps between showings: the character description it was last given
    // and last returned.
    struct LogFont {
        int32_t height = 0;
        int32_t weight = 0;
        bool italic = false;
        bool underline = false;
        bool strikeOut = false;
        std::string faceName;
    };

    std::string m_fileName;
    std::string m_filter;
    int32_t m_flags = 0;
    std::string m_dialogTitle;
    std::string m_initDir;
    std::string m_defaultExt;
    int32_t m_owner = 0;
    int32_t m_hiddenForm = 0;
    bool m_cancelError = false;
    int16_t m_fromPage = 0;
    int16_t m_toPage = 0;
    int32_t m_color = 0;
    std::string m_fontName;
    bool m_fontBold = false;
    bool m_fontItalic = false;
    bool m_fontUnderline = false;
    bool m_fontStrikethru = false;
    float m_fontSize = 0;
    int32_t m_hDC = 0;
    int32_t m_userInstance = 0;
    bool m_error = false;
    int16_t m_orientation = 0;
    int32_t m_filterIndex = 0;
    LogFont m_logFont;
};
