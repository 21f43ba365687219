// The file-version viewer's revision of the reporter: one report text with the executable's full
// path for the box, the log and the mail; the hint that names the component of an incoming chain;
// its chain with the tail in source and description; its trace times counted from the start line
// with "." before the decimals.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/err.h"
#include "platform/runtime/trap.h"
#include "platform/ui/msgbox.h"
#include "tests/reporter/reporter_fixture.h"
#include "tests/support/fake_viewer.h"

namespace {

using reportertest::ReporterTest;
using reportertest::readFile;

// Tail that ends every chain the reporter hands on; when a chain is re-raised again, its old tail
// stays inside it and a new tail goes on the end.
constexpr const char* kTail = "\r\n(handled remotely by Tarnwick Bulwark)";
// Full path the tests expect wherever the report names the program: in the box, the log line, the
// mail's subject and note, and each new chain link.
const std::string kPath = "/opt/tarnwick/bin/wincompact";

// One error with the log on, an address set and Retry chosen. The box prompt, the log line without
// its CRLF and the mail attachment without its CRLF must be the same string, and the call returns
// 1 for Retry.
TEST_F(ReporterTest, TheBoxTheLogAndTheMailHoldTheSameText)
{
    bwcWriteToDisk = -1;
    bwcAddress = "support@example.com";
    boxes->answer(ui::vbRetry);
    makeCurrent(53, "File not found", "WinCompact", 70);
    EXPECT_EQ(bwcERROR("VIEWER", "Sub Scan"), 1);

    // The expected text names the executable by its full path and shows "#53" with the description
    // in brackets.
    const std::string text = "Tarnwick Bulwark reports " + kPath +
                             " program error #53 (File not found) occured in module VIEWER, Sub "
                             "Scan, line 70.";
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown().front().prompt, text);
    EXPECT_EQ(boxes->shown().front().title, "Unexpected Error");
    // Style 18 is the value the other suite checks together with the critical icon and the Abort,
    // Retry and Ignore buttons.
    EXPECT_EQ(boxes->shown().front().style, 18);
    // After the call the log name reads "error.log", which here() finds in the test's folder.
    EXPECT_EQ(bwcLogFile, "error.log");
    EXPECT_EQ(readFile(here("error.log")), text + "\r\n");
    ASSERT_EQ(mailer->sent.size(), 1u);
    const auto& sent = mailer->sent.front();
    // The attachment is the log record itself, CRLF included. It is sent under the name
    // bwerror.log whatever file held it.
    EXPECT_EQ(sent.attachment, text + "\r\n");
    EXPECT_EQ(sent.message.attachmentName, "bwerror.log");
    EXPECT_EQ(sent.message.subject, "Remote Error Report From " + kPath);
    EXPECT_EQ(sent.message.note, "Tarnwick Bulwark reports error 53 (File not found) occured in " +
                                     kPath + ". The attached log file has complete details.");
    // The file behind the attachment is gone once bwcERROR has returned.
    EXPECT_FALSE(std::filesystem::exists(sent.message.attachmentPath));
    // Reporting clears the current error, so its number reads 0 afterwards.
    EXPECT_EQ(vb::Err().Number, 0);
}

struct HintCase {
    const char* name;
    std::string source;
    std::string description;
    std::string ending;   // what follows "line 70" in the report text
};

class Hint : public ReporterTest, public testing::WithParamInterface<HintCase> {};

// With abort on, no box shows, so the log line alone carries the hint. The hint is read from the
// source; a chain held only in the description gives none.
TEST_P(Hint, ComesFromTheSource)
{
    // Abort -1 returns 3 without a box, as the other suite shows; here it only keeps the box out
    // of the way.
    bwcAbort = -1;
    bwcWriteToDisk = -1;
    makeCurrent(53, GetParam().description, GetParam().source, 70);
    bwcERROR("VIEWER", "Sub Scan");
    EXPECT_EQ(readFile(here("error.log")),
              "Tarnwick Bulwark reports " + kPath +
                  " program error #53 (File not found) occured in module VIEWER, Sub Scan, line 70" +
                  GetParam().ending + "\r\n");
}

