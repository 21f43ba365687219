/*
 * Exercises the runtime's numbered-file statements (Open, Print #, Line Input, Get, Put, Close,
 * FreeFile) and its by-name file and folder calls (Dir, Kill, KillFile, Name, MkDir, RmDir, ChDir,
 * ChDrive, FileLen, FileDateTime) against a real file system. A fixture gives each test a fresh
 * temporary folder and, on teardown, closes every file number, restores the working directory and
 * deletes the folder. Its helpers write and read raw bytes, capture Print # output through file
 * number 1, and collect every Dir match by starting a search and then continuing it until it
 * returns an empty name. Most checks are tables whose rows run under SCOPED_TRACE, and failures
 * are compared as runtime error numbers through errorOf. A few tests skip themselves when run as
 * the superuser or when /proc is not mounted, and one sets TZ for the span of a block.
 */
#include "platform/runtime/files.h"

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "tests/support/runtime_error_of.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::errorOf;
using vb::OpenMode;

// A fresh folder for each test; every file number is closed and the current directory restored
// afterwards, so no test sees another's leftovers.
class FilesTest : public ::testing::Test {
protected:
    // Saves the working directory before anything else, so TearDown can restore it after tests
    // that ChDir into the temporary folder or into /proc.
    void SetUp() override
    {
        m_savedDir = fs::current_path();
        // mkdtemp rewrites the trailing XXXXXX in place. That is why the writable buffer of a
        // std::string is passed, and why the same string is then read back as the folder's name.
        std::string pattern = (fs::temp_directory_path() / "rtfiles-XXXXXX").string();
        // ASSERT_NE ends SetUp, and with it the test, when the folder cannot be made, so no test
        // runs against an empty m_root.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }

    void TearDown() override
    {
        // Closing every number first flushes pending output and frees all numbers, so the next
        // test starts with nothing open.
        vb::closeAllFiles();
        // Restores the working directory before removal, since a test may have left it inside
        // m_root or somewhere else entirely.
        fs::current_path(m_savedDir);
        std::error_code ignored;
        // Gives the owner full rights on the folder before removing it. The error_code overloads
        // keep a failure here from throwing out of TearDown.
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_root, ignored);
    }

    // Joins the name under the test folder unchanged, so names may hold subfolders, wildcards or
    // be empty. An empty name gives the folder with a trailing separator.
    std::string path(const std::string& name) const { return (m_root / name).string(); }

    void write(const std::string& name, const std::string& bytes) const
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before any runtime call opens the file. Binary mode writes the bytes as given.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        // Reads the whole file byte for byte, NULs and line ends included, and gives an empty
        // string for a missing file.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Writes the statements' output to a fresh file and gives back its bytes.
    std::string printed(const std::function<void(int16_t)>& statements)
    {
        // Always uses number 1 and the same file. Output mode empties it, so each call sees only
        // its own statements. Number 1 must be free when this is called.
        vb::Open(path("print.txt"), OpenMode::Output, 1);
        statements(1);
        vb::Close(1);
        return read("print.txt");
    }

    std::vector<std::string> allOf(const std::string& pattern, int attributes)
    {
        std::vector<std::string> names;
        // Dir with a pattern starts a search and Dir() with no argument continues it. Stopping at
        // the first empty name means the loop never calls Dir() on a finished search, which would
        // raise error 5.
        for (std::string name = vb::Dir(pattern, attributes); !name.empty(); name = vb::Dir())
            names.push_back(name);
        return names;
    }

    fs::path m_root;
    fs::path m_savedDir;
};

// ---- Print # ------------------------------------------------------------------------------

struct PrintCase {
    const char* statements;  // the statement in the original's words, for the failure message
    // Receives the file number to print to.
    std::function<void(int16_t)> print;
    // The exact bytes expected in the file, including every blank and the final CR LF.
    std::string expected;
};

