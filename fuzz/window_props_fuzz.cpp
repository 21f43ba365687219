// Feeds arbitrary bytes to the window probe's reading of another client's window properties:
// the window text from _NET_WM_NAME (UTF-8) or WM_NAME (Latin-1, or UTF-8 when it says so), the
// class half of WM_CLASS, and the chain of windows under the pointer with the window it shows.
// - a text fits the 255-character buffer with its terminator (254 bytes), is the start of what
//   the window holds, and is cut on a character boundary only, as late as the buffer allows;
//   Latin-1 comes out as the same characters in UTF-8;
// - the class is the start of the second string of WM_CLASS, cut the same way;
// - the chain follows the server's answers, asks about each window once, never repeats a window
//   and stops at its bound; the window shown is the deepest of the chain or the client a frame
//   holds, and its parent is the window just above it.
// Any crash, over-read, hang or difference is a fault.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/desktop/screen/window_rules.h"

namespace {

using fuzzing::require;

constexpr std::size_t kLongestText = win::screen::kTextBuffer - 1;

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if (!isContinuation(text[i + k]))
                return false;
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

// A text cut from whole to fit the buffer: its start, short of the buffer's end by less than one
// character, and ending where a character starts unless the bytes there are no UTF-8 (a longer
// run of continuation bytes, which is cut where the buffer ends); well-formed UTF-8 is never
// split.
void checkCut(std::string_view whole, std::string_view cut)
{
    require(cut.size() <= kLongestText);
    require(whole.substr(0, cut.size()) == cut);
    if (whole.size() <= kLongestText) {
        require(cut == whole);
        return;
    }
    require(cut.size() + 4 > kLongestText);
    if (cut.size() < kLongestText || isUtf8(whole))
        require(!isContinuation(whole[cut.size()]));
}

// The Latin-1 text the UTF-8 stands for; nullopt when it holds any other character.
std::optional<std::string> latin1Of(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out.push_back(utf8[i]);
        } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size() &&
                   isContinuation(utf8[i + 1])) {
            out.push_back(static_cast<char>(((byte & 0x03) << 6) |
                                            (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::size_t utf8Length(unsigned char latin1)
{
    return latin1 < 0x80 ? 1 : 2;
}

void checkLatin1Text(std::string_view wmName, const std::string& text)
{
    require(text.size() <= kLongestText && isUtf8(text));
    const std::optional<std::string> characters = latin1Of(text);
    require(characters.has_value());
    require(wmName.substr(0, characters->size()) == *characters);
    if (characters->size() < wmName.size())
        require(text.size() + utf8Length(static_cast<unsigned char>(
                                  wmName[characters->size()])) > kLongestText);
}

void checkTexts(FuzzedDataProvider& input)
{
    const bool hasNetName = input.ConsumeBool();
    const bool wmNameIsUtf8 = input.ConsumeBool();
    const std::string netName = input.ConsumeRandomLengthString(800);
    const std::string wmName = input.ConsumeRandomLengthString(800);

    const std::optional<std::string> net =
        hasNetName ? std::optional<std::string>(netName) : std::nullopt;
    const std::string text = win::screen::windowText(net, wmName, wmNameIsUtf8);
    if (hasNetName)
        checkCut(netName, text);
    else if (wmNameIsUtf8)
        checkCut(wmName, text);
    else
        checkLatin1Text(wmName, text);
    require(win::screen::latin1ToUtf8(wmName).size() >= wmName.size());

    // WM_CLASS: "instance\0class\0".
    const std::string wmClass = input.ConsumeRandomLengthString(600);
    const std::string className = win::screen::classOfWmClass(wmClass);
    const std::size_t firstNul = wmClass.find('\0');
    if (firstNul == std::string::npos) {
        require(className.empty());
    } else {
        std::string_view second = std::string_view(wmClass).substr(firstNul + 1);
        second = second.substr(0, second.find('\0'));
        checkCut(second, className);
    }
}

void checkChain(FuzzedDataProvider& input)
{
    // A window tree as the server answers for it, window ids 1 to 255 (0 is no window); the
    // answers may change between questions, so they may form loops.
    std::array<uint8_t, 256> below{};
    std::array<bool, 256> marked{};
    const uint8_t first = input.ConsumeIntegral<uint8_t>();
    const uint8_t clientBelow = input.ConsumeIntegral<uint8_t>();
    for (std::size_t window = 1; window < below.size() && input.remaining_bytes() > 0; ++window) {
        const uint8_t answer = input.ConsumeIntegral<uint8_t>();
        // The low bit marks the window with WM_STATE; the rest names the window below it.
        marked[window] = (answer & 1) != 0;
        below[window] = static_cast<uint8_t>(answer >> 1 == 0 ? 0 : (answer >> 1) + window / 2);
    }

    std::vector<uint32_t> asked;
    const std::vector<uint32_t> chain =
        win::screen::followWindowChain(first, [&](uint32_t window) -> uint32_t {
            require(window > 0 && window < below.size());
            asked.push_back(window);
            return below[window];
        });
    require(asked == chain);
    require(chain.size() <= win::screen::kMaxChainDepth);
    require(first == 0 ? chain.empty() : !chain.empty() && chain.front() == first);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        require(std::count(chain.begin(), chain.end(), chain[i]) == 1);
        if (i + 1 < chain.size())
            require(chain[i + 1] == below[chain[i]]);
    }
    if (!chain.empty() && chain.size() < win::screen::kMaxChainDepth) {
        const uint32_t next = below[chain.back()];
        require(next == 0 || std::find(chain.begin(), chain.end(), next) != chain.end());
    }

    std::vector<bool> marks;
    for (const uint32_t window : chain)
        marks.push_back(marked[window]);
    const win::screen::ShownWindow shown =
        win::screen::shownWindow(chain, marks, clientBelow);
    if (chain.empty()) {
        require(shown.window == 0 && shown.parent == 0 && shown.client == 0);
        return;
    }
    const auto firstMarked = std::find(marks.begin(), marks.end(), true);
    if (firstMarked == marks.end() && clientBelow != 0) {
        // On a frame's border: its client, which has no parent within the client.
        require(shown.window == clientBelow && shown.client == clientBelow && shown.parent == 0);
        return;
    }
    const std::size_t client =
        firstMarked == marks.end() ? 0 : static_cast<std::size_t>(firstMarked - marks.begin());
    require(shown.window == chain.back());
    require(shown.client == chain[client]);
    if (client + 1 == chain.size())
        require(shown.parent == 0);
    else
        require(shown.parent == chain[chain.size() - 2] && shown.parent != shown.window);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    checkTexts(input);
    checkChain(input);
    return 0;
}
