#pragma once
// Cutting text to a buffer size the way the original's fixed buffers did, except that a UTF-8
// character is never split: half a character would turn into a replacement mark on screen.

#include <cstddef>
#include <string>
#include <string_view>

namespace win {

// text cut to at most maxBytes bytes, backing off to the start of a UTF-8 character. A character
// is at most four bytes, so the cut backs off at most three; text that is no UTF-8 there (more
// continuation bytes in a row) is cut where the buffer ends rather than emptied.
inline std::string cutUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string{text};
    // Continuation bytes look like 10xxxxxx; the cut must land before a lead byte.
    const auto continues = [&](std::size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    std::size_t back = 0;
    while (back < 3 && back < maxBytes && continues(maxBytes - back))
        ++back;
    const std::size_t end = continues(maxBytes - back) ? maxBytes : maxBytes - back;
    return std::string{text.substr(0, end)};
}

// text as it comes out of a buffer of bufferSize characters, one of which holds the terminator.
inline std::string cutToBuffer(std::string_view text, std::size_t bufferSize)
{
    return bufferSize == 0 ? std::string{} : cutUtf8(text, bufferSize - 1);
}

}  // namespace win
