// The trace stack and the whole way of the routines an instrumented host calls on every procedure
// entry and exit. Their short way, which nearly every call takes, is written into the host's own
// code (trace_call.h); what is here runs when a line is written, a dialog is up, the client is
// to start or a level has no room.

#include "interceptor/bulwark_state.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "interceptor/steps.h"
#include "interceptor/trace_entry.h"
#include "platform/errorchain/errorchain.h"
#include "platform/kernel/devenv.h"
#include "platform/kernel/mmtimer.h"
#include "platform/kernel/sysinfo.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/format.h"
#include "platform/ui/form.h"
#include "platform/ui/msgbox.h"

namespace bulwark {

namespace {

using traceentry::kSeparator;

bool tracingStopped()
{
    return client().tracingOff != False || bwDisabled != False;
}

bool levelHasTables(const ClientState& c, int16_t level)
{
    return level >= 0 && level <= kMaxLevel && static_cast<size_t>(level) < c.levelText.size();
}

bool levelHasTables(int16_t level)
{
    return levelHasTables(client(), level);
}

// Waits only while the dialog is up; the test is all an entry or exit pays otherwise.
void waitWhileDialogUp(const ClientState& c)
{
    if (c.dialogUp != False) bulwark::waitWhileDialogUp();
}

// A stored text that will be written over or cleared no longer waits for arguments.
void forgetPendingFrom(ClientState& c, int16_t level)
{
    while (!c.pendingArguments.empty() && c.pendingArguments.back().level >= level)
        c.pendingArguments.pop_back();
}

// Whether an exit balances the current level's entry while that entry's text is still to be laid
// out: the same names balance it at once; other names are held against the full text, as for
// any entry.
bool exitOfPendingEntry(ClientState& c, std::string_view module, std::string_view procedure)
{
    if (c.pendingArguments.empty() || c.pendingArguments.back().level != c.level) return false;
    const ClientState::PendingArguments& pending = c.pendingArguments.back();
    if (traceentry::sameText(pending.module(), module) &&
        traceentry::sameText(pending.procedure(), procedure))
        return true;
    completeArguments();
    return false;
}

// The argument text of an instrumented procedure. A text that fails to build is left out: the
// client's own work never stops the host.
std::string argumentsFrom(const ClientState::PendingArguments& pending)
{
    try {
        return pending.source();
    } catch (const std::exception&) {
        return {};
    }
}

// A level's stored text, written in place so that it keeps its capacity from one call to the
// next; a text waiting for its arguments at that level or above is written over.
[[gnu::always_inline]] inline void storeEntry(ClientState& c, int16_t level,
                                              std::string_view module, std::string_view procedure,
                                              std::string_view arguments)
{
    forgetPendingFrom(c, level);
    c.levelText.store(level, module, procedure, arguments);
}

void raiseLineCount(ClientState& c)
{
    if (c.lineCount < std::numeric_limits<int32_t>::max()) ++c.lineCount;
}

// The entry (exitFlag 0) or exit line of the current level, out of the way of the calls that
// write none.
[[gnu::noinline]] void writeTraceLine(ClientState& c, int64_t compensation, int16_t exitFlag)
{
    raiseLineCount(c);
    ignoringErrors([&] { pfWriteLine(pfTraceLine(compensation, exitFlag)); });
}

void raiseCodePointers(ClientState& c)
{
    if (!levelHasTables(c.level)) return;
    int16_t& count = c.codePointers[static_cast<size_t>(c.level)];
    if (count < std::numeric_limits<int16_t>::max()) ++count;
}

// "[count] [time] " of a note or code-pointer line; these times carry no compensation.
std::string countAndTime(const ClientState& c)
{
    std::string text = c.prefix + "[";
    appendCount(text, c.lineCount);
    text += "] [";
    appendSeconds(text, millisecondsSinceStart());
    text += "] ";
    return text;
}

// Either compensation is measured once, around the first traced entry or exit, and only while
// the viewer is on: what sending a line costs is taken out of the times that follow.
void endMeasurement(ClientState& c, int64_t& compensation)
{
    if (c.measuringStart == 0) return;
    compensation = millisecondsSinceStart() - c.measuringStart;
    c.measuringStart = 0;
}

std::string unbalancedExitText(std::string_view module, std::string_view procedure)
{
    return pfText(19) + "\t" + std::string(module) + "\r\n" + pfText(30) + "\t" +
           std::string(procedure) + "\r\n\r\n" +
           pfText(48) + "\r\n\r\n" + pfText(49) + "\r\n\r\n" + pfText(50) + "\r\n" + pfText(51);
}

// An exit that does not match the current level: the stack starts over at level 0. Inside the
// development environment the developer may break here, unless the error routine has marked the
// current error as reported by a caller of the innermost traced procedure.
void unbalancedExit(std::string_view module, std::string_view procedure)
{
    ClientState& c = client();
    c.level = 0;
    if (c.inDevelopmentEnvironment == False) return;
    ErrorEntry& error = c.errors[0];
    const bool marked = error.module.find(errorchain::kJoint) != std::string::npos &&
                        error.procedure.find(errorchain::kJoint) != std::string::npos;
    if (!marked) {
        ignoringErrors([&] {
            const int16_t reply = ui::MsgBox(unbalancedExitText(module, procedure),
                                             ui::vbOKCancel + ui::vbExclamation, pfText(53));
            if (reply == ui::vbOK) win::BreakIntoDebugger();
        });
    }
    error.module.clear();
    error.procedure.clear();
}

}  // namespace

void waitWhileDialogUp()
{
    // The dialog's own buttons clear the flag from an event, so waiting for events costs no time.
    while (client().dialogUp != False) ui::DoEventsWaiting(std::chrono::milliseconds(50));
}

namespace {

// The entry of a traced procedure whose argument text is given ready, or, with a source, is
// built only when the entry line is written now or later when a line or a report needs it.
// Taken into each of its two callers, so that an entry pays for one call, not two.
[[gnu::always_inline]] inline void enter(std::string_view module, std::string_view procedure,
                                         std::string_view arguments,
                                         const ClientState::PendingArguments* deferred)
{
    ClientState& c = client();
    if (c.tracingOff != False || bwDisabled != False) return;
    if (!c.started) bwSTART();
    if (c.lineCount == 0 && c.viewerOn != False) c.measuringStart = millisecondsSinceStart();
    waitWhileDialogUp(c);

    if (c.level < std::numeric_limits<int16_t>::max()) ++c.level;
    if (levelHasTables(c, c.level)) {
        const size_t level = static_cast<size_t>(c.level);
        if (anyOutputOn(c)) {
            if (deferred == nullptr)
                storeEntry(c, c.level, module, procedure, arguments);
            else
                storeEntry(c, c.level, module, procedure, argumentsFrom(*deferred));
        } else if (deferred == nullptr) {
            // Nothing is written now: the entry is laid out when a line or a report reads it.
            forgetPendingFrom(c, c.level);
            c.levelText.handOver(c.level, module, procedure, arguments);
        } else {
            // Nothing is written now: the text is laid out when a line or a report needs it.
            forgetPendingFrom(c, c.level);
            c.levelText.empty(c.level);
            c.pendingArguments.emplace_back(*deferred).level = c.level;
        }
        if (anyOutputOn(c)) {
            c.codePointers[level] = 0;
            writeTraceLine(c, c.entryCompensation, 0);
        }
    }
    // Set only when it differs: the mode is shared with other threads, and setting it is dearer.
    if (win::GetErrorMode() != kClientErrorMode) win::SetErrorMode(kClientErrorMode);
    endMeasurement(c, c.entryCompensation);
}

}  // namespace

void completeArguments()
{
    ClientState& c = client();
    if (c.pendingArguments.empty()) return;
    // A source that fails leaves the host's error as it was.
    KeepHostError keep;
    // Taken out first: a source may itself trace, and must not see its own level pending.
    std::vector<ClientState::PendingArguments> pending;
    pending.swap(c.pendingArguments);
    for (const ClientState::PendingArguments& entry : pending) {
        if (levelHasTables(c, entry.level))
            storeEntry(c, entry.level, entry.module(), entry.procedure(), argumentsFrom(entry));
    }
    // Keeps the capacity for the entries to come.
    pending.clear();
    if (c.pendingArguments.empty()) c.pendingArguments.swap(pending);
}

void enterInstrumentedFullWay(const std::string_view* names, vb::FunctionRef<std::string()> arguments)
{
    ClientState& c = client();
    if (c.tracingOff != False || bwDisabled != False) return;
    ClientState::PendingArguments deferred;
    deferred.source = arguments;
    deferred.names = names;
    enter(names[0], names[1], {}, &deferred);
}

void leaveInstrumentedFullWay(const std::string_view* names) noexcept
{
    ClientState& c = client();
    // The procedure's level is still on the stack (its exit part was skipped): its text gets its
    // arguments while the source still lives.
    for (auto& entry : c.pendingArguments) {
        if (entry.names != names) continue;
        try {
            completeArguments();
        } catch (...) {
            std::erase_if(c.pendingArguments, [names](const auto& e) { return e.names == names; });
        }
        return;
    }
}

}  // namespace bulwark

