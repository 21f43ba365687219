// The public routines of the reporter, in the revision this library is built as: the first
// (the tools') or, with BULWARK_REPORTER_R2, the file-version viewer's.

#include "reporter/reporter.h"

#include <string>

#include "platform/errorchain/errorchain.h"
#include "platform/kernel/mmtimer.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/profile.h"
#include "platform/runtime/app.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/decimal_point.h"
#include "platform/runtime/err.h"
#include "platform/runtime/format.h"
#include "reporter/reporter_core.h"

using namespace reporter;

namespace {

// The executable's name, which heads the start line, the viewer lines and the mail note.
const std::string& programName()
{
    return vb::App().EXEName;
}

}  // namespace

#if BULWARK_REPORTER_R2

namespace {

// Cut into a buffer of 255 characters, as the original read it.
constexpr uint32_t kPathBuffer = 255;

// Handle 0 asks for the running program's own file, read into at most 255 characters.
std::string programPath()
{
    return win::GetModuleFileName(0, kPathBuffer);
}

// Seconds since the viewer was found, with "." before the decimals whatever the locale.
std::string secondsSinceStart()
{
    const TraceState& state = traceState();
    // Milliseconds since bwcSTART took startTick; e.g. 12345 ms gives 12.345, formatted
    // "00012.345".
    const auto elapsed = static_cast<int32_t>(win::timeGetTime() - state.startTick);
    return vb::withDecimalPoint(vb::Format(static_cast<double>(elapsed) / 1000.0, "00000.000"),
                                state.decimalSeparator);
}

}  // namespace

void bwcSTART()
{
    ignoringFailures([] {
        if (!findViewer()) return;
        TraceState& state = traceState();
        // Kept so secondsSinceStart can turn the locale's separator back into "."; "." is used
        // when the profile gives none.
        state.decimalSeparator = win::GetProfileString("intl", "sDecimal", ".", 2).text;
        const std::string line = programName() + " START BULWARK 5.0 (Compact) " + vb::DateStr() +
                                 "," + vb::TimeStr() + "\r\n";
        // The start tick is taken only when a viewer is found, just before the start line goes
        // out; later trace times count from here.
        state.startTick = win::timeGetTime();
        sendToViewer(state.viewer, line);
    });
}

void bwcPUSH(const std::string& module, const std::string& procedure, const std::string& arguments)
{
    traceStep(false, module, procedure, arguments, secondsSinceStart);
}

void bwcPOP(const std::string& module, const std::string& procedure, const std::string& arguments)
{
    traceStep(true, module, procedure, arguments, secondsSinceStart);
}

int16_t bwcERROR(const std::string& module, const std::string& procedure)
{
    std::string path;
    // Under ignoringFailures a failure leaves the path empty and the report still goes out.
    ignoringFailures([&] { path = programPath(); });
    const Captured error = captureError();

    ignoringFailures([&] {
        const win::Hwnd viewer = traceState().viewer;
        // Only a positive viewer handle gets the error line.
        if (viewer > 0) sendToViewer(viewer, errorLine(programName(), error, module, procedure));
    });

    std::string report;
    ignoringFailures([&] { report = reportText(path, error, module, procedure); });
    const std::string record = report + "\r\n";
    // Each outlet is guarded on its own: a failing log write does not stop the mail, and neither
    // stops the choice below.
    if (bwcWriteToDisk != 0) ignoringFailures([&] { logStep(record); });
    if (!bwcAddress.empty())
        ignoringFailures([&] { mailStep(path, mailNote(path, error), record); });

    // bwcAbort equal to kTrue wins over bwcRemote; with neither, the user is asked with the same
    // report that was logged.
    int16_t result = kNothing;
    if (bwcAbort == kTrue) {
        result = kAbort;
    } else if (bwcRemote != 0) {
        std::string chain;
        ignoringFailures([&] {
            chain = chainAfterHop(error.source, path, path, module, procedure, error.line,
                                  error.number) +
                    remoteTail();
        });
        raiseAgain(error, chain, chain);
    } else {
        result = askUnexpectedError(report);
    }
    // Runs whichever branch was taken, so the caller is left with no pending error.
    vb::Err().Clear();
    return result;
}

