// The trace lines, byte for byte, and the three file outputs: the rich-text capture file, the
// log file and the circular log, with what each does when its file can't be used.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "interceptor/bulwark_state.h"
#include "platform/runtime/err.h"
#include "platform/runtime/files.h"
#include "platform/runtime/format.h"
#include "tests/interceptor/client_fixture.h"
#include "tests/support/foreign_files.h"

namespace {

using bulwark::False;
using bulwark::True;
using clienttest::ClientTest;
using clienttest::kStartLine;
using clienttest::kStopLine;
using clienttest::readFile;

// The exact bytes a capture file opened as new starts with; the first line after it follows the
// last header character directly, with no line break between them.
const std::string kRtfHeader =
    "{\\fonttbl\r\n{\\f0\\fswiss\\fcharset0 ARIAL;}\r\n}\r\n"
    "\\paperw31995 \\margr0\\margl0 \\plain \\fs20 \\cf9";

// Expected capture-file contents. Each trace line already ends in CR LF, so "x\r\n" becomes
// "x\r\n\\par\r\n" after the header.
std::string rtf(const std::vector<std::string>& lines)
{
    std::string text = kRtfHeader;
    for (const std::string& line : lines) text += line + "\\par\r\n";
    return text;
}

// A ring file: the header, then each record NUL-filled to 1024 bytes, in slot order.
std::string ring(const std::vector<std::string>& records, bool header = true)
{
    // The first 512 bytes are the file header, all NUL. With header set, its first five bytes hold
    // the marker the client writes; without it the header stays zero.
    std::string bytes(512, '\0');
    if (header) bytes.replace(0, 5, "HM100");
    for (const std::string& record : records) {
        // A record longer than a slot keeps only its first 1024 bytes, so three records make 512 +
        // 3 * 1024 = 3584 bytes.
        std::string slot = record.substr(0, 1024);
        slot.resize(1024, '\0');
        bytes += slot;
    }
    return bytes;
}

using ClientLines = ClientTest;

// One run through every kind of line: entry, nested entry, note, code pointer, message and both
// exits. The capture file is opened as new (-1) with capture on, and the ring is switched on by
// options 26 and 27 only after bwSTART.
TEST_F(ClientLines, EveryKindOfLineReachesTheCaptureFileTheLogAndTheRing)
{
    captureToLog();
    bwOPTION(14, -1);
    bwRTFOPEN(path("capture.rtf"), -1);
    bwRTFCAPTURE(-1);
    bwSTART();
    bwOPTION(26, path("circ.log"));
    bwOPTION(27, -1);

    // The clock starts at bwSTART, so 250 ms here puts the first entry at 00000.250. The later
    // advances give .251, .300 and .400.
    advance(250);
    bwPUSH("bulwshow", "Sub Command5_Click", "()");
    advance(1);
    // An entry line gets one tab fewer than its level, and a note or code pointer gets as many
    // tabs as the level: none and one for the entries, two for the note at level 2.
    bwPUSH("bulwshow", "Function Twice", "(n=2, s=\"x\")");
    advance(49);
    bwNOTE("a note");
    bwCODEPOINTER();
    // Messages carry neither count nor time and take no number. The note and pointer are 00003 and
    // 00004, and the exit after the message is 00005.
    bwMESSAGE("hello");
    advance(100);
    // Exit lines repeat the entry's argument text, not what bwPOP is given. Here "(ignored)" and
    // "" both print the texts that were pushed.
    bwPOP("bulwshow", "Function Twice", "(ignored)");
    bwPOP("bulwshow", "Sub Command5_Click", "");
    bwSTOP();

    const std::vector<std::string> traced = {
        "[bulwshow32] [00001] [00000.250] ->bulwshow : Sub Command5_Click : ()\r\n",
        "[bulwshow32] [00002] [00000.251] ->\tbulwshow : Function Twice : (n=2, s=\"x\")\r\n",
        "[bulwshow32] [00003] [00000.300] !! \t\ta note\r\n",
        "[bulwshow32] [00004] [00000.300] -- \t\tbulwshow : Function Twice : CODE POINTER = 2\r\n",
        "[bulwshow32]  hello\r\n",
        "[bulwshow32] [00005] [00000.400] <-\tbulwshow : Function Twice : (n=2, s=\"x\")\r\n",
        "[bulwshow32] [00006] [00000.400] <-bulwshow : Sub Command5_Click : ()\r\n",
        std::string(kStopLine),
    };
    // The log and the capture file also get the start line that bwSTART wrote, ahead of the traced
    // ones.
    std::vector<std::string> all = {std::string(kStartLine)};
    all.insert(all.end(), traced.begin(), traced.end());

    EXPECT_EQ(logText(), logged(all));
    EXPECT_EQ(readFile(path("capture.rtf")), rtf(all));
    // The ring was switched on after the start line.
    EXPECT_EQ(readFile(path("circ.log")), ring(traced));
    EXPECT_EQ(state().level, 0);
    // Only numbered lines count: six here, leaving out the start, stop and message lines.
    EXPECT_EQ(state().lineCount, 6);
}

TEST_F(ClientLines, CountsAndTimesPast99999GetMoreDigits)
{
    captureToLog();
    bwSTART();
    state().lineCount = 99999;
    advance(100'000'000);
    bwPUSH("bulwshow", "Sub A", "()");
    // Times accumulate from bwSTART: 100,000,000 + 123,456,789 ms gives 223456.789 s. The note at
    // level 1 gets one tab.
    advance(123'456'789);
    bwNOTE("late");
    EXPECT_EQ(logText(), logged({std::string(kStartLine),
                                 "[bulwshow32] [100000] [100000.000] ->bulwshow : Sub A\r\n",
                                 "[bulwshow32] [100001] [223456.789] !! \tlate\r\n"}));
}

TEST_F(ClientLines, TimesAreMeasuredAcrossTheWrapOfTheMultimediaTimer)
{
    captureToLog();
    // The boot clock starts 100 ms short of 2^32. After 350 ms its low 32 bits read 250, yet the
    // line must still show 350 ms since the start.
    system.millisecondsSinceBoot = (uint64_t{1} << 32) - 100;
    bwSTART();
    advance(350);  // the 32-bit count has wrapped meanwhile
    bwPUSH("bulwshow", "Sub A", "()");
    EXPECT_EQ(logText(), logged({std::string(kStartLine),
                                 "[bulwshow32] [00001] [00000.350] ->bulwshow : Sub A\r\n"}));
}

// ---- include flags ----

struct IncludeCase {
    std::string name;
    // The table below shows arguments appear only for exactly True (-1), while resources and
    // memory take any non-zero value.
    int16_t arguments = False;
    int16_t resources = False;
    int16_t memory = False;
    int16_t user = False;
    bool userHook = false;  // a hook that answers "alice"
    std::string entry;      // the entry line after its arrow
};

// Lets gtest name a failing case by its name instead of dumping its bytes.
void PrintTo(const IncludeCase& c, std::ostream* out)
{
    *out << c.name;
}

// Parts are joined with " : " in this order: arguments, the bracketed resource and memory figures,
// then the user text. The argument text keeps its trailing spaces, so "(x=1)  " plus the separator
// leaves three spaces before the colon. A True user flag with the default hook leaves an empty
// part.
const IncludeCase kIncludeCases[] = {
    {"NothingIncluded", False, False, False, False, false, "bulwshow : Sub Go"},
    {"ArgumentsExactlyTrue", True, False, False, False, false, "bulwshow : Sub Go : (x=1)  "},
    {"ArgumentsMinusTwoAreCut", -2, False, False, False, false, "bulwshow : Sub Go"},
    {"ArgumentsOneAreCut", 1, False, False, False, false, "bulwshow : Sub Go"},
    {"ResourcesOnly", False, True, False, False, false, "bulwshow : Sub Go : [res = 37%]"},
    {"ResourcesAnyNonZero", False, 2, False, False, false, "bulwshow : Sub Go : [res = 37%]"},
    {"MemoryOnly", False, False, True, False, false, "bulwshow : Sub Go : [mem = 123456789]"},
    {"ResourcesAndMemory", False, True, -2, False, false,
     "bulwshow : Sub Go : [res = 37%, mem = 123456789]"},
    {"UserWithTheDefaultHook", False, False, False, True, false, "bulwshow : Sub Go : "},
    {"UserWithAHook", False, False, False, True, true, "bulwshow : Sub Go : alice"},
    {"Everything", True, True, True, True, true,
     "bulwshow : Sub Go : (x=1)   : [res = 37%, mem = 123456789] : alice"},
};

class IncludeFlags : public ClientTest, public testing::WithParamInterface<IncludeCase> {};

TEST_P(IncludeFlags, AddTheirPartsToEntryAndExitLines)
{
    const IncludeCase& c = GetParam();
    // These give res = 37% and the mem figure in the expected lines.
    system.memory.memoryLoad = 37;
    system.memory.availPhys = 123456789;
    if (c.userHook) setUserInfoHook([] { return vb::Variant("alice"); });
    captureToLog();
    bwSTART();
    state().includeArguments = c.arguments;
    state().includeResources = c.resources;
    state().includeMemory = c.memory;
    state().includeUser = c.user;

    bwPUSH("bulwshow", "Sub Go", "(x=1)  ");
    // The exit passes "()", yet the expected exit line equals the entry's, arguments included.
    bwPOP("bulwshow", "Sub Go", "()");

    EXPECT_EQ(logText(), logged({std::string(kStartLine),
                                 "[bulwshow32] [00001] [00000.000] ->" + c.entry + "\r\n",
                                 "[bulwshow32] [00002] [00000.000] <-" + c.entry + "\r\n"}));
}

INSTANTIATE_TEST_SUITE_P(Client, IncludeFlags, testing::ValuesIn(kIncludeCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(ClientLines, AvailableMemoryAbove4GbReadsAsTheLargest32BitFigure)
{
    // 6 GiB does not fit in 32 bits, so the line shows 4294967295, that is 2^32 - 1.
    system.memory.availPhys = 6 * win::fakes::kGiB;
    captureToLog();
    bwSTART();
    state().includeMemory = True;
    bwPUSH("bulwshow", "Sub Go", "()");
    EXPECT_EQ(logText(), logged({std::string(kStartLine),
                                 "[bulwshow32] [00001] [00000.000] ->bulwshow : Sub Go : [mem = "
                                 "4294967295]\r\n"}));
}

// ---- time text and the locale ----

struct SecondsCase {
    std::string name;
    bool commaLocale;
    // When set, written to win.ini before the time is formatted, for the separator lookup to read.
    std::optional<std::string> winIni;
    double seconds;
    std::string text;
};

void PrintTo(const SecondsCase& c, std::ostream* out)
{
    *out << c.name;
}

// With the comma locale, the first character of win.ini's sDecimal names the separator that turns
// into a point: "," or ",x" give a point, while ";" does not occur, so the comma stays. An empty
// value leaves the formatted text as it is, and with no win.ini the result follows the locale.
// 1.0005 rounds up to 00001.001, and 123456.789 keeps all six integer digits.
const SecondsCase kSecondsCases[] = {
    {"PointLocaleNoWinIni", false, std::nullopt, 0.25, "00000.250"},
    {"CommaLocaleNoWinIniAnswersFromTheLocale", true, std::nullopt, 0.25, "00000.250"},
    {"CommaLocaleSaysComma", true, "[intl]\r\nsDecimal=,\r\n", 0.25, "00000.250"},
    {"CommaLocaleEmptySeparatorStaysAsFormatted", true, "[intl]\r\nsDecimal=\r\n", 0.25,
     "00000,250"},
    {"SeparatorThatDoesNotOccur", true, "[intl]\r\nsDecimal=;\r\n", 12.5, "00012,500"},
    {"OnlyTheFirstCharacterOfTheSeparatorCounts", true, "[intl]\r\nsDecimal=,x\r\n", 1.5,
     "00001.500"},
    {"SixIntegerDigits", true, "[intl]\r\nsDecimal=,\r\n", 123456.789, "123456.789"},
    {"Zero", false, std::nullopt, 0, "00000.000"},
    {"RoundsToThreeDecimals", false, std::nullopt, 1.0005, "00001.001"},
};

class TimeText : public ClientTest, public testing::WithParamInterface<SecondsCase> {};

TEST_P(TimeText, HasAPointBeforeThreeDecimals)
{
    const SecondsCase& c = GetParam();
    vb::fakes::ScopedLocale comma{c.commaLocale ? vb::fakes::germanLocale() : vb::fakes::usLocale()};
    if (c.winIni) windows.write("win.ini", *c.winIni);
    EXPECT_EQ(bulwark::pfSeconds(c.seconds), c.text);
}

INSTANTIATE_TEST_SUITE_P(Client, TimeText, testing::ValuesIn(kSecondsCases),
                         [](const auto& info) { return info.param.name; });

// The trace lines lay their count and time out without the picture formatter; whatever the
// locale and win.ini's separator, the texts must be the formatter's own.
TEST_P(TimeText, TraceLinesLayOutTheSameTimeWithoutThePictureFormatter)
{
    const SecondsCase& c = GetParam();
    vb::fakes::ScopedLocale comma{c.commaLocale ? vb::fakes::germanLocale() : vb::fakes::usLocale()};
    if (c.winIni) windows.write("win.ini", *c.winIni);
    // Edge values: the 999/1000 ms boundary, 1005 for rounding, 99,999,999 to 100,000,000 where
    // the integer part widens, the 32-bit maximum, values past 999,999,999 seconds, and negatives.
    for (const int64_t milliseconds :
         {int64_t{0}, int64_t{1}, int64_t{10}, int64_t{999}, int64_t{1000}, int64_t{1005},
          int64_t{1250}, int64_t{99'999'999}, int64_t{100'000'000}, int64_t{4'294'967'295},
          int64_t{999'999'999'999}, int64_t{1'000'000'000'000}, int64_t{-5}, int64_t{-1250}}) {
        std::string text = "[x] [";
        bulwark::appendSeconds(text, milliseconds);
        EXPECT_EQ(text, "[x] [" + bulwark::pfSeconds(static_cast<double>(milliseconds) / 1000.0))
            << milliseconds;
    }
    // Counts are held against Format's "00000" picture, including 100000, where padding stops, and
    // negative values.
    for (const int32_t count : {0, 7, 99999, 100000, 2147483647, -1, -123456}) {
        std::string text = "[";
        bulwark::appendCount(text, count);
        EXPECT_EQ(text, "[" + vb::Format(count, "00000")) << count;
    }
}

// An empty sDecimal is not remembered, so the second call reads win.ini again and finds ","; that
// comma is then kept, and the ";" written afterwards has no effect.
TEST_F(ClientLines, AnEmptyDecimalSeparatorIsAskedForAgainAndAKnownOneIsKept)
{
    vb::fakes::ScopedLocale comma{vb::fakes::germanLocale()};
    windows.write("win.ini", "[intl]\r\nsDecimal=\r\n");
    EXPECT_EQ(bulwark::pfSeconds(2.5), "00002,500");
    windows.write("win.ini", "[intl]\r\nsDecimal=,\r\n");
    EXPECT_EQ(bulwark::pfSeconds(2.5), "00002.500");
    windows.write("win.ini", "[intl]\r\nsDecimal=;\r\n");
    EXPECT_EQ(bulwark::pfSeconds(2.5), "00002.500") << "the separator is read once";
}

TEST_F(ClientLines, CommaLocaleTraceLinesStillCarryAPoint)
{
    vb::fakes::ScopedLocale comma{vb::fakes::germanLocale()};
    windows.write("win.ini", "[intl]\r\nsDecimal=,\r\n");
    captureToLog();
    bwSTART();
    // 1250 ms after bwSTART gives 00001.250 with a point, even though the locale and win.ini both
    // say comma.
    advance(1250);
    bwPUSH("bulwshow", "Sub A", "()");
    EXPECT_EQ(logText(), logged({std::string(kStartLine),
                                 "[bulwshow32] [00001] [00001.250] ->bulwshow : Sub A\r\n"}));
}

// ---- circular log ----

class CircularLog : public ClientTest {
protected:
    // Every CircularLog test starts the client with the ring on at circ.log; option 25, where a
    // test sets it, is the slot count.
    void SetUp() override
    {
        bwSTART();
        bwOPTION(26, path("circ.log"));
        bwOPTION(27, 1);
    }
    std::string ringText() const { return readFile(path("circ.log")); }
};

TEST_F(CircularLog, ThreeSlotsWrapToTheFirstAndALongLineIsCutToOneRecord)
{
    // With three slots, "one", "two" and "three" fill records 1 to 3, and "four" wraps back to
    // record 1.
    bwOPTION(25, 3);
    for (const char* word : {"one", "two", "three", "four"}) bwMESSAGE(word);
    EXPECT_EQ(ringText(), ring({"[bulwshow32]  four\r\n", "[bulwshow32]  two\r\n",
                                "[bulwshow32]  three\r\n"}));

    const std::string longText(1500, 'x');
    bwMESSAGE(longText);  // slot 2
    const std::string bytes = ringText();
    ASSERT_EQ(bytes.size(), 512u + 3 * 1024);
    // The 1514-byte line fills record 2, at offset 512 + 1024 = 1536, with its first 1024 bytes,
    // so its CR LF is lost.
    EXPECT_EQ(bytes.substr(512 + 1024, 1024), ("[bulwshow32]  " + longText).substr(0, 1024));
}

TEST_F(CircularLog, SlotCountBelowOneSendsEveryLineToTheFirstRecord)
{
    // A count of 0 puts "one" and then "two" in record 1, leaving a file of 512 + 1024 bytes.
    bwOPTION(25, 0);
    bwMESSAGE("one");
    bwMESSAGE("two");
    EXPECT_EQ(ringText(), ring({"[bulwshow32]  two\r\n"}));
}

TEST_F(CircularLog, AloneItTakesEntriesAndExitsButNoNotesOrCodePointers)
{
    // With neither log nor capture file, the note and code pointer take no number: the exit is
    // 00002, straight after the entry's 00001.
    bwPUSH("bulwshow", "Sub A", "()");
    bwNOTE("not in the ring");
    bwCODEPOINTER();
    bwPOP("bulwshow", "Sub A", "()");
    EXPECT_EQ(ringText(), ring({"[bulwshow32] [00001] [00000.000] ->bulwshow : Sub A\r\n",
                                "[bulwshow32] [00002] [00000.000] <-bulwshow : Sub A\r\n"}));
}

TEST_F(CircularLog, ANewPathTakesEffectAfterTheNextRecordWithoutAHeader)
{
    bwMESSAGE("one");
    // Changing option 26 while the ring is on does not switch files at once.
    bwOPTION(26, path("circ2.log"));
    bwMESSAGE("two");    // still the old file, which is then closed and the new one opened
    bwMESSAGE("three");  // the new file, slot 3
    EXPECT_EQ(ringText(), ring({"[bulwshow32]  one\r\n", "[bulwshow32]  two\r\n"}));
    // The new file gets no header: its first 512 bytes and the two unused records stay NUL.
    std::string expected = ring({"", "", "[bulwshow32]  three\r\n"}, false);
    EXPECT_EQ(readFile(path("circ2.log")), expected);
}

TEST_F(CircularLog, AnExistingRingKeepsItsOtherRecords)
{
    bwOPTION(27, 0);
    // Written while the ring is off and without a header. Switching on and writing one record
    // overwrites record 1 and the header, leaving "old two" in record 2.
    clienttest::writeFile(path("circ.log"), ring({"old one\r\n", "old two\r\n"}, false));
    bwOPTION(27, 1);
    bwMESSAGE("new");
    EXPECT_EQ(ringText(), ring({"[bulwshow32]  new\r\n", "old two\r\n"}));
}

class RingInMissingFolder : public ClientTest, public testing::WithParamInterface<bool> {};

TEST_P(RingInMissingFolder, SwitchesTheRingOffWithABoxOnlyInTheDevelopmentEnvironment)
{
    // Whether a tracer is attached decides whether the failure to open is reported in a box.
    system.tracerAttached = GetParam();
    captureToLog();
    bwSTART();
    const std::string ringPath = path("missing/circ.log");
    bwOPTION(26, ringPath);
    bwOPTION(27, 1);
    // Queues the OK answer for the one box expected.
    if (GetParam()) boxes->answer(ui::vbOK);

    bwMESSAGE("goes on");

    if (GetParam()) {
        ASSERT_EQ(boxes->shown().size(), 1u);
        EXPECT_EQ(boxes->shown()[0].prompt, "Could not open circular log file " + ringPath);
        EXPECT_EQ(boxes->shown()[0].style, 16);
        EXPECT_EQ(boxes->shown()[0].title, "bulwshow32");
    } else {
        EXPECT_TRUE(boxes->shown().empty());
    }
    // After the failure, option 27 reads back False and the message still reaches the log. A
    // second message brings no second box because the ring stays off.
    EXPECT_EQ(bwOPTION(27, "GET"), vb::Variant(False));
    EXPECT_EQ(logText(), logged({std::string(kStartLine), "[bulwshow32]  goes on\r\n"}));
    bwMESSAGE("no second box");
    EXPECT_EQ(boxes->shown().size(), GetParam() ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Client, RingInMissingFolder, testing::Bool(),
                         [](const auto& info) { return info.param ? "Inside" : "Outside"; });

// ---- log file ----

TEST_F(ClientLines, LogLinesNeedWriteToDiskAsWellAsCapture)
{
    captureToLog();
    // Option 23 at 0 stops log writes even though captureToLog is on.
    bwOPTION(23, 0);
    bwSTART();
    bwPUSH("bulwshow", "Sub A", "()");
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(state().lineCount, 1) << "the line was made all the same";
}

TEST_F(ClientLines, UnusableLogPathsDropLinesAndKeepWhatIsWritten)
{
    clienttest::writeFile(path("trace.log"), "earlier\r\n");
    captureToLog();
    bwRTFOPEN(path("capture.rtf"), 1);
    bwRTFCAPTURE(1);
    bwSTART();

    // A path in a missing folder is refused: option 16 answers "", and the next line misses the
    // log while the capture file still takes it.
    EXPECT_EQ(bwOPTION(16, path("no/such/folder/trace.log")), vb::Variant(""));
    bwMESSAGE("dropped, empty path");
    state().logFile = folder();  // a folder is no file
    vb::Err().Number = 11;
    bwMESSAGE("dropped, a folder");
    EXPECT_EQ(vb::Err().Number, 11) << "the host's current error is left alone";
    state().logFile = path("trace.log");
    bwMESSAGE("written");

    // The log keeps its earlier text and gains only the start line and the one message written
    // once a usable path was set back; the capture file took all three messages.
    EXPECT_EQ(logText(), "earlier\r\n" + logged({std::string(kStartLine), "[bulwshow32]  written\r\n"}));
    EXPECT_EQ(readFile(path("capture.rtf")),
              rtf({std::string(kStartLine), "[bulwshow32]  dropped, empty path\r\n",
                   "[bulwshow32]  dropped, a folder\r\n", "[bulwshow32]  written\r\n"}));
    EXPECT_EQ(vb::FreeFile(), 2) << "no file number is left open but the capture file's";
}

// ---- rich-text capture file ----

using CaptureFile = ClientTest;

TEST_F(CaptureFile, AppendingToAMissingFileCreatesItWithoutHeader)
{
    // Appending (0) to a missing file creates it empty, with no header.
    bwRTFOPEN(path("capture.rtf"), 0);
    EXPECT_TRUE(std::filesystem::exists(path("capture.rtf")));
    EXPECT_EQ(readFile(path("capture.rtf")), "");
    bwRTFCAPTURE(1);
    bwMESSAGE("x");
    // The first message writes the start line ahead of itself, since bwSTART was never called.
    EXPECT_EQ(readFile(path("capture.rtf")), kStartLine.data() + std::string("\\par\r\n") +
                                                 "[bulwshow32]  x\r\n\\par\r\n");
}

TEST_F(CaptureFile, ANewFileReplacesTheOldOneAndAppendingKeepsIt)
{
    clienttest::writeFile(path("capture.rtf"), "old contents");
    // Append mode leaves the existing contents alone; new mode (-1) replaces them with just the
    // header.
    bwRTFOPEN(path("capture.rtf"), 0);
    bwRTFCLOSE();
    EXPECT_EQ(readFile(path("capture.rtf")), "old contents");
    bwRTFOPEN(path("capture.rtf"), -1);
    bwRTFCLOSE();
    EXPECT_EQ(readFile(path("capture.rtf")), kRtfHeader);
}

TEST_F(CaptureFile, OpeningDoesNotSwitchCaptureOnAndClosingSwitchesItOff)
{
    // 1 opens a new file and writes the header, but lines reach it only after bwRTFCAPTURE.
    bwRTFOPEN(path("capture.rtf"), 1);
    bwMESSAGE("not captured");
    bwRTFCAPTURE(1);
    bwMESSAGE("captured");
    bwRTFCLOSE();
    // Closing resets capture to 0, so the message after the close reaches no file.
    EXPECT_EQ(state().rtfCapture, 0);
    bwMESSAGE("after the close");
    EXPECT_EQ(readFile(path("capture.rtf")), kRtfHeader + "[bulwshow32]  captured\r\n\\par\r\n");
}

TEST_F(CaptureFile, WorksWhileTheClientIsDisabled)
{
    // With the client disabled, the capture file still opens with its header and closes, and
    // nothing starts the client.
    bwENABLE(0);
    bwRTFOPEN(path("capture.rtf"), 1);
    bwRTFCAPTURE(1);
    bwRTFCLOSE();
    EXPECT_EQ(readFile(path("capture.rtf")), kRtfHeader);
    EXPECT_FALSE(state().started);
}

TEST_F(CaptureFile, APathThatCantBeOpenedFailsToTheCallerOnlyWhenAppending)
{
    const std::string missing = path("no/such/folder/capture.rtf");
    // Appending to a path in a missing folder raises error 76 to the caller. Opening it as new (1)
    // raises nothing, and later lines still reach the log.
    try {
        bwRTFOPEN(missing, 0);
        ADD_FAILURE() << "no error raised";
    } catch (const vb::RuntimeError& error) {
        EXPECT_EQ(error.number(), 76);
    }
    EXPECT_NO_THROW(bwRTFOPEN(missing, 1));
    captureToLog();
    bwRTFCAPTURE(1);
    bwMESSAGE("still logged");
    EXPECT_EQ(logText(), logged({std::string(kStartLine), "[bulwshow32]  still logged\r\n"}));
}

TEST_F(CaptureFile, ANewFileNamedWithAWildcardDeletesNoOtherFiles)
{
    clienttest::writeFile(path("keep1.rtf"), "one");
    clienttest::writeFile(path("keep2.rtf"), "two");
    // Opening "*.rtf" as new must not remove the existing .rtf files beside it.
    bwRTFOPEN(path("*.rtf"), 1);
    bwRTFCLOSE();
    EXPECT_EQ(readFile(path("keep1.rtf")), "one");
    EXPECT_EQ(readFile(path("keep2.rtf")), "two");
}

// The host may close every file and open its own under the number the client had: the client's
// lines must not land in the host's file.
TEST_F(ClientLines, FilesTheHostOpensUnderTheClientsOldNumbersAreLeftAlone)
{
    bwRTFOPEN(path("capture.rtf"), 1);
    bwRTFCAPTURE(1);
    bwSTART();
    bwOPTION(26, path("circ.log"));
    bwOPTION(27, 1);
    bwMESSAGE("before");
    // The numbers the client holds for its capture and ring files, which the host reuses below.
    const int16_t rtfNumber = state().rtfFile;
    const int16_t ringNumber = state().ringFile;

    // Closes every file and reopens those numbers for the host's own files; the client's next
    // message must leave both empty.
    vb::Close();
    vb::Open(path("host-text.txt"), vb::OpenMode::Output, rtfNumber);
    vb::Open(path("host-data.bin"), vb::OpenMode::Binary, ringNumber);
    bwMESSAGE("after");
    vb::Close();

    EXPECT_EQ(readFile(path("host-text.txt")), "");
    EXPECT_EQ(readFile(path("host-data.bin")), "");
    // The ring opens its file again and goes on; the capture file stays closed.
    EXPECT_EQ(readFile(path("circ.log")), ring({"[bulwshow32]  before\r\n", "[bulwshow32]  after\r\n"}));
    // The capture file holds only the header, the start line and "before".
    EXPECT_EQ(readFile(path("capture.rtf")),
              kRtfHeader + std::string(kStartLine) + "\\par\r\n[bulwshow32]  before\r\n\\par\r\n");
}

// ---- The capture file and the ring where others can write ----

class ClientFilesPlanted : public ClientTest,
                           public testing::WithParamInterface<testsupport::PlantCase> {};

TEST_P(ClientFilesPlanted, CaptureAndRingReachOnlyWhatTheFoldersRulesAllow)
{
    const testsupport::PlantCase& row = GetParam();
    // Rows that give files to another user can't be set up without root.
    if (row.needsRoot && !testsupport::canPlantForeignFiles())
        GTEST_SKIP() << "giving files to another user needs root";
    {
        SCOPED_TRACE("capture file");
        testsupport::PlantedScene scene(row, "capture.rtf");
        int32_t raised = 0;
        try {
            // The client's calls run inside a try, so a refusal is recorded as its error number
            // instead of ending the test.
            bwRTFOPEN(scene.target().string(), 0);
            bwRTFCAPTURE(1);
            bwMESSAGE("captured");
        } catch (const vb::RuntimeError& error) {
            raised = error.number();
        }
        // Closed whether or not opening raised.
        bwRTFCLOSE();
        // Refused, appending fails to the caller as a path that can't be written does.
        EXPECT_EQ(raised, row.reaches ? 0 : 75);
        // A reachable target must change the victim file; a refused one must leave both the victim
        // and the planted file as they were.
        EXPECT_EQ(scene.victimUntouched(), !row.reaches) << scene.victimBytes();
        if (!row.reaches) {
            EXPECT_TRUE(scene.plantedUntouched());
        }
    }
    {
        SCOPED_TRACE("ring");
        testsupport::PlantedScene scene(row, "circ0001.log");
        // The same checks for the ring: switched on at the target and written once, then switched
        // off, with every client file closed before the victim is inspected.
        bwSTART();
        bwOPTION(26, scene.target().string());
        bwOPTION(27, 1);
        bwMESSAGE("ringed");
        bwOPTION(27, 0);
        bulwark::closeClientFiles();
        EXPECT_EQ(scene.victimUntouched(), !row.reaches) << scene.victimBytes();
        if (!row.reaches) {
            EXPECT_TRUE(scene.plantedUntouched());
        }
    }
}

// Each row's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Client, ClientFilesPlanted, testing::ValuesIn(testsupport::plantCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
