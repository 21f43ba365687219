/*
 * Tests INI settings read and written through GetPrivateProfileString, GetPrivateProfileInt,
 * GetProfileString and WritePrivateProfileString. Each test uses a fresh temporary Windows
 * directory, where bare file names are looked up. Reading tests cover trimming, quotes, matching
 * without case, cuts at the buffer size and NUL-separated listings. Writing tests cover keeping a
 * file's layout, deleting keys and sections, refusing names that would break the file, and links.
 * setProfileFileCalls swaps the write, fsync and rename calls of a write and returns the ones it
 * replaced; CallsGuard restores them, so failures, killed writes and modes can be checked
 * mid-write.
 */
#include "platform/kernel/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/fake_locale.h"
#include "tests/support/windows_directory.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempWindowsDirectory;
using win::GetPrivateProfileInt;
using win::GetPrivateProfileString;
using win::GetProfileString;
using win::ProfileString;
using win::WritePrivateProfileString;

// Spells each NUL as a backslash and zero, so listings compared on failure show their separators.
std::string nuls(std::string_view text)
{
    std::string shown;
    for (char c : text)
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return shown;
}

class Profile : public ::testing::Test {
protected:
    // Every entry of the Windows directory but the system directory.
    std::set<std::string> filesInWindowsDirectory() const
    {
        // system32 is left out because the temporary Windows directory holds it from the start, so
        // an empty set means nothing else was created.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_windows.path()))
            if (entry.path().filename() != "system32")
                names.insert(entry.path().filename().string());
        return names;
    }

    TempWindowsDirectory m_windows;
};

// ---- Reading ----

// CR LF line endings, as the original's files have them.
constexpr std::string_view kSettings =
    "Orphan=before any section\r\n"
    "; settings of the test\r\n"
    "[preferences]\r\n"
    "Force System Info=1\r\n"
    "Silent Run = 12 \r\n"
    "  Display Mode=  \r\n"
    "Address=\"  quoted value  \"\r\n"
    "Single='x'\r\n"
    "Mismatched=\"abc'\r\n"
    "Lone=\"\r\n"
    "Equals=a=b\r\n"
    "NoEquals\r\n"
    ";Commented=1\r\n"
    "Long=abcdefghij\r\n"
    "Tab=\tvalue\t\r\n"
    "Dup=first\r\n"
    "DUP=second\r\n"
    "\r\n"
    "[ Spaced Section ]\r\n"
    "key=spaced\r\n"
    "[empty]\r\n"
    "[Preferences]\r\n"
    "Later=from the second block\r\n"
    "Dup=third\r\n"
    "[broken\r\n"
    "inbroken=yes\r\n";

// One lookup: section, key, default and buffer size go in; the expected text and count come out,
// the count being the characters returned without the NUL.
struct ReadCase {
    std::string section;
    std::string key;
    std::string defaultText;
    uint32_t size;
    std::string text;
    uint32_t count;
};

TEST_F(Profile, ReadsKeysAsTheOriginalDoes)
{
    m_windows.write("settings.ini", kSettings);
    // The size counts the NUL, so "12" at size 2 gives "1", and "abcdefghij" needs 11. Values and
    // defaults lose surrounding blanks and one pair of matching quotes. A key found with a blank
    // value gives "", not the default. The value is everything after the first '=', and the first
    // of duplicate keys wins, even over a later block of the same section.
    const ReadCase cases[] = {
        {"preferences", "Force System Info", "", 8, "1", 1},
        {"PREFERENCES", "force SYSTEM info", "", 8, "1", 1},
        {" preferences ", " Force System Info ", "", 8, "1", 1},
        {"preferences", "Silent Run", "0", 2, "1", 1},
        {"preferences", "Silent Run", "0", 8, "12", 2},
        {"preferences", "Display Mode", "0", 2, "", 0},
        {"preferences", "Address", "", 255, "  quoted value  ", 16},
        {"preferences", "Single", "", 8, "x", 1},
        {"preferences", "Mismatched", "", 8, "\"abc'", 5},
        {"preferences", "Lone", "", 8, "\"", 1},
        {"preferences", "Equals", "", 8, "a=b", 3},
        {"preferences", "NoEquals", "<unknown>", 128, "<unknown>", 9},
        {"preferences", ";Commented", "<unknown>", 128, "<unknown>", 9},
        {"preferences", "Commented", "<unknown>", 128, "<unknown>", 9},
        {"preferences", "Missing", "<unknown>", 128, "<unknown>", 9},
        {"preferences", "Missing", "dflt  ", 128, "dflt", 4},
        {"preferences", "Missing", "abcdef", 4, "abc", 3},
        {"preferences", "Missing", "abcdef", 0, "", 0},
        {"preferences", "Long", "", 8, "abcdefg", 7},
        {"preferences", "Long", "", 2, "a", 1},
        {"preferences", "Long", "", 1, "", 0},
        {"preferences", "Long", "", 0, "", 0},
        {"preferences", "Long", "", 11, "abcdefghij", 10},
        {"preferences", "Tab", "", 8, "value", 5},
        {"preferences", "Dup", "", 8, "first", 5},
        {"preferences", "Later", "", 128, "from the second block", 21},
        {"spaced section", "KEY", "", 8, "spaced", 6},
        {"empty", "key", "none", 8, "none", 4},
        {"broken", "inbroken", "", 8, "yes", 3},
        {"", "Orphan", "none", 8, "none", 4},
        {"missing", "key", "absent", 8, "absent", 6},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE("[" + c.section + "] " + c.key + " default \"" + c.defaultText +
                     "\" size " + std::to_string(c.size));
        // "NoEquals" is no key and ";Commented" is a comment line, so both give the default.
        // "[broken" without its bracket still opens a section. "Orphan", before any section,
        // cannot be reached even with an empty section name.
        ProfileString read =
            GetPrivateProfileString(c.section, c.key, c.defaultText, c.size, "settings.ini");
        EXPECT_EQ(read.text, c.text);
        EXPECT_EQ(read.count, c.count);
    }
}

