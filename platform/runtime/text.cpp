/*
 * Implements the BASIC-style string functions byte by byte on std::string: ASCII-only case
 * changes, space trimming, 1-based search and slicing, repetition, and the masking of control
 * characters in names. Argument checks raise run-time error 5 through raiseError before any
 * slicing, so a negative length or a start below 1 never reaches a size_t cast.
 */
#include "platform/runtime/text.h"

#include "platform/runtime/err.h"

namespace vb {

namespace {

constexpr int32_t kInvalidArgument = 5;

// Shared check for lengths and counts; zero passes and gives an empty result.
void requireNonNegative(int32_t value)
{
    if (value < 0) {
        raiseError(kInvalidArgument);
    }
}

}  // namespace

std::string UCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string LCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string LTrim(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string{} : std::string(text.substr(first));
}

std::string RTrim(std::string_view text)
{
    const size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string{} : std::string(text.substr(0, last + 1));
}

// RTrim runs first, so LTrim scans an already shortened text; "  ab " gives "ab".
std::string Trim(std::string_view text) { return LTrim(RTrim(text)); }

int32_t InStr(int32_t start, std::string_view text, std::string_view find)
{
    if (start < 1) {
        raiseError(kInvalidArgument);
    }
    const size_t from = static_cast<size_t>(start) - 1;
    // A start past the end gives 0 even for an empty find: InStr(4, "abc", "") is 0, while
    // InStr(3, "abc", "") is 3.
    if (from >= text.size()) {
        return 0;
    }
    const size_t at = text.find(find, from);
    // find works 0-based; InStr(2, "abcb", "b") finds index 1 and returns 2.
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at) + 1;
}

int32_t InStr(std::string_view text, std::string_view find) { return InStr(1, text, find); }

std::string Mid(std::string_view text, int32_t start)
{
    if (start < 1) {
        raiseError(kInvalidArgument);
    }
    const size_t from = static_cast<size_t>(start) - 1;
    return from >= text.size() ? std::string{} : std::string(text.substr(from));
}

std::string Mid(std::string_view text, int32_t start, int32_t length)
{
    // The length is checked before Mid checks start, so a bad length raises error 5 even when
    // start is valid.
    requireNonNegative(length);
    std::string tail = Mid(text, start);
    if (tail.size() > static_cast<size_t>(length)) {
        // Mid("hello", 2, 3): the tail "ello" is cut to "ell".
        tail.resize(static_cast<size_t>(length));
    }
    return tail;
}

std::string Left(std::string_view text, int32_t length)
{
    requireNonNegative(length);
    // substr clamps a count beyond the size, so Left("ab", 5) is "ab".
    return std::string(text.substr(0, static_cast<size_t>(length)));
}

std::string Right(std::string_view text, int32_t length)
{
    requireNonNegative(length);
    const size_t n = static_cast<size_t>(length);
    // Right("hello", 2) starts at 5 - 2 = 3 and gives "lo"; a length at or past the size returns
    // the whole text, so the subtraction cannot wrap.
    return n >= text.size() ? std::string(text) : std::string(text.substr(text.size() - n));
}

int32_t Len(std::string_view text) { return static_cast<int32_t>(text.size()); }

std::string String(int32_t count, char character)
{
    requireNonNegative(count);
    return std::string(static_cast<size_t>(count), character);
}

std::string String(int32_t count, std::string_view character)
{
    if (character.empty()) {
        raiseError(kInvalidArgument);
    }
    // Only the first byte is repeated, so a multi-byte UTF-8 character contributes just its lead
    // byte.
    return String(count, character[0]);
}

std::string Space(int32_t count) { return String(count, ' '); }

std::string printableName(std::string_view name)
{
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7f) {
            shown += '?';
        } else if (byte == 0xc2 && i + 1 < name.size() &&
                   static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(name[i + 1]) <= 0x9f) {
            // The C1 controls (U+0080..U+009F) move a terminal's or a printer's line as well.
            shown += '?';
            // Skips the second byte, so the two-byte sequence C2 85 becomes a single "?".
            ++i;
        } else {
            shown += name[i];
        }
    }
    return shown;
}

}  // namespace vb
