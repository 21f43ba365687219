/*
 * Converts between numbers and text in the run time's manner. Val and numberFromText each copy the
 * characters they accept into a plain text with "." as the separator and "e" for the exponent,
 * then hand it to decimalValue. Text starting with "&" goes to readRadixNumber instead. Str and
 * CStr format through significantText, then strForm or withDecimal adjust the leading zero and the
 * separator. CInt and CLng round halves to even and range-check with error 6, and intDiv builds on
 * CLng.
 */
#include "platform/runtime/convert.h"

#include "platform/runtime/err.h"
#include "platform/runtime/locale.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vb {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives 0..15 for any hexadecimal digit and -1 otherwise; the caller rejects values at or above
// the radix, so "8" ends an octal number.
int hexValue(char c)
{
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

enum class Parse { Number, NotNumber, Overflow };

// Reads "&H…"/"&O…" (the text starting at '&'); `used` is how much of the text it took.
// Values up to &HFFFF are 16-bit, above that 32-bit, as the original's literals are; a trailing
// "&" makes the value 32-bit.
Parse readRadixNumber(std::string_view text, size_t& used, double& value)
{
    // At least the "&" and the kind letter are needed.
    if (text.size() < 2 || text[0] != '&') {
        return Parse::NotNumber;
    }
    const char kind = text[1];
    const int radix = (kind == 'H' || kind == 'h') ? 16 : (kind == 'O' || kind == 'o') ? 8 : 0;
    if (radix == 0) {
        return Parse::NotNumber;
    }
    size_t i = 2;
    uint64_t magnitude = 0;
    size_t digits = 0;
    while (i < text.size()) {
        const int d = hexValue(text[i]);
        if (d < 0 || d >= radix) {
            break;
        }
        magnitude = magnitude * radix + d;
        // Checked after each digit, so the uint64_t never wraps: at most 0xFFFFFFFF * 16 + 15 is
        // reached before the check. "&H100000000" fails on its ninth digit.
        if (magnitude > 0xFFFFFFFFu) {
            return Parse::Overflow;
        }
        ++digits;
        ++i;
    }
    bool longSuffix = false;
    // A trailing "&" only counts after at least one digit.
    if (digits > 0 && i < text.size() && text[i] == '&') {
        longSuffix = true;
        ++i;
    }
    used = i;
    // "&HFFFF" gives 65535, which as a 16-bit pattern is -1. "&HFFFF&" stays 65535, and "&H10000"
    // becomes 65536 as a 32-bit value.
    if (!longSuffix && magnitude <= 0xFFFF) {
        value = static_cast<int16_t>(static_cast<uint16_t>(magnitude));
    } else {
        value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    }
    // used is set even without digits ("&H" leaves used = 2), so callers must check the result
    // first.
    return digits > 0 ? Parse::Number : Parse::NotNumber;
}

// strtod of the C locale: the number texts built here always use ".".
Parse decimalValue(const std::string& text, double& value)
{
    // Made once and kept for the process, so parsing ignores the program's current numeric locale.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    errno = 0;
    char* end = nullptr;
    value = strtod_l(text.c_str(), &end, cLocale);
    // ERANGE with an infinite result is overflow; ERANGE with a finite result is underflow.
    if (errno == ERANGE && std::isinf(value)) {
        return Parse::Overflow;
    }
    if (errno == ERANGE) {
        value = 0.0;  // too small to hold: reads as 0
    }
    return Parse::Number;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// "%.<digits>G" with the exponent as the original writes it ("1E+15", "1E-05"), "." as separator.
std::string significantText(double value, int digits)
{
    // %G would write "-0" for negative zero.
    if (value == 0.0) {
        return "0";  // also for -0
    }
    char buffer[64];
    // With 15 digits, 1e15 gives "1E+15" and 0.00001 gives "1E-05"; %G drops trailing zeros.
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
    return buffer;
}

std::string withDecimal(std::string text, const std::string& separator)
{
    if (const size_t dot = text.find('.'); dot != std::string::npos) {
        text.replace(dot, 1, separator);
    }
    return text;
}

// Str$ drops the "0" in front of the decimal separator and puts a blank before a positive value.
std::string strForm(std::string text)
{
    const bool negative = !text.empty() && text[0] == '-';
    const size_t digitsAt = negative ? 1 : 0;
    // "0.5" becomes " .5" and "-0.25" becomes "-.25"; digitsAt never passes the end, since a
    // negative text is not empty.
    if (text.compare(digitsAt, 2, "0.") == 0) {
        text.erase(digitsAt, 1);
    }
    return negative ? text : " " + text;
}

double roundHalfEven(double value)
{
    // Ties are taken only when the fraction is exactly 0.5. For -2.5: floor is -3, fmod(-3, 2) is
    // -1, so the result is -2. A NaN falls through to lower + 1, which stays NaN.
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5) {
        return lower + 1.0;
    }
    if (fraction < 0.5) {
        return lower;
    }
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

}  // namespace

double Val(std::string_view text)
{
    // Dropping blanks first lets "1 2" read 12 and "- 5" read -5.
    std::string packed;
    packed.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n') {
            packed += c;
        }
    }

    if (!packed.empty() && packed[0] == '&') {
        size_t used = 0;
        double value = 0.0;
        const Parse result = readRadixNumber(packed, used, value);
        if (result == Parse::Overflow) {
            raiseError(6);
        }
        // A prefix without digits ("&H", "&Z") reads 0.
        return result == Parse::Number ? value : 0.0;
    }

    // Take the longest leading part that forms a number: sign, digits, ".", digits, exponent.
    std::string number;
    size_t i = 0;
    if (i < packed.size() && (packed[i] == '+' || packed[i] == '-')) {
        number += packed[i++];
    }
    size_t mantissaDigits = 0;
    while (i < packed.size() && isDigit(packed[i])) {
        number += packed[i++];
        ++mantissaDigits;
    }
    if (i < packed.size() && packed[i] == '.') {
        number += packed[i++];
        while (i < packed.size() && isDigit(packed[i])) {
            number += packed[i++];
            ++mantissaDigits;
        }
    }
    // No digit at all (".", "-.e5") reads 0.
    if (mantissaDigits == 0) {
        return 0.0;
    }
    // The exponent counts only with digits after it: "2d3" reads 2000, but "1e" and "1e+" read 1.
    if (i < packed.size() && (packed[i] == 'e' || packed[i] == 'E' || packed[i] == 'd' ||
                              packed[i] == 'D')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < packed.size() && (packed[j] == '+' || packed[j] == '-')) {
            exponent += packed[j++];
        }
        const size_t firstExponentDigit = j;
        while (j < packed.size() && isDigit(packed[j])) {
            exponent += packed[j++];
        }
        if (j > firstExponentDigit) {
            number += exponent;
        }
    }
    double value = 0.0;
    if (decimalValue(number, value) == Parse::Overflow) {
        raiseError(6);
    }
    return value;
}

