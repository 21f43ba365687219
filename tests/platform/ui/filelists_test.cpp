// The drive, folder and file lists over a temporary tree and a made-up mount table.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/filelists.h"
#include "platform/ui/form.h"
#include "tests/support/fake_system.h"
#include "tests/support/runtime_error_of.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::errorOf;
using Names = std::vector<std::string>;

// Writes content in binary mode, creating or truncating the file. An empty content gives the
// zero-length file used for empty.dll.
void touch(const fs::path& path, const std::string& content = "x")
{
    std::ofstream(path, std::ios::binary) << content;
}

// Builds a fresh tree for each test, where each entry exercises one listing rule. It holds
// mixed-case names, a hidden folder and a hidden file, a folder named like a program, an empty
// file, a link to a file, a dangling link, a named pipe, and one file inside alpha.
class FileListsTest : public testsupport::UiTest {
protected:
    FileListsTest()
    {
        for (const char* folder : {"Zeta", "alpha", "Beta", ".cache", "dir.exe"})
            fs::create_directory(tree / folder);
        for (const char* file : {"CONTROL.OCX", "b.vbx", "prog.exe", "Lib.DLL", "x.drv", "f.FON",
                                 "readme", "libfoo.so", "app.exe.bak", ".profile.exe", "a.exe"})
            touch(tree / file);
        touch(tree / "empty.dll", "");
        // The relative target makes link.exe resolve to prog.exe inside the tree, while dead.exe
        // points at nothing.
        fs::create_symlink("prog.exe", tree / "link.exe");
        fs::create_symlink("no-such-file", tree / "dead.exe");
        ::mkfifo((tree / "pipe.exe").c_str(), 0600);
        touch(tree / "alpha" / "inner.dll");
    }

    // Reads names through List(i) rather than the widget rows, so they come back as the file
    // system stores them, not as displayed.
    static Names namesOf(const ui::FileListBox& list)
    {
        Names names;
        for (int32_t i = 0; i < list.ListCount(); ++i) names.push_back(list.List(i));
        return names;
    }

    testsupport::TempFolder tree{"bulwark-lists"};
    // tree is declared before root, so it already exists when root reads its path.
    std::string root = tree.path().string();
    ui::Form* form = new ui::Form("frmLists");
};

TEST_F(FileListsTest, FileListShowsOrdinaryVisibleFilesThatMatchThePattern)
{
    // Names sort ignoring case, so b.vbx comes before CONTROL.OCX. Semicolons split a pattern into
    // parts, each trimmed of spaces. An empty pattern lists like "*.*". ".*" lists nothing,
    // because hidden files stay out even when a pattern names them, as do dead.exe, pipe.exe and
    // the folder dir.exe, while link.exe is listed.
    struct Row {
        const char* pattern;
        Names names;
    } rows[] = {
        {"*.*", {"a.exe", "app.exe.bak", "b.vbx", "CONTROL.OCX", "empty.dll", "f.FON", "Lib.DLL",
                 "libfoo.so", "link.exe", "prog.exe", "readme", "x.drv"}},
        {"*.ocx;*.vbx", {"b.vbx", "CONTROL.OCX"}},
        {"*.ocx;*.vbx;*.exe;*.dll",
         {"a.exe", "b.vbx", "CONTROL.OCX", "empty.dll", "Lib.DLL", "link.exe", "prog.exe"}},
        {"*.EXE", {"a.exe", "link.exe", "prog.exe"}},
        {"*.fon", {"f.FON"}},
        {"?.exe", {"a.exe"}},
        {"*.exe*", {"a.exe", "app.exe.bak", "link.exe", "prog.exe"}},
        {"lib*", {"Lib.DLL", "libfoo.so"}},
        {" *.drv ; *.so ", {"libfoo.so", "x.drv"}},
        {"readme", {"readme"}},
        {"*.none", {}},
        {"", {"a.exe", "app.exe.bak", "b.vbx", "CONTROL.OCX", "empty.dll", "f.FON", "Lib.DLL",
              "libfoo.so", "link.exe", "prog.exe", "readme", "x.drv"}},
        {".*", {}},
    };
    auto* files = new ui::FileListBox(form, "File1");
    files->setPath(root);
    for (const Row& row : rows) {
        files->setPattern(row.pattern);
        // Pattern reads back exactly as set, spaces included, so trimming only affects matching.
        EXPECT_EQ(files->Pattern(), row.pattern);
        EXPECT_EQ(namesOf(*files), row.names) << "pattern \"" << row.pattern << '"';
    }
}