// Commas pad to the start of the next 14-column zone. In the first row, the leading comma moves to
// column 15, and "Category " fills columns 15 to 23. The next zone starts at column 29, so five
// blanks come before "Overflow".
TEST_F(FilesTest, PrintWritesItemsZonesAndLineEndsByteExact)
{
    using vb::comma;
    using vb::Print;
    using vb::semicolon;
    // The padding a leading comma produces to skip the first zone, columns 1 through 14.
    const std::string blanks14(14, ' ');
    const std::vector<PrintCase> cases = {
        {"Print #n, , \"Category \", \"Overflow\" (label zone runs to column 29)",
         [](int16_t n) { Print(n, {comma, "Category ", comma, "Overflow"}); },
         blanks14 + "Category " + std::string(5, ' ') + "Overflow\r\n"},
        {"Print #n, , \"text\" (a row without label starts in column 15)",
         [](int16_t n) { Print(n, {comma, "text"}); }, blanks14 + "text\r\n"},
        {"Print #n, \"Error \"; 53; \", '\"; \"x\"; then Print #n, \"'\"",
         [](int16_t n) {
             // A number prints with a sign place and a trailing blank, so 53 becomes " 53 ".
             // Together with "Error " that gives two blanks before the digits. The final semicolon
             // leaves the line open for the next Print.
             Print(n, {"Error ", semicolon, 53, semicolon, ", '", semicolon, "x", semicolon});
             // Continues the open line; a Print that does not end in a separator adds CR LF.
             Print(n, {"'"});
         },
         "Error  53 , 'x'\r\n"},
        {"Print #n, -5; 2.5; 0.25 (sign place, digits, one trailing blank)",
         [](int16_t n) { Print(n, {-5, semicolon, 2.5, semicolon, 0.25}); }, "-5  2.5  .25 \r\n"},
        {"Print #n, \"abc\"; then Print #n, , \"x\" (the column carries over)",
         [](int16_t n) {
             // "abc" leaves the column at 4. The comma in the next statement still counts from
             // there, so 11 blanks reach column 15.
             Print(n, {"abc", semicolon});
             Print(n, {comma, "x"});
         },
         "abc" + std::string(11, ' ') + "x\r\n"},
        {"Print #n, \"a\", then Print #n, \"b\" (a trailing comma keeps the line open)",
         [](int16_t n) {
             // A trailing comma pads to column 15 without ending the line, which gives 13 blanks
             // after "a".
             Print(n, {"a", comma});
             Print(n, {"b"});
         },
         "a" + std::string(13, ' ') + "b\r\n"},
        {"Print #n, \"12345678901234\", \"x\" (a full zone moves on to the next one)",
         [](int16_t n) { Print(n, {"12345678901234", comma, "x"}); }, "12345678901234" + blanks14 + "x\r\n"},
        {"Print #n, \"l1\" & CRLF & \"ab\", \"x\" (a line end inside a text restarts the column)",
         [](int16_t n) { Print(n, {"l1\r\nab", comma, "x"}); }, "l1\r\nab" + std::string(12, ' ') + "x\r\n"},
        {"Print #n, \"l1\" & CRLF & \"\xc3\xa9" "b\", \"x\" (after a line end, characters count one each)",
         [](int16_t n) { Print(n, {"l1\r\n\xc3\xa9" "b", comma, "x"}); },
         "l1\r\n\xc3\xa9" "b" + std::string(12, ' ') + "x\r\n"},
        {"Print #n, \"ab\" & CR; then Print #n, , \"x\" (a lone CR ends the line too)",
         [](int16_t n) {
             // A lone CR resets the column to 1, so the following comma pads a full 14 blanks.
             Print(n, {"ab\r", vb::semicolon});
             Print(n, {comma, "x"});
         },
         "ab\r" + std::string(14, ' ') + "x\r\n"},
        {"Print #n, \"\xc3\xa9\", \"x\" (a character counts one column, whatever its bytes)",
         [](int16_t n) { Print(n, {"\xc3\xa9", comma, "x"}); }, "\xc3\xa9" + std::string(13, ' ') + "x\r\n"},
        {"Print #n, (an empty statement ends the line)", [](int16_t n) { Print(n, {}); }, "\r\n"},
        {"Print #n, True; 7",
         [](int16_t n) { Print(n, {true, semicolon, int16_t{7}}); }, "True 7 \r\n"},
        {"Print #n, \"a\" & NUL & \"b\" (bytes go out unchanged)",
         [](int16_t n) { Print(n, {std::string("a\0b", 3)}); }, std::string("a\0b\r\n", 5)},
    };
    // Each row gets a freshly emptied file. The trace labels a failing row with its statement
    // text, since the rows are otherwise indistinguishable in the output.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.statements);
        EXPECT_EQ(printed(row.print), row.expected);
    }
}

// Append writes after the existing bytes, Output truncates at Open, and Append creates a missing
// file.
TEST_F(FilesTest, AppendKeepsOldContentAndOutputEmptiesIt)
{
    write("log.txt", "old\r\n");
    vb::Open(path("log.txt"), OpenMode::Append, 3);
    vb::Print(3, {"new"});
    vb::Close(3);
    EXPECT_EQ(read("log.txt"), "old\r\nnew\r\n");

    vb::Open(path("log.txt"), OpenMode::Output, 3);
    vb::Print(3, {"only"});
    vb::Close(3);
    EXPECT_EQ(read("log.txt"), "only\r\n");

    vb::Open(path("fresh.txt"), OpenMode::Append, 3);  // Append creates a missing file
    vb::Close(3);
    EXPECT_TRUE(fs::exists(path("fresh.txt")));
}

// A file opened under another number refuses a second writer and keeps its content, whatever
// mode the first number holds it in and whichever way the second names it.
TEST_F(FilesTest, AFileOpenUnderANumberKeepsItsContent)
{
    // Cycles the first holder through all four modes, rewriting the file each time, because an
    // Output holder empties it.
    for (const OpenMode first : {OpenMode::Append, OpenMode::Output, OpenMode::Binary, OpenMode::Input}) {
        write("taken.txt", "kept\r\n");
        vb::Open(path("taken.txt"), first, 1);
        // While number 1 holds the file, a second writer under number 2 is refused with 55.
        EXPECT_EQ(errorOf([&] { vb::Open(path("taken.txt"), OpenMode::Output, 2); }), 55);
        // The same file spelled with "./" must be refused too, so the check has to recognise the
        // file and not just its spelled name.
        EXPECT_EQ(errorOf([&] { vb::Open(path("./taken.txt"), OpenMode::Append, 2); }), 55);
        // Deleting a file that is open under a number is refused with 75.
        EXPECT_EQ(errorOf([&] { vb::Kill(path("taken.txt")); }), 75);
        vb::Close(1);
        // Only the Output holder's own Open truncated the file. The refused opens of every round
        // left the content as written.
        const std::string expected = first == OpenMode::Output ? "" : "kept\r\n";
        EXPECT_EQ(read("taken.txt"), expected) << static_cast<int>(first);
    }
}

