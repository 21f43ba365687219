#pragma once
// The drive, folder and file lists of the original's forms, on the Linux file system.
//
// A drive is a mounted file system (win::logicalDrives), named by its mount point. Paths are
// absolute, "/"-separated, without a trailing "/" except the root. Hidden entries (names that
// start with ".") are never listed, and the file list shows ordinary files only: no folders, no
// devices, pipes, sockets or dangling links. A row shows its name with "?" for each control
// character and U+FFFD for bytes that are no UTF-8; List and the paths always give the name as
// the file system spells it, so that every listed entry can be opened.
//
// As in the other controls, an assignment from code raises its events directly (errors reach
// the assigning code's trap); the user's choices raise them as event handlers.
//
//   DriveListBox  Change when Drive changes.
//   DirListBox    Change when Path changes (code, or the user opening a folder with a double
//                 click or Enter); Click when ListIndex changes without Path changing.
//   FileListBox   PathChange, PatternChange when those change; Click when ListIndex changes;
//                 DblClick when the user opens a file.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QListWidget>

#include "platform/ui/controls.h"

namespace ui {

class DriveListBox : public QComboBox, public Control {
    Q_OBJECT
public:
    DriveListBox(QWidget* parent, const std::string& name, int16_t index = -1);

    // The chosen drive's mount point; "" when there is no drive at all.
    std::string Drive() const;
    // Chooses the drive that holds path: the deepest listed drive whose mount point contains it
    // (a path on a file system that is no drive, such as a tmpfs, falls to the drive above it).
    // Raises 68 (device unavailable) when no listed drive holds it; raises Change when the
    // drive changes.
    void setDrive(const std::string& path);

    int32_t ListCount() const { return count(); }
    // A drive's mount point, as the system spells it; "" out of range.
    std::string List(int32_t index) const;
    int32_t ListIndex() const { return currentIndex(); }
    // 0 .. ListCount-1 (380 otherwise); a change of drive raises Change.
    void setListIndex(int32_t index);
    // Reads the drives again, keeping the chosen one when it is still there.
    void Refresh();

    std::function<void()> onChange;

private:
    void choose(int32_t row, bool byUser);

    int32_t m_chosen = -1;
};

class DirListBox : public QListWidget, public Control {
    Q_OBJECT
public:
    // Starts at the current folder.
    DirListBox(QWidget* parent, const std::string& name, int16_t index = -1);

    std::string Path() const { return m_path; }
    // A folder that exists (relative paths from the current folder); 76 (path not found)
    // otherwise, and nothing changes. A new path lists again, sets ListIndex to -1 and raises
    // Change.
    void setPath(const std::string& path);

    // The folders under Path, the ones shown below it.
    int32_t ListCount() const { return static_cast<int32_t>(m_folders.size()); }
    // 0 .. ListCount-1: the folders under Path; -1: Path itself; -2 its parent, and so on up to
    // the root. "" out of range.
    std::string List(int32_t index) const;
    // The highlighted folder; -1 (Path itself) after every change of Path.
    int32_t ListIndex() const { return m_listIndex; }
    // From the root's index up to ListCount-1 (380 otherwise); a change raises Click.
    void setListIndex(int32_t index);
    // Reads the folders again.
    void Refresh();

    std::function<void()> onChange;
    std::function<void()> onClick;

private:
    void fill();
    int32_t indexOfRow(int row) const { return row - static_cast<int32_t>(m_ancestors.size()); }
    int rowOfIndex(int32_t index) const { return index + static_cast<int>(m_ancestors.size()); }
    void selectionMoved();
    void opened(QListWidgetItem* item);

    std::string m_path;
    std::vector<std::string> m_ancestors;  // root first, Path last
    std::vector<std::string> m_folders;    // full paths
    int32_t m_listIndex = -1;
    bool m_quiet = false;
};

class FileListBox : public QListWidget, public Control {
    Q_OBJECT
public:
    // Starts at the current folder with the pattern "*.*".
    FileListBox(QWidget* parent, const std::string& name, int16_t index = -1);

    std::string Path() const { return m_path; }
    // As DirListBox::setPath; raises PathChange.
    void setPath(const std::string& path);
    std::string Pattern() const { return m_pattern; }
    // Masks joined by ";" ("*.ocx;*.vbx"): "*" any run of characters, "?" one character, letter
    // case ignored; "*.*" every name. An empty pattern, or one of blanks and ";" only, is "*.*".
    // A new pattern lists again and raises PatternChange.
    void setPattern(const std::string& pattern);

    int32_t ListCount() const { return static_cast<int32_t>(m_names.size()); }
    // A file's name as the file system spells it (bytes that are no UTF-8 included); "" out of
    // range.
    std::string List(int32_t index) const;
    int32_t ListIndex() const { return m_listIndex; }
    // -1 .. ListCount-1 (380 otherwise); a change raises Click.
    void setListIndex(int32_t index);
    // The chosen file's name, "" when none is chosen.
    std::string FileName() const { return List(m_listIndex); }
    // Reads the folder again.
    void Refresh();

    std::function<void()> onClick;
    std::function<void()> onDblClick;
    std::function<void()> onPathChange;
    std::function<void()> onPatternChange;

private:
    void fill();
    void selectionMoved();

    std::string m_path;
    std::string m_pattern = "*.*";
    std::vector<std::string> m_names;  // as the file system spells them, whatever the rows show
    int32_t m_listIndex = -1;
    bool m_quiet = false;
};

// Whether name matches one of the pattern's ";"-joined masks, as FileListBox matches.
bool matchesFilePattern(const std::string& name, const std::string& pattern);

// The folder path as the lists keep it: made absolute from the current folder, "." and ".."
// resolved by name, no trailing "/" except the root. 76 when it is no folder.
std::string folderPathOf(const std::string& path);

}  // namespace ui
