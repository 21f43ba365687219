// The facts the viewer shows of a file and how it looks files up.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fake_locale.h"
#include "tests/support/runtime_error_of.h"
#include "tests/tools/viewer/viewer_fixture.h"
#include "tools/viewer/filefacts.h"

namespace {

using stampview::fileFacts;
using stampview::ordinaryFileFound;

// Each test gets its own ViewerTree, whose sys() and win() folders hold the sample files these
// tests name; tests that copy files in add them to that tree.
class FileFactsTest : public ::testing::Test {
protected:
    viewertest::ViewerTree tree;
};

TEST_F(FileFactsTest, FactsOfEachKindOfFileInTheUsersFormats)
{
    // One fixed modification time on all five files makes the time-stamp line predictable, so
    // whole blocks can be compared exactly.
    const vb::DateTime stamp{2026, 3, 4, 17, 6, 7};
    for (const char* name : {"Alpha.ocx", "CONTROLS.VBX", "libshared.dll", "empty.exe", "PROG.EXE"})
        viewertest::setModified(tree.sys() + "/" + name, stamp);

    // A row whose expected text begins with "Filename: " is a whole four-line block and is
    // compared exactly; any other row is a fragment that only has to occur somewhere in the block.
    struct Row {
        const char* name;
        std::string us;
        std::string german;
    } rows[] = {
        {"Alpha.ocx",
         "Filename: Alpha.ocx\r\nVersion: 6.0.81.69\r\nTime stamp: 3/4/2026 5:06:07 PM\r\nSize: 20,480",
         "Filename: Alpha.ocx\r\nVersion: 6.0.81.69\r\nTime stamp: 04.03.2026 17:06:07\r\nSize: 20.480"},
        {"CONTROLS.VBX", "Version: 4.0.1381.65535", "Version: 4.0.1381.65535"},
        // An ELF shared object carries no version resource.
        {"libshared.dll", "\r\nVersion: \r\n", "\r\nVersion: \r\n"},
        {"empty.exe", "Filename: empty.exe\r\nVersion: \r\nTime stamp: 3/4/2026 5:06:07 PM\r\nSize: ",
         "Filename: empty.exe\r\nVersion: \r\nTime stamp: 04.03.2026 17:06:07\r\nSize: "},
        {"PROG.EXE", "\r\nSize: 1,234,567", "\r\nSize: 1.234.567"},
    };
    {
        // The braces end the US locale's scope before the German one starts, so the two are never
        // stacked; the same size prints as 20,480 under the US locale and 20.480 under the German
        // one, and the time goes from 12-hour with PM to 24-hour.
        vb::fakes::ScopedLocale locale(vb::fakes::usLocale());
        for (const Row& row : rows) {
            const std::string facts = fileFacts(tree.sys() + "/" + row.name);
            if (row.us.starts_with("Filename: "))
                EXPECT_EQ(facts, row.us);
            else
                EXPECT_NE(facts.find(row.us), std::string::npos) << facts;
        }
    }
    vb::fakes::ScopedLocale locale(vb::fakes::germanLocale());
    for (const Row& row : rows) {
        const std::string facts = fileFacts(tree.sys() + "/" + row.name);
        if (row.german.starts_with("Filename: "))
            EXPECT_EQ(facts, row.german);
        else
            EXPECT_NE(facts.find(row.german), std::string::npos) << facts;
    }
}

// A file that cannot be opened makes fileFacts raise a runtime error rather than return an empty
// block; errorOf runs the call and yields that error's number.
TEST_F(FileFactsTest, AFileThatCannotBeReadHasNoFacts)
{
    EXPECT_EQ(testsupport::errorOf([&] { fileFacts(tree.sys() + "/missing.dll"); }), 53);
}

TEST_F(FileFactsTest, AHostileVersionResourceShowsNoVersion)
{
    // buildPe yields a small image whose resource table carries a version block; only the one
    // 32-bit field at resourceFile + dataEntry is changed.
    auto image = testsupport::buildPe();
    // The version block's entry points far past the end of the file.
    testsupport::putU32(image.bytes,
                        testsupport::PeLayout::resourceFile + testsupport::PeLayout::dataEntry,
                        0x7ffffff0);
    testsupport::writeBytes(tree.sys() + "/hostile.dll", image.bytes);
    const std::string facts = fileFacts(tree.sys() + "/hostile.dll");
    // fileFacts still returns a block instead of raising, with the version line left empty.
    EXPECT_NE(facts.find("\r\nVersion: \r\n"), std::string::npos) << facts;
}

// A name may hold line breaks: the block must stay four lines, so that a file cannot put facts
// of its choosing at the top of it. Bytes that are no UTF-8 are the screen's to replace.
TEST_F(FileFactsTest, TheNameCannotAddLinesToTheFacts)
{
    // The expected size "20,480" is in the US format, so that locale is set for every case.
    vb::fakes::ScopedLocale locale(vb::fakes::usLocale());
    const struct {
        std::string name, shown;
    } cases[] = {
        {"a.dll\r\nVersion: 9.9.9.9\r\nTime stamp: 1\r\nSize: 2.dll",
         "a.dll??Version: 9.9.9.9??Time stamp: 1??Size: 2.dll"},
        {"a\nb.dll", "a?b.dll"},
        {"x\x1b[2J\x7f\xc2\x9b.dll", "x?[2J??.dll"},
        {"bad\xff.exe", "bad\xff.exe"},
    };
    for (const auto& c : cases) {
        const std::string path = tree.sys() + "/" + c.name;
        // copy_file with default options fails when the target exists, so every name in cases must
        // be distinct and new to the folder; copying Alpha.ocx keeps the version and size lines
        // fixed, so only the filename line varies.
        std::filesystem::copy_file(tree.sys() + "/Alpha.ocx", path);
        viewertest::setModified(path, {2026, 3, 4, 17, 6, 7});
        // Each carriage return and line feed turns into one "?", so the first case stays on one
        // line; the last case's byte passes through fileFacts unchanged.
        EXPECT_EQ(fileFacts(path), "Filename: " + c.shown +
                                       "\r\nVersion: 6.0.81.69\r\nTime stamp: 3/4/2026 5:06:07 PM"
                                       "\r\nSize: 20,480");
    }
}

// pathInFolder adds a slash only when the folder lacks a trailing one: "/" plus "vmlinuz" gives
// "/vmlinuz", not "//vmlinuz".
TEST(FilePath, OneSlashJoinsFolderAndNameAlsoInTheRootFolder)
{
    EXPECT_EQ(stampview::pathInFolder("/", "vmlinuz"), "/vmlinuz");
    EXPECT_EQ(stampview::pathInFolder("/mnt/disk", "a.dll"), "/mnt/disk/a.dll");
    EXPECT_EQ(stampview::pathInFolder("/mnt/disk/", "a.dll"), "/mnt/disk/a.dll");
}

// Hidden names, special files, folders, missing names and a name differing only in letter case all
// count as not found; a full path into win() is found just as one into sys() is.
TEST_F(FileFactsTest, LookupsFindOrdinaryFilesOnly)
{
    struct Row {
        std::string path;
        bool found;
    } rows[] = {
        {tree.sys() + "/Alpha.ocx", true},
        {tree.sys() + "/empty.exe", true},
        {tree.sys() + "/*.ocx", true},
        {tree.sys() + "/.hidden.ocx", false},  // hidden
        {tree.sys() + "/pipe.exe", false},     // a special file
        {tree.sys() + "/folder.dll", false},
        {tree.sys() + "/missing.dll", false},
        {tree.sys() + "/alpha.OCX", false},    // names keep their letter case
        {tree.win() + "/winonly.exe", true},
    };
    // Streaming row.path names the failing row.
    for (const Row& row : rows) EXPECT_EQ(ordinaryFileFound(row.path), row.found) << row.path;
}

}  // namespace