// A line of any length goes out whole with its line end, and the next statement starts in
// column 1.
TEST_F(FilesTest, PrintWritesLinesOfEveryLengthWhole)
{
    // Lengths run from an empty line, which must still get its CR LF, to one well past 64 KiB,
    // with three consecutive lengths at 2045 to 2047.
    for (size_t length : {0u, 1u, 2045u, 2046u, 2047u, 70000u}) {
        std::string line(length, 'x');
        // Sets every 97th byte to a letter (i = 97 gives 't'), so a dropped or repeated chunk
        // changes the content and not just the length.
        for (size_t i = 0; i < length; i += 97) line[i] = static_cast<char>('a' + i % 26);
        EXPECT_EQ(printed([&](int16_t n) {
                      vb::Print(n, {line});
                      // The comma must pad 14 blanks, which proves the long line left the column
                      // back at 1.
                      vb::Print(n, {vb::comma, "z"});
                  }),
                  line + "\r\n" + std::string(14, ' ') + "z\r\n")
            << length;
    }
}

TEST_F(FilesTest, FileIdentityNamesTheFileOpenUnderTheNumber)
{
    write("a.txt", "a");
    vb::Open(path("a.txt"), OpenMode::Append, 4);
    // The expected identity comes from stat on the same path, compared as device and inode
    // numbers.
    struct stat st{};
    ASSERT_EQ(::stat(path("a.txt").c_str(), &st), 0);
    const vb::FileId id = vb::FileIdentity(4);
    EXPECT_EQ(id.device, static_cast<uint64_t>(st.st_dev));
    EXPECT_EQ(id.inode, static_cast<uint64_t>(st.st_ino));
    vb::Close(4);
    // Once the number is closed, asking for its identity raises 52.
    EXPECT_EQ(errorOf([] { vb::FileIdentity(4); }), 52);
}

// ---- Binary -------------------------------------------------------------------------------

TEST_F(FilesTest, BinaryPutAndGetAtByteOffsets)
{
    const std::string ring = path("circ0001.log");
    // Binary mode creates the missing file, and its length starts at 0.
    vb::Open(ring, OpenMode::Binary, 2);  // creates the file
    EXPECT_EQ(vb::LOF(2), 0);
    // Put positions are 1-based, so position 1 writes from byte offset 0.
    vb::Put(2, 1, "HM100");
    std::string record = "line two\r\n";
    record.resize(1024, '\0');
    // Position 1537 is offset 1536. Writing 1024 bytes there grows the file to 2560 bytes, which
    // is 512 + 2 * 1024. The untouched offsets before it read as NULs.
    vb::Put(2, 512 + 1024 + 1, record);  // slot 2 before slot 1: the gap reads as NULs
    EXPECT_EQ(vb::LOF(2), 512 + 2 * 1024);
    // Position 513 is offset 512, just after the 512-byte header area, inside the gap left
    // earlier.
    vb::Put(2, 513, std::string("one\0\r\n", 6));

    EXPECT_EQ(vb::Get(2, 1, 5), "HM100");
    // Positions 6 to 512 (507 bytes) were never written, so they read back as NULs.
    EXPECT_EQ(vb::Get(2, 6, 507), std::string(507, '\0'));
    EXPECT_EQ(vb::Get(2, 513, 6), std::string("one\0\r\n", 6));
    // A Get that stayed within the file does not set end of file.
    EXPECT_FALSE(vb::Eof(2));

    vb::Close(2);
    vb::Open(ring, OpenMode::Binary, 2);  // reopened under the same number, the data is there
    EXPECT_EQ(vb::Get(2, 1537, 1024), record);
    EXPECT_FALSE(vb::Eof(2));
    // Position 2557 is offset 2556 in a 2560-byte file, so only 4 bytes come back. The short read
    // is what makes Eof true.
    EXPECT_EQ(vb::Get(2, 512 + 2048 - 3, 10), std::string(4, '\0'));  // only 4 bytes are left
    EXPECT_TRUE(vb::Eof(2));
}

TEST_F(FilesTest, FileAttrGivesTheModeOfTheNumber)
{
    write("in.txt", "x");
    // FileAttr with 1 as its second argument gives a code for each mode: 1 for Input, 2 for
    // Output, 8 for Append and 32 for Binary.
    const struct {
        OpenMode mode;
        int32_t code;
    } cases[] = {{OpenMode::Input, 1}, {OpenMode::Output, 2}, {OpenMode::Append, 8}, {OpenMode::Binary, 32}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        // Input needs an existing file, while the other three modes create other.txt.
        vb::Open(path(row.mode == OpenMode::Input ? "in.txt" : "other.txt"), row.mode, 9);
        EXPECT_EQ(vb::FileAttr(9, 1), row.code);
        vb::Close(9);
    }
    EXPECT_EQ(errorOf([] { vb::FileAttr(9, 1); }), 52);  // closed: no longer stands for a file
}

