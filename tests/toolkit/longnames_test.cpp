// The dialog service's long and short names and its file helpers, against a folder of the
// test's own. Linux has no short aliases: the conversions give their argument back and must
// never create or change a file.

#include "toolkit/pclasscodedialog.h"

#include "platform/runtime/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using testsupport::CurrentFolder;
using testsupport::TempFolder;
namespace fs = std::filesystem;

// Each test gets a fresh folder holding four files and one subfolder, so entry counts and
// name-ordered searches start from a known set.
class LongNames : public ::testing::Test {
protected:
    LongNames()
    {
        write("Long Tool.exe", "program");
        write(".hidden", "h");
        // b.txt is written before a.txt, so a search that returns "a.txt" for "*.txt" shows name
        // order rather than creation order.
        write("b.txt", "b");
        write("a.txt", "a");
        fs::create_directory(folder / "Long Folder");
    }
    std::string at(const std::string& name) const { return (folder / name).string(); }
    void write(const std::string& name, const std::string& content) const
    {
        // The temporary stream is opened in binary, so the content lands byte for byte, and it
        // closes, flushing, at the end of the statement.
        std::ofstream(folder / name, std::ios::binary) << content;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts the folder's direct entries, the hidden one included; tests compare this count before
    // and after a call to show that nothing was created.
    std::size_t entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder.path()), {}));
    }

    // Members are destroyed in reverse order, so the service goes before the folder and its files
    // are removed.
    TempFolder folder{"bulwark-longnames"};
    pClassCodeDialog service;
};

TEST_F(LongNames, ConversionsGiveTheirArgumentBackAndTouchNothing)
{
    const std::size_t before = entries();
    // The list mixes an existing file, missing files, a path under a missing folder, a pattern, a
    // bare name and the empty string. Every one must come back unchanged from each of the four
    // conversions.
    const std::string names[] = {
        at("Long Tool.exe"),
        at("New Report.txt"),       // missing, with a blank: the kind that once made a file
        at("VERYLONGNAME.EXE"),
        at("Long Folder/missing/Deep Name.txt"),
        at("*.txt"),
        "README.LONGEXTENSION",
        "",
    };
    for (const std::string& name : names) {
        EXPECT_FALSE(service.IsLongFileName(name)) << name;
        EXPECT_EQ(service.Convert32to16(name), name);
        EXPECT_EQ(service.LongToShort(name), name);
        EXPECT_EQ(service.Convert16to32(name), name);
        EXPECT_EQ(service.ShortToLong(name), name);
        // The property must hold the name exactly as given, with no conversion applied on the way
        // in or out.
        service.setFileName(name);
        EXPECT_EQ(service.FileName(), name);
    }
    // This is checked after the whole loop, so a conversion that created any file at all would
    // raise the count.
    EXPECT_EQ(entries(), before) << "no conversion may create a file";
    EXPECT_FALSE(fs::exists(folder / "New Report.txt"));
}

// Both lookups return only the name of the entry found, with no folders. A miss, a trailing slash
// or a missing folder gives the empty string. "Long*" finds "Long Folder" before "Long Tool.exe"
// by name order.
TEST_F(LongNames, LookUpsGiveTheNameTheSearchFinds)
{
    struct Row {
        std::string path;
        std::string found;
    } rows[] = {
        {at("Long Tool.exe"), "Long Tool.exe"},
        {at(".hidden"), ".hidden"},
        {at("Long Folder"), "Long Folder"},
        {at("*.txt"), "a.txt"},  // the first match in name order
        {at("Long*"), "Long Folder"},
        {at("missing.txt"), ""},
        {at("Long Folder/"), ""},
        {at("no folder/a.txt"), ""},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(service.GetShortFileName(row.path), row.found) << row.path;
        EXPECT_EQ(service.GetLongFileName(row.path), row.found) << row.path;
    }
}