TEST_F(Profile, MissingFileGivesTheDefault)
{
    // A missing file gives the default for a key, but a listing with no key gives nothing, count
    // 0, whatever the default.
    ProfileString read = GetPrivateProfileString("email", "Address", "none", 255, "BWCLIENT.INI");
    EXPECT_EQ(read.text, "none");
    EXPECT_EQ(read.count, 4u);
    EXPECT_EQ(GetPrivateProfileString("email", std::nullopt, "none", 255, "BWCLIENT.INI").count,
              0u);
    EXPECT_TRUE(filesInWindowsDirectory().empty()) << "reading created a file";
}

TEST_F(Profile, AValueIsNotCutInsideAUtf8Character)
{
    m_windows.write("intl.ini", "[intl]\nsDecimal=\xC2\xB7\nsList=a\xC3\xA9\n");
    // sDecimal's value is one character of two bytes: size 2 leaves room for one byte, which would
    // split it, so nothing comes back, while size 3 takes both. sList at size 3 stops after "a"
    // for the same reason.
    EXPECT_EQ(GetPrivateProfileString("intl", "sDecimal", "", 2, "intl.ini").count, 0u);
    EXPECT_EQ(GetPrivateProfileString("intl", "sDecimal", "", 3, "intl.ini").text, "\xC2\xB7");
    EXPECT_EQ(GetPrivateProfileString("intl", "sList", "", 3, "intl.ini").text, "a");
}

