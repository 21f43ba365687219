// The helper module's form, file and text helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/runtime/app.h"
#include "platform/ui/colours.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/msgbox.h"
#include "tests/support/pe_builder.h"
#include "tests/support/runtime_error_of.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/wincompact.h"

namespace {

// Fixture for the helper tests. It adds two things to the shared toolkit fixture: fixed-border
// forms of a given outer size, and a way to write raw bytes to a file in the test folder through
// here().
class FormHelpers : public toolkittest::ToolkitTest {
protected:
    // A form of the given size in twips (outer size, no menu).
    static ui::Form* formOf(const std::string& name, double width, double height)
    {
        auto* form = new ui::Form(name);
        form->setBorderStyle(ui::vbFixedDialog);
        // Move is given the whole outer rectangle at the origin. The centring cases check
        // afterwards that Width() still reads the width passed here.
        form->Move(0, 0, width, height);
        return form;
    }

    void write(const std::string& name, const std::string& bytes) const
    {
        // Binary mode keeps the bytes as given, including CR LF pairs, NUL and high bytes, which
        // the text-detection cases rely on. The temporary stream flushes and closes at the end of
        // the statement, before the helper under test reads the file.
        std::ofstream(here(name), std::ios::binary) << bytes;
    }
};

// ---- CenterForm ----

struct CenterCase {
    // Used both as the suffix of the generated test name and by PrintTo.
    const char* name;
    // Pixel counts handed to the fake screen. At 15 twips a pixel, 1024 x 768 pixels are 15360 x
    // 11520 twips.
    int screenWidth, screenHeight;  // pixels, 15 twips each
    // When false, no main window exists and only the screen size matters.
    bool withMain;
    double mainLeft, mainTop, mainWidth, mainHeight;  // twips
    double width, height;                             // twips
    // The place CenterForm is expected to choose, within half a pixel.
    double left, top;                                 // twips expected
};

// Failing cases print by name.
void PrintTo(const CenterCase& c, std::ostream* os) { *os << c.name; }

class CenterFormCases : public FormHelpers, public testing::WithParamInterface<CenterCase> {};

TEST_P(CenterFormCases, PlacesTheForm)
{
    const CenterCase& c = GetParam();
    // The screen size is set before any form is made, so the centring sees these pixel counts.
    screen->width = c.screenWidth;
    screen->height = c.screenHeight;
    if (c.withMain) {
        ui::Form* main = formOf("frmMain", c.mainWidth, c.mainHeight);
        main->Move(c.mainLeft, c.mainTop);
        // The main window is shown, not only loaded; a merely loaded main window is passed over,
        // as the next test shows.
        main->Show();
    }
    ui::Form* form = formOf("frmPrintOptions", c.width, c.height);
    CenterForm(*form);
    // A form stands on whole pixels (15 twips).
    EXPECT_NEAR(form->Left(), c.left, 7.5);
    EXPECT_NEAR(form->Top(), c.top, 7.5);
    // Centring moves the form without changing its width.
    EXPECT_DOUBLE_EQ(form->Width(), c.width);  // the size stays
}

// Worked cases, on a 15360 x 11520 twip screen. Without a main window: left (15360 − 6000) / 2 =
// 4680, top (11520 − 3000) / 2 = 4260. Over a main window at 1500,1500 sized 9000 x 6000: left
// 1500 + (9000 − 3000) / 2 = 4500, top 1500 + 3000 / 2 = 3000. On a 57600-twip-wide screen: left
// 39990 + 3000 = 42990, top 19995 + 1500 = 21495.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, CenterFormCases,
    testing::Values(
        CenterCase{"OnTheScreenWithoutAMainWindow", 1024, 768, false, 0, 0, 0, 0, 6000, 3000, 4680, 4260},
        CenterCase{"OverTheMainWindow", 1024, 768, true, 1500, 1500, 9000, 6000, 3000, 3000, 4500, 3000},
        CenterCase{"WiderThanTheScreenGoesNegative", 1024, 768, false, 0, 0, 0, 0, 16500, 12000,
                   -1150, -490},
        CenterCase{"OffTheRightEdgeIsPulledBack", 1024, 768, true, 12000, 9000, 6000, 3000, 3000, 1500,
                   12350, 9750},
        // 3840 pixels are 57600 twips: a 16-bit place would overflow here.
        CenterCase{"PlacesBeyond32767TwipsOnAWideScreen", 3840, 2160, true, 39990, 19995, 9000, 6000,
                   3000, 3000, 42990, 21495}),
    [](const auto& info) { return std::string(info.param.name); });

