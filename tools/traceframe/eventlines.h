#pragma once
// The texts and rules of the numbered lines in the process tracer's and the fault monitor's
// lists: the line counter, the list's capacity, the event and exception lines and the file facts
// an event line carries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/format.h"

namespace traceframe {

// A line is added only while the list holds at most this many lines, so a list reaches 2001.
inline constexpr int32_t kListLimit = 2000;
// The line counter is 16-bit: it stops at its largest value instead of overflowing.
inline constexpr int16_t kLastLineNumber = 32767;

// The number after counter, held at 32767 once it is reached.
int16_t nextLineNumber(int16_t counter);

// "0000": at least four digits with leading zeros.
std::string lineNumberText(int16_t number);

// The version text of a file: its four dotted numbers when the file is found as an ordinary file
// and their leading number (the digits up to the second point) is not 0; "<no version info>"
// otherwise.
std::string versionText(const std::string& path);

// ", " version ", " last-modified date and time (general date) ", " length; nullopt when the
// file's date or length cannot be read.
std::optional<std::string> fileTail(const std::string& path);

// The event names of the tracer's lines, each ending in one blank.
inline constexpr std::string_view kLoadModule = "Load Module ";
inline constexpr std::string_view kUnloadModule = "Unload Module ";
inline constexpr std::string_view kStartProcess = "Start Process ";
inline constexpr std::string_view kEndProcess = "End Process ";

// number, two blanks, hh:mm:ss, two blanks, the event name, the path and the tail (which an
// unload leaves empty).
std::string eventLine(int16_t number, const vb::DateTime& now, std::string_view event,
                      const std::string& path, const std::string& tail);

// The name of a Windows exception code as the fault monitor lists it; the first equal code of
// the table wins; a code outside the table gives "".
std::string exceptionName(uint32_t code);
inline constexpr uint32_t kAccessViolation = 0xC0000005;

// number, three blanks, mm-dd-yyyy, ", ", hh:mm:ss, "   Unhandled exception ", the name,
// " in module " and the module.
std::string exceptionLine(int16_t number, const vb::DateTime& now, uint32_t code,
                          const std::string& module);

}  // namespace traceframe