TEST_F(Profile, ListsSectionsAndKeysSeparatedByNuls)
{
    m_windows.write("lists.ini", "[one]\na=1\nB=2\n[Two]\nc=3\n[ONE]\nA=again\nd=4\n");
    struct Case {
        std::optional<std::string> section;
        uint32_t size;
        std::string text;
    };
    // Sections compare without case, so "ONE" joins "one" under its first spelling, and "A"
    // repeats "a". A listing ends with one more NUL: size 9 fits eight characters and that NUL,
    // while size 8 cuts to six characters so that two NULs still fit.
    const Case cases[] = {
        {std::nullopt, 64, std::string("one\0Two\0", 8)},
        {std::nullopt, 9, std::string("one\0Two\0", 8)},
        {std::nullopt, 8, std::string("one\0Tw", 6)},  // cut: room left for two NULs
        {"one", 64, std::string("a\0B\0d\0", 6)},
        {"missing", 64, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("section " + c.section.value_or("(none)") + " size " +
                     std::to_string(c.size));
        ProfileString read = GetPrivateProfileString(c.section, std::nullopt, "", c.size,
                                                     "lists.ini");
        EXPECT_EQ(nuls(read.text), nuls(c.text));
        EXPECT_EQ(read.count, c.text.size());
    }
}

TEST_F(Profile, BareNamesAreLookedUpInTheWindowsDirectory)
{
    m_windows.write("tool.ini", "[Recent Files]\nFile Count=3\n");
    fs::path elsewhere = fs::path(m_windows.path()) / "system32" / "tool.ini";
    std::ofstream(elsewhere, std::ios::binary) << "[Recent Files]\nFile Count=7\n";

    // The bare name resolves into the Windows directory, not into system32, while a full path is
    // read where it points.
    EXPECT_EQ(GetPrivateProfileString("Recent Files", "File Count", "", 8, "tool.ini").text, "3");
    EXPECT_EQ(
        GetPrivateProfileString("Recent Files", "File Count", "", 8, elsewhere.string()).text, "7");
    EXPECT_EQ(win::profileFilePath("tool.ini"), m_windows.file("tool.ini"));
}

TEST_F(Profile, WinIniAndSystemIniAreFoundWhateverTheCaseOfTheirNames)
{
    m_windows.write("win.INI", "[intl]\r\nsDecimal=,\r\n[TrueType]\r\nTTEnable=1\r\n");
    m_windows.write("system.INI", "[boot]\r\ncomm.drv=serial.drv\r\n");

    // win.ini is found as "win.INI"; at size 2 the one-character value fits with its NUL.
    ProfileString decimal = GetProfileString("intl", "sDecimal", "", 2);
    EXPECT_EQ(decimal.text, ",");
    EXPECT_EQ(decimal.count, 1u);
    EXPECT_EQ(GetPrivateProfileString("TrueType", "TTEnable", "", 128, "win.INI").text, "1");
    EXPECT_EQ(GetPrivateProfileString("boot", "comm.drv", "<unknown>", 128, "system.ini").text,
              "serial.drv");
    EXPECT_EQ(GetPrivateProfileString("boot", "comm.drv", "<unknown>", 128, "SYSTEM.ini").text,
              "serial.drv");
}

TEST_F(Profile, RegionalSettingsComeFromTheLocaleUnlessWinIniSetsThem)
{
    // The ScopedLocale is held for the whole test, so the German regional settings apply to every
    // lookup below.
    vb::fakes::ScopedLocale german(vb::fakes::germanLocale());

    // No win.ini at all: Windows still answers its regional settings, whatever the default.
    EXPECT_EQ(GetProfileString("intl", "sDecimal", "", 2).text, ",");
    EXPECT_EQ(GetProfileString("INTL", "sthousand", "x", 2).text, ".");
    // sCountry gets no answer from the locale here, so the default comes back.
    EXPECT_EQ(GetProfileString("intl", "sCountry", "none", 8).text, "none");

    m_windows.write("win.ini", "[intl]\r\nsDecimal=;\r\n");
    // Once win.ini names sDecimal, the file's value wins over the locale's.
    EXPECT_EQ(GetProfileString("intl", "sDecimal", "", 2).text, ";");
}

TEST_F(Profile, AnExactNameWinsOverOtherCases)
{
    m_windows.write("Tool.ini", "[s]\nk=upper\n");
    m_windows.write("tool.ini", "[s]\nk=exact\n");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", 8, "tool.ini").text, "exact");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", 8, "Tool.ini").text, "upper");
    // Without an exact match, the first name in byte order wins: "Tool.ini" sorts before
    // "tool.ini" since 'T' is below 't'.
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", 8, "TOOL.INI").text, "upper")
        << "the first match in byte order";
}

TEST_F(Profile, ReadsAnIntegerAtTheStartOfAValue)
{
    m_windows.write("ints.ini",
                    "[n]\nplain=42\nblanks=  7 \ntail=12abc\nempty=\nneg=-5\nplus=+9\n"
                    "huge=99999999999\nword=abc\nquoted=\"15\"\n");
    struct Case {
        const char* key;
        uint32_t expected;
    };
    // Leading blanks are skipped and the digits at the start are read up to the first other
    // character. A leading minus gives 0, a plus is passed over, a quoted number is read inside
    // its quotes, and a value past 32 bits saturates at UINT32_MAX.
    const Case cases[] = {{"plain", 42},  {"blanks", 7},           {"tail", 12},
                          {"empty", 0},   {"neg", 0},              {"plus", 9},
                          {"huge", UINT32_MAX}, {"word", 0},       {"quoted", 15},
                          {"missing", 17}};
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("n", c.key, 17, "ints.ini"), c.expected) << c.key;
    // The default comes back unsigned, so -1 is returned as UINT32_MAX.
    EXPECT_EQ(GetPrivateProfileInt("n", "missing", -1, "ints.ini"), UINT32_MAX);
}

// ---- Damaged and odd files ----

TEST_F(Profile, ALongLineIsReadAndCut)
{
    std::string value(100 * 1024, 'v');
    m_windows.write("long.ini", "[s]\r\nlong=" + value + "\r\nafter=yes\r\n");
    // A 100 KiB line does not stop the reading: the value is cut to size - 1 = 1023 characters,
    // and the key on the next line is still found.
    ProfileString read = GetPrivateProfileString("s", "long", "", 1024, "long.ini");
    EXPECT_EQ(read.count, 1023u);
    EXPECT_EQ(read.text, value.substr(0, 1023));
    EXPECT_EQ(GetPrivateProfileString("s", "after", "", 8, "long.ini").text, "yes");
}

