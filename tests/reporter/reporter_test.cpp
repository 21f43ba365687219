// The tools' reporter: its log record byte for byte, the "Unexpected Error" box and its replies,
// the abort code, the re-raise with a remote error chain to the caller's trap, the mail and its
// outbox, the trace lines, and what bad input from a trap does to all of them.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/kernel/mmtimer.h"
#include "platform/kernel/sysinfo.h"
#include "platform/mail/mail.h"
#include "platform/runtime/err.h"
#include "platform/runtime/trap.h"
#include "platform/ui/msgbox.h"
#include "tests/reporter/reporter_fixture.h"
#include "tests/support/fake_viewer.h"
#include "tests/support/foreign_files.h"

namespace {

using reportertest::ReporterTest;
using reportertest::readFile;

// Tail that ends the description of every re-raised error.
constexpr const char* kTail = "\r\n(handled remotely by Tarnwick Bulwark)";

// ---- The log record ----

struct RecordCase {
    const char* name;
    int32_t number;
    int32_t line;
    std::string description;
    // nullopt passes no argument at all, which the record shows as "<missing module>" or "<missing
    // procedure>".
    std::optional<vb::Variant> module;
    std::optional<vb::Variant> procedure;
    std::string expected;
};

class LogRecord : public ReporterTest, public testing::WithParamInterface<RecordCase> {};

// Log and abort are both on, so bwcERROR writes one record to tools.log, returns 3 without a box,
// and clears the current error.
TEST_P(LogRecord, IsWrittenByteForByte)
{
    const RecordCase& c = GetParam();
    bwcWriteToDisk = -1;
    bwcAbort = -1;
    bwcLogFile = here("tools.log").string();
    // With a zero number and an empty description no current error is set, which the last case
    // uses to get "Error  0 , ''".
    if (c.number != 0 || !c.description.empty()) makeCurrent(c.number, c.description, "X", c.line);
    EXPECT_EQ(bwcERROR(c.module, c.procedure), 3);
    EXPECT_EQ(readFile(here("tools.log")), c.expected);
    EXPECT_EQ(vb::Err().Number, 0);
    EXPECT_EQ(boxes->shown().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Reporter, LogRecord,
    testing::Values(
        RecordCase{"PositiveNumbersPrintedWithBlanks", 53, 0, "File not found", "PRINT",
                   "PrintList",
                   "Error  53 , 'File not found' occurred in PRINT, PrintList, line  0 \r\n"},
        RecordCase{"NegativeNumberHasItsSignAndOneBlank", -2147221499, 120, "Automation failed",
                   "INIMGR", "GetValue",
                   "Error -2147221499 , 'Automation failed' occurred in INIMGR, GetValue, line  "
                   "120 \r\n"},
        RecordCase{"LineBreaksInTheDescriptionBecomeBlanks", 91, 7,
                   "Object gone in X, Y at line number 3\r\n(handled remotely by Tarnwick Bulwark)",
                   "WINCOMPACT", "Load",
                   "Error  91 , 'Object gone in X, Y at line number 3  (handled remotely by "
                   "Tarnwick Bulwark)' occurred in WINCOMPACT, Load, line  7 \r\n"},
        RecordCase{"MissingArgumentsAreNamed", 5, 2, "Invalid procedure call", std::nullopt,
                   std::nullopt,
                   "Error  5 , 'Invalid procedure call' occurred in <missing module>, <missing "
                   "procedure>, line  2 \r\n"},
        RecordCase{"ArgumentsOfAnyTypeAsText", 6, 0, "Overflow", vb::Variant(int16_t{42}),
                   vb::Variant(true),
                   "Error  6 , 'Overflow' occurred in 42, True, line  0 \r\n"},
        RecordCase{"NoCurrentError", 0, 0, "", "INIMGR", "GetValue",
                   "Error  0 , '' occurred in INIMGR, GetValue, line  0 \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Write-to-disk 1 writes just as -1 does. The empty log name becomes "error.log" at the first
// record and stays so, and the second record is appended after the first.
TEST_F(ReporterTest, RecordsAreAppendedAndAnEmptyLogPathBecomesErrorLogForGood)
{
    bwcWriteToDisk = 1;
    bwcAbort = -1;
    makeCurrent(53, "File not found", "WinCompact", 10);
    bwcERROR("PRINT", "PrintList");
    EXPECT_EQ(bwcLogFile, "error.log");
    makeCurrent(11, "Division by zero", "WinCompact", 20);
    bwcERROR("PRINT", "PrintPage");
    EXPECT_EQ(readFile(here("error.log")),
              "Error  53 , 'File not found' occurred in PRINT, PrintList, line  10 \r\n"
              "Error  11 , 'Division by zero' occurred in PRINT, PrintPage, line  20 \r\n");
}

// The folder does not exist. The failed write is swallowed, the box still shows, Ignore still
// gives 2, and no error is left current.
TEST_F(ReporterTest, ALogThatCannotBeWrittenStopsNothing)
{
    bwcWriteToDisk = -1;
    bwcLogFile = here("no/such/folder/error.log").string();
    boxes->answer(ui::vbIgnore);
    makeCurrent(53, "File not found", "WinCompact", 10);
    EXPECT_EQ(bwcERROR("PRINT", "PrintList"), 2);
    EXPECT_EQ(vb::Err().Number, 0);
}

// A description of one MiB is not cut; its closing CRLF becomes the two blanks before the quote.
TEST_F(ReporterTest, AHugeDescriptionGoesWholeIntoOneRecord)
{
    bwcWriteToDisk = -1;
    bwcAbort = -1;
    const std::string huge(1 << 20, 'x');
    makeCurrent(7, huge + "\r\n", "WinCompact", 1);
    bwcERROR("M", "P");
    EXPECT_EQ(readFile(here("error.log")),
              "Error  7 , '" + huge + "  ' occurred in M, P, line  1 \r\n");
}

// ---- The box ----

struct BoxCase {
    const char* name;
    int16_t reply;
    int16_t result;
};

class BoxReply : public ReporterTest, public testing::WithParamInterface<BoxCase> {};

// Each button maps to an action code: Abort to 3, Retry to 1 and Ignore to 2. The box is the same
// in every case, and afterwards both the error and its line read 0.
TEST_P(BoxReply, MapsTheButtonToTheActionCode)
{
    boxes->answer(GetParam().reply);
    makeCurrent(53, "File not found", "WinCompact", 12);
    EXPECT_EQ(bwcERROR("PRINT", "PrintList"), GetParam().result);
    ASSERT_EQ(boxes->shown().size(), 1u);
    const auto& box = boxes->shown().front();
    EXPECT_EQ(box.title, "Unexpected Error");
    EXPECT_EQ(box.style, 18);
    EXPECT_EQ(box.icon, ui::BoxIcon::Critical);
    EXPECT_EQ(box.buttons, (std::vector<int16_t>{ui::vbAbort, ui::vbRetry, ui::vbIgnore}));
    // Here the program is named by the executable's name alone, "wincompact".
    EXPECT_EQ(box.prompt,
              "Tarnwick Bulwark reports wincompact program error #53 (File not found) occured in "
              "module PRINT, PrintList, line 12.");
    EXPECT_EQ(vb::Err().Number, 0);
    EXPECT_EQ(vb::Erl(), 0);
}

INSTANTIATE_TEST_SUITE_P(Reporter, BoxReply,
                         testing::Values(BoxCase{"Abort", ui::vbAbort, 3},
                                         BoxCase{"Retry", ui::vbRetry, 1},
                                         BoxCase{"Ignore", ui::vbIgnore, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Box backend whose message box throws, as with no display; its input box returns no answer.
class BrokenBoxes : public ui::BoxBackend {
public:
    int16_t messageBox(const ui::MessageBoxRequest&) override
    {
        throw std::runtime_error("no display");
    }
    std::optional<std::string> inputBox(const ui::InputBoxRequest&) override { return {}; }
};

TEST_F(ReporterTest, ABoxThatFailsGivesNothingChosen)
{
    // setBoxBackend returns the backend it replaced. It is put back before the checks so that
    // later steps use the recording backend again.
    auto previous = ui::setBoxBackend(std::make_unique<BrokenBoxes>());
    makeCurrent(53, "File not found", "WinCompact", 12);
    const int16_t result = bwcERROR("PRINT", "PrintList");
    ui::setBoxBackend(std::move(previous));
    // A box that throws counts as no button chosen: bwcERROR returns 0 and still clears the error.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(vb::Err().Number, 0);
}

struct PromptCase {
    const char* name;
    int32_t number;
    std::string description;
    std::string source;
    std::optional<vb::Variant> module;
    std::optional<vb::Variant> procedure;
    std::string prompt;
};

class Prompt : public ReporterTest, public testing::WithParamInterface<PromptCase> {};

TEST_P(Prompt, ShowsTheStandardMessageAndTheHint)
{
    const PromptCase& c = GetParam();
    if (c.number != 0) makeCurrent(c.number, c.description, c.source, 30);
    boxes->answer(ui::vbAbort);
    bwcERROR(c.module, c.procedure);
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown().front().prompt, c.prompt);
}

// The brackets hold the run time's standard text for the number, not the error's own description:
// -5 shows "Application-defined or object-defined error" and 75 shows "Path/File access error". A
// hint is added when the description begins with a digit, even for "3 files locked"; a chain in
// the source alone adds none.
INSTANTIATE_TEST_SUITE_P(
    Reporter, Prompt,
    testing::Values(
        PromptCase{"NoCurrentError", 0, "", "", "INIMGR", "GetValue",
                   "Tarnwick Bulwark reports wincompact program error #0 () occured in module "
                   "INIMGR, GetValue, line 0."},
        PromptCase{"MissingArguments", 53, "File not found", "WinCompact", std::nullopt,
                   std::nullopt,
                   "Tarnwick Bulwark reports wincompact program error #53 (File not found) "
                   "occured in module <missing module>, <missing procedure>, line 30."},
        PromptCase{"NegativeNumber", -5, "x", "WinCompact", "M", "P",
                   "Tarnwick Bulwark reports wincompact program error #-5 (Application-defined "
                   "or object-defined error) occured in module M, P, line 30."},
        PromptCase{"ChainInTheDescriptionGivesTheRemoteHint", 53,
                   std::string("1/opt/tools/stampview32!VIEWER!Sub Scan!70!53") + kTail,
                   std::string("1/opt/tools/stampview32!VIEWER!Sub Scan!70!53") + kTail, "M", "P",
                   "Tarnwick Bulwark reports wincompact program error #53 (File not found) "
                   "occured in module M, P, line 30. This error was generated remotely by a "
                   "component of wincompact."},
        PromptCase{"ChainOnlyInTheSourceGivesNoHint", 53,
                   std::string("File not found in A, B at line number 1") + kTail,
                   "1WinCompact!A!B!1!53", "M", "P",
                   "Tarnwick Bulwark reports wincompact program error #53 (File not found) "
                   "occured in module M, P, line 30."},
        PromptCase{"DescriptionBeginningWithADigitCountsAsAChain", 75, "3 files locked",
                   "WinCompact", "M", "P",
                   "Tarnwick Bulwark reports wincompact program error #75 (Path/File access "
                   "error) occured in module M, P, line 30. This error was generated remotely by "
                   "a component of wincompact."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Abort ----

TEST_F(ReporterTest, OnlyExactlyTrueAborts)
{
    // Abort -1 returns 3 with no box even with remote on, so abort wins over the re-raise. Abort 1
    // does not count, and the box asks as usual.
    struct Case {
        int16_t abort;
        int16_t remote;
        bool boxShown;
        int16_t result;
    };
    for (const Case c : {Case{-1, 0, false, 3}, Case{-1, -1, false, 3}, Case{1, 0, true, 1}}) {
        bwcAbort = c.abort;
        bwcRemote = c.remote;
        if (c.boxShown) boxes->answer(ui::vbRetry);
        makeCurrent(53, "File not found", "WinCompact", 12);
        const size_t before = boxes->shown().size();
        EXPECT_EQ(bwcERROR("PRINT", "PrintList"), c.result) << c.abort << "/" << c.remote;
        EXPECT_EQ(boxes->shown().size() - before, c.boxShown ? 1u : 0u);
        // Every route leaves no current error behind.
        EXPECT_EQ(vb::Err().Number, 0);
    }
}

// ---- The re-raise ----

// What the caller's trap found when the reporting procedure handed the error on.
struct Caught {
    // False until the caller's trap has run.
    bool reached = false;
    int32_t number = 0;
    std::string source;
    std::string description;
    // The help file and context are recorded to check that the re-raise carries them over
    // unchanged.
    std::string helpFile;
    int32_t helpContext = 0;
};

// A procedure of a component whose trap reports through bwcERROR and then leaves; called by a
// procedure whose own trap records what reaches it.
Caught callThroughComponent(const std::function<void()>& failing, const char* module,
                            const char* procedure, bool* afterReport = nullptr)
{
    Caught caught;
    vb::TrapRunner caller([&] {
        caught = {true, vb::Err().Number, vb::Err().Source, vb::Err().Description,
                  vb::Err().HelpFile, vb::Err().HelpContext};
        return vb::Resume::ExitPart;
    });
    caller.run({{100, [&] {
                     vb::TrapRunner component([&] {
                         bwcERROR(module, procedure);
                         // Set only if bwcERROR returns; a re-raise skips it.
                         if (afterReport) *afterReport = true;
                         return vb::Resume::ExitPart;
                     });
                     component.run({{12, failing}});
                 }}});
    return caught;
}

TEST_F(ReporterTest, TheReRaiseReachesTheCallersTrapWithTheChainAndTheRemoteDescription)
{
    bwcRemote = -1;
    bool afterReport = false;
    const Caught caught = callThroughComponent(
        [] { vb::Err().Raise(53, std::string("WinCompact"), std::string("File not found"),
                             std::string("TOOLS.HLP"), 4711); },
        "PRINT", "PrintList", &afterReport);
    ASSERT_TRUE(caught.reached);
    EXPECT_FALSE(afterReport) << "the raise leaves bwcERROR at once";
    EXPECT_EQ(caught.number, 53);
    EXPECT_EQ(caught.source, "1WinCompact!PRINT!PrintList!12!53");
    // The description is rewritten with the module, procedure and line, then the tail.
    EXPECT_EQ(caught.description,
              std::string("File not found in PRINT, PrintList at line number 12") + kTail);
    EXPECT_EQ(caught.helpFile, "TOOLS.HLP");
    EXPECT_EQ(caught.helpContext, 4711);
    // No box shows while remote is on.
    EXPECT_EQ(boxes->shown().size(), 0u);
}

struct ChainCase {
    const char* name;
    std::string source;       // of the error the component's trap catches
    // Project name set before the call; a hop made from a chain names it in the new link.
    std::string project;
    const char* module;
    const char* procedure;
    std::string chain;        // the source the caller's trap sees
};

class ChainWriter : public ReporterTest, public testing::WithParamInterface<ChainCase> {};

TEST_P(ChainWriter, WritesTheLinkTheRuleGives)
{
    const ChainCase& c = GetParam();
    vb::SetProjectName(c.project);
    // Remote 1 re-raises just as -1 does, unlike abort, which acts only on -1.
    bwcRemote = 1;
    const Caught caught = callThroughComponent(
        [&] { vb::Err().Raise(91, c.source, std::string("gone")); }, c.module, c.procedure);
    ASSERT_TRUE(caught.reached);
    EXPECT_EQ(caught.source, c.chain);
    EXPECT_EQ(caught.number, 91);
}

// A chain with count 9 and nine links, the first from A and the rest from B.
std::string nineHops()
{
    std::string chain = "9A!m!p!1!91";
    for (int hop = 2; hop <= 9; ++hop) chain += "!B!m!p!1!91";
    return chain;
}

// A source without a leading digit starts count 1 and stays as the first field. A leading digit is
// read as a count and raised by one; the new link names the project, or the executable's name if
// the project name is empty. Bangs in any field become "|". "0x" is not read as a chain, and after
// count 1 it would read as "10x", so a "~" goes between. At the tenth hop "9" becomes "10", and
// later counts are replaced whole.
INSTANTIATE_TEST_SUITE_P(
    Reporter, ChainWriter,
    testing::Values(
        ChainCase{"FirstHopFromOwnCode", "WinCompact", "WinCompact", "PRINT", "PrintList",
                  "1WinCompact!PRINT!PrintList!12!91"},
        ChainCase{"FirstHopFromAComponentKeepsItsSource", "Excel.Application", "WinCompact",
                  "PRINT", "PrintList", "1Excel.Application!PRINT!PrintList!12!91"},
        ChainCase{"SecondHopAddsTheProjectName", "1Comp!A!B!3!91", "WinCompact", "PRINT",
                  "PrintList", "2Comp!A!B!3!91!WinCompact!PRINT!PrintList!12!91"},
        ChainCase{"EmptyProjectNameGivesTheExecutableName", "1Comp!A!B!3!91", "", "M", "P",
                  "2Comp!A!B!3!91!wincompact!M!P!12!91"},
        ChainCase{"LeadingDigitIsTakenForAChain", "5abc", "WinCompact", "M", "P",
                  "6abc!WinCompact!M!P!12!91"},
        ChainCase{"BangsInsideFieldsAreReplaced", "Odd!Source", "WinCompact", "MOD!ULE",
                  "Sub A!B", "1Odd|Source!MOD|ULE!Sub A|B!12!91"},
        ChainCase{"OnlyABang", "!", "WinCompact", "M", "P", "1|!M!P!12!91"},
        ChainCase{"AStartSourceThatWouldLengthenTheCountIsMarked", "0x", "WinCompact", "M", "P",
                  "1~0x!M!P!12!91"},
        ChainCase{"TheTenthHopReplacesTheWholeCount", nineHops(), "WinCompact", "M", "P",
                  "10" + nineHops().substr(1) + "!WinCompact!M!P!12!91"},
        ChainCase{"TheEleventhHopToo", "10" + nineHops().substr(1), "WinCompact", "M", "P",
                  "11" + nineHops().substr(1) + "!WinCompact!M!P!12!91"}),
    [](const auto& info) { return std::string(info.param.name); });

// Remote on with no current error, and bwcERROR called straight from the caller's part, so there
// is nothing to hand on.
TEST_F(ReporterTest, ReRaiseWithNoCurrentErrorRaisesInvalidProcedureCall)
{
    bwcRemote = -1;
    Caught caught;
    vb::TrapRunner caller([&] {
        caught = {true, vb::Err().Number, vb::Err().Source, vb::Err().Description, {}, 0};
        return vb::Resume::ExitPart;
    });
    caller.run({{100, [] { bwcERROR("M", "P"); }}});
    ASSERT_TRUE(caught.reached);
    // Raising number 0 is itself an error: the run time's own 5, with its own texts.
    EXPECT_EQ(caught.number, 5);
    // The source is plain, with no count or links added.
    EXPECT_EQ(caught.source, "WinCompact");
    EXPECT_EQ(caught.description, "Invalid procedure call or argument");
}

// With remote on, the log and the mail are still done before the raise leaves bwcERROR.
TEST_F(ReporterTest, ALogAndAMailStillRunBeforeTheReRaise)
{
    bwcRemote = -1;
    bwcWriteToDisk = -1;
    bwcAddress = "support@example.com";
    const Caught caught = callThroughComponent(
        [] { vb::Err().Raise(53, std::string("WinCompact"), std::string("File not found")); },
        "PRINT", "PrintList");
    ASSERT_TRUE(caught.reached);
    EXPECT_EQ(readFile(here("error.log")),
              "Error  53 , 'File not found' occurred in PRINT, PrintList, line  12 \r\n");
    EXPECT_EQ(mailer->sent.size(), 1u);
}

// ---- The mail ----

TEST_F(ReporterTest, TheMailCarriesTheRecordAsBwerrorLogAndLeavesNoFileBehind)
{
    // Address set and abort on, so the mail goes out with no box shown.
    bwcAddress = "support@example.com";
    bwcAbort = -1;
    makeCurrent(53, "File not found\r\n", "WinCompact", 12);
    bwcERROR("PRINT", "PrintList");
    ASSERT_EQ(mailer->sent.size(), 1u);
    const auto& sent = mailer->sent.front();
    EXPECT_EQ(sent.message.subject, "Remote Error Report From wincompact");
    // The note keeps the description raw, CRLF included, while the attached record turns the CRLF
    // into blanks.
    EXPECT_EQ(sent.message.note,
              "Tarnwick Bulwark reports error 53 (File not found\r\n) occured in wincompact. The "
              "attached log file has complete details.");
    EXPECT_EQ(sent.message.recipient, "support@example.com");
    EXPECT_EQ(sent.message.attachmentName, "bwerror.log");
    // The record is written to a file named "!error!.log" and attached as bwerror.log. That file,
    // its folder and any copy in the current folder are gone afterwards.
    EXPECT_EQ(std::filesystem::path(sent.message.attachmentPath).filename(), "!error!.log");
    EXPECT_EQ(sent.attachment,
              "Error  53 , 'File not found  ' occurred in PRINT, PrintList, line  12 \r\n");
    EXPECT_FALSE(std::filesystem::exists(sent.message.attachmentPath));
    EXPECT_FALSE(std::filesystem::exists(
        std::filesystem::path(sent.message.attachmentPath).parent_path()));
    EXPECT_FALSE(std::filesystem::exists(here("!error!.log")));
}

TEST_F(ReporterTest, NoAddressNoMail)
{
    bwcAbort = -1;
    makeCurrent(53, "File not found", "WinCompact", 12);
    bwcERROR("PRINT", "PrintList");
    // Without an address nothing is sent.
    EXPECT_TRUE(mailer->sent.empty());
}

// Points an environment variable elsewhere for a test and back afterwards.
class EnvironmentVariable {
public:
    // Saves the old value, if there is one, before overwriting it, so the destructor can bring it
    // back.
    EnvironmentVariable(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = ::getenv(name)) m_saved = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Restores the saved value, or unsets the variable if it had none before.
    ~EnvironmentVariable()
    {
        if (m_saved)
            ::setenv(m_name, m_saved->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // Copying is deleted so that the old value is restored only once.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    // The caller's pointer is kept, not copied; the tests pass string literals, which outlive the
    // object.
    const char* m_name;
    std::optional<std::string> m_saved;
};

// With no mail backend there is no server, and the message is written as a file under the data
// folder. HOME and the XDG folders point into a temporary folder so that the outbox lands there.
TEST_F(ReporterTest, WithNoServerSetTheMailLandsInTheOutbox)
{
    testsupport::TempFolder home{"bulwark-reporter-home"};
    const EnvironmentVariable homeVariable("HOME", home.path().string());
    const EnvironmentVariable config("XDG_CONFIG_HOME", (home / "config").string());
    const EnvironmentVariable data("XDG_DATA_HOME", (home / "data").string());
    // setMailBackend returns the recording backend so it can be put back right after the call.
    auto recording = mail::setMailBackend(nullptr);

    bwcAddress = "support@example.com";
    bwcAbort = -1;
    makeCurrent(53, "File not found", "WinCompact", 12);
    bwcERROR("PRINT", "PrintList");
    mail::setMailBackend(std::move(recording));

    const std::filesystem::path outbox = home / "data/tarnwick-bulwark/outbox";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(outbox))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string message = readFile(files.front());
    EXPECT_NE(message.find("Subject: Remote Error Report From wincompact"), std::string::npos);
    EXPECT_NE(message.find("filename=\"bwerror.log\""), std::string::npos);
    // The attachment's file name must not show up anywhere in the written message.
    EXPECT_EQ(message.find("!error!.log"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(here("!error!.log")));
}

// ---- Trace lines ----

class Trace : public ReporterTest {
protected:
    // The viewer's lines after the start line.
    std::vector<std::string> traced() const
    {
        const auto& lines = viewer->lines();
        // An empty list is returned as it is; otherwise the first line, the start line, is
        // dropped.
        return lines.empty() ? lines : std::vector<std::string>(lines.begin() + 1, lines.end());
    }

    void start()
    {
        // The viewer exists only from start() on, so a test can trace before one is running.
        viewer.emplace();
        bwcSTART();
    }

    std::optional<testsupport::FakeViewer> viewer;
};

// While no viewer runs, pushes, pops, a start and an error all leave the count, the depth and the
// viewer handle at 0.
TEST_F(Trace, NothingIsCountedOrSentBeforeAViewerIsFound)
{
    bwcPUSH("M", "P", "()");
    bwcPOP("M", "P", "()");
    bwcSTART();  // no viewer runs
    bwcPUSH("M", "P", "()");
    makeCurrent(53, "File not found", "WinCompact", 12);
    bwcAbort = -1;
    bwcERROR("M", "P");
    EXPECT_EQ(reporter::traceState().lineCount, 0);
    EXPECT_EQ(reporter::traceState().depth, 0);
    EXPECT_EQ(reporter::traceState().viewer, 0);

    // A viewer started later is found by the next search.
    start();
    bwcPUSH("M", "P", "()");
    ASSERT_EQ(viewer->lines().size(), 2u);
    EXPECT_EQ(viewer->lines()[0],
              "[wincompact] 03-03-1997 10:11:12 - start Bulwark client v5.00.00 (COMPACT for "
              "Visual Basic 4.0) data capture\r\n");
    // The first entry after the start line is numbered 00001.
    EXPECT_EQ(viewer->lines()[1], "[wincompact] [00001] [07000.000] ->M : P : ()\r\n");
    // Finding a viewer also sets the process error mode and asks for a timer period of 1.
    EXPECT_EQ(win::GetErrorMode(), reporter::kErrorMode);
    EXPECT_EQ(win::openTimerPeriods(1), 1u);

    // Each later start searches again, announces the program again and asks for the timer again.
    bwcSTART();
    // The second start adds only its start line, which equals the first, and opens a second timer
    // period.
    EXPECT_EQ(viewer->lines().size(), 3u);
    EXPECT_EQ(viewer->lines()[2], viewer->lines()[0]);
    EXPECT_EQ(win::openTimerPeriods(1), 2u);
}

// Entries are indented by the depth before the push and exits by the depth after the pop, so C
// enters and leaves at two tabs. A pop with no arguments prints the missing markers, and a pop at
// depth 0 leaves the depth at 0.
TEST_F(Trace, NestedEntriesAndExitsAreIndentedByDepth)
{
    start();
    bwcPUSH("A", "One", "(1)");
    bwcPUSH("B", "Two", "(2)");
    bwcPUSH("C", "Three");
    bwcPOP("C", "Three");
    bwcPOP("B", "Two", "(2)");
    bwcPOP();
    bwcPOP("X", "Stray", "()");
    EXPECT_EQ(traced(), (std::vector<std::string>{
                            "[wincompact] [00001] [07000.000] ->A : One : (1)\r\n",
                            "[wincompact] [00002] [07000.000] ->\tB : Two : (2)\r\n",
                            "[wincompact] [00003] [07000.000] ->\t\tC : Three : <missing arguments>\r\n",
                            "[wincompact] [00004] [07000.000] <-\t\tC : Three : <missing arguments>\r\n",
                            "[wincompact] [00005] [07000.000] <-\tB : Two : (2)\r\n",
                            "[wincompact] [00006] [07000.000] <-<missing module> : <missing "
                            "procedure> : <missing arguments>\r\n",
                            "[wincompact] [00007] [07000.000] <-X : Stray : ()\r\n"}));
    EXPECT_EQ(reporter::traceState().depth, 0);
}

// The count has at least five digits, so 99999 plus one shows as 100000. The time is milliseconds
// shown as seconds with three decimals: 12,345,678 ms shows as 12345.678.
TEST_F(Trace, TheTimeFieldFollowsTheClockTheLocaleAndTheCount)
{
    start();
    reporter::traceState().lineCount = 99999;
    system.millisecondsSinceBoot = 12'345'678;
    bwcPUSH("M", "P", "()");
    // Past 24.9 days the count read as a signed number is negative.
    system.millisecondsSinceBoot = (uint64_t{1} << 31) + 1500;
    // 2^31 + 1500 ms read as a signed 32-bit number is -2147482148 ms, shown as -2147482.148.
    bwcPOP("M", "P", "()");
    {
        // Inside this block the decimal sign comes from the locale and win.ini, so 2500 ms shows
        // as 00002,500.
        vb::fakes::ScopedLocale german{vb::fakes::germanLocale()};
        windows.write("win.ini", "[intl]\r\nsDecimal=,\r\n");
        system.millisecondsSinceBoot = 2500;
        bwcPUSH("M", "P", "()");
    }
    EXPECT_EQ(traced(), (std::vector<std::string>{
                            "[wincompact] [100000] [12345.678] ->M : P : ()\r\n",
                            "[wincompact] [100001] [-2147482.148] <-M : P : ()\r\n",
                            "[wincompact] [100002] [00002,500] ->M : P : ()\r\n"}));
}

// The error line keeps the number's sign and turns CR and LF into blanks. The second call, made
// with no arguments, finds the error already cleared by the first.
TEST_F(Trace, TheErrorLineCarriesTheDescriptionOnOneLine)
{
    start();
    bwcAbort = -1;
    makeCurrent(-5, "bad\r\nthing", "WinCompact", 40);
    bwcERROR("INIMGR", "GetValue");
    bwcERROR();
    EXPECT_EQ(traced(), (std::vector<std::string>{
                            "[wincompact] ERROR -5 \"bad  thing\" at INIMGR : GetValue : 40\r\n",
                            "[wincompact] ERROR 0 \"\" at <missing module> : <missing procedure> "
                            ": 0\r\n"}));
}

// ---- The error log where others can write ----

class ErrorLogPlanted : public ReporterTest,
                        public testing::WithParamInterface<testsupport::PlantCase> {};

// Each row plants files in a folder others can write to. The record may reach the victim file only
// where the row allows it; otherwise neither file may change. The call returns 3 either way.
TEST_P(ErrorLogPlanted, TheRecordReachesOnlyWhatTheFoldersRulesAllow)
{
    const testsupport::PlantCase& row = GetParam();
    // Rows that hand files to another user are skipped when the test cannot run as root.
    if (row.needsRoot && !testsupport::canPlantForeignFiles())
        GTEST_SKIP() << "giving files to another user needs root";
    // The default log name, in a current folder others may share.
    testsupport::PlantedScene scene(row, "error.log");
    // The current folder becomes the scene's, so the default "error.log" resolves there.
    const testsupport::CurrentFolder inside(scene.folder());
    bwcWriteToDisk = 1;
    bwcAbort = -1;
    makeCurrent(53, "File not found", "WinCompact", 10);
    EXPECT_EQ(bwcERROR("PRINT", "PrintList"), 3);
    const std::string record = "Error  53 , 'File not found' occurred in PRINT, PrintList, line  10 \r\n";
    if (row.reaches) {
        EXPECT_EQ(scene.victimBytes(), std::string(testsupport::PlantedScene::kVictimBytes) + record);
    } else {
        EXPECT_TRUE(scene.victimUntouched()) << scene.victimBytes();
        EXPECT_TRUE(scene.plantedUntouched());
    }
}

INSTANTIATE_TEST_SUITE_P(Reporter, ErrorLogPlanted, testing::ValuesIn(testsupport::plantCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Under POSIX, opening a FIFO for writing waits for a reader. A log that is such a pipe must not
// stop bwcERROR: it has to return within two seconds and still give 3.
TEST_F(ReporterTest, AnErrorLogThatIsAPipeWithoutAReaderDoesNotHoldUpTheErrorRoutine)
{
    const std::filesystem::path fifo = here("error.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    bwcWriteToDisk = 1;
    bwcAbort = -1;
    makeCurrent(53, "File not found", "WinCompact", 10);
    int16_t result = 0;
    EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds{2}, fifo,
                                           [&] { result = bwcERROR("PRINT", "PrintList"); }));
    EXPECT_EQ(result, 3);
}

}  // namespace