using namespace bulwark;

// Levels above 1000 have no stored text and no code-pointer count: their entries and exits only
// move the level (so it stays balanced), and they write no entry, exit or code-pointer line.
// A note made there is written, indented by its level.
void bulwark::enterFullWay(std::string_view module, std::string_view procedure,
                           std::string_view arguments)
{
    bulwark::enter(module, procedure, arguments, nullptr);
}

// The exit does not start the client: an exit before any entry is simply unbalanced.
namespace bulwark {

namespace {

// Taken into each of its two callers, as the entry is.
[[gnu::always_inline]] inline void exitLevel(std::string_view module, std::string_view procedure)
{
    ClientState& c = client();
    if (c.tracingOff != False || bwDisabled != False) return;
    // Unbalanced exits write no line, so the count can stay at 1; only the first exit measures.
    if (c.lineCount == 1 && c.viewerOn != False && !c.exitMeasured)
        c.measuringStart = millisecondsSinceStart();
    waitWhileDialogUp(c);

    if (c.level > kMaxLevel) {
        --c.level;
    } else if (c.level > 0 && levelHasTables(c, c.level) &&
               (exitOfPendingEntry(c, module, procedure) ||
                c.levelText.handedWith(c.level, module, procedure) ||
                traceentry::holdsLocation(c.levelText[static_cast<size_t>(c.level)], c.level, module,
                                          procedure))) {
        const size_t level = static_cast<size_t>(c.level);
        if (anyOutputOn(c)) writeTraceLine(c, c.exitCompensation, 1);
        forgetPendingFrom(c, c.level);
        c.levelText.empty(c.level);
        c.codePointers[level] = 0;
        --c.level;
    } else {
        unbalancedExit(module, procedure);
    }
    if (c.measuringStart != 0) c.exitMeasured = true;
    endMeasurement(c, c.exitCompensation);
}

}  // namespace

void exitInstrumentedFullWay(const std::string_view* names)
{
    exitLevel(names[0], names[1]);
}

void exitFullWay(std::string_view module, std::string_view procedure)
{
    exitLevel(module, procedure);
}

}  // namespace bulwark