// Cases. A plain source gives no hint. A two-link chain names its first link's component, not the
// later one. A chain only in the description is ignored. A leading digit with no bang names
// nothing. A count of 10 is cut as a whole, so the component reads "Comp", not "0Comp".
INSTANTIATE_TEST_SUITE_P(
    Reporter, Hint,
    testing::Values(
        HintCase{"OwnCode", "WinCompact", "File not found", "."},
        HintCase{"ChainNamesItsFirstLinkSource",
                 "2/opt/tools/comp!M!P!1!53!/opt/tools/mid!N!Q!2!53" + std::string(kTail), "x",
                 ". This error was generated remotely by /opt/tools/comp, a component of " +
                     kPath + "."},
        HintCase{"ChainInTheDescriptionOnlyGivesNoHint", "WinCompact",
                 "1/opt/tools/comp!M!P!1!53", "."},
        HintCase{"NumberWithoutABangNamesNoComponent", "5abc", "x", "."},
        HintCase{"ACountOfTwoDigitsIsCutWhole", "10Comp!M!P!1!53", "x",
                 ". This error was generated remotely by Comp, a component of " + kPath + "."}),
    [](const auto& info) { return std::string(info.param.name); });

// A line break in any piece of the report (a component's name comes from whoever raised the
// error) must not let that piece write lines of its own into the log.
TEST_F(ReporterTest, EachErrorIsOneLineOfTheLogWhateverItsPiecesHold)
{
    // Start of the report shared by the first two cases; the third writes its own because its path
    // differs.
    const std::string head = "Tarnwick Bulwark reports " + kPath + " program error #53 (File not "
                             "found) occured in module ";
    // Each case puts line breaks into one piece: the first link's component name, the module and
    // procedure, or the executable's path. Each CR and each LF becomes one blank, so "\r\n" turns
    // into two blanks and "Sub\nScan\r" into "Sub Scan ".
    const struct {
        const char* name;
        std::string path, source, module, procedure;
        std::string record;   // the log's content
    } cases[] = {
        {"ComponentOfAChain", kPath,
         "1evil\r\nTarnwick Bulwark reports FORGED line\r\n!M!P!1!1", "VIEWER", "Sub Scan",
         head + "VIEWER, Sub Scan, line 70. This error was generated remotely by evil  Tarnwick "
                "Bulwark reports FORGED line  , a component of " + kPath + ".\r\n"},
        {"ModuleAndProcedure", kPath, "WinCompact", "VIE\r\nWER", "Sub\nScan\r",
         head + "VIE  WER, Sub Scan , line 70.\r\n"},
        {"ExecutablesPath", "/opt/odd\ndir/wincompact", "2Comp!M!P!1!53!X!Y!Z!2!53", "VIEWER",
         "Sub Scan",
         "Tarnwick Bulwark reports /opt/odd dir/wincompact program error #53 (File not found) "
         "occured in module VIEWER, Sub Scan, line 70. This error was generated remotely by Comp, "
         "a component of /opt/odd dir/wincompact.\r\n"},
    };
    for (const auto& c : cases) {
        // Deleting the log first makes the expected record the whole file, not something appended
        // after the previous case.
        std::filesystem::remove(here("error.log"));
        // Boxes already recorded, because the recorder keeps every box shown during the test
        // across all cases.
        const std::size_t shownBefore = boxes->shown().size();
        // Both path fields of the executable take the case's path, so the path case reaches the
        // report whichever field it reads.
        system.executable = {0x400000, c.path, c.path};
        bwcWriteToDisk = -1;
        // Ignore makes bwcERROR return 2 and go on without re-raising.
        boxes->answer(ui::vbIgnore);
        makeCurrent(53, "File not found", c.source, 70);
        EXPECT_EQ(bwcERROR(c.module, c.procedure), 2) << c.name;
        EXPECT_EQ(readFile(here("error.log")), c.record) << c.name;
        // The box still shows the very text the log holds.
        ASSERT_EQ(boxes->shown().size(), shownBefore + 1) << c.name;
        // The prompt differs from the log only by the log's closing CRLF.
        EXPECT_EQ(boxes->shown().back().prompt + "\r\n", c.record) << c.name;
    }
}

// What the caller's trap finds when the viewer's procedure hands the error on.
struct Caught {
    // Stays false unless the caller's trap ran, so an error that never arrived can be told apart
    // from one with empty fields.
    bool reached = false;
    int32_t number = 0;
    std::string source;
    std::string description;
};