TEST_F(FilesTest, ReadWriteAccessCreatesAnEmptyFile)
{
    // Binary with ReadWrite access creates a missing file and leaves it empty.
    vb::Open(path("new.log"), OpenMode::Binary, 4, vb::OpenAccess::ReadWrite);
    vb::Close(4);
    EXPECT_TRUE(fs::exists(path("new.log")));
    EXPECT_EQ(fs::file_size(path("new.log")), 0u);
}

TEST_F(FilesTest, BinaryOnAReadOnlyFileFallsBackToReading)
{
    // The superuser bypasses the permission bits, so the read-only setup would not hold.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
    write("ro.bin", "abc");
    fs::permissions(path("ro.bin"), fs::perms::owner_read);
    // Binary without an access clause still opens a file it may only read. Reads work, while a Put
    // raises 54 and an explicit ReadWrite request raises 75.
    vb::Open(path("ro.bin"), OpenMode::Binary, 1);
    EXPECT_EQ(vb::Get(1, 2, 2), "bc");
    EXPECT_EQ(errorOf([] { vb::Put(1, 1, "x"); }), 54);
    EXPECT_EQ(errorOf([&] { vb::Open(path("ro.bin"), OpenMode::Binary, 2, vb::OpenAccess::ReadWrite); }), 75);
}

// ---- Line Input ---------------------------------------------------------------------------

TEST_F(FilesTest, LineInputReadsEveryLineEnd)
{
    // Covers CR LF, a lone LF, a lone CR, an empty line between two CR LFs, and a last line with
    // no line end.
    write("lines.txt", "one\r\ntwo\nthree\rfour\r\n\r\nlast");
    vb::Open(path("lines.txt"), OpenMode::Input, 1);
    std::vector<std::string> lines;
    while (!vb::Eof(1)) lines.push_back(vb::LineInput(1));
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", "last"}));
    // Reading past the end raises 62.
    EXPECT_EQ(errorOf([] { vb::LineInput(1); }), 62);
}

TEST_F(FilesTest, LineInputAtTheEndOfALastLineEndSeesTheEnd)
{
    // Once the final CR LF is consumed, Eof reports the end, with no empty line left to read.
    write("end.txt", "only\r\n");
    vb::Open(path("end.txt"), OpenMode::Input, 1);
    EXPECT_EQ(vb::LineInput(1), "only");
    EXPECT_TRUE(vb::Eof(1));
}

TEST_F(FilesTest, LineInputJoinsACrLfThatStraddlesAReadAhead)
{
    // A CR that ends one read-ahead and its LF that starts the next still make one line end.
    for (size_t length : {65535u, 65536u, 131071u}) {
        // The CR sits at byte offset length. With 65535 and 131071 it is the last byte of a 64 KiB
        // span and its LF the first of the next, while 65536 puts the whole pair just past one.
        // The line must come back exactly length bytes long, with no stray LF starting the next
        // line.
        SCOPED_TRACE(length);
        write("long.txt", std::string(length, 'x') + "\r\ny\r\n");
        vb::Open(path("long.txt"), OpenMode::Input, 1);
        EXPECT_EQ(vb::LineInput(1).size(), length);
        EXPECT_EQ(vb::LineInput(1), "y");
        EXPECT_TRUE(vb::Eof(1));
        vb::Close(1);
    }
}

// ---- file numbers -------------------------------------------------------------------------

TEST_F(FilesTest, FreeFileGivesTheLowestFreeNumber)
{
    // FreeFile gives the lowest unused number, so closing 1 makes it the answer again even while 2
    // is open.
    EXPECT_EQ(vb::FreeFile(), 1);
    vb::Open(path("a"), OpenMode::Output, 1);
    vb::Open(path("b"), OpenMode::Output, 2);
    EXPECT_EQ(vb::FreeFile(), 3);
    vb::Close(1);
    EXPECT_EQ(vb::FreeFile(), 1);
    // Close with no number closes every open number.
    vb::Close();
    EXPECT_EQ(vb::FreeFile(), 1);
}

TEST_F(FilesTest, FreeFileFailsWith67WhenEveryNumberIsTaken)
{
    write("shared.txt", "x");
    // Input opens of one file may share it under any number of numbers, which fills all of 1 to
    // 255.
    for (int16_t n = 1; n <= 255; ++n) vb::Open(path("shared.txt"), OpenMode::Input, n);
    // With 1 to 255 taken, FreeFile raises 67.
    EXPECT_EQ(errorOf([] { vb::FreeFile(); }), 67);
    // Numbers above FreeFile's range are still there for whoever names one.
    vb::Open(path("shared.txt"), OpenMode::Input, 256);
    // Freeing 200 makes it the lowest free number, even though 256 is still open.
    vb::Close(200);
    EXPECT_EQ(vb::FreeFile(), 200);
}