TEST_F(Profile, BinaryJunkAndNulBytesAreReadWithoutHarm)
{
    // A fixed seed makes the junk the same on every run, so a failure can be repeated.
    std::mt19937 random(20240601);
    std::string junk;
    for (int i = 0; i < 64 * 1024; ++i)
        junk.push_back(static_cast<char>(random() & 0xFF));
    m_windows.write("junk.ini", junk + "\n[s]\nk=v\nnul=ab" + std::string(1, '\0') + "cd\n");

    EXPECT_EQ(GetPrivateProfileString("s", "k", "", 8, "junk.ini").text, "v");
    // The NUL inside the value ends it, so only "ab" comes back.
    EXPECT_EQ(GetPrivateProfileString("s", "nul", "", 8, "junk.ini").text, "ab");
    EXPECT_EQ(GetPrivateProfileString("s", "missing", "d", 8, "junk.ini").text, "d");
    // The listing of all sections over the junk only has to return; its result is not checked.
    GetPrivateProfileString(std::nullopt, std::nullopt, "", 4096, "junk.ini");
}

TEST_F(Profile, AFileWithoutSectionsGivesDefaults)
{
    m_windows.write("flat.ini", "k=v\nother=1\n");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "d", 8, "flat.ini").text, "d");
    // Without a section header there is no section, so lookups give the default and the listing is
    // empty.
    EXPECT_EQ(GetPrivateProfileString(std::nullopt, std::nullopt, "", 8, "flat.ini").count, 0u);
}

TEST_F(Profile, AFolderOrAFifoInTheFilesPlaceGivesTheDefault)
{
    fs::create_directory(m_windows.file("folder.ini"));
    ASSERT_EQ(::mkfifo(m_windows.file("fifo.ini").c_str(), 0600), 0);
    EXPECT_EQ(GetPrivateProfileString("s", "k", "d", 8, "folder.ini").text, "d");
    // A fifo at the file's name must not hold up the read waiting for a writer; like the folder,
    // it gives the default.
    EXPECT_EQ(GetPrivateProfileString("s", "k", "d", 8, "fifo.ini").text, "d");
    // A folder at the file's name cannot be replaced, so the write fails.
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "folder.ini"));
}

// ---- Writing ----

TEST_F(Profile, AWriteKeepsCommentsBlankLinesAndCrLf)
{
    const std::string before =
        "; tool settings\r\n"
        "\r\n"
        "[Recent Files]\r\n"
        "; newest first\r\n"
        "File Count=1\r\n"
        "1=/home/a/one.exe\r\n"
        "\r\n"
        "; next section\r\n"
        "[Other]\r\n"
        "x = 1\r\n";
    m_windows.write("tool.ini", before);

    // Section and key match without case. The new key goes after the last key of [Recent Files],
    // ahead of the blank line and comment leading into [Other]. The second write keeps the
    // spelling "File Count" and changes only the value.
    ASSERT_TRUE(WritePrivateProfileString("recent files", "2", "/home/a/two.exe", "tool.ini"));
    ASSERT_TRUE(WritePrivateProfileString("Recent Files", "file count", "2", "tool.ini"));

    EXPECT_EQ(m_windows.read("tool.ini"),
              "; tool settings\r\n"
              "\r\n"
              "[Recent Files]\r\n"
              "; newest first\r\n"
              "File Count=2\r\n"
              "1=/home/a/one.exe\r\n"
              "2=/home/a/two.exe\r\n"
              "\r\n"
              "; next section\r\n"
              "[Other]\r\n"
              "x = 1\r\n");
}

TEST_F(Profile, NewLinesFollowTheFilesOwnLineEnding)
{
    struct Case {
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"[s]\na=1\n", "[s]\na=1\nk=v\n"},
        {"[s]\r\na=1\r\n", "[s]\r\na=1\r\nk=v\r\n"},
        {"[s]\r\na=1", "[s]\r\na=1\r\nk=v\r\n"},            // last line without an ending
        {"[s]", "[s]\r\nk=v\r\n"},                          // no ending anywhere: CR LF
        {"[t]\nb=2\n", "[t]\nb=2\n\n[s]\nk=v\n"},           // a new section at the end
        {"[t]\nb=2\n\n", "[t]\nb=2\n\n[s]\nk=v\n"},         // after a blank line: no second
        {"", "[s]\r\nk=v\r\n"},
        {"\xEF\xBB\xBF[s]\na=1\n", "\xEF\xBB\xBF[s]\na=1\nk=v\n"},
        {"  k = old  \n[s]\n  K = old ; not a comment\n", "  k = old  \n[s]\n  K=v\n"},
    };
    // New lines take the file's own ending, or CR LF when it has none. A new section follows one
    // blank line, unless the file already ends with one. Bytes before the first header stay as
    // they were, and a key before any section is left alone. A matching key keeps its indent and
    // spelling, and the rest of its line, ';' included, is replaced.
    for (const Case& c : cases) {
        SCOPED_TRACE("before: " + c.before);
        m_windows.write("e.ini", c.before);
        ASSERT_TRUE(WritePrivateProfileString("s", "k", "v", "e.ini"));
        EXPECT_EQ(m_windows.read("e.ini"), c.after);
    }
}