// The main window is loaded but never shown, so CenterForm centres on the screen instead. With the
// fixture's default screen this gives (15360 − 3000) / 2 = 6180 across and (11520 − 3000) / 2 =
// 4260 down. No error is reported.
TEST_F(FormHelpers, CenterFormOfAHiddenMainWindowCentresOnTheScreen)
{
    ui::Form* main = formOf("frmMain", 9000, 6000);
    main->Move(0, 0);
    main->Load();
    ui::Form* form = formOf("frmAbout", 3000, 3000);
    CenterForm(*form);
    EXPECT_DOUBLE_EQ(form->Left(), (15360 - 3000) / 2);
    EXPECT_DOUBLE_EQ(form->Top(), (11520 - 3000) / 2);
    EXPECT_EQ(reports(), "");
}

TEST_F(FormHelpers, CenterOverMainNeedsALoadedMainWindowButNotAVisibleOne)
{
    ui::Form* form = formOf("frmAbout", 3000, 3000);
    // With no frmMain loaded at all, CenterOverMain raises runtime error 91 instead of falling
    // back to the screen.
    EXPECT_EQ(testsupport::errorOf([&] { CenterOverMain(*form); }), 91);
    ui::Form* main = formOf("frmMain", 9000, 6000);
    main->Move(1500, 1500);
    main->Load();
    // Loading is enough here. This gives 1500 + (9000 − 3000) / 2 = 4500 and 1500 + (6000 − 3000)
    // / 2 = 3000.
    CenterOverMain(*form);
    EXPECT_DOUBLE_EQ(form->Left(), 4500);
    EXPECT_DOUBLE_EQ(form->Top(), 3000);
}

TEST_F(FormHelpers, Draw3DFrameDrawsShadowAboveAndRightAndHighlightBelowAndLeft)
{
    ui::Form* form = formOf("frmPrintOptions", 6000, 4000);
    auto* list = new ui::ListBox(form, "List1");
    list->setGeometry(40, 30, 100, 50);
    // Draw3DFrame adds a control array named after the control plus "_3d", holding four lines in
    // the order top, right, bottom, left.
    Draw3DFrame(*list);
    // Looks up one line of that array by index; the cast throws if the item is not a Line.
    auto line = [&](int16_t index) -> ui::Line& {
        return dynamic_cast<ui::Line&>(ui::controlArrayItem(*form, "List1_3d", index));
    };
    // Pixels of the container: from (left - 10, top - 5) round the control, 10 left and 5 up.
    EXPECT_EQ(line(0).geometry(), QRect(30, 25, 101, 1));
    // The list spans x 40..140 and y 30..80. The frame starts at (30, 25), so the right line
    // stands at x 30 + 100 = 130 and is 51 pixels high.
    EXPECT_EQ(line(1).geometry(), QRect(130, 25, 1, 51));
    // The bottom line lies at y 25 + 50 = 75 and shares the top line's left end and length.
    EXPECT_EQ(line(2).geometry(), QRect(30, 75, 101, 1));
    EXPECT_EQ(line(3).geometry(), QRect(30, 25, 1, 51));
    // The top and right lines take the shadow colour, and the bottom and left lines the highlight
    // colour, giving a sunken look.
    EXPECT_EQ(line(0).BorderColor(), ui::vbButtonShadow);
    EXPECT_EQ(line(1).BorderColor(), ui::vbButtonShadow);
    EXPECT_EQ(line(2).BorderColor(), ui::vb3DHighlight);
    EXPECT_EQ(line(3).BorderColor(), ui::vb3DHighlight);
}