// The whole name must match, so "*.ex" fails. "?" is exactly one character, so "s?up.exe" fails on
// setup.exe. Case is ignored beyond ASCII too. A semicolon splits masks, so "a;b" tries "a" and
// "b" and matches neither. "*abd" matches abcabd only if the star retries after the first "ab".
// Empty parts around semicolons do not stop a later part from matching.
TEST_F(FileListsTest, MasksMatchWholeNamesWithWildcardsIgnoringCase)
{
    struct Row {
        const char* name;
        const char* pattern;
        bool matches;
    } rows[] = {
        {"Setup.EXE", "*.exe", true},   {"setup.exe", "SETUP.*", true},
        {"setup.exe", "*.ex", false},   {"setup.exe", "s?tup.exe", true},
        {"setup.exe", "s?up.exe", false}, {"README", "*.*", true},
        {"ÉTÉ.TXT", "été.*", true},    {"a;b", "a;b", false},
        {"abcabd", "*abd", true},       {"abcabd", "*ab", false},
        {"x.dll", ";;*.ocx;;*.dll;", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ui::matchesFilePattern(row.name, row.pattern), row.matches)
            << row.name << " against " << row.pattern;
}

TEST_F(FileListsTest, FileListRaisesItsChangeEventsOnlyForChangesAndForgetsTheChoice)
{
    auto* files = new ui::FileListBox(form, "File1");
    Names events;
    files->onPathChange = [&] { events.push_back("path " + files->Path()); };
    files->onPatternChange = [&] { events.push_back("pattern " + files->Pattern()); };
    files->onClick = [&] { events.push_back("click " + files->FileName()); };

    // A trailing slash is dropped, so the second call names the same folder and raises no
    // PathChange.
    files->setPath(root + "/");
    files->setPath(root);
    files->setPattern("*.exe");
    files->setPattern("*.exe");
    // Under *.exe the list is a.exe, link.exe, prog.exe, so index 1 is link.exe and raises Click.
    // The repeat at the same index raises nothing.
    files->setListIndex(1);
    EXPECT_EQ(files->FileName(), "link.exe");
    files->setListIndex(1);
    // A new pattern rebuilds the list and clears the choice to -1 with an empty FileName, without
    // a Click.
    files->setPattern("*.dll");
    EXPECT_EQ(files->ListIndex(), -1);
    EXPECT_EQ(files->FileName(), "");
    // Index 0 of the *.dll list is empty.dll, which gives the second Click.
    files->setListIndex(0);
    // The path is normalized, so PathChange reports root/alpha, and the new folder clears the
    // choice again.
    files->setPath(root + "/alpha/../alpha");
    EXPECT_EQ(files->ListIndex(), -1);
    EXPECT_EQ(namesOf(*files), Names{"inner.dll"});

    EXPECT_EQ(events, (Names{"path " + root, "pattern *.exe", "click link.exe", "pattern *.dll",
                             "click empty.dll", "path " + root + "/alpha"}));
}

TEST_F(FileListsTest, AMissingFolderIsPathNotFoundAndChangesNothing)
{
    auto* files = new ui::FileListBox(form, "File1");
    auto* folders = new ui::DirListBox(form, "Dir1");
    files->setPath(root);
    folders->setPath(root);
    int changes = 0;
    files->onPathChange = [&] { ++changes; };
    folders->onChange = [&] { ++changes; };

    // A missing folder, a file and an empty string each raise 76 on both lists.
    for (const std::string& bad : {root + "/missing", root + "/prog.exe", std::string()}) {
        EXPECT_EQ(errorOf([&] { files->setPath(bad); }), 76) << bad;
        EXPECT_EQ(errorOf([&] { folders->setPath(bad); }), 76) << bad;
    }
    // After the failures both lists keep root, the file list still holds its 12 entries, and no
    // change event fired.
    EXPECT_EQ(files->Path(), root);
    EXPECT_EQ(folders->Path(), root);
    EXPECT_EQ(files->ListCount(), 12);
    EXPECT_EQ(changes, 0);
}

TEST_F(FileListsTest, NamesThatAreNoUtf8AreGivenBackAsStored)
{
    // The name's bytes are not valid UTF-8.
    const std::string latin1 = "\xE9t\xE9.dll";  // "été.dll" written by an older system
    touch(tree / "alpha" / latin1);
    fs::create_directory(tree / "alpha" / "d\xE9j\xE0");
    auto* files = new ui::FileListBox(form, "File1");
    auto* folders = new ui::DirListBox(form, "Dir1");
    files->setPath(root + "/alpha");
    folders->setPath(root + "/alpha");
    // Such a name sorts after inner.dll, and List and FileName give it back byte for byte.
    EXPECT_EQ(namesOf(*files), (Names{"inner.dll", latin1}));
    files->setListIndex(1);
    EXPECT_EQ(files->FileName(), latin1);
    ASSERT_EQ(folders->ListCount(), 1);
    // Folder entries are full paths, also kept as stored.
    EXPECT_EQ(folders->List(0), root + "/alpha/d\xE9j\xE0");
}

// Linux lets a name hold line breaks and other control characters: each is shown as "?", so a
// name is one row and cannot draw rows of its own, while the list still gives back the name as
// the file system spells it. Bytes that are no UTF-8 are shown replaced but kept as well.
TEST_F(FileListsTest, EachNameIsOneRowWithItsControlCharactersShownAsQuestionMarks)
{
    const fs::path odd = tree / "odd";
    fs::create_directory(odd);
    const struct {
        std::string name;
        std::string shown;
    } fileCases[] = {
        {"a\nb.dll", "a?b.dll"},
        {"bad\xff.dll", "bad\xef\xbf\xbd.dll"},
        {"c.dll\r\nVersion: 9.9.9.9", "c.dll??Version: 9.9.9.9"},
        {"d\t\x1b\x7f\xc2\x85.dll", "d????.dll"},
        {"e\xc3\xa9.dll", "e\xc3\xa9.dll"},
    };
    for (const auto& c : fileCases) touch(odd / c.name);
    auto* files = new ui::FileListBox(form, "File1");
    files->setPath(odd.string());
    // count() is the widget's row count. Matching the number of files shows that a name with line
    // breaks takes a single row.
    ASSERT_EQ(files->count(), static_cast<int>(std::size(fileCases)));
    for (int32_t i = 0; i < files->ListCount(); ++i) {
        // Sorting sets the list order, so each entry is matched back to its case by raw name
        // rather than by position.
        const auto* c = std::find_if(std::begin(fileCases), std::end(fileCases),
                                     [&](const auto& k) { return k.name == files->List(i); });
        ASSERT_NE(c, std::end(fileCases)) << files->List(i);
        // Row text is the shown form. In the fourth case, the five bytes after "d" become four
        // question marks, since its last two bytes make one character. Invalid bytes are replaced,
        // and valid multi-byte UTF-8 stays.
        EXPECT_EQ(files->item(i)->text().toStdString(), c->shown) << c->name;
    }

    const struct {
        std::string name;
        std::string shown;
    } folderCases[] = {
        {"d\xE9j\xE0", "d\xef\xbf\xbdj\xef\xbf\xbd"},
        {"x\ny", "x?y"},
    };
    for (const auto& c : folderCases) fs::create_directory(odd / c.name);
    // Each odd folder gets exactly one file, so opening it can be checked by the file count.
    touch(odd / "x\ny" / "inside.dll");
    touch(odd / "d\xE9j\xE0" / "inner\xff.dll");
    auto* folders = new ui::DirListBox(form, "Dir1");
    for (const auto& c : folderCases) {
        folders->setPath(odd.string());
        ASSERT_EQ(folders->ListCount(), 2);
        // The order of the two folders is not assumed; the index is found by comparing full paths.
        const int32_t index = folders->List(0) == (odd / c.name).string() ? 0 : 1;
        ASSERT_EQ(folders->List(index), (odd / c.name).string());
        // The way down from the root fills the first rows, and the folders below are the last
        // ListCount rows. So the widget row is count - ListCount + index; for example, with 5 rows
        // and 2 folders below, index 1 is row 4.
        const int row = folders->count() - folders->ListCount() + index;
        EXPECT_EQ(folders->item(row)->text().toStdString(), c.shown);
        // Opening it enters the folder itself, which then shows as the last folder on the way.
        emit folders->itemActivated(folders->item(row));
        EXPECT_EQ(folders->Path(), (odd / c.name).string());
        // The entered folder has no folders below it, so it is the last row, with the same shown
        // text.
        EXPECT_EQ(folders->item(folders->count() - 1)->text().toStdString(), c.shown);
        // The file list finds the folder by the raw path that Path returns.
        files->setPath(folders->Path());
        EXPECT_EQ(files->ListCount(), 1) << c.name;
    }
    // The loop ends on the folder with the line break, whose only file is inside.dll.
    EXPECT_EQ(files->List(0), "inside.dll");
}

TEST_F(FileListsTest, TheUsersChoiceOfAFileRaisesClick)
{
    auto* files = new ui::FileListBox(form, "File1");
    files->setPath(root);
    files->setPattern("*.dll");
    Names clicked;
    files->onClick = [&] { clicked.push_back(files->FileName()); };
    files->onDblClick = [&] { clicked.push_back("open " + files->FileName()); };
    // setCurrentRow acts as the user's single click. It raises Click once, and setting the same
    // row again does not.
    files->setCurrentRow(1);
    files->setCurrentRow(1);
    emit files->itemActivated(files->item(1));  // double click or Enter
    EXPECT_EQ(clicked, (Names{"Lib.DLL", "open Lib.DLL"}));
    // Index 2 is past the two *.dll files, so it raises 380 and leaves the choice at 1.
    EXPECT_EQ(errorOf([&] { files->setListIndex(2); }), 380);
    EXPECT_EQ(files->ListIndex(), 1);
}

TEST_F(FileListsTest, FolderListShowsTheWayDownAndTheVisibleFoldersBelow)
{
    auto* folders = new ui::DirListBox(form, "Dir1");
    folders->setPath(root);

    // Ancestors by negative index, from Path (-1) up to the root.
    std::vector<std::string> up;
    // Collects Path and each parent up to the root, where parent_path gives back itself and the
    // loop stops.
    for (fs::path at = root;; at = at.parent_path()) {
        up.push_back(at.string());
        if (at == at.parent_path()) break;
    }
    for (size_t i = 0; i < up.size(); ++i)
        EXPECT_EQ(folders->List(-1 - static_cast<int32_t>(i)), up[i]);
    // Asking one step beyond the root, or at index ListCount below, gives an empty string rather
    // than an error.
    EXPECT_EQ(folders->List(-1 - static_cast<int32_t>(up.size())), "");

    Names below;
    for (int32_t i = 0; i < folders->ListCount(); ++i) below.push_back(folders->List(i));
    // The hidden .cache is left out while dir.exe is listed, and names sort ignoring case.
    EXPECT_EQ(below, (Names{root + "/alpha", root + "/Beta", root + "/dir.exe", root + "/Zeta"}));
    EXPECT_EQ(folders->List(folders->ListCount()), "");
    // -1 means the current folder itself is highlighted.
    EXPECT_EQ(folders->ListIndex(), -1);

    // Rows: root first, then each folder on the way, then the folders below, by last name.
    ASSERT_EQ(folders->count(), static_cast<int>(up.size()) + 4);
    // The root shows as "/". The tree's own folder, last on the way, is row up.size()-1, and alpha
    // is the first row below it.
    EXPECT_EQ(folders->item(0)->text(), "/");
    EXPECT_EQ(folders->item(static_cast<int>(up.size()) - 1)->text().toStdString(),
              tree.path().filename().string());
    EXPECT_EQ(folders->item(static_cast<int>(up.size()))->text(), "alpha");
}

TEST_F(FileListsTest, FolderListClickMovesTheHighlightAndOpeningChangesThePath)
{
    auto* folders = new ui::DirListBox(form, "Dir1");
    folders->setPath(root);
    Names events;
    folders->onClick = [&] { events.push_back("click " + folders->List(folders->ListIndex())); };
    folders->onChange = [&] { events.push_back("change " + folders->Path()); };

    // A new index from code highlights Beta and raises Click without changing Path; the repeat
    // raises nothing.
    folders->setListIndex(1);     // from code
    folders->setListIndex(1);
    // Beta is highlighted, and alpha sorts just above it.
    const int rowOfAlpha = folders->currentRow() - 1;
    folders->setCurrentRow(rowOfAlpha);  // the user's single click
    EXPECT_EQ(folders->ListIndex(), 0);
    // Opening alpha raises Change. alpha has no folders below, so ListCount is 0 and the highlight
    // returns to -1.
    emit folders->itemActivated(folders->item(rowOfAlpha));  // double click
    EXPECT_EQ(folders->Path(), root + "/alpha");
    EXPECT_EQ(folders->ListIndex(), -1);
    EXPECT_EQ(folders->ListCount(), 0);

    // -2 highlights the parent, root, and raises Click with its path while Path stays alpha.
    folders->setListIndex(-2);
    // With no folders below, index 0 is out of range and raises 380.
    EXPECT_EQ(errorOf([&] { folders->setListIndex(0); }), 380);
    // A relative path resolves against the process's working folder, so the expected Change text
    // comes from fs::current_path.
    folders->setPath("..");  // relative to the current folder, which is not the list's
    const std::string parentOfCurrent = fs::current_path().parent_path().string();

    EXPECT_EQ(events, (Names{"click " + root + "/Beta", "click " + root + "/alpha",
                             "change " + root + "/alpha", "click " + root,
                             "change " + parentOfCurrent}));
}

TEST_F(FileListsTest, OpeningAFolderThatWentAwayShowsWhatIsThere)
{
    auto* folders = new ui::DirListBox(form, "Dir1");
    folders->setPath(root);
    int changes = 0;
    folders->onChange = [&] { ++changes; };
    // Zeta sorts last below root, so it is the last row.
    const int rowOfZeta = folders->count() - 1;
    fs::remove(tree / "Zeta");
    // The folder is gone when it is opened, so no Change is raised and Path stays. The list is
    // read again and now holds the three remaining folders.
    emit folders->itemActivated(folders->item(rowOfZeta));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(folders->Path(), root);
    EXPECT_EQ(folders->ListCount(), 3);
}

class DriveListTest : public testsupport::UiTest {
protected:
    DriveListTest()
    {
        // The proc and tmpfs entries are not listed as drives, while one mounted inside another
        // is. The list reads this table when it is built, so tests change it before creating the
        // list.
        system.mounts = {{"/", "ext4", false},          {"/proc", "proc", false},
                         {"/home", "btrfs", false},     {"/tmp", "tmpfs", false},
                         {"/media/usb", "vfat", true},  {"/media/usb/inner", "ext4", false}};
    }

    win::fakes::FakeSystem system;
    ui::Form* form = new ui::Form("frmDrives");
};

TEST_F(DriveListTest, ListsTheDrivesAndTakesTheDriveOfAPath)
{
    auto* drives = new ui::DriveListBox(form, "Drive1");
    Names listed;
    for (int32_t i = 0; i < drives->ListCount(); ++i) listed.push_back(drives->List(i));
    // The four drives appear in table order, and the first drive chosen is "/".
    EXPECT_EQ(listed, (Names{"/", "/home", "/media/usb", "/media/usb/inner"}));
    EXPECT_EQ(drives->Drive(), "/");

    Names changes;
    drives->onChange = [&] { changes.push_back(drives->Drive()); };
    struct Row {
        const char* path;
        const char* drive;
    } rows[] = {
        {"/home/ann/.config/tarnwick-bulwark/windows/system32/", "/home"},
        {"/home", "/home"},
        {"/homework/x", "/"},          // a name that only begins like a drive
        {"/media/usb/inner/a/b", "/media/usb/inner"},
        {"/media/usb/../usb/photo.jpg", "/media/usb"},
        {"/tmp/bulwark-test/system32", "/"},  // a file system that is no drive
    };
    // Each path goes to the drive whose mount point is its longest match at a folder boundary,
    // after ".." is resolved. So "/homework/x" falls to "/", and so does the tmpfs path. A path on
    // the current drive raises no Change, so six rows give five events.
    for (const Row& row : rows) {
        drives->setDrive(row.path);
        EXPECT_EQ(drives->Drive(), row.drive) << row.path;
    }
    EXPECT_EQ(changes, (Names{"/home", "/", "/media/usb/inner", "/media/usb", "/"}));
}

TEST_F(DriveListTest, APathNoDriveHoldsIsDeviceUnavailable)
{
    system.mounts = {{"/home", "ext4", false}, {"/srv", "xfs", false}};
    auto* drives = new ui::DriveListBox(form, "Drive1");
    int changes = 0;
    drives->onChange = [&] { ++changes; };
    drives->setDrive("/srv/data");
    // With no "/" mount, a path outside both drives has nothing to fall to. It raises 68 and the
    // drive stays "/srv".
    EXPECT_EQ(errorOf([&] { drives->setDrive("/etc/hosts"); }), 68);
    EXPECT_EQ(drives->Drive(), "/srv");

    // One mounted since the list was read is found.
    system.mounts.push_back({"/mnt/disk", "ext4", false});
    // A mount added after the list was built is still found here.
    drives->setDrive("/mnt/disk/a");
    EXPECT_EQ(drives->Drive(), "/mnt/disk");
    // One Change for "/srv" and one for "/mnt/disk"; the failing call raised none.
    EXPECT_EQ(changes, 2);
}

TEST_F(DriveListTest, AMountPointIsOneRowAndKeptAsTheSystemSpellsIt)
{
    system.mounts = {{"/", "ext4", false},
                     {"/media/d\xE9j\xE0", "vfat", true},
                     {"/media/a\nb", "ext4", false}};
    auto* drives = new ui::DriveListBox(form, "Drive1");
    ASSERT_EQ(drives->ListCount(), 3);
    const struct {
        std::string path, drive, shown;
    } cases[] = {
        {"/media/d\xE9j\xE0/photos", "/media/d\xE9j\xE0", "/media/d\xef\xbf\xbdj\xef\xbf\xbd"},
        {"/media/a\nb", "/media/a\nb", "/media/a?b"},
        {"/etc", "/", "/"},
    };
    // Drive returns the raw bytes. The row text shows invalid bytes replaced and the line break as
    // "?". "/etc" has no drive of its own and goes to "/".
    for (const auto& c : cases) {
        drives->setDrive(c.path);
        EXPECT_EQ(drives->Drive(), c.drive);
        EXPECT_EQ(drives->itemText(drives->ListIndex()).toStdString(), c.shown);
    }
    // A new reading keeps the chosen drive by its own name.
    drives->setDrive("/media/d\xE9j\xE0");
    // Reading the mounts again finds the chosen drive by its raw name.
    drives->Refresh();
    EXPECT_EQ(drives->Drive(), "/media/d\xE9j\xE0");
}

TEST_F(DriveListTest, TheUsersChoiceAndListIndexRaiseChange)
{
    auto* drives = new ui::DriveListBox(form, "Drive1");
    Names changes;
    drives->onChange = [&] { changes.push_back(drives->Drive()); };
    // A new index raises Change once, and the repeat does not; the user's choice through activated
    // behaves the same.
    drives->setListIndex(2);
    drives->setListIndex(2);
    emit drives->activated(1);
    emit drives->activated(1);
    EXPECT_EQ(drives->ListIndex(), 1);
    // Index 4 is past the four drives, so it raises 380 and keeps index 1.
    EXPECT_EQ(errorOf([&] { drives->setListIndex(4); }), 380);
    EXPECT_EQ(changes, (Names{"/media/usb", "/home"}));
}

}  // namespace