Caught reRaised(const std::string& source)
{
    Caught caught;
    vb::TrapRunner caller([&] {
        caught = {true, vb::Err().Number, vb::Err().Source, vb::Err().Description};
        // ExitPart ends the caller's part after the copy, so the error goes no further.
        return vb::Resume::ExitPart;
    });
    caller.run({{100, [&] {
                     vb::TrapRunner viewer([] {
                         bwcERROR("VIEWER", "Sub Scan");
                         return vb::Resume::ExitPart;
                     });
                     // 70 is the line the raise is made at; it comes back as the line field of the
                     // new chain link.
                     viewer.run({{70, [&] {
                                      vb::Err().Raise(53, source, std::string("File not found"));
                                  }}});
                 }}});
    return caught;
}

TEST_F(ReporterTest, TheChainStartsFromTheExecutablesPathAndCarriesTheTail)
{
    // Remote on: bwcERROR hands the error up instead of returning an action code, so no box
    // appears, as the last check confirms.
    bwcRemote = -1;
    const Caught first = reRaised("WinCompact");
    ASSERT_TRUE(first.reached);
    // A first link: count 1, then the executable path, module, procedure, line and number
    // separated by bangs, then the tail. The raise's source WinCompact does not appear; the path
    // takes its place.
    const std::string chain = "1" + kPath + "!VIEWER!Sub Scan!70!53" + kTail;
    EXPECT_EQ(first.number, 53);
    EXPECT_EQ(first.source, chain);
    // Source and description receive the same chain.
    EXPECT_EQ(first.description, chain);

    // Feeding the first chain back in as the source makes a second hop.
    const Caught second = reRaised(chain);
    // Second hop: the count goes from 1 to 2 and the old link stays with its old tail. Then come a
    // bang, the new link and a new tail.
    EXPECT_EQ(second.source, "2" + chain.substr(1) + "!" + kPath + "!VIEWER!Sub Scan!70!53" + kTail);
    EXPECT_EQ(second.description, second.source);
    EXPECT_EQ(boxes->shown().size(), 0u);
}

TEST_F(ReporterTest, AFailedLogStillNamesThePathInTheChain)
{
    bwcRemote = -1;
    bwcWriteToDisk = -1;
    // The log's folder does not exist, so the write fails, yet the chain must still be built with
    // the path.
    bwcLogFile = here("missing/folder/error.log").string();
    const Caught caught = reRaised("1Comp!M!P!1!53");
    EXPECT_EQ(caught.source, "2Comp!M!P!1!53!" + kPath + "!VIEWER!Sub Scan!70!53" + kTail);
}

TEST_F(ReporterTest, ABangInThePathIsReplacedInTheChain)
{
    // A bang in the path would split a link's fields, so the chain writes it as "|".
    system.executable = {0x400000, "/opt/odd!dir/wincompact", "/opt/odd!dir/wincompact"};
    bwcRemote = -1;
    const Caught caught = reRaised("WinCompact");
    EXPECT_EQ(caught.source, std::string("1/opt/odd|dir/wincompact!VIEWER!Sub Scan!70!53") + kTail);
}

TEST_F(ReporterTest, TraceTimesCountFromTheStartWithAPoint)
{
    // Pushed before bwcSTART, this entry is neither sent nor counted, so the first traced entry
    // below is numbered 00001.
    bwcPUSH("M", "P", "()");  // before the start: nothing
    // The locale and win.ini both give a comma as the decimal sign, yet the trace time still shows
    // a point.
    vb::fakes::ScopedLocale german{vb::fakes::germanLocale()};
    windows.write("win.ini", "[intl]\r\nsDecimal=,\r\n");
    testsupport::FakeViewer viewer;
    // The start line is written and times are counted from here: 1500 ms later shows as 00001.500,
    // and 250 ms more as 00001.750.
    bwcSTART();
    system.millisecondsSinceBoot += 1500;
    bwcPUSH("VIEWER", "Sub Scan", "(C:)");
    system.millisecondsSinceBoot += 250;
    bwcPOP("VIEWER", "Sub Scan", "(C:)");
    // Abort keeps the box away; the error line still goes to the viewer.
    bwcAbort = -1;
    makeCurrent(53, "File not found", "WinCompact", 70);
    bwcERROR("VIEWER", "Sub Scan");
    EXPECT_EQ(viewer.lines(),
              (std::vector<std::string>{
                  "wincompact START BULWARK 5.0 (Compact) 03-03-1997,10:11:12\r\n",
                  "[wincompact] [00001] [00001.500] ->VIEWER : Sub Scan : (C:)\r\n",
                  "[wincompact] [00002] [00001.750] <-VIEWER : Sub Scan : (C:)\r\n",
                  "[wincompact] ERROR 53 \"File not found\" at VIEWER : Sub Scan : 70\r\n"}));
}

}  // namespace
