// The settings file manager and the recent-file manager, on settings files in temp folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/profile.h"
#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/msgbox.h"
#include "tests/support/foreign_files.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/inimgr.h"
#include "toolkit/rcnflmgr.h"

namespace {

// The shared toolkit fixture supplies the executable's folder `program`, a test `folder`, scripted
// message boxes `boxes`, and `reports()`, the text of the errors reported so far.
class SettingsTest : public toolkittest::ToolkitTest {
protected:
    // A settings file beside the executable, as written.
    std::string writeIni(const std::string& name, const std::string& text) const
    {
        const std::string path = (program / name).string();
        // The file is written in binary, so the \r\n line ends stay exactly as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // A key's value as the file holds it; none when the key is absent.
    static std::optional<std::string> valueOf(const std::string& file, const std::string& section,
                                              const std::string& key)
    {
        std::ifstream in(file, std::ios::binary);
        // A missing or unreadable file gives no value, the same as an absent key.
        if (!in) return std::nullopt;
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The value is parsed from the raw text, so checks see the file as written rather than
        // through the manager under test.
        return win::findProfileValue(text, section, key);
    }
};

// ---- ClassINImanager ----

struct IntCase {
    // This name becomes the case's test name in the instantiation below.
    const char* name;
    std::optional<std::string> stored;  // none: the entry is absent
    int16_t defaultInteger;
    int16_t expected;
    // This is the exact text reports() must hold afterwards; it is empty when nothing should be
    // reported.
    std::string report;
};

// Failing cases print by name.
void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }

class GetIntCases : public SettingsTest, public testing::WithParamInterface<IntCase> {};

TEST_P(GetIntCases, ReadsTheNumberAtTheStart)
{
    const IntCase& c = GetParam();
    // "Other=5" comes first, so the reader must find Level within the section rather than take the
    // first key.
    std::string text = "[Options]\r\nOther=5\r\n";
    if (c.stored) text += "Level=" + *c.stored + "\r\n";
    writeIni("tool.ini", text);
    ClassINImanager ini;
    // GetInt returns DefaultInteger when the entry is absent.
    ini.DefaultInteger = c.defaultInteger;
    EXPECT_EQ(ini.GetInt("Level", "Options", "tool.ini"), c.expected);
    EXPECT_EQ(reports(), c.report);
}

// "2.5" reads as 2 and "3.5" as 4, with halves going to even, and "12abc" keeps its leading
// digits. "12345678" is cut to "1234567", which overflows 16 bits, as does 40000; both report
// error 6 and return 0.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, GetIntCases,
    testing::Values(
        IntCase{"AbsentGivesTheDefault", std::nullopt, -1, -1, ""},
        IntCase{"AbsentWithDefaultZero", std::nullopt, 0, 0, ""},
        IntCase{"HalfRoundsDownToEven", "2.5", -1, 2, ""},
        IntCase{"HalfRoundsUpToEven", "3.5", -1, 4, ""},
        IntCase{"DigitsBeforeLetters", "12abc", -1, 12, ""},
        IntCase{"EmptyValueIsZero", "", -1, 0, ""},
        IntCase{"Negative", "-32768", -1, -32768, ""},
        IntCase{"OnlySevenCharactersAreRead", "12345678", -1, 0,
                "Error  6 , 'Overflow' occurred in INIMGR, GetInt, line  0 \r\n"},
        IntCase{"BeyondSixteenBits", "40000", -1, 0,
                "Error  6 , 'Overflow' occurred in INIMGR, GetInt, line  0 \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// HasOption gives -1 for any nonzero value and 0 for zero. An absent entry goes through GetInt's
// default, so it reads -1 by default and 0 once DefaultInteger is 0.
TEST_F(SettingsTest, HasOptionIsTrueForAnAbsentEntryWhileTheDefaultIsMinusOne)
{
    writeIni("tool.ini", "[Options]\r\nOff=0\r\nOn=2\r\nHuge=99999\r\n");
    ClassINImanager ini;
    EXPECT_EQ(ini.HasOption("Missing", "Options", "tool.ini"), -1);
    EXPECT_EQ(ini.HasOption("Off", "Options", "tool.ini"), 0);
    EXPECT_EQ(ini.HasOption("On", "Options", "tool.ini"), -1);
    ini.DefaultInteger = 0;
    EXPECT_EQ(ini.HasOption("Missing", "Options", "tool.ini"), 0);
    // The overflow is GetInt's to report; HasOption sees 0.
    EXPECT_EQ(ini.HasOption("Huge", "Options", "tool.ini"), 0);
    EXPECT_EQ(reports(), "Error  6 , 'Overflow' occurred in INIMGR, GetInt, line  0 \r\n");
}

struct StrCase {
    const char* name;
    std::optional<std::string> stored;
    int16_t maxLength;
    std::string expected;
    std::string report;
};

// Failing cases print by name.
void PrintTo(const StrCase& c, std::ostream* os) { *os << c.name; }

class GetStrCases : public SettingsTest, public testing::WithParamInterface<StrCase> {};

TEST_P(GetStrCases, ReadsIntoABufferOfMaxStringLength)
{
    const StrCase& c = GetParam();
    std::string text = "[Recent Files]\r\n";
    if (c.stored) text += "1=" + *c.stored + "\r\n";
    writeIni("tool.ini", text);
    ClassINImanager ini;
    ini.DefaultString = "(none)";
    ini.MaxStringLength = c.maxLength;
    EXPECT_EQ(ini.GetStr("1", "Recent Files", "tool.ini"), c.expected);
    EXPECT_EQ(reports(), c.report);
}

INSTANTIATE_TEST_SUITE_P(
    Toolkit, GetStrCases,
    testing::Values(
        StrCase{"AbsentGivesTheDefault", std::nullopt, 1024, "(none)", ""},
        StrCase{"EmptyValueIsEmpty", "", 1024, "", ""},
        StrCase{"ALongValueIsCutToOneLessThanTheBuffer", std::string(1100, 'x'), 1024,
                std::string(1023, 'x'), ""},
        StrCase{"ASmallBuffer", "/usr/bin/tool", 5, "/usr", ""},
        StrCase{"ANegativeBufferIsError5", "/usr/bin/tool", -1, "",
                "Error  5 , 'Invalid procedure call or argument' occurred in INIMGR, GetStr, line  0 \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A bare file name is looked up beside the executable. Only a path with folders reaches elsewhere,
// here data/tool.ini, which holds 7 instead of 3.
TEST_F(SettingsTest, AFileWithoutAFolderLiesBesideTheExecutable)
{
    writeIni("tool.ini", "[Recent Files]\r\nFile Count=3\r\n");
    std::filesystem::create_directories(folder.path() / "data");
    std::ofstream(folder.path() / "data" / "tool.ini", std::ios::binary) << "[Recent Files]\r\nFile Count=7\r\n";
    ClassINImanager ini;
    EXPECT_EQ(ini.GetStr("File Count", "Recent Files", "tool.ini"), "3");
    EXPECT_EQ(ini.GetStr("File Count", "Recent Files", (folder.path() / "data" / "tool.ini").string()), "7");
    // The default file is the executable's name and ".ini", beside it.
    EXPECT_EQ(ini.FileName(), program.path().string() + "/toolsample.ini");
    // The arguments never change the properties.
    ini.setSection("Recent Files");
    ini.setEntry("File Count");
    // writeIni returns a full path, so this names the file beside the executable directly.
    // FileName keeps the name's letter case.
    ini.setFileName(writeIni("toolsample.INI", "[Recent Files]\r\nFile Count=2\r\n"));
    // With no arguments, GetInt uses the Section, Entry and FileName properties.
    EXPECT_EQ(ini.GetInt(), 2);
    // The file argument applies to this call only. It reads tool.ini's 3, and FileName still names
    // toolsample.INI afterwards.
    EXPECT_EQ(ini.GetInt(std::nullopt, std::nullopt, "tool.ini"), 3);
    EXPECT_EQ(ini.FileName(), (program / "toolsample.INI").string());
}

TEST_F(SettingsTest, WritersChangeOnlyTheirEntryAndNeverASectionWithoutAnEntryName)
{
    // Two sections both hold key "1", so the removal must stay within "Recent Files".
    const std::string file = writeIni("tool.ini", "[Recent Files]\r\nFile Count=2\r\n1=/a\r\n2=/b\r\n[Other]\r\n1=/c\r\n");
    ClassINImanager ini;
    ini.RemoveItem(1, "Recent Files", "tool.ini");
    EXPECT_EQ(valueOf(file, "Recent Files", "1"), std::nullopt);
    EXPECT_EQ(valueOf(file, "Recent Files", "2"), "/b");
    EXPECT_EQ(valueOf(file, "Other", "1"), "/c");

    // No entry name at all: nothing is written, the section stays.
    ClassINImanager fresh;
    fresh.PutStr("x", std::nullopt, "Recent Files", "tool.ini");
    fresh.RemoveItem(std::nullopt, "Recent Files", "tool.ini");
    EXPECT_EQ(valueOf(file, "Recent Files", "2"), "/b");
    EXPECT_EQ(valueOf(file, "Recent Files", "File Count"), "2");

    std::string text = "unchanged";
    // PutStr writes the text without changing the caller's string.
    ini.PutStr(text, "Name", "Recent Files", "tool.ini");
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(valueOf(file, "Recent Files", "Name"), "unchanged");
    // A Boolean Variant is written as "True".
    ini.AddItem(vb::Variant(true), "Flag", "Recent Files", "tool.ini");
    EXPECT_EQ(valueOf(file, "Recent Files", "Flag"), "True");
    ini.PutInt(-5, "Level", "Recent Files", "tool.ini");
    EXPECT_EQ(valueOf(file, "Recent Files", "Level"), "-5");
    EXPECT_EQ(reports(), "");
}

// 40000 is above 32767, so PutInt reports error 6 and leaves the old 1 in the file.
TEST_F(SettingsTest, PutIntBeyondSixteenBitsIsReportedAndWritesNothing)
{
    const std::string file = writeIni("tool.ini", "[Options]\r\nLevel=1\r\n");
    ClassINImanager ini;
    ini.PutInt(40000, "Level", "Options", "tool.ini");
    EXPECT_EQ(valueOf(file, "Options", "Level"), "1");
    EXPECT_EQ(reports(), "Error  6 , 'Overflow' occurred in INIMGR, PutInt, line  0 \r\n");
}

// Reading a missing file gives DefaultString and the starting DefaultInteger of -1, and it must
// not create the file.
TEST_F(SettingsTest, AMissingFileGivesTheDefaults)
{
    ClassINImanager ini;
    ini.DefaultString = "none";
    EXPECT_EQ(ini.GetStr("1", "Recent Files", "nothing.ini"), "none");
    EXPECT_EQ(ini.GetInt("1", "Recent Files", "nothing.ini"), -1);
    EXPECT_FALSE(std::filesystem::exists(program / "nothing.ini"));
    // Without a section or entry name there is nothing to read either.
    EXPECT_EQ(ini.GetStr(), "none");
    EXPECT_EQ(ini.GetInt(), -1);
}

// ---- ClassRecentFileManager ----

struct AddCase {
    const char* name;
    std::string stored;                 // the section's lines after its header
    std::string added;
    std::vector<std::string> expected;  // "1".. in order
    // These are used where a shorter list leaves old numbered keys behind in the file.
    std::vector<std::pair<std::string, std::string>> alsoStored;  // other keys that must remain
};

// Failing cases print by name.
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class AddItemCases : public SettingsTest, public testing::WithParamInterface<AddCase> {};

TEST_P(AddItemCases, PutsThePathAtTheTop)
{
    const AddCase& c = GetParam();
    // An empty `stored` writes an empty file, so the section itself is missing.
    const std::string file =
        writeIni("tool.INI", c.stored.empty() ? std::string{} : "[Recent Files]\r\n" + c.stored);
    ClassRecentFileManager recent;
    // Made current beforehand: AddItem reads the maximum before it takes its arguments.
    recent.FileName = "tool.INI";
    recent.AddItem(c.added);
    // File Count is rewritten to the new length, and the numbered keys hold the list newest first.
    EXPECT_EQ(valueOf(file, "Recent Files", "File Count"), std::to_string(c.expected.size()));
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(valueOf(file, "Recent Files", std::to_string(i + 1)), c.expected[i]) << "entry " << i + 1;
    for (const auto& [k, v] : c.alsoStored) EXPECT_EQ(valueOf(file, "Recent Files", k), v) << "key " << k;
    EXPECT_EQ(reports(), "");
}

// The default maximum is 4, so a full list of 4 drops its last entry. A path already listed moves
// to the top instead of appearing twice. A list of 6 is cut to 4, leaving keys 5 and 6 in the
// file. Stored maxima of 0, -3 and 9 read as 4, and 2 is taken.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, AddItemCases,
    testing::Values(
        AddCase{"IntoAFileWithoutTheSection", "", "/a", {"/a"}, {}},
        AddCase{"ListNotFull", "File Count=3\r\n1=/a\r\n2=/b\r\n3=/c\r\n", "/d", {"/d", "/a", "/b", "/c"}, {}},
        AddCase{"TheLastFallsOffAFullList", "File Count=4\r\n1=/d\r\n2=/a\r\n3=/b\r\n4=/c\r\n", "/e",
                {"/e", "/d", "/a", "/b"}, {}},
        AddCase{"AListedPathMovesUp", "File Count=3\r\n1=/a\r\n2=/b\r\n3=/tools/x\r\n", "/tools/x",
                {"/tools/x", "/a", "/b"}, {}},
        AddCase{"TheFirstStaysFirst", "File Count=3\r\n1=/a\r\n2=/b\r\n3=/c\r\n", "/a", {"/a", "/b", "/c"}, {}},
        // Two files that differ in letter case are two files: neither is lost.
        AddCase{"PathsDifferingInCaseAreBothKept", "File Count=3\r\n1=/tmp/a\r\n2=/b\r\n3=/c\r\n", "/tmp/A",
                {"/tmp/A", "/tmp/a", "/b", "/c"}, {}},
        AddCase{"ALongerStoredListIsCutToTheMaximum",
                "File Count=6\r\n1=/1\r\n2=/2\r\n3=/3\r\n4=/4\r\n5=/5\r\n6=/6\r\n", "/z", {"/z", "/1", "/2", "/3"},
                {{"5", "/5"}, {"6", "/6"}}},
        AddCase{"ANegativeCountIsNoList", "File Count=-2\r\n1=/old\r\n", "/a", {"/a"}, {}},
        // A stored maximum no list can have reads as the default 4, and the list is kept.
        AddCase{"AStoredMaximumOfZero", "Max. File Count=0\r\nFile Count=2\r\n1=/a\r\n2=/b\r\n", "/c",
                {"/c", "/a", "/b"}, {}},
        AddCase{"AStoredMaximumBelowZero", "Max. File Count=-3\r\nFile Count=4\r\n1=/a\r\n2=/b\r\n3=/c\r\n4=/d\r\n",
                "/e", {"/e", "/a", "/b", "/c"}, {}},
        AddCase{"AStoredMaximumAboveTheLimit", "Max. File Count=9\r\nFile Count=4\r\n1=/a\r\n2=/b\r\n3=/c\r\n4=/d\r\n",
                "/e", {"/e", "/a", "/b", "/c"}, {}},
        AddCase{"AStoredMaximumOfTwo", "Max. File Count=2\r\nFile Count=2\r\n1=/a\r\n2=/b\r\n", "/c",
                {"/c", "/a"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A window with the recent-file menu of the tools.
class RecentMenuForm : public ui::Form {
public:
    // All items share the name mnuRecentFiles and differ by index. Index 0 is the separator "-",
    // and indexes 1 and up hold the list. Every item starts hidden.
    explicit RecentMenuForm(int16_t items = 5) : Form("frmMain")
    {
        auto* file = new ui::Menu(this, "mnuFile", "&File");
        for (int16_t i = 0; i < items; ++i) {
            auto* item = new ui::Menu(file, "mnuRecentFiles", i == 0 ? "-" : "", i);
            item->setVisible(false);
            recent.push_back(item);
        }
    }
    // These pointers let the tests inspect each item directly.
    std::vector<ui::Menu*> recent;
};

class RecentLoad : public SettingsTest {
protected:
    // Creates an empty file in the test folder and returns its full path, to play a recent file
    // that still exists.
    std::string existing(const std::string& name) const
    {
        const std::string path = (folder.path() / name).string();
        std::ofstream(path) << "";
        return path;
    }
};

TEST_F(RecentLoad, ShowsTheFilesThatExistAndDropsTheOthersOnce)
{
    const std::string a = existing("a.exe");
    const std::string b = (folder.path() / "b.exe").string();  // gone
    const std::string c = existing("c.exe");
    const std::string file = writeIni("tool.INI", "[Recent Files]\r\nFile Count=3\r\n1=" + a + "\r\n2=" + b +
                                                      "\r\n3=" + c + "\r\n");
    auto* form = new RecentMenuForm();
    ClassRecentFileManager recent;
    // One OK is scripted for the single message about the missing file.
    boxes->answer(ui::vbOK);
    recent.Load(*form, std::nullopt, "tool.INI");

    EXPECT_TRUE(form->recent[0]->isVisible());
    // The files that exist are renumbered in menu order, so c, third in the file, shows as "&2".
    EXPECT_EQ(form->recent[1]->Caption(), "&1 " + a);
    EXPECT_EQ(form->recent[2]->Caption(), "&2 " + c);
    EXPECT_TRUE(form->recent[1]->isVisible() && form->recent[2]->isVisible());
    EXPECT_TRUE(form->recent[1]->isEnabled());
    EXPECT_FALSE(form->recent[3]->isVisible());
    EXPECT_FALSE(form->recent[4]->isVisible());
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].prompt,
              "The file '" + b + "' could not be found, it will be removed from your recent file list.");
    EXPECT_EQ(boxes->shown()[0].title, "Recent File Manager");
    EXPECT_EQ(boxes->shown()[0].style, ui::vbInformation);
    // File Count drops to 2, and the two files that exist move to keys 1 and 2.
    EXPECT_EQ(valueOf(file, "Recent Files", "File Count"), "2");
    EXPECT_EQ(valueOf(file, "Recent Files", "1"), a);
    EXPECT_EQ(valueOf(file, "Recent Files", "2"), c);
    EXPECT_EQ(valueOf(file, "Recent Files", "3"), c);  // the old key stays
    EXPECT_EQ(reports(), "");
}

// With no Recent Files section in the file, every item, the separator included, is hidden and no
// message is shown.
TEST_F(RecentLoad, WithoutAListEveryItemIsHiddenAndNothingIsSaid)
{
    writeIni("tool.INI", "[Other]\r\nx=1\r\n");
    auto* form = new RecentMenuForm();
    for (ui::Menu* item : form->recent) item->setVisible(true);
    ClassRecentFileManager recent;
    recent.Load(*form, std::nullopt, "tool.INI");
    for (ui::Menu* item : form->recent) EXPECT_FALSE(item->isVisible());
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(RecentLoad, EntriesAreShownDisabledWhenAskedAndAMissingItemStopsIt)
{
    const std::string a = existing("a.exe");
    const std::string c = existing("c.exe");
    writeIni("tool.INI", "[Recent Files]\r\nFile Count=2\r\n1=" + a + "\r\n2=" + c + "\r\n");
    auto* form = new RecentMenuForm();
    ClassRecentFileManager recent;
    // A fourth argument of false shows the entries disabled.
    recent.Load(*form, std::nullopt, "tool.INI", vb::Variant(false));
    EXPECT_TRUE(form->recent[1]->isVisible());
    EXPECT_FALSE(form->recent[1]->isEnabled());
    EXPECT_FALSE(form->recent[2]->isEnabled());

    // A menu of two items: hiding the missing third ends Load before anything is shown.
    auto* small = new RecentMenuForm(2);
    small->recent[1]->setVisible(true);
    // With no file arguments, Load uses the file from the call above, which lists two files for a
    // menu of only items 0 and 1.
    recent.Load(*small);
    EXPECT_FALSE(small->recent[0]->isVisible());
    EXPECT_FALSE(small->recent[1]->isVisible());
    // The caption is still empty because Load stopped before filling item 1.
    EXPECT_EQ(small->recent[1]->Caption(), "");
    EXPECT_EQ(reports(), "");
    // Stopping this way leaves no pending runtime error.
    EXPECT_EQ(vb::Err().Number, 0);
}

struct LongListCase {
    const char* name;
    std::string files;  // entry i is "+" when its file exists, "-" when it is gone
};

// Failing cases print by name.
void PrintTo(const LongListCase& c, std::ostream* os) { *os << c.name; }

class LoadLongList : public RecentLoad, public testing::WithParamInterface<LongListCase> {};

// A list of eight under a maximum of eight, on the menu of four entries: every file said to be
// removed is removed, wherever it stands, and the files that are there all stay listed.
TEST_P(LoadLongList, RemovesEveryMissingFileItNamesAndKeepsTheRest)
{
    const LongListCase& c = GetParam();
    // A maximum of 8 lets the file keep eight entries, while the menu shows only items 1 to 4.
    std::string section = "[Recent Files]\r\nMax. File Count=8\r\nFile Count=" + std::to_string(c.files.size()) + "\r\n";
    std::vector<std::string> there, gone;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        const std::string name = "p" + std::to_string(i + 1) + ".exe";
        // Only '+' entries get a real file; a '-' entry names a path that is never created.
        const std::string path = c.files[i] == '+' ? existing(name) : (folder.path() / name).string();
        (c.files[i] == '+' ? there : gone).push_back(path);
        section += std::to_string(i + 1) + "=" + path + "\r\n";
    }
    const std::string file = writeIni("tool.INI", section);
    auto* form = new RecentMenuForm();
    ClassRecentFileManager recent;
    // One OK is scripted for each missing file, since each one gets its own message.
    for (std::size_t i = 0; i < gone.size(); ++i) boxes->answer(ui::vbOK);
    recent.Load(*form, std::nullopt, "tool.INI");

    ASSERT_EQ(boxes->shown().size(), gone.size());
    // The messages come in the order of the list.
    for (std::size_t i = 0; i < gone.size(); ++i)
        EXPECT_EQ(boxes->shown()[i].prompt,
                  "The file '" + gone[i] + "' could not be found, it will be removed from your recent file list.");
    for (std::size_t k = 1; k <= 4; ++k) {
        // Item k shows the k-th file that exists, renumbered from 1; for "-++-++-+", item 1 shows
        // p2.exe.
        EXPECT_EQ(form->recent[k]->isVisible(), k <= there.size()) << "item " << k;
        if (k <= there.size()) {
            EXPECT_EQ(form->recent[k]->Caption(), "&" + std::to_string(k) + " " + there[k - 1]);
        }
    }
    // With nothing missing, the file is not rewritten and File Count stays 8. Otherwise it becomes
    // the number of files that exist.
    const std::size_t listed = gone.empty() ? c.files.size() : there.size();
    EXPECT_EQ(valueOf(file, "Recent Files", "File Count"), std::to_string(listed));
    for (std::size_t i = 0; i < there.size(); ++i)
        EXPECT_EQ(valueOf(file, "Recent Files", std::to_string(i + 1)), there[i]) << "entry " << i + 1;
    EXPECT_EQ(reports(), "");

    // What was said at this start is not said again at the next.
    auto* again = new RecentMenuForm();
    // The second Load reads the file as the first one left it, so no message is added.
    recent.Load(*again);
    EXPECT_EQ(boxes->shown().size(), gone.size());
}

INSTANTIATE_TEST_SUITE_P(Toolkit, LoadLongList,
                         testing::Values(LongListCase{"TheFifthIsGone", "++++-+++"},
                                         LongListCase{"AnEarlyOneIsGone", "+-++++++"},
                                         LongListCase{"TheLastIsGone", "+++++++-"},
                                         LongListCase{"SeveralAreGone", "-++-++-+"},
                                         LongListCase{"NoneIsGone", "++++++++"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Paths of any length the system accepts stay whole through the next AddItem.
TEST_F(SettingsTest, LongPathsStayWholeWhenTheListMoves)
{
    // The lengths run just below, at and above 1024, and up to 4095.
    for (const std::size_t length : {std::size_t{1023}, std::size_t{1024}, std::size_t{2500}, std::size_t{4095}}) {
        SCOPED_TRACE(length);
        std::string path = "/deep";
        while (path.size() < length) path += "/" + std::string(std::min<std::size_t>(200, length - path.size() - 1), 'd');
        ASSERT_EQ(path.size(), length);
        const std::string file = writeIni("tool.INI", "[Recent Files]\r\nFile Count=1\r\n1=" + path + "\r\n");
        ClassRecentFileManager recent;
        recent.FileName = "tool.INI";
        recent.AddItem("/b");
        // The old path moves down to key 2 whole, and List(2) reads it back unchanged.
        EXPECT_EQ(valueOf(file, "Recent Files", "2"), path);
        EXPECT_EQ(recent.List(2), path);
        // Adding the long path again moves it to the top. The count stays 2 because the path is
        // not listed twice.
        recent.AddItem(path);
        EXPECT_EQ(valueOf(file, "Recent Files", "1"), path);
        EXPECT_EQ(valueOf(file, "Recent Files", "File Count"), "2");
    }
    EXPECT_EQ(reports(), "");
}

TEST_F(SettingsTest, ListAndListCountReadTheStoredList)
{
    writeIni("tool.INI", "[Recent Files]\r\nFile Count=6\r\n1=/a\r\n2=/b\r\n[Empty]\r\n");
    ClassRecentFileManager recent;
    // The stored count of 6 comes back as 4, although only keys 1 and 2 exist.
    EXPECT_EQ(recent.ListCount(std::nullopt, "tool.INI"), 4);
    EXPECT_EQ(recent.List(2), "/b");  // the file given before stays current
    // Indexes outside the list give "".
    EXPECT_EQ(recent.List(0), "");
    EXPECT_EQ(recent.List(9), "");
    // Naming a section here makes it the manager's Section; "Empty" holds no list, so the count is
    // 0.
    EXPECT_EQ(recent.ListCount("Empty"), 0);
    EXPECT_EQ(recent.Section, "Empty");
    EXPECT_EQ(recent.FileName, "tool.INI");
    // A new manager starts at "recentsys.ini" beside the executable, in "Recent Files".
    ClassRecentFileManager fresh;
    EXPECT_EQ(fresh.FileName, program.path().string() + "/recentsys.ini");
    EXPECT_EQ(fresh.Section, "Recent Files");
    EXPECT_EQ(fresh.ClassName(), "RecentFileManager");
    EXPECT_EQ(fresh.ClassVersion(), "1.00.00");
}

// Max starts at 4, and setMax stores its value under "Max. File Count". 0 and 9 lie outside 1..8,
// so each is reported and the stored 8 stays.
TEST_F(SettingsTest, MaxIsStoredWithinOneToEightAndOtherwiseReported)
{
    const std::string file = writeIni("recentsys.ini", "[Recent Files]\r\nFile Count=1\r\n1=/a\r\n");
    ClassRecentFileManager recent;
    EXPECT_EQ(recent.Max(), 4);
    recent.setMax(8);
    EXPECT_EQ(valueOf(file, "Recent Files", "Max. File Count"), "8");
    EXPECT_EQ(recent.Max(), 8);
    for (int16_t wrong : {0, 9}) recent.setMax(wrong);
    EXPECT_EQ(valueOf(file, "Recent Files", "Max. File Count"), "8");
    const std::string prefix = "Error  65534 , 'The new value to assign to the [object].Max property is "
                               "out-of-bounds.  [object].Max must be between 1 and 8, and it was assigned ";
    EXPECT_EQ(reports(), prefix + "0.' occurred in RCNFLMGR, Max, line  0 \r\n" + prefix +
                             "9.' occurred in RCNFLMGR, Max, line  0 \r\n");
}

TEST_F(SettingsTest, TheMaxErrorCarriesTheClassAsItsSource)
{
    // Passed on to the caller, the reported error shows what the member raised.
    bwcAbort = 0;
    bwcRemote = -1;
    ClassRecentFileManager recent;
    try {
        recent.setMax(-1);
        ADD_FAILURE() << "the error was not passed on";
    } catch (const vb::RuntimeError& error) {
        EXPECT_EQ(error.number(), 65534);
        EXPECT_NE(error.source().find("RecentFileManager"), std::string::npos) << error.source();
        // The raised description has "\r\r" where the reported text in the test above shows two
        // spaces.
        EXPECT_NE(error.description().find("out-of-bounds.\r\r[object].Max must be between 1 and 8, and it "
                                           "was assigned -1."),
                  std::string::npos)
            << error.description();
    }
    // Clearing Err keeps this error from reaching the next test.
    vb::Err().Clear();
}

TEST_F(SettingsTest, RemoveItemTakesTheVeryPathOut)
{
    const std::string file =
        writeIni("recentsys.ini", "[Recent Files]\r\nFile Count=3\r\n1=/a\r\n2=/B\r\n3=/c\r\n");
    ClassRecentFileManager recent;
    // Matching is exact: "/b" does not remove "/B", so the count stays 3 until "/B" itself is
    // given.
    recent.RemoveItem("/b");
    EXPECT_EQ(valueOf(file, "Recent Files", "File Count"), "3");
    recent.RemoveItem("/B");
    EXPECT_EQ(valueOf(file, "Recent Files", "File Count"), "2");
    EXPECT_EQ(valueOf(file, "Recent Files", "1"), "/a");
    EXPECT_EQ(valueOf(file, "Recent Files", "2"), "/c");
    // The removal closes the gap and drops the key that is no longer used.
    EXPECT_EQ(valueOf(file, "Recent Files", "3"), std::nullopt);
}

// About shows a single box titled with the class name, in style 0. Its text starts with the name
// and version and ends with a line break.
TEST_F(SettingsTest, AboutShowsTheClassesBanner)
{
    ClassRecentFileManager recent;
    boxes->answer(ui::vbOK);
    recent.About();
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].title, "RecentFileManager");
    EXPECT_EQ(boxes->shown()[0].style, 0);
    const std::string& text = boxes->shown()[0].prompt;
    EXPECT_TRUE(text.starts_with("Recent File Manager 1.00.00\r\n\r\n")) << text;
    EXPECT_TRUE(text.ends_with("\r\n"));
}

// ---- The recent-file list where others can write ----

class RecentFilesPlanted : public SettingsTest,
                           public testing::WithParamInterface<testsupport::PlantCase> {};

// Each planted case lays out recentsys.ini and its folder as the case chooses. Where the case says
// the target is reached, AddItem must write entry 1 and keep the unrelated "Mine" section.
// Otherwise neither the file the scene calls the victim nor the planted file may change.
TEST_P(RecentFilesPlanted, TheListReachesOnlyWhatTheFoldersRulesAllow)
{
    const testsupport::PlantCase& row = GetParam();
    // Cases that give files to another user can run only as root, so they are skipped otherwise.
    if (row.needsRoot && !testsupport::canPlantForeignFiles())
        GTEST_SKIP() << "giving files to another user needs root";
    testsupport::PlantedScene scene(row, "recentsys.ini");
    ClassRecentFileManager recent;
    // The manager is pointed straight at the scene's target path.
    recent.FileName = scene.target().string();
    recent.AddItem("/work/ledger.dat");
    if (row.reaches) {
        EXPECT_EQ(valueOf(scene.target().string(), "Recent Files", "1"), "/work/ledger.dat");
        EXPECT_EQ(valueOf(scene.target().string(), "Mine", "secret"), "kept");
    } else {
        EXPECT_TRUE(scene.victimUntouched()) << scene.victimBytes();
        EXPECT_TRUE(scene.plantedUntouched());
    }
}

INSTANTIATE_TEST_SUITE_P(Toolkit, RecentFilesPlanted, testing::ValuesIn(testsupport::plantCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