TEST_F(FormHelpers, SetFormFontBoldFollowsTheRunningWindows)
{
    // The running system answers as Windows NT 4: not bold.
    ui::Form* form = formOf("frmPrintProgress", 3000, 3000);
    auto* label = new ui::Label(form, "Label1");
    auto* button = new ui::CommandButton(form, "Command1");
    label->setFontBold(true);
    button->setFontBold(true);
    // The timer and line carry no text. SetFormFontBold has to pass over them while it clears bold
    // on the label and the button.
    new ui::Timer(form, "Timer1");
    new ui::Line(form, "Line1");
    SetFormFontBold(*form);
    EXPECT_FALSE(label->FontBold());
    EXPECT_FALSE(button->FontBold());
}

TEST_F(FormHelpers, IsLoadedFindsLoadedFormsByName)
{
    ui::Form* form = formOf("frmMain", 3000, 3000);
    // A form that is constructed but not yet loaded does not count.
    EXPECT_FALSE(IsLoaded("frmMain"));
    form->Load();
    EXPECT_TRUE(IsLoaded("frmMain"));
    // Names are matched without regard to case.
    EXPECT_TRUE(IsLoaded("FRMMAIN"));
    EXPECT_FALSE(IsLoaded("frmSplash"));
}

// ---- files ----

TEST_F(FormHelpers, GetFileVersionReadsThePeVersionResourceOnly)
{
    testsupport::PeOptions options;
    // The fixed version parts 4, 0, 1381 and 65535 come back joined with dots. The last part shows
    // that a full 16-bit value is printed unsigned.
    options.fixed = testsupport::fixedFileInfo(4, 0, 1381, 65535);
    testsupport::writeBytes(here("tool.exe").string(), testsupport::buildPe(options).bytes);
    EXPECT_EQ(GetFileVersion(here("tool.exe").string()), "4.0.1381.65535");

    testsupport::PeOptions bare;
    // The PE is built without a resource section, so there is no version to read.
    bare.withResources = false;
    testsupport::writeBytes(here("bare.exe").string(), testsupport::buildPe(bare).bytes);
    EXPECT_EQ(GetFileVersion(here("bare.exe").string()), "");
    // A file that is not a PE, an ELF program here, and a file that does not exist both give an
    // empty string rather than an error.
    EXPECT_EQ(GetFileVersion("/proc/self/exe"), "");  // an ELF program
    EXPECT_EQ(GetFileVersion(here("missing.exe").string()), "");
}

struct TextCase {
    const char* name;
    // Exact file contents, kept as std::string so embedded NULs survive.
    std::string bytes;
    bool text;
};

// Failing cases print by name.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class IsTextFileCases : public FormHelpers, public testing::WithParamInterface<TextCase> {};

TEST_P(IsTextFileCases, LooksAtTheFirst1024Bytes)
{
    // The probe file is rewritten for each case, then IsTextFile reads it back by path.
    write("probe.dat", GetParam().bytes);
    EXPECT_EQ(IsTextFile(here("probe.dat").string()), GetParam().text);
}