TEST_F(Profile, ANewFileIsCreatedWithCrLf)
{
    ASSERT_TRUE(WritePrivateProfileString("email", "Address", "a@example.org", "BWCLIENT.INI"));
    // A file that does not exist yet is written with CR LF line endings.
    EXPECT_EQ(m_windows.read("BWCLIENT.INI"), "[email]\r\nAddress=a@example.org\r\n");
}

TEST_F(Profile, AWriteGoesToTheFileWhateverTheCaseOfItsName)
{
    m_windows.write("TOOL.INI", "[s]\r\nk=old\r\n");
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "new", "tool.ini"));
    EXPECT_EQ(m_windows.read("TOOL.INI"), "[s]\r\nk=new\r\n");
    // The existing upper-case file is rewritten, and no second file with the asked spelling
    // appears.
    EXPECT_EQ(filesInWindowsDirectory(), std::set<std::string>{"TOOL.INI"});
}

TEST_F(Profile, NoValueDeletesOnlyThatKey)
{
    m_windows.write("tool.ini", "[Recent Files]\r\n1=a\r\n2=b\r\n[Other]\r\n1=keep\r\n");
    ASSERT_TRUE(WritePrivateProfileString("Recent Files", "1", std::nullopt, "tool.ini"));
    // Only the key in [Recent Files] goes; the key of the same name in [Other] stays.
    EXPECT_EQ(m_windows.read("tool.ini"), "[Recent Files]\r\n2=b\r\n[Other]\r\n1=keep\r\n");
    EXPECT_EQ(GetPrivateProfileString("Recent Files", "1", "gone", 8, "tool.ini").text, "gone");
}

TEST_F(Profile, NoKeyDeletesTheWholeSectionWhereverItOccurs)
{
    m_windows.write("tool.ini",
                    "; head\r\n[a]\r\nx=1\r\n\r\n[b]\r\n; of b\r\ny=2\r\n\r\n[c]\r\nz=3\r\n"
                    "[B]\r\nw=4\r\n");
    ASSERT_TRUE(WritePrivateProfileString("b", std::nullopt, std::nullopt, "tool.ini"));
    // Both [b] and [B] go, each from its header to the next header, taking the comment inside [b]
    // and the blank line that ended it.
    EXPECT_EQ(m_windows.read("tool.ini"), "; head\r\n[a]\r\nx=1\r\n\r\n[c]\r\nz=3\r\n");
}

TEST_F(Profile, DeletingWhatIsNotThereChangesNothing)
{
    EXPECT_TRUE(WritePrivateProfileString("s", "k", std::nullopt, "none.ini"));
    EXPECT_TRUE(WritePrivateProfileString("s", std::nullopt, std::nullopt, "none.ini"));
    // Deleting from a file that does not exist reports success and creates nothing.
    EXPECT_TRUE(filesInWindowsDirectory().empty()) << "a deletion created a file";

    m_windows.write("some.ini", "[s]\na=1\n");
    struct stat before {};
    ASSERT_EQ(::stat(m_windows.file("some.ini").c_str(), &before), 0);
    EXPECT_TRUE(WritePrivateProfileString("s", "k", std::nullopt, "some.ini"));
    struct stat after {};
    ASSERT_EQ(::stat(m_windows.file("some.ini").c_str(), &after), 0);
    // A rewrite would put a new file with a new inode in place, so the same inode shows that
    // deleting an absent key left the file alone.
    EXPECT_EQ(before.st_ino, after.st_ino) << "the file was rewritten";
}