// CreateAliasFileName rewrites its argument in place. On success the argument is cut to the bare
// file name. On a failure, or for a pattern, it is left as passed.
TEST_F(LongNames, AliasFileNameMakesSureTheFileExists)
{
    std::string existing = at("Long Tool.exe");
    service.CreateAliasFileName(existing);
    EXPECT_EQ(existing, "Long Tool.exe") << "the name without its folders";
    EXPECT_EQ(read("Long Tool.exe"), "program") << "an existing file is left alone";

    std::string fresh = at("New Report.txt");
    service.CreateAliasFileName(fresh);
    EXPECT_EQ(fresh, "New Report.txt");
    // This is an ASSERT because file_size on the next line throws if the file is missing.
    ASSERT_TRUE(fs::exists(folder / "New Report.txt"));
    EXPECT_EQ(fs::file_size(folder / "New Report.txt"), 0u);

    // The count is taken after New Report.txt exists, so only the two calls that must create
    // nothing are measured.
    const std::size_t before = entries();
    std::string noFolder = at("no folder/x.txt");
    service.CreateAliasFileName(noFolder);
    EXPECT_EQ(noFolder, at("no folder/x.txt")) << "a failed creation leaves the argument";
    std::string pattern = at("*.log");
    service.CreateAliasFileName(pattern);
    EXPECT_EQ(pattern, at("*.log"));
    EXPECT_EQ(entries(), before) << "a pattern names no file to create";
}

// CreateFile returns 0 or an error number rather than throwing. A missing folder and a path that
// is itself a folder give different numbers, and an existing file is truncated to zero bytes.
TEST_F(LongNames, CreateFileEmptiesAndCreatePathMakesOneFolder)
{
    struct FileRow {
        std::string path;
        int16_t error;
    } files[] = {
        {at("created.txt"), 0},
        {at("b.txt"), 0},  // exists: emptied
        {at("no folder/x.txt"), 76},
        {at("Long Folder"), 75},
    };
    for (const auto& row : files)
        EXPECT_EQ(service.CreateFile(row.path), row.error) << row.path;
    EXPECT_EQ(fs::file_size(folder / "created.txt"), 0u);
    EXPECT_EQ(fs::file_size(folder / "b.txt"), 0u);

    // CreatePath makes a single folder level. A second call on the same path fails, and so does a
    // path whose parent is missing.
    struct PathRow {
        std::string path;
        int16_t error;
    } paths[] = {
        {at("made"), 0},
        {at("made"), 75},
        {at("no folder/deeper"), 76},
    };
    for (const auto& row : paths)
        EXPECT_EQ(service.CreatePath(row.path), row.error) << row.path;
    EXPECT_TRUE(fs::is_directory(folder / "made"));
}

// ReName moves the source over an existing target. The later calls cover a missing source, two
// hard links to one file, and a file renamed onto itself. None of these may change the target's
// contents.
TEST_F(LongNames, ReNameReplacesTheTargetInOneStep)
{
    write("new.tmp", "new contents");
    write("target.txt", "old contents");
    service.ReName(at("new.tmp"), at("target.txt"));
    EXPECT_EQ(read("target.txt"), "new contents");
    EXPECT_FALSE(fs::exists(folder / "new.tmp"));

    service.ReName(at("fresh.tmp"), at("target.txt"));
    EXPECT_EQ(read("target.txt"), "new contents") << "a missing source changes nothing";

    // After the link, alias.txt and target.txt are one file with two names, and ReName must leave
    // both names in place.
    fs::create_hard_link(folder / "target.txt", folder / "alias.txt");
    service.ReName(at("alias.txt"), at("target.txt"));
    EXPECT_TRUE(fs::exists(folder / "alias.txt")) << "two names of one file: nothing to do";
    EXPECT_EQ(read("target.txt"), "new contents");

    service.ReName(at("target.txt"), at("target.txt"));
    EXPECT_EQ(read("target.txt"), "new contents");
}

TEST_F(LongNames, ReNameThatCannotHappenKeepsTheTarget)
{
    // A source held open under a file number may not be renamed: the target must survive.
    write("source.tmp", "source");
    write("target.txt", "keep me");
    // FreeFile gives an unused file number. The file stays open until Close, which comes after
    // ReName, so the rename is tried while the source is held.
    const int16_t number = vb::FreeFile();
    vb::Open(at("source.tmp"), vb::OpenMode::Input, number);
    service.ReName(at("source.tmp"), at("target.txt"));
    vb::Close(number);
    EXPECT_EQ(read("target.txt"), "keep me");
    EXPECT_EQ(read("source.tmp"), "source");

    // A folder cannot take the place of a file.
    service.ReName(at("Long Folder"), at("target.txt"));
    EXPECT_EQ(read("target.txt"), "keep me");
    EXPECT_TRUE(fs::is_directory(folder / "Long Folder"));
}

TEST_F(LongNames, GetDirIsTheCurrentFolder)
{
    // CurrentFolder changes the working folder for its lifetime, and GetDir must report that
    // folder.
    CurrentFolder here(folder / "Long Folder");
    EXPECT_EQ(fs::path(service.GetDir()), folder / "Long Folder");
}

}  // namespace
