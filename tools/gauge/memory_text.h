#pragma once
// The resource gauge's text: the machine's memory status in seven lines, and what the window's
// caption becomes at a refresh.

#include <optional>
#include <string>

#include "platform/kernel/memory.h"

namespace gauge {

// The seven lines, each its number and its words and a carriage return (no line feed), the last
// one too. The load comes as the status gives it; the byte counts are laid out "###,###,###",
// grouped with the locale's thousands separator, empty for 0.
std::string memoryText(const win::MEMORYSTATUS& status);

// The memory text of the status now.
std::string currentMemoryText();

// The text as a window title shows it: one line, each carriage return a blank.
std::string captionLine(std::string text);

// The caption a refresh sets, or nothing when it leaves the caption as it is: the product name
// at every refresh while the window is not minimised, the memory text while it is, but then
// only when it differs from the caption it has.
std::optional<std::string> captionAtRefresh(bool minimised, const std::string& caption,
                                            const std::string& text,
                                            const std::string& productName);

}  // namespace gauge