TEST_F(Profile, NamesAndValuesThatWouldBreakTheFileAreRefused)
{
    const std::string before = "[s]\r\nk=v\r\n";
    m_windows.write("tool.ini", before);
    struct Case {
        std::string section;
        std::optional<std::string> key;
        std::optional<std::string> value;
    };
    // Each case would add a line, end one early, fake a section or a comment, or name nothing.
    // They are a CR LF or a NUL in a value; an '=', brackets or a leading ';' in a key; a ']' or a
    // line break in a section; blank names; and an empty section given for deletion.
    const Case cases[] = {
        {"s", "k", "line\r\n[evil]\r\nx=1"},
        {"s", "k", std::string("a\0b", 3)},
        {"s", "a=b", "v"},
        {"s", "[x]", "v"},
        {"s", ";k", "v"},
        {"s", "  ", "v"},
        {"s]", "k", "v"},
        {"s\n", "k", "v"},
        {"  ", "k", "v"},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.section + "] " + c.key.value_or("(none)") + "=" +
                     nuls(c.value.value_or("(none)")));
        // The write takes optional string_views; they point into c, which lives through the call.
        std::optional<std::string_view> key, value;
        if (c.key)
            key = *c.key;
        if (c.value)
            value = *c.value;
        EXPECT_FALSE(WritePrivateProfileString(c.section, key, value, "tool.ini"));
        // A refused write leaves the file byte for byte as it was.
        EXPECT_EQ(m_windows.read("tool.ini"), before);
    }
}

TEST_F(Profile, WhatIsWrittenIsReadBack)
{
    ASSERT_TRUE(WritePrivateProfileString(" Recent Files ", " File Count ", "3", "tool.ini"));
    ASSERT_TRUE(WritePrivateProfileString("Recent Files", "1", "/a b/c.exe", "tool.ini"));
    // Blanks around names are trimmed when written, so the lookup without them, in another case,
    // finds the value.
    EXPECT_EQ(GetPrivateProfileString("recent files", "file count", "", 8, "tool.ini").text, "3");
    EXPECT_EQ(GetPrivateProfileString("Recent Files", "1", "", 255, "tool.ini").text,
              "/a b/c.exe");
    EXPECT_EQ(GetPrivateProfileInt("Recent Files", "File Count", -1, "tool.ini"), 3u);
}

TEST_F(Profile, AWriteKeepsTheFilesPermissions)
{
    m_windows.write("tool.ini", "[s]\nk=1\n");
    ASSERT_EQ(::chmod(m_windows.file("tool.ini").c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "2", "tool.ini"));
    struct stat info {};
    ASSERT_EQ(::stat(m_windows.file("tool.ini").c_str(), &info), 0);
    // The new file takes the old file's mode, 0640, not the mode a new file would get.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(Profile, AWriteThroughASymbolicLinkReplacesTheFileItNames)
{
    fs::create_directory(m_windows.file("real"));
    std::ofstream(m_windows.file("real/tool.ini"), std::ios::binary) << "[s]\nk=1\n";
    fs::create_symlink("real/tool.ini", m_windows.file("tool.ini"));
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "2", "tool.ini"));
    // The link itself stays, and the file it names, real/tool.ini, gets the new content.
    EXPECT_TRUE(fs::is_symlink(m_windows.file("tool.ini")));
    EXPECT_EQ(m_windows.read("real/tool.ini"), "[s]\nk=2\n");
}

TEST_F(Profile, WritesFromTwoProcessesAtOnceAllSurvive)
{
    // Each write reads the file, edits it and renames a new one over it; two processes doing
    // that without taking turns overwrite each other's keys.
    constexpr int kKeys = 100;
    const std::string file = m_windows.file("shared.ini");
    std::vector<pid_t> writers;
    for (const char* who : {"a", "b"}) {
        // Each child writes its own hundred keys and leaves through _exit, so it runs none of the
        // parent's exit handlers; its exit status tells whether every write succeeded.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            // The write sits left of && ok, so it runs even after an earlier failure.
            for (int i = 0; i < kKeys; ++i)
                ok = WritePrivateProfileString("keys", who + std::to_string(i), "1", file) && ok;
            ::_exit(ok ? 0 : 1);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }
    std::vector<std::string> missing;
    for (const char* who : {"a", "b"})
        for (int i = 0; i < kKeys; ++i)
            if (GetPrivateProfileInt("keys", who + std::to_string(i), 0, file) != 1)
                missing.push_back(who + std::to_string(i));
    // missing.front() is read only when the message is streamed, which happens only on failure,
    // when missing holds at least one name.
    EXPECT_TRUE(missing.empty()) << missing.size() << " keys lost, the first " << missing.front();
    EXPECT_EQ(filesInWindowsDirectory(), std::set<std::string>{"shared.ini"})
        << "a lock or temporary file was left behind";
}

