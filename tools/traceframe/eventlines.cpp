/*
 * Builds the text of each numbered line: a 16-bit counter that stops at its top, zero-padded
 * numbers, a file's version, date and size tail, and the event and exception lines that join them.
 * Reading a file's facts catches every error it raises. A file that vanished or cannot be read
 * gives the "<no version info>" marker or nullopt, never an exception to the caller. exceptionName
 * maps codes to names through a fixed table.
 */
#include "tools/traceframe/eventlines.h"

#include <array>
#include <utility>

#include "platform/runtime/convert.h"
#include "platform/runtime/files.h"
#include "platform/runtime/text.h"
#include "toolkit/wincompact.h"

namespace traceframe {

int16_t nextLineNumber(int16_t counter)
{
    // The test comes before the add because at 32767 the sum would not fit in int16_t. So 32766
    // gives 32767, and 32767 gives 32767 again.
    return counter < kLastLineNumber ? static_cast<int16_t>(counter + 1) : kLastLineNumber;
}

std::string lineNumberText(int16_t number)
{
    // A number with fewer than four digits is padded, e.g. 7 gives "0007"; a five-digit number
    // such as 12345 keeps all its digits.
    return vb::Format(number, "0000");
}

namespace {

// The file is there as an ordinary file: a hidden or special one is not found.
bool foundAsOrdinaryFile(const std::string& path)
{
    try {
        // An empty path is refused before the lookup, and any error the lookup raises counts as
        // not found.
        return !path.empty() && !vb::Dir(path, vb::vbNormal).empty();
    } catch (...) {
        return false;
    }
}

}  // namespace

std::string versionText(const std::string& path)
{
    std::string version;
    if (foundAsOrdinaryFile(path)) {
        try {
            // A failed version read leaves the text empty, which the test below turns into the
            // marker.
            version = GetFileVersion(path);
        } catch (...) {
            version.clear();
        }
    }
    // The leading number is read up to the second point, as "4.0" of "4.0.1381.65535".
    const std::size_t first = version.find('.');
    // Without a first point, second stays npos and substr takes the whole text. Val of an empty
    // text is 0, so a missing version also gives the marker.
    const std::size_t second = first == std::string::npos ? std::string::npos : version.find('.', first + 1);
    if (vb::Val(version.substr(0, second)) == 0) return "<no version info>";
    return version;
}

std::optional<std::string> fileTail(const std::string& path)
{
    if (path.empty()) return std::nullopt;
    // Any failure reading the date or length drops the whole tail. The tracer then adds no line
    // for the event.
    try {
        const std::string version = versionText(path);
        const vb::DateTime changed = vb::FileDateTime(path);
        const int64_t length = vb::FileLen(path);
        return ", " + version + ", " + vb::generalDateText(changed) + ", " + std::to_string(length);
    } catch (...) {
        return std::nullopt;
    }
}

std::string eventLine(int16_t number, const vb::DateTime& now, std::string_view event,
                      const std::string& path, const std::string& tail)
{
    std::string line = lineNumberText(number);
    line += "  ";
    line += vb::TimeStr(now);
    line += "  ";
    line += event;
    // Path and tail both go through printableName, so control characters in a name cannot split
    // the list line.
    line += vb::printableName(path);
    line += vb::printableName(tail);
    return line;
}

namespace {

constexpr std::array<std::pair<uint32_t, const char*>, 20> kExceptionNames{{
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
}};

}  // namespace

std::string exceptionName(uint32_t code)
{
    for (const auto& [known, name] : kExceptionNames) {
        // A linear search over the table; the first matching entry is returned.
        if (known == code) return name;
    }
    return "";
}

std::string exceptionLine(int16_t number, const vb::DateTime& now, uint32_t code,
                          const std::string& module)
{
    return lineNumberText(number) + "   " + vb::DateStr(now) + ", " + vb::TimeStr(now) +
           "   Unhandled exception " + exceptionName(code) + " in module " + vb::printableName(module);
}

}  // namespace traceframe
