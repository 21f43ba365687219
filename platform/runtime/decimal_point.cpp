/*
 * Swaps the first decimal separator in a number's text for ".", copying the text around it
 * unchanged.
 */
#include "platform/runtime/decimal_point.h"

namespace vb {

std::string withDecimalPoint(std::string text, std::string_view separator)
{
    if (separator.empty()) return text;
    // Only the first match changes: "1,5,2" gives "1.5,2".
    const size_t at = text.find(separator);
    if (at == std::string::npos) return text;
    std::string result;
    result.reserve(text.size() + 1);
    result.append(text, 0, at);
    result += '.';
    result.append(text, at + separator.size());
    return result;
}

}  // namespace vb