TEST_F(Profile, AWriteGoesOnWhenItsLockFileCannotBeMade)
{
    // Something else holds the lock file's name: the write keeps to this process's own turns
    // and leaves that thing alone.
    fs::create_directory(m_windows.file(".tool.ini.lock"));
    ASSERT_EQ(::mkfifo(m_windows.file(".other.ini.lock").c_str(), 0600), 0);
    for (const char* file : {"tool.ini", "other.ini"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(WritePrivateProfileString("s", "k", "v", file));
        EXPECT_EQ(m_windows.read(file), "[s]\r\nk=v\r\n");
    }
    EXPECT_TRUE(fs::is_directory(m_windows.file(".tool.ini.lock")));
    EXPECT_TRUE(fs::is_fifo(m_windows.file(".other.ini.lock")));
}

TEST_F(Profile, AWriteIntoAMissingFolderFails)
{
    // The missing folders are not created, so the write fails and leaves nothing.
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", m_windows.file("no/such/tool.ini")));
    EXPECT_FALSE(fs::exists(m_windows.file("no")));
}

// ---- Atomic replacement ----

enum class FailAt { Write, Sync, Rename };

// The real calls, but one of them fails (a write fails after a first few bytes went out, as a
// full disk does).
class FailingCalls : public win::ProfileFileCalls {
public:
    explicit FailingCalls(FailAt step) : m_step(step) {}

    // The first call sends at most 4 bytes, and later calls fail with ENOSPC. m_wrote carries over
    // between writes under the same guard, so the second write fails at its first call.
    ssize_t write(int fd, const void* data, size_t size) override
    {
        if (m_step != FailAt::Write)
            return ProfileFileCalls::write(fd, data, size);
        if (m_wrote) {
            errno = ENOSPC;
            return -1;
        }
        m_wrote = true;
        return ProfileFileCalls::write(fd, data, std::min<size_t>(size, 4));
    }
    // fsync and rename fail only when their step is chosen, each with its own errno; otherwise
    // they pass to the real calls.
    int fsync(int fd) override
    {
        if (m_step != FailAt::Sync)
            return ProfileFileCalls::fsync(fd);
        errno = EIO;
        return -1;
    }
    int rename(const char* from, const char* to) override
    {
        if (m_step != FailAt::Rename)
            return ProfileFileCalls::rename(from, to);
        errno = EXDEV;
        return -1;
    }

private:
    FailAt m_step;
    // Set by the first write call, so only that one reaches the file.
    bool m_wrote = false;
};

class CallsGuard {
public:
    // setProfileFileCalls returns the calls it replaces, kept here for the destructor.
    explicit CallsGuard(std::unique_ptr<win::ProfileFileCalls> calls)
        : m_previous(win::setProfileFileCalls(std::move(calls)))
    {
    }
    // Restoring in the destructor puts the previous calls back even when an assertion leaves the
    // scope early.
    ~CallsGuard() { win::setProfileFileCalls(std::move(m_previous)); }

private:
    std::unique_ptr<win::ProfileFileCalls> m_previous;
};

TEST_F(Profile, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile)
{
    const std::string before = "; keep me\r\n[s]\r\nk=old\r\nother=1\r\n";
    for (FailAt step : {FailAt::Write, FailAt::Sync, FailAt::Rename}) {
        SCOPED_TRACE("failing step " + std::to_string(static_cast<int>(step)));
        m_windows.write("tool.ini", before);
        {
            CallsGuard guard{std::make_unique<FailingCalls>(step)};
            EXPECT_FALSE(WritePrivateProfileString("s", "k", "new", "tool.ini"));
            // Replacing a key and adding a section must both fail at every step, leaving the old
            // file whole and no temporary file.
            EXPECT_FALSE(WritePrivateProfileString("added", "k", "v", "tool.ini"));
        }
        EXPECT_EQ(m_windows.read("tool.ini"), before);
        EXPECT_EQ(filesInWindowsDirectory(), std::set<std::string>{"tool.ini"});
    }
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "new", "tool.ini"))
        << "the real calls are back";
    EXPECT_EQ(m_windows.read("tool.ini"), "; keep me\r\n[s]\r\nk=new\r\nother=1\r\n");
}

TEST_F(Profile, AFailedFirstWriteCreatesNoFile)
{
    CallsGuard guard{std::make_unique<FailingCalls>(FailAt::Rename)};
    // With rename failing, no file appears under the new name, and the temporary file is removed.
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "new.ini"));
    EXPECT_TRUE(filesInWindowsDirectory().empty());
}

// A process id that no process has: that of a child already gone and reaped.
pid_t deadProcessId()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // waitpid has reaped the child, so its id is free and names no process until it is reused.
    return pid;
}

// The real calls, but the process dies in the middle of the content, as a killed write does.
class DyingCalls : public win::ProfileFileCalls {
public:
    ssize_t write(int fd, const void* data, size_t size) override
    {
        // At most three bytes reach the temporary file before the process ends without any
        // cleanup, so the half-written file stays behind.
        ProfileFileCalls::write(fd, data, std::min<size_t>(size, 3));
        ::_exit(0);
    }
};

