#pragma once
// The client's module state and its private routines, shared by the client's source files and
// its tests. Host programs include bulwark.h, which takes this in for the short way of the entry
// and exit calls (trace_call.h) and is itself taken in at the end, once the state is known.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "interceptor/trace_entry.h"
#include "platform/kernel/sysinfo.h"
#include "platform/runtime/function_ref.h"
#include "platform/runtime/variant.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/viewer_protocol.h"
#include "platform/desktop/viewer_search.h"

// True while the interceptor is off (bulwark.h).
extern int16_t bwDisabled;

namespace bulwark {

inline constexpr int16_t True = -1;
inline constexpr int16_t False = 0;

// The trace stack's levels run from 0 (no traced procedure) to kMaxLevel.
inline constexpr int16_t kMaxLevel = 1000;
// Entry 0 of the error tables is the error as received, 1 to 10 the links of a remote chain.
inline constexpr int kErrorEntries = 11;

// The process error mode the client keeps: fail critical errors, no open-file error box.
inline constexpr uint32_t kClientErrorMode = 0x8001;

// The viewer's answer to a line that asks the client to hold, and the message of the handshake.
using win::kViewerHoldReply;
using win::kViewerHoldMessage;

// The circular log's records.
inline constexpr int64_t kRingHeaderBytes = 512;
inline constexpr int64_t kRingRecordBytes = 1024;

// Which file a file number stood for when the client opened it, so that the client never writes
// into a file the host has since opened under the same number.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct ErrorEntry {
    std::string source;
    std::string module;
    std::string procedure;
    int32_t line = 0;
    int32_t number = 0;
    std::string description;
    std::string category;
    std::string helpFile;
    int32_t helpContext = 0;
};

// What sends an entry or exit call the whole way when any of it is not zero: tracing switched
// off, the dialog up, an output on (rich-text capture, log file, trace viewer, circular log) or a
// compensation being measured. Kept side by side, so that the calls read them all in three loads.
struct CallSwitches {
    int64_t measuringStart = 0;
    int16_t tracingOff = False;
    int16_t dialogUp = False;
    int16_t rtfCapture = 0;
    int16_t captureToDisk = 0;
    int16_t viewerOn = False;
    int16_t ringOn = False;
};

// Everything the client keeps, one set per process. Times are milliseconds of the multimedia
// timer held in 64 bits.
struct ClientState : CallSwitches {
    // Start and settings.
    bool started = false;
    int16_t inDevelopmentEnvironment = False;
    int16_t silentRun = False;
    int16_t writeToDisk = False;
    int16_t forceSystemInfo = False;
    int16_t displayMode = 0;
    int16_t includeArguments = False;
    int16_t includeMemory = False;
    int16_t includeResources = False;
    int16_t includeUser = False;
    int16_t reservedFlag = False;
    std::string address;
    std::string logFile;
    std::string settingsPath;
    std::string projectName;
    std::string prefix;

    // Trace viewer window.
    win::Hwnd viewer = 0;

    // Line count and times.
    int32_t lineCount = 0;
    int64_t startTick = 0;
    int64_t entryCompensation = 0;
    int64_t exitCompensation = 0;
    // Each compensation is measured once and then kept for the run.
    bool exitMeasured = false;
    int64_t stopwatch = 0;

    // Trace stack: sized to levels 0..kMaxLevel at the start.
    int16_t level = 0;
    traceentry::LevelTexts levelText;
    std::vector<int16_t> codePointers;
    // Levels whose stored text is still to be laid out: an instrumented procedure's arguments
    // are built only once a line or a report needs them, and until then its level's text is
    // empty. Ordered by level; each source and name lives as long as its procedure runs, which
    // removes it on the way out.
    struct PendingArguments {
        int16_t level = 0;
        vb::FunctionRef<std::string()> source;
        // The module and procedure names, side by side in the procedure's own object; where they
        // stand names the procedure too.
        const std::string_view* names = nullptr;
        std::string_view module() const { return names[0]; }
        std::string_view procedure() const { return names[1]; }
    };
    std::vector<PendingArguments> pendingArguments;

    // Decimal separator of the time texts as win.ini states it; kept once it is known.
    std::string decimalSeparator;

    // Rich-text capture file.
    int16_t rtfFile = 0;
    FileIdentity rtfFileId;

    // Circular log.
    int16_t ringSlots = 20;
    std::string ringPath;
    int16_t ringFile = 0;
    FileIdentity ringFileId;
    int16_t ringSlot = 0;

    // The host's own hooks; empty ones give the default answers.
    std::function<int16_t()> userAction;
    std::function<vb::Variant()> userInfo;

    // Error tables, filled by the error routine.
    std::array<ErrorEntry, kErrorEntries> errors;
    int16_t hopCount = 0;
    std::vector<std::string> traceSnapshot;
    int16_t codePointerAtError = 0;

    // Report dialog: the action code its Continue (0) or Break to (5) chose, the user's text as
    // Continue found it, and the system text as the dialog held it when it closed; the error log
    // prints the two texts.
    int16_t dialogChoice = 0;
    std::string keptUserText;
    std::string keptSystemText;
};