// Tab, CR, LF and backspace count as text. Form feed, escape, DEL and NUL make a file binary.
// Bytes of 0x80 and above pass as text. Only the first 1024 bytes are examined, so a form feed at
// offset 1024 goes unseen. An empty file is text.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, IsTextFileCases,
    testing::Values(TextCase{"TabsBreaksAndBackspaces", "a\tb\r\nc\bd\n", true},
                    TextCase{"FormFeed", "page\fnext", false},
                    TextCase{"Escape", "\x1b[0m", false},
                    TextCase{"Delete", "ab\x7f", false},
                    TextCase{"Nul", std::string("MZ\0\0", 4), false},
                    TextCase{"HighBytes", "caf\xc3\xa9", true},
                    TextCase{"ControlAfterTheFirst1024Bytes", std::string(1024, 'x') + "\f", true},
                    TextCase{"Empty", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormHelpers, IsTextFileOfAMissingFileIsTrue)
{
    // A file that cannot be opened is reported as text, with no error raised.
    EXPECT_TRUE(IsTextFile(here("missing.txt").string()));
}

TEST_F(FormHelpers, HasStartModeLooksForAStartModeLine)
{
    // The key sits at the start of its line, after an indented line that does not count.
    write("with.ini", "[Options]\r\n  x=1\r\nstartmode=2\r\n");
    // The key here is indented, and the other line is MODE alone, so neither is taken as a
    // start-mode line.
    write("without.ini", "[Options]\r\n STARTMODE=2\r\nMODE=1\r\n");
    EXPECT_TRUE(HasStartMode(here("with.ini").string()));
    // NoStartMode gives the opposite answer of HasStartMode for the same file.
    EXPECT_FALSE(NoStartMode(here("with.ini").string()));
    EXPECT_FALSE(HasStartMode(here("without.ini").string()));
    EXPECT_TRUE(NoStartMode(here("without.ini").string()));
    // A missing file raises runtime error 53 instead of giving false.
    EXPECT_EQ(testsupport::errorOf([&] { HasStartMode(here("missing.ini").string()); }), 53);
}

TEST_F(FormHelpers, FillFileListListsTheMatchingFileNames)
{
    // b.log is written before a.log, so the expected order shows the list is sorted, not left in
    // creation order.
    write("b.log", "");
    write("a.log", "");
    write("c.txt", "");
    // A directory whose name matches the pattern must not be listed.
    std::filesystem::create_directory(here("d.log"));
    ui::Form* form = formOf("frmMain", 3000, 3000);
    auto* list = new ui::ListBox(form, "List1");
    // This stale entry shows that FillFileList clears the list before filling it.
    list->AddItem("old entry");
    FillFileList(*list, (folder.path() / "*.log").string());
    ASSERT_EQ(list->ListCount(), 2);
    EXPECT_EQ(list->List(0), "a.log");
    EXPECT_EQ(list->List(1), "b.log");
    // A folder that does not exist empties the list without raising an error.
    FillFileList(*list, (folder.path() / "nothing" / "*.log").string());
    EXPECT_EQ(list->ListCount(), 0);
}

TEST_F(FormHelpers, RemoveFileSaysWhenItCannot)
{
    write("gone.tmp", "x");
    RemoveFile(here("gone.tmp").string());
    EXPECT_FALSE(std::filesystem::exists(here("gone.tmp")));
    EXPECT_TRUE(boxes->shown().empty());

    // The answer is queued before the failing call, so the fake message box can return at once.
    boxes->answer(ui::vbOK);
    RemoveFile(here("never.tmp").string());
    ASSERT_EQ(boxes->shown().size(), 1u);
    // The prompt names the full path and the reason, and is shown with the critical icon and the
    // program's title.
    EXPECT_EQ(boxes->shown()[0].prompt,
              "Could not remove filename '" + here("never.tmp").string() + "' due to File not found");
    EXPECT_EQ(boxes->shown()[0].style, ui::vbCritical);
    EXPECT_EQ(boxes->shown()[0].title, "Tarnwick Bulwark");
}

struct RemoveCase {
    const char* name;
    std::vector<std::string> files;      // in the folder beforehand
    // Taken literally, not as a wildcard pattern.
    std::string named;                   // handed to RemoveFile, inside the folder
    std::vector<std::string> remaining;  // sorted
    // When true, RemoveFile must show exactly one failure box.
    bool box;                            // the failure box is shown
};

// Failing cases print by name.
void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

class RemoveFileCases : public FormHelpers, public testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveFileCases, DeletesExactlyTheNamedFile)
{
    const RemoveCase& c = GetParam();
    const std::filesystem::path dir = here("dir");
    std::filesystem::create_directory(dir);
    // Files go into their own subfolder, so the listing afterwards sees only this case's files.
    for (const std::string& name : c.files) std::ofstream(dir / name) << "x";
    if (c.box) boxes->answer(ui::vbOK);

    const std::string path = (dir / c.named).string();
    RemoveFile(path);

    std::vector<std::string> remaining;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        remaining.push_back(entry.path().filename().string());
    // Directory iteration order is unspecified, so the names are sorted before comparing.
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(remaining, c.remaining);
    if (c.box) {
        ASSERT_EQ(boxes->shown().size(), 1u);
        EXPECT_EQ(boxes->shown()[0].prompt, "Could not remove filename '" + path + "' due to File not found");
        EXPECT_EQ(boxes->shown()[0].style, ui::vbCritical);
    } else {
        EXPECT_TRUE(boxes->shown().empty());
    }
}

