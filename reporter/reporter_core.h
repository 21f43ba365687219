#pragma once
// The pieces both revisions of the reporter share: its private state, the texts it writes, the
// remote error chain it hands on, and its four roads (viewer, log, mail, box). The public routines
// of each revision (reporter.cpp) put them together.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/desktop/desktop.h"
#include "reporter/reporter_texts.h"

namespace reporter {

inline constexpr int16_t kTrue = -1;

// The action codes bwcERROR answers.
inline constexpr int16_t kNothing = 0;
inline constexpr int16_t kRetry = 1;
inline constexpr int16_t kIgnore = 2;
inline constexpr int16_t kAbort = 3;

inline constexpr std::string_view kMissingModule = "<missing module>";
inline constexpr std::string_view kMissingProcedure = "<missing procedure>";
inline constexpr std::string_view kMissingArguments = "<missing arguments>";
inline constexpr std::string_view kDefaultLogFile = "error.log";
inline constexpr std::string_view kBoxTitle = "Unexpected Error";
// Abort, Retry and Ignore with the critical icon.
inline constexpr int32_t kBoxStyle = 18;
// Fail critical errors, no open-file error box.
inline constexpr uint32_t kErrorMode = 0x8001;

// Private state, shared by the four routines for the whole process.
struct TraceState {
    win::Hwnd viewer = 0;       // set when bwcSTART finds the viewer; never cleared
    int32_t lineCount = 0;      // entry and exit lines together
    int32_t depth = 0;          // never below 0
    uint32_t startTick = 0;     // second revision: the clock when the viewer was found
    std::string decimalSeparator;  // second revision: the user's, read when the viewer was found
};
TraceState& traceState();

// Puts the switches and the private state back to their values at process start (for tests).
void resetReporter();

// The current run-time error, read before anything else.
Captured captureError();

// Runs a step whose failure must not stop the routine: a run-time error or any other standard
// exception it throws is swallowed.
void ignoringFailures(const std::function<void()>& step);

// Clears the current error and raises it again with the given source and description, the number
// and help kept: leaves the calling routine at once.
[[noreturn]] void raiseAgain(const Captured& error, const std::string& source,
                             const std::string& description);

// ---- Roads ----

// Sends one line to the viewer; the reply is not read.
void sendToViewer(win::Hwnd viewer, const std::string& line);

// Appends the record to the file in one write, creating it when missing.
void appendRecord(const std::string& path, std::string_view record);

// The log step: bwcLogFile ("error.log" when empty, kept) gets the record.
void logStep(std::string_view record);

// The mail step: the record goes into "!error!.log" in a private folder of its own, is sent as
// "bwerror.log" to bwcAddress with the subject "Remote Error Report From " and the name, and is
// removed again.
void mailStep(std::string_view program, std::string_view note, std::string_view record);

// The "Unexpected Error" box and its reply as an action code: Abort 3, Retry 1, Ignore 2, any
// other outcome (a box that fails too) 0.
int16_t askUnexpectedError(const std::string& prompt);

// ---- Trace lines ----

// An entry (exit false) or exit line with depth - 1 tabs (none below 1), CR LF included.
std::string traceLine(std::string_view program, int32_t count, std::string_view time, bool exit,
                      int32_t depth, std::string_view module, std::string_view procedure,
                      std::string_view arguments);

// Counts one entry or exit line, moves the depth, builds the line with the time text given by
// timeText and sends it; does nothing while no viewer is known. Failures are ignored.
void traceStep(bool exit, std::string_view module, std::string_view procedure,
               std::string_view arguments, const std::function<std::string()>& timeText);

// Looks for the viewer; when one is known, sets the error mode, raises the timer resolution and
// returns true. A viewer found earlier is kept when none is found now.
bool findViewer();

}  // namespace reporter