// The client's state: one object, reached without a call, as every entry and exit reaches it.
extern ClientState g_clientState;
inline ClientState& client()
{
    return g_clientState;
}
// Back to the state of a freshly started host (tests only); closes what the client has open.
void resetClient();

// Whether an entry or exit may take the short way, as nearly every call of a host can: the
// client at work with nothing to write, no dialog up and no time being measured. The flags are
// tested together, in one test; quietCall asks besides that no argument text waits.
[[gnu::always_inline]] inline bool quietFlags(const ClientState& c)
{
    static_assert(std::is_standard_layout_v<CallSwitches> && std::is_trivially_copyable_v<CallSwitches>);
    static_assert(offsetof(CallSwitches, tracingOff) == 8 && offsetof(CallSwitches, ringOn) == 18);
    const auto* switches = reinterpret_cast<const unsigned char*>(static_cast<const CallSwitches*>(&c));
    uint64_t first;
    uint64_t second;
    uint32_t third;
    std::memcpy(&first, switches, sizeof first);
    std::memcpy(&second, switches + 8, sizeof second);
    std::memcpy(&third, switches + 16, sizeof third);
    return (first | second | third | static_cast<uint16_t>(bwDisabled)) == 0;
}

[[gnu::always_inline]] inline bool quietCall(const ClientState& c)
{
    return quietFlags(c) && c.pendingArguments.empty();
}

// Whether an entry may raise the level by the short way: a stored text for the next level and
// the error mode as the client keeps it. The stored texts are made by the start, levels 0 to
// kMaxLevel, so a level with room for the next one is that of a started client; a level below 0
// (an exit too many) wraps round to no room at all.
[[gnu::always_inline]] inline bool roomForShortEntry(const ClientState& c)
{
    return static_cast<size_t>(static_cast<uint16_t>(c.level)) + 1 < c.levelText.size() &&
           win::GetErrorMode() == kClientErrorMode;
}

// Whether an exit may leave the current level by the short way: a level above 0 with a stored
// text.
[[gnu::always_inline]] inline bool levelForShortExit(const ClientState& c)
{
    const size_t level = static_cast<uint16_t>(c.level);
    return level != 0 && level < c.levelText.size();
}

// ---- Client state, start and options ----

// The settings file's name, "BWCLIENT.INI".
std::string pfIniName();
// The internal-error box for a failure of the client's own, naming the routine it happened in.
void pfErr(int16_t number, const std::string& place);
// The client text of a number; empty for a number not in the table.
std::string pfText(int16_t number);

// ---- Lines and their outputs ----

// Hands a line (CR LF included) to the capture file, the log file, the circular log and the
// trace viewer, in that order, to each that is on; failures of an output are ignored.
void pfWriteLine(const std::string& line);
// The entry (exitFlag 0) or exit line of the current level, CR LF included; the time is less
// the given compensation. Throws before the start, while the stack has no levels.
std::string pfTraceLine(int64_t compensation, int16_t exitFlag);
// The time text of a line: "00000.000" with "." before the decimals whatever the locale.
std::string pfSeconds(double seconds);
// The same text for a whole number of milliseconds, appended to out; the trace lines use it, as
// it lays the digits out without the picture formatter.
void appendSeconds(std::string& out, int64_t milliseconds);
// A line count as the picture "00000" lays it out, appended to out.
void appendCount(std::string& out, int32_t count);
// Appends a line and one more CR LF to the log file, when errors are written to disk.
void pfLogLine(const std::string& line);
// Closes the capture file and the circular log, each only while its number is still the client's.
void closeClientFiles();
// Whether any output that takes entry and exit lines is on.
bool anyOutputOn();
inline bool anyOutputOn(const ClientState& c)
{
    return c.rtfCapture != 0 || c.captureToDisk != 0 || c.viewerOn != False || c.ringOn != False;
}
// Milliseconds of the multimedia timer since the start tick (correct across its 32-bit wrap).
int64_t millisecondsSinceStart();
// Gives every stored text that still waits for its argument text its arguments, now; the error
// routine and every reader of the stored texts call it first.
void completeArguments();

// ---- Trace viewer window ----

// The first top-level window titled "Tarnwick Bulwark" or "Tarnwick Bulwark -..."; 0 when none.
using win::findTraceViewer;
// Sends one line and returns the viewer's reply (0 when it has gone).
int32_t sendLineToViewer(win::Hwnd viewer, const std::string& line);
// The held client's side of a hold: polls the viewer and lets events run until it releases.
void waitForViewerRelease(win::Hwnd viewer);

// ---- Trace stack ----

// Lets events run for as long as the report dialog is up.
void waitWhileDialogUp();

// ---- Report dialog ----

// Shows the report dialog for the error in the error tables, modally, and returns the action
// code chosen: 0 Continue, 5 Break to. A failure while filling the dialog is raised to the caller
// with the dialog unloaded and the program's help file put back; the choice is then 0.
int16_t pfShowDialog();
// The rows of the dialog's call tree for the error in the error tables, first to last.
std::vector<std::string> callTreeRows();

// ---- Error log and mailed report ----

// Appends one report of the error in the error tables to the error log.
void pfLogError();
// Mails one report of the error in the error tables to the report e-mail address.
void pfMailReport();

}  // namespace bulwark

// The host's interface, whose entry and exit calls are written with the state above.
#include "interceptor/bulwark.h"
