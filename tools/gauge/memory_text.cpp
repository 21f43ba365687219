/*
 * Builds the gauge's text from a MEMORYSTATUS: one load line and six byte-count lines, each ended
 * by a bare carriage return. It also decides what the window caption becomes at each refresh.
 * currentMemoryText reads the status now, and captionLine and captionAtRefresh turn that text into
 * a title.
 */
#include "tools/gauge/memory_text.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/runtime/convert.h"
#include "platform/runtime/format.h"

namespace gauge {

std::string memoryText(const win::MEMORYSTATUS& status)
{
    constexpr std::string_view picture = "###,###,###";
    const std::array<std::pair<uint32_t, std::string_view>, 6> figures{{
        {status.dwTotalPhys, " bytes total physical "},
        {status.dwAvailPhys, " bytes available physical "},
        {status.dwTotalPageFile, " bytes total page file "},
        {status.dwAvailPageFile, " bytes available page file "},
        {status.dwTotalVirtual, " bytes total virtual "},
        {status.dwAvailVirtual, " bytes available virtual "},
    }};
    // The load figure is converted as the status gives it. Its line, like each byte line, ends
    // with a blank before the carriage return.
    std::string text = vb::CStr(status.dwMemoryLoad) + "% resources remaining \r";
    for (const auto& [bytes, words] : figures) {
        text += vb::Format(bytes, picture);
        text += words;
        text += '\r';
    }
    return text;
}

std::string currentMemoryText()
{
    return memoryText(win::GlobalMemoryStatus());
}

std::string captionLine(std::string text)
{
    for (char& c : text) {
        // Only carriage returns are replaced, so the final one becomes a trailing blank.
        if (c == '\r') c = ' ';
    }
    return text;
}

std::optional<std::string> captionAtRefresh(bool minimised, const std::string& caption,
                                            const std::string& text,
                                            const std::string& productName)
{
    if (!minimised) return productName;
    if (caption == text) return std::nullopt;
    return text;
}

}  // namespace gauge
