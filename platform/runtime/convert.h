#pragma once
// Conversions between numbers and text as the original run time makes them: Val reads the
// leading number of any text, CInt and CLng round halves to the even neighbour and overflow with
// error 6, Str puts a blank before non-negative numbers, CStr writes the locale's decimal
// separator.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vb {

// The number at the start of the text, 0 when there is none. Blanks, tabs and line feeds are
// skipped wherever they stand ("1 2" reads 12); reading stops at the first character that cannot
// continue the number ("12abc" reads 12). "." is the decimal separator whatever the locale; "e"
// or "d" starts an exponent; "&H" and "&O" start hexadecimal and octal numbers, read as 16-bit
// values up to &HFFFF and 32-bit values above (so "&HFFFF" is -1), 32-bit with a trailing "&".
// A number too large for a double, or a hexadecimal or octal one above 32 bits, raises error 6.
double Val(std::string_view text);

// The whole text as a number, as the run time converts text it is given where a number is
// expected: blanks around it, a sign, the locale's decimal and thousands separators, an
// exponent, or "&H"/"&O". Nothing when the text is not a number (or too large for a double).
std::optional<double> numberFromText(std::string_view text);

// The nearest whole number, halves to the even one (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), as a 16-bit
// integer; error 6 when that falls outside -32768..32767 (or the value is not a number).
int16_t CInt(double value);

// As CInt, to a 32-bit integer.
int32_t CLng(double value);

// Integer division (a \ b): both sides rounded to 32-bit integers first, the quotient truncated
// towards zero; error 11 when the divisor rounds to 0, 6 when the quotient overflows.
int32_t intDiv(double dividend, double divisor);

// Str$: a blank before a number of 0 and above, "-" before a negative one; "." as decimal
// separator and no "0" before it (" .5", "-.25"); up to 15 significant digits for a double and 7
// for a single, no trailing zeros, exponent form ("1E+15", "1E-05") outside the plain range.
std::string Str(double value);
std::string Str(float value);
template <std::integral T>
    requires(!std::same_as<T, bool>)
std::string Str(T value)
{
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

// CStr: the number in plain decimal, "-" when negative and no blank otherwise, a "0" before the
// decimal separator, which is the locale's; doubles keep up to 15 significant digits, singles 7,
// without trailing zeros and without a separator for whole numbers.
std::string CStr(double value);
std::string CStr(float value);
// "True" or "False".
std::string CStr(bool value);
// A text as it stands; spelled out so that a literal text is not taken as a boolean.
inline std::string CStr(const char* text) { return text; }
template <std::integral T>
    requires(!std::same_as<T, bool>)
std::string CStr(T value)
{
    return std::to_string(value);
}

// The 32-bit pattern read as unsigned, in plain decimal: memory figures of 2 GB and more are
// never shown negative.
std::string unsignedText(int32_t value);
// The 16-bit pattern read as unsigned (version words: 65535, never -1).
std::string unsignedText(int16_t value);

}  // namespace vb
