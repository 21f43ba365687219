// The error log: the report byte for byte, its print zones, the staircase of its call tree, the
// code-pointer rows of the entry blocks, where it goes when no path is set, and what a log that
// can't be written does.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "interceptor/bulwark_state.h"
#include "platform/runtime/err.h"
#include "platform/runtime/files.h"
#include "tests/interceptor/client_fixture.h"
#include "tests/support/foreign_files.h"

namespace {

using clienttest::ClientTest;
using clienttest::readFile;
using clienttest::writeFile;

// Fourteen blanks open every indented row of the report. callTree strips exactly these 14 columns,
// and the label test checks them, so a zone of any other width shows up as a mismatch.
const std::string kZone(14, ' ');
// The report's expected first line. The append test moves the clock and then compares only past
// the 19-character time stamp, so the stamp is the only part that follows the clock.
const std::string kStart =
    "03-03-1997 10:11:12 - start Bulwark client v5.00.03 (for Visual Basic 4.0) data capture\r\n";
const std::string kStop =
    "03-03-1997 10:11:12 - stop Bulwark client v5.00.03 (for Visual Basic 4.0) data capture\r\n";
// The separator row written straight after the start line: 65 asterisks and CR LF.
const std::string kStars = std::string(65, '*') + "\r\n";

// The lines of a text, each without its CR LF.
std::vector<std::string> linesOf(const std::string& text)
{
    // Splits on CR LF only. Empty lines in the middle are kept, and callTree relies on them to
    // find the end of its section. A trailing CR LF adds no empty last element, and empty text
    // yields no lines.
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find("\r\n", from);
        // A piece without a final CR LF is still returned. Example: "a\r\n\r\nb" goes to "a" (from
        // 3), then "" (from 5), then "b" here.
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

// Runs the test inside the executable's temp folder, where a log without folder lands.
class InFolder {
public:
    // The saved folder is taken before the change, so the destructor can restore it even if the
    // test fails midway.
    explicit InFolder(const std::string& folder) : m_saved(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder()
    {
        // Uses the error_code overload so that a failed restore can't throw out of a destructor.
        std::error_code ignored;
        std::filesystem::current_path(m_saved, ignored);
    }
    // Copying is deleted so that exactly one object restores the saved folder.
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path m_saved;
};

// Each test gets a fresh fixture, so state set by one test or parameter case never leaks into the
// next.
class ErrorLog : public ClientTest {
protected:
    ErrorLog()
    {
        // These three numbers surface in the header as "ver 2.1.7".
        vb::App().Major = 2;
        vb::App().Minor = 1;
        vb::App().Revision = 7;
        // Holds one slot per level number, 0 through kMaxLevel, so a level indexes it directly.
        // Zero means no code row; the tree cases write only the slots they list.
        state().codePointers.assign(bulwark::kMaxLevel + 1, 0);
        // The default target. Tests that need an empty, unwritable or planted log overwrite it
        // after construction.
        state().logFile = path("error.log");
    }

    // The snapshot of a trace: the level at the error, then the stored text of each level.
    void trace(const std::vector<std::string>& levels)
    {
        // The first element is the level count with a leading blank, then one text per level. For
        // three levels this gives {" 3", L1, L2, L3}.
        state().traceSnapshot = {" " + std::to_string(levels.size())};
        state().traceSnapshot.insert(state().traceSnapshot.end(), levels.begin(), levels.end());
    }

    static std::string level(int number, const std::string& location)
    {
        // Produces " N : ", then N-1 tabs, then the location. For example, level(3, "x") gives " 3
        // : \t\tx". The report does not copy this text: its rows carry a Call/Trap/Error word and
        // their own tab count.
        return " " + std::to_string(number) + " : " + std::string(static_cast<size_t>(number - 1), '\t') +
               location;
    }

    // The example of the log's call tree: level 2 traps error 11 that level 3 raised untrapped.
    void localErrorThreeLevelsDown()
    {
        trace({level(1, "bulwshow : Sub Command1_Click : ()"),
               level(2, "bulwshow : Function OpenLedger : (Drive$=a)"),
               level(3, "bulwshow : Sub ReadLedger : ()")});
        // The fields are source, module, procedure, line, error number, description and category,
        // followed by two values that these tests leave empty or zero.
        bulwark::ErrorEntry& error = state().errors[0];
        error = {"bulwshow32 (local)", "bulwshow", "Function OpenLedger << Sub ReadLedger", 40, 11,
                 "Division by zero", "Math error", "", 0};
        // With no hops only errors[0] is printed, so the report has a single "Error 0" block.
        state().hopCount = 0;
        // Printed verbatim under "System State Information" with a CR LF appended. Compare the
        // remote case, whose text already ends in CR LF and so leaves an empty line.
        state().keptSystemText = "Operating System\tLinux 6.1\r\nMemory Load\t25%";
        // Printed inside the print zone under "User Said". An empty text still gets its line of 14
        // blanks.
        state().keptUserText = "I opened the ledger.";
    }

    // A chain of two links received by the procedure at level 1, which reports it itself.
    void remoteChainOfTwo()
    {
        trace({level(1, "bulwshow : Sub Command6_Click : ()")});
        auto& e = state().errors;
        // Each link's fields hold the chain from that link outward, joined with " << ". The tree
        // turns e[1] and e[2] into Call rows built from the first part of source, module and
        // procedure, for example "LedgerSrv (remote) : LEDGER : Post".
        e[0] = {"bulwshow32 (local) << LedgerSrv (remote) << StoreSrv (remote)",
                "bulwshow << LEDGER << STORE",
                "Sub Command6_Click << Post << Save",
                60,
                440,
                "Remote Automation error",
                "Object Linking and Embedding",
                "",
                0};
        e[1] = {"LedgerSrv (remote) << StoreSrv (remote)", "LEDGER << STORE", "Post << Save", 120, 3021,
                "No current record.", "Object Linking and Embedding", "", 0};
        e[2] = {"StoreSrv (remote)", "STORE", "Save", 0, 53, "File not found",
                "Object Linking and Embedding", "", 0};
        // Two hops print three entry blocks, Error 0 to Error 2, that is hopCount + 1.
        state().hopCount = 2;
        state().keptSystemText = "System information not available.\r\n";
        state().keptUserText = "";
    }

    std::string header() const
    {
        // The line after the stars is the fixture folder followed by "/bulwshow32 ver 2.1.7".
        return kStart + kStars + folder() + "/bulwshow32 ver 2.1.7\r\n" + "Error Information\r\n";
    }

    std::string logged() const { return readFile(path("error.log")); }

    // The rows under "Call Tree & Arguments", each without its first 14 blanks.
    std::vector<std::string> callTree() const
    {
        // If the heading is missing this returns no rows, which fails any case that expects some.
        const std::vector<std::string> lines = linesOf(logged());
        std::vector<std::string> rows;
        bool inside = false;
        for (const std::string& line : lines) {
            if (line == "Call Tree & Arguments") {
                inside = true;
                continue;
            }
            if (!inside) continue;
            // The first empty line ends the section, before "System State Information".
            if (line.empty()) break;
            // A row that lacks the zone is kept with a marker, so the failure shows it instead of
            // silently trimming other text.
            rows.push_back(line.substr(0, 14) == kZone ? line.substr(14) : "<no zone> " + line);
        }
        return rows;
    }

    // Members are built after the ClientTest base, so folder() is ready here. They are destroyed
    // before the base, so the folder is restored before ClientTest tears down. A relative log path
    // such as "bwerror.log" lands in folder().
    InFolder inFolder{folder()};
};

TEST_F(ErrorLog, LocalErrorThreeLevelsDownIsWrittenByteForByte)
{
    localErrorThreeLevelsDown();
    bulwark::pfLogError();

    const std::string expected =
        header() +
        "Error 0\r\n" +
        kZone + "Category      Math error\r\n" +
        kZone + "Source        bulwshow32 (local)\r\n" +
        kZone + "Module        bulwshow\r\n" +
        kZone + "Procedure     Function OpenLedger << Sub ReadLedger\r\n" +
        kZone + "Line Number   40\r\n" +
        kZone + "Error No.     11\r\n" +
        kZone + "Description   Division by zero\r\n" +
        "\r\n"
        "\r\n"
        "Call Tree & Arguments\r\n" +
        kZone + " 1 : Call\tbulwshow : Sub Command1_Click : ()\r\n" +
        kZone + " 2 : Call\t\tbulwshow : Function OpenLedger : (Drive$=a)\r\n" +
        kZone + " 3 : Trap\t\t\tRuntime error 11, Division by zero on line 40\r\n" +
        kZone + " 4 : Call\t\t\t\tbulwshow : Sub ReadLedger : ()\r\n" +
        kZone + " 5 : Error\t\t\t\tRuntime error 11, Division by zero\r\n" +
        "\r\n"
        "System State Information\r\n"
        "Operating System\tLinux 6.1\r\nMemory Load\t25%\r\n"
        "User Said\r\n" +
        kZone + "I opened the ledger.\r\n" +
        kStop;
    EXPECT_EQ(logged(), expected);
}

// The level-1 procedure traps error 440. Each remote link adds a Call row and an Error row one tab
// deeper. The last Error row omits " on line" because that link's line is 0.
TEST_F(ErrorLog, RemoteChainOfTwoLinksIsWrittenByteForByte)
{
    remoteChainOfTwo();
    bulwark::pfLogError();

    const std::string expected =
        header() +
        "Error 0\r\n" +
        kZone + "Category      Object Linking and Embedding\r\n" +
        kZone + "Source        bulwshow32 (local) << LedgerSrv (remote) << StoreSrv (remote)\r\n" +
        kZone + "Module        bulwshow << LEDGER << STORE\r\n" +
        kZone + "Procedure     Sub Command6_Click << Post << Save\r\n" +
        kZone + "Line Number   60\r\n" +
        kZone + "Error No.     440\r\n" +
        kZone + "Description   Remote Automation error\r\n" +
        "\r\n"
        "Error 1\r\n" +
        kZone + "Category      Object Linking and Embedding\r\n" +
        kZone + "Source        LedgerSrv (remote) << StoreSrv (remote)\r\n" +
        kZone + "Module        LEDGER << STORE\r\n" +
        kZone + "Procedure     Post << Save\r\n" +
        kZone + "Line Number   120\r\n" +
        kZone + "Error No.     3021\r\n" +
        kZone + "Description   No current record.\r\n" +
        "\r\n"
        "Error 2\r\n" +
        kZone + "Category      Object Linking and Embedding\r\n" +
        kZone + "Source        StoreSrv (remote)\r\n" +
        kZone + "Module        STORE\r\n" +
        kZone + "Procedure     Save\r\n" +
        kZone + "Line Number   0\r\n" +
        kZone + "Error No.     53\r\n" +
        kZone + "Description   File not found\r\n" +
        "\r\n"
        "\r\n"
        "Call Tree & Arguments\r\n" +
        kZone + " 1 : Call\tbulwshow : Sub Command6_Click : ()\r\n" +
        kZone + " 2 : Trap\t\tRuntime error 440, Remote Automation error on line 60\r\n" +
        kZone + " 3 : Call\t\t\tLedgerSrv (remote) : LEDGER : Post\r\n" +
        kZone + " 4 : Error\t\t\tRuntime error 3021, No current record. on line 120\r\n" +
        kZone + " 5 : Call\t\t\t\tStoreSrv (remote) : STORE : Save\r\n" +
        kZone + " 6 : Error\t\t\t\tRuntime error 53, File not found\r\n" +
        "\r\n"
        "System State Information\r\n"
        "System information not available.\r\n\r\n"
        "User Said\r\n" +
        kZone + "\r\n" +
        kStop;
    EXPECT_EQ(logged(), expected);
}

// Labels fill their print zone: the value of every labelled row starts in column 29, whatever
// the label's length.
TEST_F(ErrorLog, LabelledRowsPutTheirValueInTheThirdPrintZone)
{
    localErrorThreeLevelsDown();
    bulwark::pfLogError();

    // Counts the rows that matched, so a label that vanished from the report fails even though no
    // per-row check ran for it.
    int labelled = 0;
    for (const std::string& line : linesOf(logged())) {
        if (line.substr(0, 14) != kZone) continue;
        SCOPED_TRACE(line);
        for (const std::string labelText :
             {"Category", "Source", "Module", "Procedure", "Line Number", "Error No.", "Description"}) {
            // For a label such as "Line Number" (11 characters), the value must start at index 28:
            // 14 zone columns plus a 14-column label field, leaving 3 blanks after it.
            if (line.compare(14, labelText.size(), labelText) != 0) continue;
            ++labelled;
            EXPECT_EQ(line.find_first_not_of(' ', 14 + labelText.size()), 28u);
        }
    }
    // Seven labels appear once each in the single entry block printed when hopCount is 0.
    EXPECT_EQ(labelled, 7);
}

struct TreeCase {
    const char* name;
    std::vector<std::string> levels;
    // Each pair is written into codePointers at the given level. Every other level stays 0 and
    // gets no code row.
    std::vector<std::pair<int, int16_t>> codePointers;  // level, count
    std::string module;
    std::string procedure;
    int32_t line;
    // The expected rows of the call tree, without the zone.
    std::vector<std::string> rows;
};

// Lets a failing case print its name rather than a byte dump of the struct.
std::ostream& operator<<(std::ostream& out, const TreeCase& c)
{
    return out << c.name;
}

class ErrorLogCallTree : public ErrorLog, public ::testing::WithParamInterface<TreeCase> {};

const std::string kL1 = "bulwshow : Sub Command1_Click : ()";
const std::string kL2 = "bulwshow : Function OpenLedger : (Drive$=a)";
const std::string kL3 = "bulwshow : Sub ReadLedger : ()";
const std::string kErr = "Runtime error 11, Division by zero";

TEST_P(ErrorLogCallTree, RowsFollowTheLogsIndentation)
{
    const TreeCase& c = GetParam();
    std::vector<std::string> levels;
    // Levels are numbered from 1, matching their order in the case.
    for (size_t k = 0; k < c.levels.size(); ++k) levels.push_back(level(static_cast<int>(k + 1), c.levels[k]));
    trace(levels);
    // The fixture is fresh for each case, so only the listed levels are non-zero.
    for (const auto& [at, count] : c.codePointers) state().codePointers[static_cast<size_t>(at)] = count;
    state().errors[0] = {"bulwshow32 (local)", c.module, c.procedure, c.line, 11, "Division by zero",
                         "Math error", "", 0};
    state().hopCount = 0;

    bulwark::pfLogError();
    EXPECT_EQ(callTree(), c.rows);
}

// A trap appears when errors[0]'s module and first procedure match a traced level, compared with
// letter case. A code row adds one tab to every later row. The last case has no levels, and its
// trailing " << " parts find nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorLogCallTree,
    ::testing::Values(
        TreeCase{"line 0 leaves out the line; the innermost reporting itself adds no Error row",
                 {kL1}, {}, "bulwshow", "Sub Command1_Click", 0,
                 {" 1 : Call\t" + kL1, " 2 : Trap\t\t" + kErr}},
        TreeCase{"a code row above the trap moves every later row one tab deeper",
                 {kL1, kL2, kL3}, {{1, 3}}, "bulwshow", "Function OpenLedger << Sub ReadLedger", 40,
                 {" 1 : Call\t" + kL1, " 2 : Code\t\tCode Pointer = 3", " 3 : Call\t\t\t" + kL2,
                  " 4 : Trap\t\t\t\t" + kErr + " on line 40", " 5 : Call\t\t\t\t\t" + kL3,
                  " 6 : Error\t\t\t\t\t" + kErr}},
        TreeCase{"the trap of a level with a code row stands at the code row's depth",
                 {kL1, kL2, kL3}, {{2, 1}}, "bulwshow", "Function OpenLedger << Sub ReadLedger", 40,
                 {" 1 : Call\t" + kL1, " 2 : Call\t\t" + kL2, " 3 : Code\t\t\tCode Pointer = 1",
                  " 4 : Trap\t\t\t" + kErr + " on line 40", " 5 : Call\t\t\t\t" + kL3,
                  " 6 : Error\t\t\t\t" + kErr}},
        TreeCase{"the innermost level reporting its own error ends with its trap",
                 {kL1, kL2, kL3}, {}, "bulwshow", "Sub ReadLedger", 30,
                 {" 1 : Call\t" + kL1, " 2 : Call\t\t" + kL2, " 3 : Call\t\t\t" + kL3,
                  " 4 : Trap\t\t\t\t" + kErr + " on line 30"}},
        TreeCase{"names match with their letter case: no trap, the error at the last call's depth",
                 {kL1, kL2, kL3}, {}, "BULWSHOW", "Function OpenLedger << Sub ReadLedger", 40,
                 {" 1 : Call\t" + kL1, " 2 : Call\t\t" + kL2, " 3 : Call\t\t\t" + kL3,
                  " 4 : Error\t\t\t" + kErr}},
        TreeCase{"no traced level gives no rows", {}, {}, "bulwshow << ", "Sub Main << ", 10, {}}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return "Case" + std::to_string(info.index); });

struct PointerCase {
    // The number of traced levels. Zero traces none.
    int level;
    int16_t hopCount;
    int16_t count;
    // Only the rows that contain "Code Pointer : " are compared, in the order they appear in the
    // file.
    std::vector<std::string> rows;  // the "Code Pointer : " rows, first block first
};

TEST_F(ErrorLog, CodePointerAtTheErrorEndsEachBlockAtItsSnapshotLevel)
{
    // With hops each block gets its own row. At level 3 with two hops the rows carry 2, 0 and 1
    // tabs. A count of 0, or no traced level, writes no row.
    const std::vector<PointerCase> cases = {
        {3, 0, 2, {kZone + "\t\tCode Pointer : 2"}},
        {3, 2, 2, {kZone + "\t\tCode Pointer : 2", kZone + "Code Pointer : 2", kZone + "\tCode Pointer : 2"}},
        // The last link lies above the level at the error: its snapshot text is none of this error's.
        {1, 2, 1, {kZone + "Code Pointer : 1", kZone + "Code Pointer : 1"}},
        {3, 0, 0, {}},
        {0, 0, 1, {}},
    };
    for (const PointerCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", hops " + std::to_string(c.hopCount) +
                     ", count " + std::to_string(c.count));
        std::vector<std::string> levels;
        for (int k = 1; k <= c.level; ++k) levels.push_back(level(k, "bulwshow : Sub P" + std::to_string(k) + " : ()"));
        trace(levels);
        state().errors[0].module = "bulwshow";
        state().errors[0].procedure = "Sub P" + std::to_string(c.level);
        state().hopCount = c.hopCount;
        state().codePointerAtError = c.count;
        // Reports are appended, so the log is removed first; otherwise each case would also see
        // the rows of the cases before it.
        std::filesystem::remove(path("error.log"));

        bulwark::pfLogError();

        std::vector<std::string> rows;
        const std::vector<std::string> lines = linesOf(logged());
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find("Code Pointer : ") == std::string::npos) continue;
            rows.push_back(lines[i]);
            // Each closes its entry's block: its description is above it, an empty line below.
            EXPECT_EQ(lines[i - 1].substr(14, 12), "Description ");
            EXPECT_EQ(lines[i + 1], "");
        }
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(ErrorLog, WithoutPathTheReportGoesToBwerrorLogInTheCurrentFolderWhichStaysTheLogPath)
{
    localErrorThreeLevelsDown();
    // An empty path makes the report go to "bwerror.log". That name is relative, so it resolves in
    // the folder InFolder set.
    state().logFile.clear();

    bulwark::pfLogError();

    // The default is stored back as given, not as a full path, so later reports go to the same
    // name.
    EXPECT_EQ(state().logFile, "bwerror.log");
    const std::string report = readFile(path("bwerror.log"));
    // Only the first and last lines are checked; the body is covered by the byte-for-byte tests.
    EXPECT_EQ(report.substr(0, kStart.size()), kStart);
    EXPECT_EQ(report.substr(report.size() - kStop.size()), kStop);
}

TEST_F(ErrorLog, EachReportIsAppendedAfterWhatTheLogHeld)
{
    // The earlier content is 17 bytes, counting its CR LF. The substr calls below skip exactly
    // those bytes.
    writeFile(path("error.log"), "an earlier line\r\n");
    localErrorThreeLevelsDown();
    bulwark::pfLogError();
    const std::string first = readFile(path("error.log")).substr(17);

    // A new clock value makes the second report's stamp differ from the first, which shows where
    // one report ends and the next begins.
    clock.set(vb::DateTime{1997, 3, 4, 8, 0, 5});
    state().errors[0].description = "Overflow";
    bulwark::pfLogError();

    const std::string text = readFile(path("error.log"));
    // ASSERT stops the test here, because the substr calls below would throw if the file were
    // shorter than this prefix.
    ASSERT_EQ(text.substr(0, 17 + first.size()), "an earlier line\r\n" + first);
    const std::string second = text.substr(17 + first.size());
    EXPECT_EQ(second.substr(0, 20), "03-04-1997 08:00:05 ");
    EXPECT_NE(second.find("Description   Overflow\r\n"), std::string::npos);
    // The second report's stop line carries the new stamp, so only the part after its 19
    // characters is compared.
    EXPECT_EQ(second.substr(second.size() - kStop.size() + 19),
              " - stop Bulwark client v5.00.03 (for Visual Basic 4.0) data capture\r\n");
}

// A log that can't be opened loses the report and nothing else: no box, no exception, the host's
// error untouched, no file number left taken, the path kept.
TEST_F(ErrorLog, UnwritableLogIsSkippedWithoutHarm)
{
    // The targets are a folder, a file in a folder that doesn't exist, a drive-style path, and a
    // read-only file that holds known bytes.
    std::filesystem::create_directory(path("afolder"));
    writeFile(path("readonly.log"), "kept\r\n");
    ::chmod(path("readonly.log").c_str(), 0444);
    std::vector<std::string> targets = {path("afolder"), path("missing/error.log"), "Q:/error.log"};
    // The owner's write bit does not bind the superuser.
    if (::geteuid() != 0) targets.push_back(path("readonly.log"));

    localErrorThreeLevelsDown();
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        state().logFile = target;
        // Set before each call so that any change the logger makes to the host's error number is
        // caught.
        vb::Err().Number = 91;
        // Equal FreeFile results before and after show that any file number the logger took was
        // given back.
        const int16_t freeBefore = vb::FreeFile();

        EXPECT_NO_THROW(bulwark::pfLogError());

        EXPECT_EQ(state().logFile, target);
        EXPECT_EQ(vb::Err().Number, 91);
        EXPECT_EQ(vb::FreeFile(), freeBefore);
        EXPECT_TRUE(boxes->shown().empty());
    }
    // After all the targets, none of them created or altered anything on disk.
    EXPECT_TRUE(std::filesystem::is_empty(path("afolder")));
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
    EXPECT_EQ(readFile(path("readonly.log")), "kept\r\n");
}