TEST_F(FilesTest, CloseAllFilesClosesEveryNumber)
{
    vb::Open(path("a.txt"), OpenMode::Output, 1);
    // Number 300 lies outside FreeFile's range but can be named directly. closeAllFiles must close
    // it and flush its output.
    vb::Open(path("b.txt"), OpenMode::Append, 300);
    vb::Print(300, {"kept"});
    vb::closeAllFiles();
    EXPECT_EQ(read("b.txt"), "kept\r\n");
    EXPECT_EQ(errorOf([] { vb::LOF(300); }), 52);
    EXPECT_EQ(vb::FreeFile(), 1);
}

TEST_F(FilesTest, EndClosesEveryFileNumber)
{
    struct Ended {};
    // End hands over to the installed handler. The throwing handler keeps the test process alive,
    // and the previous one is restored afterwards.
    const vb::EndHandler previous = vb::setEndHandler([](int) { throw Ended{}; });
    vb::Open(path("a.txt"), OpenMode::Output, 5);
    vb::Print(5, {"written"});
    // By the time the handler throws, file 5 is closed and its output is on disk.
    EXPECT_THROW(vb::End(), Ended);
    vb::setEndHandler(previous);
    EXPECT_EQ(errorOf([] { vb::LOF(5); }), 52);
    EXPECT_EQ(read("a.txt"), "written\r\n");
}

// ---- errors -------------------------------------------------------------------------------

struct ErrorCase {
    // Describes the row for the failure trace.
    const char* what;
    // The runtime error number errorOf must report.
    int32_t expected;
    std::function<void()> action;
};