#else

namespace {

// A missing argument gives the placeholder; a value that fails to convert gives an empty text,
// since the failure is ignored.
std::string textOr(const std::optional<vb::Variant>& value, std::string_view missing)
{
    if (!value) return std::string(missing);
    std::string text;
    ignoringFailures([&] { text = vb::CStr(*value); });
    return text;
}

// The multimedia clock since Windows started, read as a signed 32-bit count, in the locale's
// own number format.
std::string secondsSinceBoot()
{
    // e.g. 90061 ms gives 90.061, shown as "00090.061" with the locale's decimal separator.
    const auto milliseconds = static_cast<int32_t>(win::timeGetTime());
    return vb::Format(static_cast<double>(milliseconds) / 1000.0, "00000.000");
}

// The name this program re-raises under: its project name, or its executable's name.
std::string ownName()
{
    const std::string& project = vb::ProjectName();
    // An empty project name falls back to the executable's name.
    return project.empty() ? programName() : project;
}

}  // namespace

void bwcSTART()
{
    ignoringFailures([] {
        if (!findViewer()) return;
        sendToViewer(traceState().viewer,
                     "[" + programName() + "] " + vb::DateStr() + " " + vb::TimeStr() +
                         " - start Bulwark client v5.00.00 (COMPACT for Visual Basic 4.0)"
                         " data capture\r\n");
    });
}

void bwcPUSH(const std::optional<vb::Variant>& module, const std::optional<vb::Variant>& procedure,
             const std::optional<vb::Variant>& arguments)
{
    // Without a viewer nothing is traced and the arguments are not even converted.
    if (traceState().viewer == 0) return;
    traceStep(false, textOr(module, kMissingModule), textOr(procedure, kMissingProcedure),
              textOr(arguments, kMissingArguments), secondsSinceBoot);
}

void bwcPOP(const std::optional<vb::Variant>& module, const std::optional<vb::Variant>& procedure,
            const std::optional<vb::Variant>& arguments)
{
    if (traceState().viewer == 0) return;
    traceStep(true, textOr(module, kMissingModule), textOr(procedure, kMissingProcedure),
              textOr(arguments, kMissingArguments), secondsSinceBoot);
}

int16_t bwcERROR(const std::optional<vb::Variant>& moduleArgument,
                 const std::optional<vb::Variant>& procedureArgument)
{
    // The error is read first, so that nothing the conversion of the arguments does can touch it.
    const Captured error = captureError();
    const std::string module = textOr(moduleArgument, kMissingModule);
    const std::string procedure = textOr(procedureArgument, kMissingProcedure);
    const std::string& program = programName();

    ignoringFailures([&] {
        const win::Hwnd viewer = traceState().viewer;
        if (viewer > 0) sendToViewer(viewer, errorLine(program, error, module, procedure));
    });

    std::string record;
    // Built whether or not a viewer exists, so it can still be logged or mailed.
    ignoringFailures([&] { record = logRecord(error, module, procedure); });
    if (bwcWriteToDisk != 0) ignoringFailures([&] { logStep(record); });
    if (!bwcAddress.empty())
        ignoringFailures([&] { mailStep(program, mailNote(program, error), record); });

    int16_t result = kNothing;
    if (bwcAbort == kTrue) {
        result = kAbort;
    } else if (bwcRemote != 0) {
        std::string chain;
        std::string description;
        ignoringFailures([&] {
            chain = chainAfterHop(error.source, error.source, ownName(), module, procedure,
                                  error.line, error.number);
            description = error.description + " in " + module + ", " + procedure +
                          " at line number " + vb::CStr(error.line) + remoteTail();
        });
        raiseAgain(error, chain, description);
    } else {
        std::string prompt;
        // If building the prompt fails it stays empty, and the user is still asked.
        ignoringFailures([&] { prompt = boxPrompt(program, error, module, procedure); });
        result = askUnexpectedError(prompt);
    }
    vb::Err().Clear();
    return result;
}

#endif
