#pragma once
// The entry and exit calls, written into the host's own code as a logging library writes its
// level test there: a host calls them in every procedure, and nearly every call has nothing to
// write. Such a call hands the next level its texts (keeping literals where they stand and
// copying the rest into the level's room) or empties the level again, and tests a few flags;
// every other call takes the whole way, in the client.

#include <string_view>

#include "interceptor/bulwark_state.h"

namespace bulwark {

// The whole way of the entry and exit calls, and of the instrumented-procedure helper's.
void enterFullWay(std::string_view module, std::string_view procedure, std::string_view arguments);
void exitFullWay(std::string_view module, std::string_view procedure);
void enterInstrumentedFullWay(const std::string_view* names, vb::FunctionRef<std::string()> arguments);
void exitInstrumentedFullWay(const std::string_view* names);
void leaveInstrumentedFullWay(const std::string_view* names) noexcept;

// The entry of an instrumented procedure: bwPUSH with an argument text built on demand. names
// are its module and procedure, side by side in the procedure's object, which the client reads
// until leaveInstrumented; the source is not called after that.
// With nothing to write the next level only waits for its arguments; texts waiting at that
// level or above would be forgotten there, so they send the call the whole way.
[[gnu::always_inline]] inline void enterInstrumented(const std::string_view* names,
                                                     vb::FunctionRef<std::string()> arguments)
{
    ClientState& c = client();
    if (quietFlags(c) && roomForShortEntry(c) &&
        (c.pendingArguments.empty() || c.pendingArguments.back().level <= c.level)) {
        ++c.level;
        c.levelText.empty(c.level);
        ClientState::PendingArguments& pending = c.pendingArguments.emplace_back();
        pending.level = c.level;
        pending.source = arguments;
        pending.names = names;
        return;
    }
    if (c.tracingOff != False || bwDisabled != False) return;
    enterInstrumentedFullWay(names, arguments);
}

// The exit: bwPOP without an argument text. With nothing to write, the exit of the helper's own
// entry, its arguments still waiting, no longer waits for them and leaves the level.
[[gnu::always_inline]] inline void exitInstrumented(const std::string_view* names)
{
    ClientState& c = client();
    if (quietFlags(c) && levelForShortExit(c) && !c.pendingArguments.empty()) {
        const ClientState::PendingArguments& pending = c.pendingArguments.back();
        if (pending.level == c.level &&
            (pending.names == names || (traceentry::sameText(pending.module(), names[0]) &&
                                        traceentry::sameText(pending.procedure(), names[1])))) {
            c.pendingArguments.pop_back();
            c.levelText.empty(c.level);
            c.codePointers[static_cast<size_t>(c.level)] = 0;
            --c.level;
            return;
        }
    }
    if (c.tracingOff != False || bwDisabled != False) return;
    exitInstrumentedFullWay(names);
}

// However the procedure is left, the client stops asking it for its arguments; a procedure left
// through its exit part has no text waiting any more.
[[gnu::always_inline]] inline void leaveInstrumented(const std::string_view* names) noexcept
{
    if (!client().pendingArguments.empty()) leaveInstrumentedFullWay(names);
}

}  // namespace bulwark

[[gnu::always_inline]] inline void bwPUSH(std::string_view module, std::string_view procedure,
                                          std::string_view arguments)
{
    bulwark::ClientState& c = bulwark::client();
    if (bulwark::quietCall(c) && bulwark::roomForShortEntry(c)) {
        ++c.level;
        c.levelText.handOver(c.level, module, procedure, arguments);
        return;
    }
    // With tracing off or the client disabled the entry does nothing, which spares the call.
    if (c.tracingOff != bulwark::False || bwDisabled != bulwark::False) return;
    bulwark::enterFullWay(module, procedure, arguments);
}

// The exit's argument text is not used. No text waits for its arguments at a level handed its
// texts or above it: handing them over forgot those, and the levels entered since have left
// with theirs, so the short way need not ask.
[[gnu::always_inline]] inline void bwPOP(std::string_view module, std::string_view procedure,
                                         std::string_view /*arguments*/)
{
    bulwark::ClientState& c = bulwark::client();
    if (bulwark::quietFlags(c) && bulwark::levelForShortExit(c) &&
        c.levelText.handedWith(c.level, module, procedure)) {
        c.levelText.empty(c.level);
        c.codePointers[static_cast<size_t>(c.level)] = 0;
        --c.level;
        return;
    }
    if (c.tracingOff != bulwark::False || bwDisabled != bulwark::False) return;
    bulwark::exitFullWay(module, procedure);
}