void bwNOTE(std::string_view note)
{
    if (tracingStopped()) return;
    ClientState& c = client();
    if (!c.started) bwSTART();
    waitWhileDialogUp();
    // The circular log alone takes no notes.
    if (c.rtfCapture == 0 && c.captureToDisk == 0 && c.viewerOn == False) return;
    raiseCodePointers(c);
    raiseLineCount(c);
    ignoringErrors([&] {
        pfWriteLine(countAndTime(c) + "!! " + std::string(static_cast<size_t>(c.level), '\t') +
                    std::string(note) + "\r\n");
    });
}

void bwCODEPOINTER()
{
    if (tracingStopped()) return;
    ClientState& c = client();
    if (!c.started) bwSTART();
    waitWhileDialogUp();
    raiseCodePointers(c);
    if (c.rtfCapture == 0 && c.captureToDisk == 0 && c.viewerOn == False) return;
    // At level 0 no procedure is traced and above 1000 none is stored: nothing to point into.
    if (c.level < 1 || !levelHasTables(c.level)) return;

    completeArguments();
    const size_t level = static_cast<size_t>(c.level);
    const std::string_view location = traceentry::codeLocation(c.levelText[level]);

    raiseLineCount(c);
    ignoringErrors([&] {
        pfWriteLine(countAndTime(c) + "-- " + std::string(level - 1, '\t') + std::string(location) +
                    ": CODE POINTER = " + vb::CStr(c.codePointers[level]) + "\r\n");
    });
}

// Messages are written while tracing is off; only a disabled client drops them.
void bwMESSAGE(const vb::Variant& value)
{
    if (bwDisabled != False) return;
    ClientState& c = client();
    if (!c.started) bwSTART();
    waitWhileDialogUp();
    ignoringErrors([&] { pfWriteLine(c.prefix + " " + vb::CStr(value) + "\r\n"); });
}

void bwMESSAGEIF(int16_t condition, std::string_view text)
{
    if (condition != 0) bwMESSAGE(text);
}

// The stopwatch: 0 never started, positive the time of the last start, negative minus the last
// interval measured. It neither starts the client nor minds bwDisabled.
void bwTIMERSTART()
{
    client().stopwatch = win::timeGetTime();
}

void bwTIMERSTOP()
{
    ClientState& c = client();
    c.stopwatch = -(static_cast<int64_t>(win::timeGetTime()) - c.stopwatch);
}

std::string bwTIMERREAD()
{
    const ClientState& c = client();
    std::string text;
    ignoringErrors([&] {
        const int64_t milliseconds = c.stopwatch < 0
                                         ? -c.stopwatch
                                         : static_cast<int64_t>(win::timeGetTime()) - c.stopwatch;
        text = vb::Format(static_cast<double>(milliseconds) / 1000.0, "###.000");
    });
    return text;
}

int16_t bwUSERACTION()
{
    const ClientState& c = client();
    return c.userAction ? c.userAction() : int16_t{0};
}

vb::Variant bwUSERINFO()
{
    const ClientState& c = client();
    return c.userInfo ? c.userInfo() : vb::Variant{};
}

void setUserActionHook(std::function<int16_t()> hook)
{
    client().userAction = std::move(hook);
}

void setUserInfoHook(std::function<vb::Variant()> hook)
{
    client().userInfo = std::move(hook);
}
