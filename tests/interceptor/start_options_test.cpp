// The client's start and stop, its settings file, its options and its own texts and boxes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "interceptor/bulwark_state.h"
#include "platform/kernel/devenv.h"
#include "platform/kernel/mmtimer.h"
#include "platform/kernel/sysinfo.h"
#include "platform/runtime/err.h"
#include "platform/ui/form.h"
#include "tests/interceptor/client_fixture.h"

namespace {

using bulwark::ClientState;
using bulwark::False;
using bulwark::True;
using clienttest::ClientTest;
using clienttest::kStartLine;
using clienttest::kStopLine;

// Scans every loaded form for an exact name match; the tests use it to see whether the report
// dialog is loaded at a given moment.
bool formLoaded(const std::string& name)
{
    for (ui::Form* form : ui::Forms())
        if (form->Name() == name) return true;
    return false;
}

// ---- start and stop ----

using ClientStart = ClientTest;

// The start must write only the start line and fill the client state. That state includes the
// prefix, the settings path in the executable's folder, the ring file switched off, the start tick
// from the fake boot clock and three 1001-entry tables. It must also open one timer period at
// resolution 1, set the error mode, unload the report dialog again and give back the host's error
// number.
TEST_F(ClientStart, WritesTheStartLineAndSetsUpTheClient)
{
    // Capturing begins before bwSTART so the start line is part of the logged text.
    captureToLog();
    vb::SetProjectName("BulwShowProject");
    vb::Err().Number = 11;  // an error of the host's own, current while the client starts

    bwSTART();

    EXPECT_EQ(logText(), logged({std::string(kStartLine)}));
    const ClientState& c = state();
    EXPECT_TRUE(c.started);
    EXPECT_EQ(c.prefix, "[bulwshow32] ");
    EXPECT_EQ(c.settingsPath, path("BWCLIENT.INI"));
    EXPECT_EQ(c.ringPath, "/circ0001.log");
    EXPECT_EQ(c.ringOn, False);
    EXPECT_EQ(c.startTick, static_cast<int64_t>(clienttest::kBootMilliseconds));
    EXPECT_EQ(c.levelText.size(), 1001u);
    EXPECT_EQ(c.codePointers.size(), 1001u);
    EXPECT_EQ(c.traceSnapshot.size(), 1001u);
    EXPECT_EQ(c.projectName, "BulwShowProject");
    EXPECT_EQ(c.viewerOn, False);
    EXPECT_EQ(win::openTimerPeriods(1), 1u);
    EXPECT_EQ(win::GetErrorMode(), 0x8001u);
    EXPECT_FALSE(formLoaded("frmBULWARK")) << "the report dialog is unloaded again";
    EXPECT_EQ(vb::Err().Number, 11) << "the host's current error is left alone";
}

// With the executable in the root folder the settings path must be "/BWCLIENT.INI", so the folder
// and the file name are joined without a doubled slash.
TEST_F(ClientStart, RootFolderExecutableLooksForItsSettingsInTheRoot)
{
    vb::App().Path = "/";
    bwSTART();
    EXPECT_EQ(state().settingsPath, "/BWCLIENT.INI");
}

TEST_F(ClientStart, SecondStartDoesNothing)
{
    captureToLog();
    bwSTART();
    // Moving the clock 500 ms between the starts makes a second start visible. Had it run,
    // startTick would no longer equal the boot time, a second start line would be logged and a
    // second timer period would be open.
    advance(500);
    bwSTART();
    EXPECT_EQ(logText(), logged({std::string(kStartLine)}));
    EXPECT_EQ(win::openTimerPeriods(1), 1u);
    EXPECT_EQ(state().startTick, static_cast<int64_t>(clienttest::kBootMilliseconds));
}

// bwENABLE(0) before the start disables the client, so the start, push and message do nothing and
// level stays 0.
TEST_F(ClientStart, DisabledClientStaysUnstartedUntilEnabled)
{
    bwENABLE(0);
    bwSTART();
    bwPUSH("bulwshow", "Sub A", "()");
    bwMESSAGE("not written");
    EXPECT_FALSE(state().started);
    EXPECT_EQ(state().level, 0);
    // Option 20 reads back the disabled flag, here True, and takes "GET" in any letter case.
    EXPECT_EQ(bwOPTION(20, "GET"), vb::Variant(True));

    // Setting option 20 to 1 enables the client. The next push then starts it by itself and enters
    // level 1.
    bwOPTION(20, 1);
    EXPECT_EQ(bwOPTION(20, "get"), vb::Variant(False));
    bwPUSH("bulwshow", "Sub A", "()");
    EXPECT_TRUE(state().started);
    EXPECT_EQ(state().level, 1);
}

class DevelopmentEnvironment : public ClientTest, public testing::WithParamInterface<bool> {};

// Option 3 holds whether a debugger was attached when bwSTART ran. Before the start it reads False
// for both parameter values.
TEST_P(DevelopmentEnvironment, FlagIsTheDebuggersPresenceAtTheStart)
{
    system.tracerAttached = GetParam();
    EXPECT_EQ(bwOPTION(3, "GET"), vb::Variant(False)) << "unknown before the start";
    bwSTART();
    const vb::Variant expected{GetParam() ? True : False};
    EXPECT_EQ(bwOPTION(3, "GET"), expected);
    // The flag is learnt once: a debugger that comes later changes nothing.
    system.tracerAttached = !GetParam();
    EXPECT_EQ(bwOPTION(3, "GET"), expected);
    EXPECT_EQ(bwOPTION(3, 0), vb::Variant{}) << "option 3 can't be set";
    EXPECT_EQ(bwOPTION(3, "GET"), expected);
}

// The flag is asked for while the report dialog is loaded, whose module tells.
TEST_F(ClientStart, DevelopmentEnvironmentIsAskedWhileTheReportDialogIsLoaded)
{
    // This backend records, at the moment the client asks about a debugger, whether the report
    // dialog is loaded, and it always answers true.
    class Witness final : public win::DevEnvBackend {
    public:
        explicit Witness(bool& dialogLoaded) : m_dialogLoaded(dialogLoaded) {}
        bool tracerAttached() override
        {
            m_dialogLoaded = formLoaded("frmBULWARK");
            return true;
        }
        void raiseBreakpoint() override {}

    private:
        bool& m_dialogLoaded;
    };
    bool dialogLoaded = false;
    // The recording backend is swapped in only around bwSTART, and the previous one is put back so
    // later tests get the usual backend.
    auto previous = win::setDevEnvBackend(std::make_unique<Witness>(dialogLoaded));
    bwSTART();
    win::setDevEnvBackend(std::move(previous));
    EXPECT_TRUE(dialogLoaded);
    // The witness answered true, so the flag must be True, and the dialog must be unloaded once
    // the start returns.
    EXPECT_EQ(state().inDevelopmentEnvironment, True);
    EXPECT_FALSE(formLoaded("frmBULWARK"));
}

// Parameter names become the test suffixes Inside and Outside.
INSTANTIATE_TEST_SUITE_P(Client, DevelopmentEnvironment, testing::Bool(),
                         [](const auto& info) { return info.param ? "Inside" : "Outside"; });

using ClientStop = ClientTest;

// After bwSTOP the timer period count is 0 but started stays true. A later bwPUSH is therefore
// still traced, appended after the stop line under the same prefix.
TEST_F(ClientStop, WritesTheStopLineAndTheClientGoesOnWithoutTheTimerPeriod)
{
    captureToLog();
    bwSTART();
    bwSTOP();
    EXPECT_EQ(win::openTimerPeriods(1), 0u);
    EXPECT_TRUE(state().started);
    // After the stop the client still traces to its files.
    bwPUSH("bulwshow", "Sub Late", "()");
    EXPECT_EQ(logText(), logged({std::string(kStartLine), std::string(kStopLine),
                                 "[bulwshow32] [00001] [00000.000] ->bulwshow : Sub Late\r\n"}));
}

// Stopping a disabled client writes no stop line and leaves the timer period open, so the stop is
// also gated by the disabled flag.
TEST_F(ClientStop, DisabledClientWritesNoStopLine)
{
    captureToLog();
    bwSTART();
    bwENABLE(0);
    bwSTOP();
    EXPECT_EQ(logText(), logged({std::string(kStartLine)}));
    EXPECT_EQ(win::openTimerPeriods(1), 1u);
}

// ---- the settings file ----

struct SettingsCase {
    std::string name;
    std::optional<std::string> file;  // none: no settings file
    // What the client holds afterwards. Before the start the address was set to "pre@example.com",
    // the log path to "preset.log", and everything else was at its host-start value.
    int16_t force = False;
    std::string address;
    int16_t writeToDisk = False;
    int16_t capture = False;
    std::string logFile = "preset.log";  // "@name": name in the executable's folder
    int16_t silent = False;
    // Display Mode is stored negated in the cases below, so a file value of 1 is expected as -1.
    int16_t display = 0;
    // The four include flags default to True, which is what an existing settings file gives when
    // it lacks the key. Only a missing file leaves them at their host-start value of False.
    int16_t resources = True;
    int16_t memory = True;
    int16_t arguments = True;
    int16_t user = True;
};

// gtest prints a failing parameter through this overload, so it shows the case name instead of a
// byte dump.
void PrintTo(const SettingsCase& c, std::ostream* out)
{
    *out << c.name;
}

// With no file nothing is read. The address set before the start survives and the include flags
// stay False.
SettingsCase missingFile()
{
    SettingsCase c;
    c.name = "MissingFile";
    c.address = "pre@example.com";
    c.resources = c.memory = c.arguments = c.user = False;
    return c;
}

// Builds a case that has a settings file, starting from the defaults an existing file gives and
// applying change for the keys the file sets.
SettingsCase with(std::string name, std::string file, const std::function<void(SettingsCase&)>& change)
{
    SettingsCase c;
    c.name = std::move(name);
    c.file = std::move(file);
    change(c);
    return c;
}

// The cases show two reading rules. The include keys and Display Mode are stored negated:
// Arguments=2 gives -2 and "User=  7  " gives -7. Force System Info, Silent Run, Capture To Disk
// and Write To Disk become True only above zero: 12 gives True, while -1 stays False. Text that is
// no number, such as 1e999, &H or ".", reads as 0.
const SettingsCase kSettingsCases[] = {
    missingFile(),
    with("EmptyFileAppliesEveryDefault", "", [](SettingsCase&) {}),
    with("ArgumentsTwoIsNotExactlyTrueMemoryTwoIsOn", "[include]\nArguments=2\nMemory=2\n",
         [](SettingsCase& c) {
             c.arguments = -2;
             c.memory = -2;
         }),
    with("SilentRunTwelveReadsAsOne", "[preferences]\nSilent Run=12\n",
         [](SettingsCase& c) { c.silent = True; }),
    with("WriteToDiskMinusOneIsOff", "[log file]\nWrite To Disk=-1\nLog File=other.log\n",
         [](SettingsCase&) {}),
    with("WriteToDiskWithoutLogFileGivesErrorLog", "[log file]\nWrite To Disk=1\n",
         [](SettingsCase& c) {
             // Write To Disk on with no Log File key names error.log in the executable's folder.
             // In the case above, Write To Disk=-1 leaves the preset path even though Log File is
             // given.
             c.writeToDisk = True;
             c.logFile = "@error.log";
         }),
    with("BareLogFileJoinsTheExecutablesFolder", "[log file]\nWrite To Disk=1\nLog File=trace.log\n",
         [](SettingsCase& c) {
             // A bare file name is joined to the executable's folder.
             c.writeToDisk = True;
             c.logFile = "@trace.log";
         }),
    with("LogFileWithAFolderStaysAsItIs",
         "[log file]\nWrite To Disk=1\nLog File=/var/log/bulwark/bw.log\n", [](SettingsCase& c) {
             // A path that already has a folder is kept unchanged.
             c.writeToDisk = True;
             c.logFile = "/var/log/bulwark/bw.log";
         }),
    with("FlagsAboveZeroAndDisplayMode",
         "[preferences]\nForce System Info=3\nDisplay Mode=1\n[log file]\nCapture To Disk=2\n"
         "[email]\nAddress=dev@example.com\n",
         [](SettingsCase& c) {
             c.force = True;
             c.display = -1;
             c.capture = True;
             c.address = "dev@example.com";
         }),
    with("GarbageValuesReadAsNoNumber",
         "[preferences]\nForce System Info=yes\nSilent Run=x\nDisplay Mode=-\n"
         "[log file]\nWrite To Disk=1e999\nCapture To Disk=&H\n"
         "[include]\nResources=abc\nMemory=.\nArguments=\nUser=  7  \n",
         [](SettingsCase& c) {
             // Values that are no number store 0 for the include flags, while the spaces around
             // User's 7 are ignored and the number is stored negated.
             c.resources = c.memory = c.arguments = 0;
             c.user = -7;
         }),
    with("CrLfLineEndings",
         "[include]\r\nArguments=1\r\nMemory=0\r\n[log file]\r\nWrite To Disk=1\r\n"
         "Log File=crlf.log\r\n[email]\r\nAddress=dev@example.com\r\n",
         [](SettingsCase& c) {
             // The CR before each LF is not part of the value. Arguments=1 still gives the default
             // True, and crlf.log carries no trailing CR.
             c.memory = 0;
             c.writeToDisk = True;
             c.logFile = "@crlf.log";
             c.address = "dev@example.com";
         }),
    with("ValuesAreCutToTheirBuffers",
         "[email]\nAddress=" + std::string(300, 'a') + "\n[log file]\nWrite To Disk=1\nLog File=/" +
             std::string(200, 'b') + "\n",
         [](SettingsCase& c) {
             // The address is cut to 254 characters, and the log path to 127: the slash plus 126
             // letters.
             c.address = std::string(254, 'a');
             c.writeToDisk = True;
             c.logFile = "/" + std::string(126, 'b');
         }),
};

class SettingsFile : public ClientTest, public testing::WithParamInterface<SettingsCase> {};

// The address is set through option 4 and the log path directly, before the start. Each
// expectation then shows whether the file's value replaced them.
TEST_P(SettingsFile, IsReadAtTheStartOverwritingEarlierOptions)
{
    const SettingsCase& expected = GetParam();
    if (expected.file) writeSettings(*expected.file);
    bwOPTION(4, "pre@example.com");
    state().logFile = "preset.log";

    bwSTART();

    const ClientState& c = state();
    EXPECT_EQ(c.prefix, "[bulwshow32] ") << "the start went through";
    EXPECT_EQ(c.forceSystemInfo, expected.force);
    EXPECT_EQ(c.address, expected.address);
    EXPECT_EQ(c.writeToDisk, expected.writeToDisk);
    EXPECT_EQ(c.captureToDisk, expected.capture);
    // An expectation of "@name" stands for name inside the executable's folder, resolved through
    // path().
    const std::string logFile =
        expected.logFile.starts_with("@") ? path(expected.logFile.substr(1)) : expected.logFile;
    EXPECT_EQ(c.logFile, logFile);
    EXPECT_EQ(c.silentRun, expected.silent);
    EXPECT_EQ(c.displayMode, expected.display);
    EXPECT_EQ(c.includeResources, expected.resources);
    EXPECT_EQ(c.includeMemory, expected.memory);
    EXPECT_EQ(c.includeArguments, expected.arguments);
    EXPECT_EQ(c.includeUser, expected.user);
}

INSTANTIATE_TEST_SUITE_P(Client, SettingsFile, testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(ClientStart, SettingsFileNamedInOtherLetterCaseIsRead)
{
    clienttest::writeFile(path("bwclient.ini"), "[preferences]\nSilent Run=1\n");
    bwSTART();
    EXPECT_EQ(state().silentRun, True);
}

// ---- options ----

struct OptionCase {
    std::string name;
    int16_t option;
    // The value passed to bwOPTION, which may be a number, a boolean, text or "GET".
    vb::Variant value;
    // The value the call must return; a plain set returns an empty Variant.
    vb::Variant result;
    std::function<void(ClientState&)> before;  // may be empty
    // check always runs after the call, so every case needs one. kNothing serves where only the
    // returned value matters.
    std::function<void(const ClientState&)> check;
};

void PrintTo(const OptionCase& c, std::ostream* out)
{
    *out << c.name << " (option " << c.option << ", value \"" << vb::CStr(c.value) << "\")";
}

const vb::Variant kEmpty{};
constexpr auto kNothing = [](const ClientState&) {};

// No case calls bwSTART. Numeric options take numbers or numeric text and round half to even, so
// 2.5 gives 2. They keep the old value when the input is no number or does not fit 16 bits, as
// with 1e9. Flag options 12, 14 and 27 store True for any nonzero number, so 2 and 1e9 both give
// True. Options 0 to 2 return fixed texts whatever the value, and unknown option 9 returns empty
// even for "GET".
const OptionCase kOptionCases[] = {
    {"VersionForAnyValue", 0, 7, "5.00.03 (for Visual Basic 4.0)", {}, kNothing},
    {"VersionGet", 0, "GET", "5.00.03 (for Visual Basic 4.0)", {}, kNothing},
    {"DateForAnyValue", 1, "x", "970303", {}, kNothing},
    {"CompanyLine", 2, "GET", "Tarnwick Software Ltd.", {}, kNothing},
    {"AddressSet", 4, "dev@example.com", kEmpty, {},
     [](const ClientState& c) { EXPECT_EQ(c.address, "dev@example.com"); }},
    {"AddressGetInAnyCase", 4, "gEt", "a@b", [](ClientState& c) { c.address = "a@b"; },
     [](const ClientState& c) { EXPECT_EQ(c.address, "a@b"); }},
    {"CaptureTakesTheNumber", 11, 3, kEmpty, {},
     [](const ClientState& c) { EXPECT_EQ(c.captureToDisk, 3); }},
    {"CaptureRoundsHalfToEven", 11, 2.5, kEmpty, {},
     [](const ClientState& c) { EXPECT_EQ(c.captureToDisk, 2); }},
    {"CaptureNumericText", 11, " 7 ", kEmpty, {},
     [](const ClientState& c) { EXPECT_EQ(c.captureToDisk, 7); }},
    {"CaptureTooLargeForSixteenBits", 11, 1e9, kEmpty, [](ClientState& c) { c.captureToDisk = 5; },
     [](const ClientState& c) { EXPECT_EQ(c.captureToDisk, 5); }},
    {"CaptureTextThatIsNoNumber", 11, "abc", kEmpty, [](ClientState& c) { c.captureToDisk = 5; },
     [](const ClientState& c) { EXPECT_EQ(c.captureToDisk, 5); }},
    {"CaptureGet", 11, "GET", int16_t{4}, [](ClientState& c) { c.captureToDisk = 4; }, kNothing},
    {"MemoryFlagFromLargeNumber", 12, 1e9, kEmpty, {},
     [](const ClientState& c) { EXPECT_EQ(c.includeMemory, True); }},
    {"MemoryFlagIgnoresText", 12, "abc", kEmpty, [](ClientState& c) { c.includeMemory = True; },
     [](const ClientState& c) { EXPECT_EQ(c.includeMemory, True); }},
    {"ResourcesOffWithZero", 13, 0, kEmpty, [](ClientState& c) { c.includeResources = True; },
     [](const ClientState& c) { EXPECT_EQ(c.includeResources, False); }},
    {"ArgumentsFromBoolean", 14, true, kEmpty, {},
     [](const ClientState& c) { EXPECT_EQ(c.includeArguments, True); }},
    {"ArgumentsStoredAsTrueWhateverTheNumber", 14, 2, kEmpty, {},
     [](const ClientState& c) { EXPECT_EQ(c.includeArguments, True); }},
    {"UserGet", 15, "get", int16_t{-1}, [](ClientState& c) { c.includeUser = True; }, kNothing},
    {"LogPathNeedsText", 16, 5, "keep.log", [](ClientState& c) { c.logFile = "keep.log"; },
     [](const ClientState& c) { EXPECT_EQ(c.logFile, "keep.log"); }},
    {"LogPathEmptied", 16, "", "", [](ClientState& c) { c.logFile = "keep.log"; },
     [](const ClientState& c) { EXPECT_EQ(c.logFile, ""); }},
    {"LogPathGetReturnsIt", 16, "GET", "keep.log", [](ClientState& c) { c.logFile = "keep.log"; },
     [](const ClientState& c) { EXPECT_EQ(c.logFile, "keep.log"); }},
    {"LogPathInMissingFolderBecomesEmpty", 16, "/no/such/folder/bw.log", "", {},
     [](const ClientState& c) { EXPECT_EQ(c.logFile, ""); }},
    {"LogPathOnAMissingDriveBecomesEmpty", 16, "C:\\bw.log", "", {},
     [](const ClientState& c) { EXPECT_EQ(c.logFile, ""); }},
    // A folder is there but is no file a line can be appended to.
    {"LogPathThatIsAFolderBecomesEmpty", 16, "/tmp", "", [](ClientState& c) { c.logFile = "keep.log"; },
     [](const ClientState& c) { EXPECT_EQ(c.logFile, ""); }},
    {"LogPathThatIsTheRootFolderBecomesEmpty", 16, "/", "", {},
     [](const ClientState& c) { EXPECT_EQ(c.logFile, ""); }},
    {"LogPathThatIsAFolderWithSlashBecomesEmpty", 16, "/tmp/", "", {},
     [](const ClientState& c) { EXPECT_EQ(c.logFile, ""); }},
    {"InterceptorOffGet", 20, "GET", int16_t{-1}, [](ClientState&) { bwDisabled = True; }, kNothing},
    {"InterceptorOn", 20, 1, kEmpty, [](ClientState&) { bwDisabled = True; },
     [](const ClientState&) { EXPECT_EQ(bwDisabled, False); }},
    {"InterceptorOff", 20, "0", kEmpty, {}, [](const ClientState&) { EXPECT_EQ(bwDisabled, True); }},
    {"InterceptorIgnoresText", 20, "x", kEmpty, {},
     [](const ClientState&) { EXPECT_EQ(bwDisabled, False); }},
    {"SilentRun", 21, -1, kEmpty, {}, [](const ClientState& c) { EXPECT_EQ(c.silentRun, True); }},
    {"TracingOff", 22, 0, kEmpty, {}, [](const ClientState& c) { EXPECT_EQ(c.tracingOff, True); }},
    {"TracingOnGetGivesTheOffFlag", 22, "GET", int16_t{-1},
     [](ClientState& c) { c.tracingOff = True; }, kNothing},
    {"WriteToDisk", 23, 1, kEmpty, {}, [](const ClientState& c) { EXPECT_EQ(c.writeToDisk, True); }},
    {"ForceSystemInfo", 24, 1, kEmpty, {},
     [](const ClientState& c) { EXPECT_EQ(c.forceSystemInfo, True); }},
    {"RingSlots", 25, 3, kEmpty, {}, [](const ClientState& c) { EXPECT_EQ(c.ringSlots, 3); }},
    {"RingSlotsIgnoreText", 25, "x", kEmpty, {},
     [](const ClientState& c) { EXPECT_EQ(c.ringSlots, 20); }},
    {"RingSlotsTooLarge", 25, "1e9", kEmpty, {},
     [](const ClientState& c) { EXPECT_EQ(c.ringSlots, 20); }},
    {"RingSlotsGet", 25, "GET", int16_t{20}, {}, kNothing},
    {"RingPathAnyValueAsText", 26, 5, kEmpty, {},
     [](const ClientState& c) { EXPECT_EQ(c.ringPath, "5"); }},
    {"RingOnFromNumericText", 27, "1", kEmpty, {},
     [](const ClientState& c) { EXPECT_EQ(c.ringOn, True); }},
    {"RingOnIgnoresWhatCantBeCompared", 27, "x", kEmpty, [](ClientState& c) { c.ringOn = True; },
     [](const ClientState& c) { EXPECT_EQ(c.ringOn, True); }},
    {"RingOffWithZero", 27, 0.0, kEmpty, [](ClientState& c) { c.ringOn = True; },
     [](const ClientState& c) { EXPECT_EQ(c.ringOn, False); }},
    {"ReservedFlag", 30, 1, kEmpty, {}, [](const ClientState& c) { EXPECT_EQ(c.reservedFlag, True); }},
    {"UnknownOptionDoesNothing", 9, 1, kEmpty, {}, kNothing},
    {"UnknownOptionGet", 9, "GET", kEmpty, {}, kNothing},
};

// Option 16 needs text: a number leaves the path as it was and returns it. A path whose folder or
// drive is missing, or that names a folder, empties the path and returns "".
class ClientOption : public ClientTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(ClientOption, ReadsOrSetsItsSetting)
{
    const OptionCase& c = GetParam();
    // before is optional and called only when set. It prepares the state or the global bwDisabled
    // flag.
    if (c.before) c.before(state());
    EXPECT_EQ(bwOPTION(c.option, c.value), c.result);
    c.check(state());
}

INSTANTIATE_TEST_SUITE_P(Client, ClientOption, testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return info.param.name; });

// A missing file named by option 16 is created empty, while an existing file keeps its content and
// is not truncated.
TEST_F(ClientStart, LogPathOptionCreatesAMissingFileEmptyAndKeepsAnExistingOne)
{
    const std::string fresh = path("fresh.log");
    EXPECT_EQ(bwOPTION(16, fresh), vb::Variant(fresh));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_EQ(clienttest::readFile(fresh), "");

    const std::string old = path("old.log");
    clienttest::writeFile(old, "kept\r\n");
    EXPECT_EQ(bwOPTION(16, old), vb::Variant(old));
    EXPECT_EQ(clienttest::readFile(old), "kept\r\n");
}

// The settings file holds only an [email] heading, yet the start turns the early address into ""
// and Arguments back into True. Reading the file applies each key's default whether or not the key
// is present.
TEST_F(ClientStart, OptionsSetBeforeTheStartAreReplacedByTheSettingsFile)
{
    writeSettings("[email]\n");
    bwOPTION(4, "early@example.com");
    bwOPTION(14, 0);
    bwSTART();
    EXPECT_EQ(bwOPTION(4, "GET"), vb::Variant(""));
    EXPECT_EQ(bwOPTION(14, "GET"), vb::Variant(True));
}

// The start sets the ring path and the ring flag itself, so values given earlier through options
// 26 and 27 are lost.
TEST_F(ClientStart, RingOptionsGivenBeforeTheStartHaveNoEffect)
{
    bwOPTION(26, path("early.log"));
    bwOPTION(27, 1);
    bwSTART();
    EXPECT_EQ(bwOPTION(26, "GET"), vb::Variant("/circ0001.log"));
    EXPECT_EQ(bwOPTION(27, "GET"), vb::Variant(False));
}

// ---- bwENABLE ----

struct EnableCase {
    vb::Variant value;
    int16_t disabled;
};

void PrintTo(const EnableCase& c, std::ostream* out)
{
    *out << "value \"" << vb::CStr(c.value) << "\"";
}

class ClientEnable : public ClientTest, public testing::WithParamInterface<EnableCase> {};

TEST_P(ClientEnable, DisablesForZeroAndEnablesForAnyOtherNumber)
{
    // bwDisabled is first set to the opposite of the expected result, so the assertion proves
    // bwENABLE changed it.
    bwDisabled = GetParam().disabled == True ? False : True;
    bwENABLE(GetParam().value);
    EXPECT_EQ(bwDisabled, GetParam().disabled) << "value \"" << vb::CStr(GetParam().value) << "\"";
}

// An empty Variant, the text "0" and 0.0 count as zero. Numeric text with spaces, negative numbers
// and true count as nonzero.
INSTANTIATE_TEST_SUITE_P(Client, ClientEnable,
                         testing::Values(EnableCase{0, True}, EnableCase{"0", True},
                                         EnableCase{vb::Variant{}, True}, EnableCase{0.0, True},
                                         EnableCase{1, False}, EnableCase{-5, False},
                                         EnableCase{" 2 ", False}, EnableCase{true, False}));

// Text that is no number makes bwENABLE raise runtime error 13, and the disabled flag keeps its
// earlier value of False.
TEST_F(ClientStart, EnableWithTextThatIsNoNumberIsATypeMismatch)
{
    try {
        bwENABLE("yes");
        FAIL() << "no error raised";
    } catch (const vb::RuntimeError& error) {
        EXPECT_EQ(error.number(), 13);
    }
    EXPECT_EQ(bwDisabled, False);
}

// ---- internal-error box and texts ----

using ClientBoxes = ClientTest;

// pfErr shows one box naming the place, the error number and its description. The answer is set up
// before the call so the box returns at once.
TEST_F(ClientBoxes, InternalErrorBoxNamesThePlaceAndTheError)
{
    boxes->answer(ui::vbOK);
    bulwark::pfErr(53, "bwSTART()");
    ASSERT_EQ(boxes->shown().size(), 1u);
    const auto& box = boxes->shown()[0];
    EXPECT_EQ(box.prompt, "bwSTART() generated error 53, 'File not found', inside BULWARK\r\n");
    EXPECT_EQ(box.title, "Bulwark - Internal Error Handler");
    EXPECT_EQ(box.style, 16);
}

// The first box's handler raises error 7, so pfErr falls back to a plain box with style 0 and the
// application title. That box's text is built from text 26 and names error 7. The host's error 11,
// set beforehand, must be current again after both boxes.
TEST_F(ClientBoxes, AnInternalErrorBoxThatFailsGivesWayToAPlainOne)
{
    vb::Err().Number = 11;
    boxes->answerAfter([](const auto&) { vb::raiseError(7); }, ui::vbOK);
    boxes->answer(ui::vbOK);
    bulwark::pfErr(53, "bwSTART()");
    ASSERT_EQ(boxes->shown().size(), 2u);
    const auto& box = boxes->shown()[1];
    EXPECT_EQ(box.prompt,
              "An internal error 7 has occured in module BULWARK, proceure pfErr(), line 20");
    EXPECT_EQ(box.style, 0);
    EXPECT_EQ(box.title, "bulwshow32");
    EXPECT_EQ(vb::Err().Number, 11) << "the host's current error is left alone";
}

struct TextCase {
    int16_t number;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << "text " << c.number;
}

class ClientText : public ClientTest, public testing::WithParamInterface<TextCase> {};

TEST_P(ClientText, IsTheTextOfItsNumber)
{
    // The version parts are set so that text 62 shows the known version 1.2.34.
    vb::App().Major = 1;
    vb::App().Minor = 2;
    vb::App().Revision = 34;
    std::string expected = GetParam().text;
    // A leading "@" in the expectation stands for the test folder, prefixed to the rest of the
    // text.
    if (expected.starts_with("@")) expected = folder() + expected.substr(1);
    EXPECT_EQ(bulwark::pfText(GetParam().number), expected) << "text " << GetParam().number;
}

// Texts 20 and 31 are the start and stop lines without their 13-character "[bulwshow32] " prefix
// and closing CRLF, hence substr(13, size - 15). Numbers 0, 21 and 63 have no text and give an
// empty string.
INSTANTIATE_TEST_SUITE_P(
    Client, ClientText,
    testing::Values(TextCase{16, " error"}, TextCase{19, "Module    "},
                    TextCase{20, std::string(kStartLine.substr(13, kStartLine.size() - 15))},
                    TextCase{26, " has occured in module BULWARK, proceure pfErr(), line "},
                    TextCase{31, std::string(kStopLine.substr(13, kStopLine.size() - 15))},
                    TextCase{44, "&Break to"}, TextCase{53, "BWVB100"}, TextCase{61, "Source "},
                    TextCase{62, "@/bulwshow32 ver 1.2.34"}, TextCase{0, ""}, TextCase{21, ""},
                    TextCase{63, ""}),
    [](const auto& info) { return "Text" + std::to_string(info.param.number); });

TEST_F(ClientBoxes, SettingsFileNameIsFixed)
{
    // The name is constant; the start joins it to the executable's folder.
    EXPECT_EQ(bulwark::pfIniName(), "BWCLIENT.INI");
}

}  // namespace