std::optional<double> numberFromText(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    const std::string_view body = text.substr(begin, end - begin);
    if (body.empty()) {
        return std::nullopt;
    }

    // The hexadecimal or octal number must take the whole text; "&H1F&" is accepted and "&H1FZ" is
    // not.
    if (body[0] == '&') {
        size_t used = 0;
        double value = 0.0;
        if (readRadixNumber(body, used, value) == Parse::Number && used == body.size()) {
            return value;
        }
        return std::nullopt;
    }

    const LocaleSettings& locale = currentLocale();
    const std::string& decimal = locale.decimalSeparator;
    const std::string& thousands = locale.thousandsSeparator;
    auto startsWith = [&](size_t at, const std::string& what) {
        return !what.empty() && body.substr(at, what.size()) == what;
    };

    std::string number;
    size_t i = 0;
    if (body[i] == '+' || body[i] == '-') {
        number += body[i++];
    }
    size_t digits = 0;
    // Digit groups may be separated anywhere in the whole part, as the original accepts them.
    while (i < body.size()) {
        if (isDigit(body[i])) {
            number += body[i++];
            ++digits;
        } else if (digits > 0 && thousands != decimal && startsWith(i, thousands)) {
            i += thousands.size();
        } else {
            break;
        }
    }
    if (startsWith(i, decimal)) {
        i += decimal.size();
        // The locale's separator is turned into "." for decimalValue.
        number += '.';
        while (i < body.size() && isDigit(body[i])) {
            number += body[i++];
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E' || body[i] == 'd' || body[i] == 'D')) {
        number += 'e';
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            number += body[i++];
        }
        const size_t firstExponentDigit = i;
        while (i < body.size() && isDigit(body[i])) {
            number += body[i++];
        }
        // Unlike Val, an exponent letter without digits makes the whole text invalid.
        if (i == firstExponentDigit) {
            return std::nullopt;
        }
    }
    // Any character left over means the text is not a number.
    if (i != body.size()) {
        return std::nullopt;
    }
    double value = 0.0;
    // decimalValue only yields Number or Overflow, so this refuses values too large for a double.
    if (decimalValue(number, value) != Parse::Number) {
        return std::nullopt;
    }
    return value;
}

int16_t CInt(double value)
{
    const double rounded = roundHalfEven(value);
    // Written negated so that a NaN fails the test as well.
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
        raiseError(6);
    }
    return static_cast<int16_t>(rounded);
}

int32_t CLng(double value)
{
    const double rounded = roundHalfEven(value);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
        raiseError(6);
    }
    return static_cast<int32_t>(rounded);
}

int32_t intDiv(double dividend, double divisor)
{
    const int64_t a = CLng(dividend);
    const int64_t b = CLng(divisor);
    if (b == 0) {
        raiseError(11);
    }
    const int64_t quotient = a / b;
    if (quotient > std::numeric_limits<int32_t>::max()) {
        raiseError(6);
    }
    return static_cast<int32_t>(quotient);
}

std::string Str(double value) { return strForm(significantText(value, 15)); }

// The float is widened, but only 7 digits are printed, so 0.1f gives " .1" and not the widened
// value's long tail.
std::string Str(float value) { return strForm(significantText(value, 7)); }

std::string CStr(double value)
{
    // Unlike Str, the leading zero stays: 0.5 gives "0.5", or "0,5" with a "," locale.
    return withDecimal(significantText(value, 15), currentLocale().decimalSeparator);
}

std::string CStr(float value)
{
    return withDecimal(significantText(value, 7), currentLocale().decimalSeparator);
}

std::string CStr(bool value) { return value ? "True" : "False"; }

// -1 gives "4294967295".
std::string unsignedText(int32_t value) { return std::to_string(static_cast<uint32_t>(value)); }

std::string unsignedText(int16_t value) { return std::to_string(static_cast<uint16_t>(value)); }

}  // namespace vb
