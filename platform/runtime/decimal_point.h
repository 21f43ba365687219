#pragma once
// Trace times are read by tools that expect "." before the decimals, whatever the user's locale
// formats numbers with.

#include <string>
#include <string_view>

namespace vb {

// The text with the first occurrence of the given decimal separator replaced by "."; unchanged
// when the separator is empty or does not occur.
std::string withDecimalPoint(std::string text, std::string_view separator);

}  // namespace vb