TEST_F(FilesTest, StatementsRaiseTheOriginalErrorNumbers)
{
    write("in.txt", "text\r\n");
    write("empty.txt", "");
    write("taken.txt", "keep me");
    write("other.txt", "other");
    fs::create_directory(path("folder"));
    write("folder/inside.txt", "x");
    const std::string in = path("in.txt");
    // A file in a folder that does not exist, used by several rows expecting 76.
    const std::string missingFolder = path("nosuch/file.txt");

    const std::vector<ErrorCase> cases = {
        {"Print # on a number never opened", 52, [] { vb::Print(7, {"x"}); }},
        {"LOF of number 0", 52, [] { vb::LOF(0); }},
        {"Open as number 512", 52, [&] { vb::Open(in, OpenMode::Input, 512); }},
        {"Close number -1", 52, [] { vb::Close(-1); }},
        {"Open a missing file for Input", 53, [&] { vb::Open(path("missing.txt"), OpenMode::Input, 1); }},
        {"Kill a pattern that matches nothing", 53, [&] { vb::Kill(path("*.none")); }},
        {"Kill a folder by name", 53, [&] { vb::Kill(path("folder")); }},
        {"KillFile of a folder", 53, [&] { vb::KillFile(path("folder")); }},
        {"KillFile of a name that only matches as a pattern", 53, [&] { vb::KillFile(path("t?ken.txt")); }},
        {"KillFile of a folder's name ending in a slash", 53, [&] { vb::KillFile(path("folder") + "/"); }},
        {"FileLen of a missing file", 53, [&] { vb::FileLen(path("missing.txt")); }},
        {"FileDateTime of a missing file", 53, [&] { vb::FileDateTime(path("missing.txt")); }},
        {"Name a missing file", 53, [&] { vb::Name(path("missing.txt"), path("new.txt")); }},
        {"Line Input on an Output file", 54,
         [&] {
             vb::Open(path("out.txt"), OpenMode::Output, 1);
             // Line Input on a number opened for Output raises 54.
             vb::LineInput(1);
         }},
        {"Print # on an Input file", 54,
         [&] {
             vb::Open(in, OpenMode::Input, 1);
             vb::Print(1, {"x"});
         }},
        {"Put on an Append file", 54,
         [&] {
             vb::Open(path("out.txt"), OpenMode::Append, 1);
             vb::Put(1, 1, "x");
         }},
        {"Get on an Input file", 54,
         [&] {
             vb::Open(in, OpenMode::Input, 1);
             vb::Get(1, 1, 1);
         }},
        {"Put on a Binary file opened for reading", 54,
         [&] {
             // Read access on a Binary open turns a later Put into error 54.
             vb::Open(in, OpenMode::Binary, 1, vb::OpenAccess::Read);
             vb::Put(1, 1, "x");
         }},
        {"Open for Input with write access", 54,
         [&] { vb::Open(in, OpenMode::Input, 1, vb::OpenAccess::Write); }},
        {"Open a number that is in use", 55,
         [&] {
             vb::Open(in, OpenMode::Input, 1);
             // Reusing a number raises 55 even when it names a different file.
             vb::Open(path("other.txt"), OpenMode::Input, 1);
         }},
        {"Open for Output a file open under another number", 55,
         [&] {
             vb::Open(path("taken.txt"), OpenMode::Input, 1);
             // An Input holder is enough to refuse an Output opener of the same file.
             vb::Open(path("taken.txt"), OpenMode::Output, 2);
         }},
        {"Line Input on an empty file", 62,
         [&] {
             vb::Open(path("empty.txt"), OpenMode::Input, 1);
             // The very first Line Input on an empty file already raises 62.
             vb::LineInput(1);
         }},
        {"Dir on drive 4:", 68, [] { vb::Dir("4:DOS/*.*"); }},
        {"Dir on drive C:", 68, [] { vb::Dir("C:/*.*"); }},
        {"Open a file on drive C:", 68, [] { vb::Open("C:/x.txt", OpenMode::Output, 1); }},
        {"ChDrive to C:", 68, [] { vb::ChDrive("C:"); }},
        {"ChDrive to a folder that is no mount point", 68, [&] { vb::ChDrive(path("folder")); }},
        {"Open a folder for Output", 75, [&] { vb::Open(path("folder"), OpenMode::Output, 1); }},
        {"Open a folder for Input", 75, [&] { vb::Open(path("folder"), OpenMode::Input, 1); }},
        {"Open an empty name", 75, [] { vb::Open("", OpenMode::Output, 1); }},
        {"MkDir on an existing folder", 75, [&] { vb::MkDir(path("folder")); }},
        {"RmDir on a folder with a file in it", 75, [&] { vb::RmDir(path("folder")); }},
        {"Kill a file that is open", 75,
         [&] {
             vb::Open(path("taken.txt"), OpenMode::Input, 1);
             vb::Kill(path("taken.txt"));
         }},
        {"KillFile of a file that is open", 75,
         [&] {
             vb::Open(path("taken.txt"), OpenMode::Input, 1);
             vb::KillFile(path("taken.txt"));
         }},
        {"Name a file that is open", 75,
         [&] {
             vb::Open(path("taken.txt"), OpenMode::Binary, 1);
             // Renaming a file open under a number is refused with 75.
             vb::Name(path("taken.txt"), path("renamed.txt"));
         }},
        {"Open for Output in a missing folder", 76, [&] { vb::Open(missingFolder, OpenMode::Output, 1); }},
        {"Open for Input in a missing folder", 76, [&] { vb::Open(missingFolder, OpenMode::Input, 1); }},
        {"Open for Binary under a file used as a folder", 76,
         [&] { vb::Open(path("in.txt/x"), OpenMode::Binary, 1); }},
        {"MkDir whose parent is missing", 76, [&] { vb::MkDir(path("nosuch/new")); }},
        {"RmDir of a missing folder", 76, [&] { vb::RmDir(path("nosuch")); }},
        {"ChDir to a missing folder", 76, [&] { vb::ChDir(path("nosuch")); }},
        {"Kill in a missing folder", 76, [&] { vb::Kill(path("nosuch/*.txt")); }},
        {"KillFile in a missing folder", 76, [&] { vb::KillFile(path("nosuch/x.txt")); }},
        {"Name into a missing folder", 76, [&] { vb::Name(path("other.txt"), path("nosuch/o.txt")); }},
        {"Name onto an existing file", 58, [&] { vb::Name(path("other.txt"), path("taken.txt")); }},
        {"Dir() with no search under way", 5, [] { vb::Dir(); }},
        {"Put at byte 0", 63,
         [&] {
             vb::Open(path("bin.dat"), OpenMode::Binary, 1);
             // Byte positions start at 1, so position 0 raises 63.
             vb::Put(1, 0, "x");
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(errorOf(row.action), row.expected);
        // Closing every number after each row keeps a number opened by one row from raising 55 in
        // the next.
        vb::closeAllFiles();
    }
    // Refused statements lost nothing.
    EXPECT_EQ(read("taken.txt"), "keep me");
    EXPECT_EQ(read("other.txt"), "other");
    EXPECT_EQ(read("folder/inside.txt"), "x");
}

TEST_F(FilesTest, OutputToAReadOnlyFileFailsWith75)
{
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
    write("ro.txt", "keep");
    fs::permissions(path("ro.txt"), fs::perms::owner_read);
    // The refusal comes at Open, and the file's content survives, so the Output truncation never
    // happened.
    EXPECT_EQ(errorOf([&] { vb::Open(path("ro.txt"), OpenMode::Output, 1); }), 75);
    EXPECT_EQ(read("ro.txt"), "keep");
}

// ---- Dir ----------------------------------------------------------------------------------

struct DirCase {
    // Relative to the test folder; an empty pattern names the folder itself with a trailing
    // separator.
    std::string pattern;  // under the test folder
    // The attribute flags that widen the search beyond plain files.
    int attributes;
    std::vector<std::string> expected;
};

TEST_F(FilesTest, DirFindsMatchesInNameOrderOneAtATime)
{
    // Includes a dot-named file, a name with no extension, and B.TXT, which differs from b.txt
    // only in case.
    for (const char* name : {"b.txt", "a.txt", "c.log", ".hidden.txt", "noext", "B.TXT"}) write(name, "x");
    fs::create_directory(path("sub.txt"));
    // A FIFO gives a match that is neither a plain file nor a folder.
    ASSERT_EQ(::mkfifo(path("pipe.txt").c_str(), 0600), 0);

    // Matching is case-sensitive, and results come in byte order, so B.TXT sorts first. Dot-named
    // files need vbHidden even when named exactly. Folders need vbDirectory, and the FIFO needs
    // vbSystem. "*.*" matches a name with no extension. A missing folder or vbVolume gives no
    // matches and raises no error.
    const std::vector<DirCase> cases = {
        {"*.txt", vb::vbNormal, {"a.txt", "b.txt"}},
        {"*.txt", vb::vbHidden, {".hidden.txt", "a.txt", "b.txt"}},
        {"*.txt", vb::vbDirectory, {"a.txt", "b.txt", "sub.txt"}},
        {"*.txt", vb::vbSystem, {"a.txt", "b.txt", "pipe.txt"}},
        {"*.txt", vb::vbHidden | vb::vbSystem, {".hidden.txt", "a.txt", "b.txt", "pipe.txt"}},
        {"*.*", vb::vbNormal, {"B.TXT", "a.txt", "b.txt", "c.log", "noext"}},
        {"*", vb::vbNormal, {"B.TXT", "a.txt", "b.txt", "c.log", "noext"}},
        {"", vb::vbNormal, {"B.TXT", "a.txt", "b.txt", "c.log", "noext"}},  // a folder with "/" at the end
        {"?.log", vb::vbNormal, {"c.log"}},
        {"noext.*", vb::vbNormal, {"noext"}},
        {"A.TXT", vb::vbNormal, {}},
        {"a.txt", vb::vbNormal, {"a.txt"}},
        {".hidden.txt", vb::vbNormal, {}},
        {".hidden.txt", vb::vbHidden | vb::vbSystem, {".hidden.txt"}},
        {"sub.txt", vb::vbHidden | vb::vbSystem, {}},
        {"sub.txt", vb::vbDirectory, {"sub.txt"}},
        {"nosuch/*.*", vb::vbNormal, {}},
        {"*.txt", vb::vbVolume, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE("Dir(\"" + row.pattern + "\", " + std::to_string(row.attributes) + ")");
        // Collects the whole search, so each row checks both the set of matches and their order.
        EXPECT_EQ(allOf(path(row.pattern), row.attributes), row.expected);
    }
}

TEST_F(FilesTest, DirAfterTheLastMatchEndsTheSearch)
{
    write("a.txt", "x");
    // The first call starts the search and returns the only match.
    EXPECT_EQ(vb::Dir(path("*.txt")), "a.txt");
    // Running past the last match returns an empty name and ends the search.
    EXPECT_EQ(vb::Dir(), "");
    // With no search under way, Dir() with no argument raises 5.
    EXPECT_EQ(errorOf([] { vb::Dir(); }), 5);
}

TEST_F(FilesTest, DirWithoutAFolderSearchesTheCurrentDirectory)
{
    write("here.txt", "x");
    // After ChDir, a pattern without a folder is resolved against the new working directory.
    vb::ChDir(m_root.string());
    EXPECT_EQ(vb::Dir("*.txt"), "here.txt");
}

// ---- files and folders by name ------------------------------------------------------------

TEST_F(FilesTest, KillDeletesPlainMatchesOnly)
{
    for (const char* name : {"one.tmp", "two.tmp", ".three.tmp", "keep.txt"}) write(name, "x");
    fs::create_directory(path("dir.tmp"));
    // A wildcard Kill deletes plain files only. The dot-named file, the folder named dir.tmp and
    // the non-matching name remain.
    vb::Kill(path("*.tmp"));
    EXPECT_FALSE(fs::exists(path("one.tmp")));
    EXPECT_FALSE(fs::exists(path("two.tmp")));
    EXPECT_TRUE(fs::exists(path(".three.tmp")));  // a wildcard leaves hidden files alone
    EXPECT_TRUE(fs::exists(path("keep.txt")));
    EXPECT_TRUE(fs::exists(path("dir.tmp")));
    // Named exactly, a dot-named file is deleted by Kill, unlike with Dir, which still needs
    // vbHidden.
    vb::Kill(path(".three.tmp"));  // named exactly, it goes
    EXPECT_FALSE(fs::exists(path(".three.tmp")));
}

TEST_F(FilesTest, KillFileDeletesTheNamedFileAndNoOther)
{
    // The names contain * and ? themselves, so KillFile can show it takes them literally and not
    // as patterns.
    for (const char* name : {"a*", "ab", "a?", ".a"}) write(name, "x");
    vb::KillFile(path("a*"));
    EXPECT_FALSE(fs::exists(path("a*")));
    for (const char* name : {"ab", "a?", ".a"}) EXPECT_TRUE(fs::exists(path(name))) << name;
    vb::KillFile(path("a?"));
    EXPECT_FALSE(fs::exists(path("a?")));
    EXPECT_TRUE(fs::exists(path("ab")));
    // A link goes, not what it points to.
    fs::create_symlink(path("ab"), path("link"));
    // Removes the symbolic link itself, while its target ab stays.
    vb::KillFile(path("link"));
    EXPECT_FALSE(fs::is_symlink(path("link")));
    EXPECT_TRUE(fs::exists(path("ab")));
}

TEST_F(FilesTest, NameMovesAFileAndRefusesToReplaceOne)
{
    write("old.txt", "content");
    // Name moves the content to the new name and leaves nothing under the old one.
    vb::Name(path("old.txt"), path("new.txt"));
    EXPECT_FALSE(fs::exists(path("old.txt")));
    EXPECT_EQ(read("new.txt"), "content");

    write("other.txt", "other");
    // An existing target raises 58, and neither file changes.
    EXPECT_EQ(errorOf([&] { vb::Name(path("new.txt"), path("other.txt")); }), 58);
    EXPECT_EQ(read("new.txt"), "content");
    EXPECT_EQ(read("other.txt"), "other");
}

TEST_F(FilesTest, MkDirAndRmDirMakeAndRemoveOneFolder)
{
    vb::MkDir(path("made"));
    EXPECT_TRUE(fs::is_directory(path("made")));
    // MkDir of an existing folder raises 75, and with a missing parent it raises 76.
    EXPECT_EQ(errorOf([&] { vb::MkDir(path("made")); }), 75);
    EXPECT_EQ(errorOf([&] { vb::MkDir(path("missing/made")); }), 76);
    vb::RmDir(path("made"));
    EXPECT_FALSE(fs::exists(path("made")));
}

// Sets the time zone for one test and puts the old one back.
class TimeZone {
public:
    // Saves the old TZ, if any, and calls tzset so the library's local-time conversions pick up
    // the new zone at once.
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Puts back exactly the earlier state and calls tzset again, so later tests convert times as
    // before.
    ~TimeZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // nullopt means TZ was unset, so the destructor unsets it instead of setting it to an empty
    // string.
    std::optional<std::string> m_old;
};

TEST_F(FilesTest, FileLenAndFileDateTimeDescribeTheFile)
{
    write("ten.bin", "0123456789");
    EXPECT_EQ(vb::FileLen(path("ten.bin")), 10);

    // Sets both the access and the modification time to the same instant, to the second.
    const struct timespec times[2] = {{946728000, 0}, {946728000, 0}};  // 2000-01-01 12:00:00 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, path("ten.bin").c_str(), times, 0), 0);
    {
        // "UTC0" is the POSIX form for a zone with no offset.
        TimeZone utc("UTC0");
        EXPECT_EQ(vb::FileDateTime(path("ten.bin")), (vb::DateTime{2000, 1, 1, 12, 0, 0}));
    }
    {
        // "EST5" is five hours behind UTC, so 12:00 UTC reads as 07:00.
        TimeZone newYork("EST5");  // the local time, not the file system's UTC
        EXPECT_EQ(vb::FileDateTime(path("ten.bin")), (vb::DateTime{2000, 1, 1, 7, 0, 0}));
    }
}

TEST_F(FilesTest, FileLenOfAnOpenFileSeesWhatWasWritten)
{
    vb::Open(path("grow.txt"), OpenMode::Output, 1);
    vb::Print(1, {"abc"});
    // "abc" plus CR LF is 5 bytes. FileLen sees them while the file is still open, so Print #
    // output reaches the file before Close.
    EXPECT_EQ(vb::FileLen(path("grow.txt")), 5);
    EXPECT_EQ(vb::LOF(1), 5);
}

// ---- current directory and drive ----------------------------------------------------------

TEST_F(FilesTest, ChDirChangesWhatCurDirGives)
{
    fs::create_directory(path("work"));
    vb::ChDir(path("work"));
    // The temporary folder's path may pass through symbolic links, so it is compared in canonical
    // form.
    EXPECT_EQ(vb::CurDir(), fs::canonical(path("work")).string());
    // A relative folder is resolved against the current one, which takes this back to m_root.
    vb::ChDir("..");
    EXPECT_EQ(vb::CurDir(), fs::canonical(m_root).string());
}

TEST_F(FilesTest, ChDriveMovesOnlyToAnotherMountedFileSystem)
{
    // Looks for a proc mount at /proc, the only second file system the test can count on, and
    // skips the test when none is listed.
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    bool procMounted = false;
    while (std::getline(mounts, line)) procMounted = procMounted || line.find(" /proc proc ") != std::string::npos;
    if (!procMounted) GTEST_SKIP() << "/proc is no mount point here";

    vb::ChDir(m_root.string());
    // /proc is another mount, so ChDrive moves to its root.
    vb::ChDrive("/proc");  // another drive: its root becomes current
    EXPECT_EQ(vb::CurDir(), "/proc");
    vb::ChDir("/proc/1");
    // A path on the current mount, trailing slash or not, leaves the working directory alone.
    vb::ChDrive("/proc/");  // the current drive: nothing changes
    EXPECT_EQ(vb::CurDir(), "/proc/1");
    // An empty name changes nothing.
    vb::ChDrive("");
    EXPECT_EQ(vb::CurDir(), "/proc/1");
    // "/" names the root's own file system, which differs from /proc, so the working directory
    // becomes "/".
    vb::ChDrive("/");
    EXPECT_EQ(vb::CurDir(), "/");
}

}  // namespace