TEST_F(Profile, LeftoversOfAKilledWriteAreCleanedByTheNextWrite)
{
    m_windows.write("tool.ini", "[s]\r\nk=old\r\n");
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        // Only the child installs DyingCalls, so the parent keeps the real calls.
        win::setProfileFileCalls(std::make_unique<DyingCalls>());
        WritePrivateProfileString("s", "k", "lost", "tool.ini");
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    // The killed write must have left at least one file beside tool.ini.
    ASSERT_GT(filesInWindowsDirectory().size(), 1u) << "the killed write left nothing to clean";

    // Another file's leftovers, a name of another pattern and a write of a live process that
    // may still be going on are not this write's to remove.
    const std::string dead = std::to_string(deadProcessId());
    // The test process's parent is alive while the test runs, so its id stands for a live process.
    const std::string live = std::to_string(::getppid());
    m_windows.write(".other.ini.tmp-" + dead + "-0", "x");
    m_windows.write(".tool.ini.tmp-x" + dead + "-0", "x");
    // These leftovers are not this write's to touch: another file's, a name with 'x' before the id
    // that breaks the pattern, and a recent one of a live process.
    m_windows.write(".tool.ini.tmp-" + live + "-7", "in progress");
    // A live process's temporary file that is hours old belongs to no write in progress.
    m_windows.write(".tool.ini.tmp-" + live + "-8", "forgotten");
    // Both the access and the modification time go three hours back, so this live process's file
    // counts as abandoned and is removed.
    const timespec hoursAgo[2] = {{::time(nullptr) - 3 * 3600, 0}, {::time(nullptr) - 3 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_windows.file(".tool.ini.tmp-" + live + "-8").c_str(),
                          hoursAgo, 0),
              0);

    ASSERT_TRUE(WritePrivateProfileString("s", "k", "new", "tool.ini"));
    EXPECT_EQ(m_windows.read("tool.ini"), "[s]\r\nk=new\r\n");
    // Of the leftovers, only the killed write's file and the hours-old file of the live process
    // are gone.
    EXPECT_EQ(filesInWindowsDirectory(),
              (std::set<std::string>{"tool.ini", ".other.ini.tmp-" + dead + "-0",
                                     ".tool.ini.tmp-x" + dead + "-0",
                                     ".tool.ini.tmp-" + live + "-7"}));
}

// The real calls, noting the permissions of the file being written while its content goes in.
class ModeWatchingCalls : public win::ProfileFileCalls {
public:
    // seen is held by reference and must outlive the guard, as it does in the test below.
    explicit ModeWatchingCalls(std::vector<mode_t>& seen) : m_seen(seen) {}
    ssize_t write(int fd, const void* data, size_t size) override
    {
        // fstat on the open descriptor reads the mode the content is being written under.
        struct stat info {};
        ::fstat(fd, &info);
        m_seen.push_back(info.st_mode & 07777);
        return ProfileFileCalls::write(fd, data, size);
    }

private:
    std::vector<mode_t>& m_seen;
};

TEST_F(Profile, TheNewContentIsPrivateUntilItIsWhole)
{
    // With umask 022, a new file ends up 0644, so the expected final mode is fixed whatever the
    // run's own mask.
    const mode_t savedMask = ::umask(022);
    struct Case {
        std::string what;
        std::optional<mode_t> existing;
        mode_t final;
    };
    const std::vector<Case> cases = {
        {"new file", std::nullopt, 0644}, {"file open to all", 0644, 0644},
        {"private file", 0600, 0600},     {"group file", 0660, 0660}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(m_windows.file("tool.ini"));
        if (c.existing) {
            m_windows.write("tool.ini", "[s]\nk=1\n");
            ASSERT_EQ(::chmod(m_windows.file("tool.ini").c_str(), *c.existing), 0);
        }
        std::vector<mode_t> seen;
        {
            CallsGuard guard{std::make_unique<ModeWatchingCalls>(seen)};
            ASSERT_TRUE(WritePrivateProfileString("s", "k", "2", "tool.ini"));
        }
        ASSERT_FALSE(seen.empty());
        // Every write call sees 0600, so no other user can read a partial file, whatever its final
        // mode.
        for (mode_t mode : seen)
            EXPECT_EQ(mode, 0600u) << std::oct << mode;
        struct stat info {};
        ASSERT_EQ(::stat(m_windows.file("tool.ini").c_str(), &info), 0);
        // Once whole, a new file gets 0644 through the umask, and an existing file keeps the mode
        // it had.
        EXPECT_EQ(info.st_mode & 07777, c.final);
    }
    ::umask(savedMask);
}

}  // namespace
