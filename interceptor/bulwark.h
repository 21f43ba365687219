#pragma once
// The Tarnwick Bulwark error-interception client, as an instrumented program sees it.
//
// An instrumented procedure calls bwPUSH when it is entered and bwPOP in its exit part, each only
// while bwDisabled is not True; its error trap calls bwERROR and acts on the returned action code
// (1 retry the statement, 2 resume with the next one, 5 break and retry, anything else leave).
// The client starts itself on the first entry, note, code pointer, message or error.
//
// Flags are 16-bit integers: True is -1, False is 0.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/runtime/variant.h"

// True while the interceptor is off; instrumented procedures test it before every trace call.
extern int16_t bwDisabled;

// Starts the client unless it is disabled or started already.
void bwSTART();
// Writes the stop line and lets the trace viewer go; the client keeps working without it.
void bwSTOP();
// Switches the interceptor off for the value 0 and on for any other number; a text that is no
// number raises error 13 (type mismatch).
void bwENABLE(const vb::Variant& value);
// Reads (value "GET" in any letter case) or sets one client option by number.
vb::Variant bwOPTION(int16_t option, const vb::Variant& value);

// Procedure entry and exit; the exit's argument text is accepted and not used. The texts are
// read during the call only (the entry keeps what it needs), so literals, std::string objects and
// temporaries all do, without a copy on the way in. Written in trace_call.h, taken in below.
inline void bwPUSH(std::string_view module, std::string_view procedure, std::string_view arguments);
inline void bwPOP(std::string_view module, std::string_view procedure, std::string_view arguments);
// A note line inside the current procedure.
void bwNOTE(std::string_view note);
// Counts a code pointer in the current procedure and writes its line.
void bwCODEPOINTER();
// A free-form line, written even while tracing is off.
void bwMESSAGE(const vb::Variant& value);
void bwMESSAGEIF(int16_t condition, std::string_view text);

// Reports the current run-time error for the trap of (module, procedure) and returns its action
// code: 0, 3, 4 leave, 1 retry, 2 next statement, 5 break then retry; clears the error, except
// while bwDisabled is True, when it returns 0 at once.
int16_t bwERROR(std::string_view module, std::string_view procedure);

// A stopwatch of the host's own; bwTIMERREAD gives the seconds as "###.000".
void bwTIMERSTART();
void bwTIMERSTOP();
std::string bwTIMERREAD();

// The host's own hooks. bwUSERACTION decides how a failing procedure goes on before any report
// (0: no decision); bwUSERINFO gives the text that trace lines carry with user information on.
// Both default to nothing; a host installs its own bodies.
int16_t bwUSERACTION();
vb::Variant bwUSERINFO();
void setUserActionHook(std::function<int16_t()> hook);
void setUserInfoHook(std::function<vb::Variant()> hook);

// The rich-text capture file: open (a new file with its header when newFile is non-zero, its
// failures ignored; else appending, its failures raised to the caller), switch on and off, close.
// They work whether the client is started, stopped or disabled.
void bwRTFOPEN(const std::string& path, int16_t newFile);
void bwRTFCAPTURE(int16_t flag);
void bwRTFCLOSE();

// The entry and exit calls' short way, with the client state it reads.
#include "interceptor/trace_call.h"