// ---- The error log where others can write ----

class ErrorLogPlanted : public ErrorLog, public testing::WithParamInterface<testsupport::PlantCase> {};

TEST_P(ErrorLogPlanted, TheReportReachesOnlyWhatTheFoldersRulesAllow)
{
    const testsupport::PlantCase& row = GetParam();
    // Scenes that give files to another user are skipped without root.
    if (row.needsRoot && !testsupport::canPlantForeignFiles())
        GTEST_SKIP() << "giving files to another user needs root";
    testsupport::PlantedScene scene(row, "bwerror.log");
    state().logFile = scene.target().string();
    localErrorThreeLevelsDown();
    vb::Err().Number = 91;
    const int16_t freeBefore = vb::FreeFile();

    EXPECT_NO_THROW(bulwark::pfLogError());

    const std::string victim = scene.victimBytes();
    const std::string kept(testsupport::PlantedScene::kVictimBytes);
    // When the folder's rules let the log through, the report is appended after the victim's
    // original bytes. Otherwise the victim and the planted file stay byte for byte as they were.
    if (row.reaches) {
        EXPECT_EQ(victim.substr(0, kept.size()), kept);
        EXPECT_NE(victim.find("Error Information\r\n"), std::string::npos);
    } else {
        EXPECT_EQ(victim, kept);
        EXPECT_TRUE(scene.plantedUntouched());
    }
    // A refused log is skipped as an unwritable one is.
    EXPECT_EQ(vb::Err().Number, 91);
    EXPECT_EQ(vb::FreeFile(), freeBefore);
    EXPECT_TRUE(boxes->shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Client, ErrorLogPlanted, testing::ValuesIn(testsupport::plantCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorLog, APipeWithoutAReaderIsSkippedAtOnce)
{
    // A FIFO with no reader: opening it for writing blocks under POSIX unless non-blocking mode is
    // asked for.
    ASSERT_EQ(::mkfifo(path("pipe.log").c_str(), 0600), 0);
    state().logFile = path("pipe.log");
    localErrorThreeLevelsDown();
    const int16_t freeBefore = vb::FreeFile();
    // The call must return within two seconds; the pipe's path is passed along with it.
    EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds{2}, path("pipe.log"),
                                           [] { bulwark::pfLogError(); }));
    // The file number the attempt may have taken is given back, as with any unwritable log.
    EXPECT_EQ(vb::FreeFile(), freeBefore);
}

}  // namespace
