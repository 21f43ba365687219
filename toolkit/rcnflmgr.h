#pragma once
// RCNFLMGR: ClassRecentFileManager keeps a most-recent-first list of paths in one section of a
// settings file and shows it as the numbered entries of a window's recent-file menu, the menu
// array mnuRecentFiles with items 0 (the separator) to 4.
//
// The section: "File Count" (n), "Max. File Count" (present once Max was set) and the paths under
// "1" (the most recent) to n. Keys above n may stay from a longer list; they are never read.
//
// Members that take sSection and sFileName make given ones current (here and in the settings
// object); every read and write passes the current ones, so a file name without a folder lies
// beside the executable.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/variant.h"
#include "platform/ui/form.h"
#include "toolkit/inimgr.h"

class ClassRecentFileManager {
public:
    using Arg = std::optional<vb::Variant>;

    ClassRecentFileManager();
    ~ClassRecentFileManager();
    ClassRecentFileManager(const ClassRecentFileManager&) = delete;
    ClassRecentFileManager& operator=(const ClassRecentFileManager&) = delete;

    // The current settings file: at first "recentsys.ini" beside the executable.
    std::string FileName;
    std::string Section = "Recent Files";

    // Puts a path at the top of the list; one already listed (the very same path) moves up, and
    // the last entry of a full list falls off.
    void AddItem(std::string sNameFile, const Arg& sSection = std::nullopt, const Arg& sFileName = std::nullopt);
    // Fills frm's recent-file menu with the listed files that still exist, enabled or not; each
    // missing one is named in a message box and dropped from the stored list. The first error
    // ends it silently.
    void Load(ui::Form& frm, const Arg& sSection = std::nullopt, const Arg& sFileName = std::nullopt,
              const Arg& EnableDisable = std::nullopt);
    // The path stored under the key Index; "" when there is none.
    std::string List(int16_t Index, const Arg& sSection = std::nullopt, const Arg& sFileName = std::nullopt);
    // The stored count, at most 4.
    int16_t ListCount(const Arg& sSection = std::nullopt, const Arg& sFileName = std::nullopt);
    // Takes the very same path out of the stored list; the entries after it move up.
    void RemoveItem(const std::string& sNameFile, const Arg& sSection = std::nullopt,
                    const Arg& sFileName = std::nullopt);
    // Only makes the given section and file current.
    void Clear(const Arg& sSection = std::nullopt, const Arg& sFileName = std::nullopt);
    // The class's about text in a message box.
    void About();
    // The list's maximum length: the stored "Max. File Count", 4 when it is absent or outside
    // 1..8. Setting a value outside 1..8 is error 65534, reported; nothing is written.
    int16_t Max();
    void setMax(int16_t value);
    std::string ClassName();
    std::string ClassVersion();

private:
    ClassINImanager& settings();
    void takeCurrent(const Arg& sSection, const Arg& sFileName);
    int16_t storedCount();

    std::unique_ptr<ClassINImanager> m_settings;
    std::string m_about;
};