// The characters ?, * and [ ] are ordinary characters of a file name. Only a file with exactly
// that name is deleted. When none exists, the failure box appears and files that would match the
// pattern are left alone.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, RemoveFileCases,
    testing::Values(
        RemoveCase{"AQuestionMarkIsACharacterOfTheName", {"lit?x", "litAx", "lit.x"}, "lit?x", {"lit.x", "litAx"},
                   false},
        RemoveCase{"AStarIsACharacterOfTheName", {"*", "a", "b"}, "*", {"a", "b"}, false},
        RemoveCase{"AStarNamingNoFileEmptiesNothing", {"a", "b"}, "*", {"a", "b"}, true},
        RemoveCase{"APatternNamingNoFileLeavesItsMatches", {"litAx", "lit.x"}, "lit?x", {"lit.x", "litAx"}, true},
        RemoveCase{"ABracketIsACharacterOfTheName", {"[ab]", "a", "b"}, "[ab]", {"a", "b"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormHelpers, TheSixteenBitToolsAreLookedForBesideTheExecutable)
{
    // Both tools are looked for in the program folder, which starts empty.
    EXPECT_FALSE(HasFaultWatch16());
    EXPECT_FALSE(HasCodeGauge());
    std::ofstream(program / "faultwatch16.exe") << "";
    // A directory carrying the program's name does not count as the tool.
    std::filesystem::create_directory(program / "codegauge.exe");
    EXPECT_TRUE(HasFaultWatch16());
    EXPECT_FALSE(HasCodeGauge());  // a folder is no program
}

// ---- text ----

struct SplitCase {
    const char* name;
    std::string text;
    // When empty, the overload without a separator is called.
    std::optional<std::string> separator;
    // The expected vector, index 0 included.
    std::vector<std::string> fields;
};

// Failing cases print by name.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTextCases : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextCases, GivesTheFieldsFromIndexOne)
{
    const SplitCase& c = GetParam();
    // The vector starts with a stale entry, to show that SplitText replaces its contents and does
    // not append.
    std::vector<std::string> fields{"stale"};
    if (c.separator)
        SplitText(c.text, fields, *c.separator);
    else
        SplitText(c.text, fields);
    EXPECT_EQ(fields, c.fields);
}

// Index 0 is always an empty string, and fields start at index 1. Without a separator, '=', ' '
// and ',' each split. Two separators in a row give an empty field. A two-character separator never
// splits. Empty text gives two empty entries.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, SplitTextCases,
    testing::Values(
        SplitCase{"AnyOfTheThreeWithoutASeparator", "Max=4 files,now", std::nullopt,
                  {"", "Max", "4", "files", "now"}},
        SplitCase{"TwoInARowGiveAnEmptyField", "a,,b", ",", {"", "a", "", "b"}},
        SplitCase{"OnlyTheGivenSeparator", "a=b,c", ",", {"", "a=b", "c"}},
        SplitCase{"ALongerSeparatorNeverMatches", "a,,b", ",,", {"", "a,,b"}},
        SplitCase{"EmptyText", "", ",", {"", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FieldCase {
    const char* name;
    std::string text;
    std::string separator;
    // One-based field number.
    int16_t n;
    std::string field;
};

// Failing cases print by name.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class GetFieldCases : public testing::TestWithParam<FieldCase> {};

TEST_P(GetFieldCases, GivesTheTrimmedField)
{
    const FieldCase& c = GetParam();
    EXPECT_EQ(DS_GetField(c.text, c.separator, c.n), c.field);
}

// Field numbers above the count, or below 1, give the last field. Blanks around a field are
// trimmed. Text with no separator comes back whole, blanks kept.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, GetFieldCases,
    testing::Values(FieldCase{"First", "a,b,c", ",", 1, "a"}, FieldCase{"Second", "a,b,c", ",", 2, "b"},
                    FieldCase{"Third", "a,b,c", ",", 3, "c"},
                    FieldCase{"BeyondGivesTheLast", "a,b,c", ",", 7, "c"},
                    FieldCase{"BelowOneGivesTheLast", "a,b,c", ",", 0, "c"},
                    FieldCase{"BlanksAreTrimmed", " a , b ,c", ",", 2, "b"},
                    FieldCase{"WithoutTheSeparatorWholeAndUntrimmed", " abc ", ",", 2, " abc "},
                    FieldCase{"ALongerSeparator", "x::y::z", "::", 2, "y"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
