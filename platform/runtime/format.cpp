/*
 * Turns numbers and moments into text. A number picture is split at unquoted ";" into sections for
 * positive, negative and zero, each parsed into placeholders and literals and cached per thread.
 * The value becomes plain digits (at most fifteen significant ones for a double), is rounded to
 * the section's decimals and laid out from the right. Dates come from a replaceable clock backend
 * and are written either in fixed month-day-year and hour-minute-second forms or through a locale
 * picture whose letter runs stand for parts of the moment.
 */
#include "platform/runtime/format.h"

#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"
#include "platform/runtime/locale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace vb {

namespace {

// ---- Number pictures ----

// A non-negative number as decimal digits: the whole part without leading zeros ("" below 1)
// and the fraction without trailing zeros.
struct Digits {
    // Empty for values below 1, so a picture decides whether a lone "0" shows before the point.
    std::string whole;
    std::string fraction;
};

// A double holds about 15 significant decimal digits; the original takes those and no more, so
// 2.675 (stored as 2.67499999…) is laid out from "2.675" and rounds to 2.68.
Digits digitsOf(double magnitude)
{
    // Zero leaves both parts empty; formatDigits receives its zero flag separately.
    Digits d;
    if (magnitude == 0.0) {
        return d;
    }
    // d.dddddddddddddde±x, as printf's "%.14e" writes it.
    char buffer[64];
    // Precision 14 yields one digit, the point and fourteen digits, then the exponent: 1234.5
    // gives "1.23450000000000e+03". One byte is kept back for the terminator written next.
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer - 1, magnitude, std::chars_format::scientific, 14);
    *written.ptr = '\0';
    const std::string_view text(buffer, static_cast<size_t>(written.ptr - buffer));
    // One digit, the point, fourteen digits: the fifteen significant digits without the point.
    char mantissa[15];
    mantissa[0] = text[0];
    // Skips the point at index 1, so mantissa holds the fifteen digits alone.
    text.copy(mantissa + 1, 14, 2);
    const std::string_view digits(mantissa, sizeof mantissa);
    int exponent = 0;
    const size_t e = text.find('e') + 1;
    // from_chars takes a leading "-" but not "+", so a "+" is stepped over.
    std::from_chars(buffer + e + (text[e] == '+' ? 1 : 0), written.ptr, exponent);
    // For 1234.5 the exponent is 3 and point 4: whole "1234", fraction "50000000000", trimmed
    // below to "5".
    const int point = exponent + 1;  // digits of the mantissa before the decimal point
    const int length = static_cast<int>(digits.size());
    // Large values such as 1e20 (point 21) keep all fifteen digits and get six zeros appended.
    if (point >= length) {
        d.whole.reserve(static_cast<size_t>(point));
        d.whole.append(digits);
        d.whole.append(static_cast<size_t>(point - length), '0');
    } else if (point <= 0) {
        d.fraction.reserve(static_cast<size_t>(length - point));
        d.fraction.append(static_cast<size_t>(-point), '0');
        d.fraction.append(digits);
    } else {
        d.whole = digits.substr(0, static_cast<size_t>(point));
        d.fraction = digits.substr(static_cast<size_t>(point));
    }
    // The min turns npos into the full length, so a whole part of zeros only becomes "".
    d.whole.erase(0, std::min(d.whole.find_first_not_of('0'), d.whole.size()));
    d.fraction.erase(d.fraction.find_last_not_of('0') + 1);
    return d;
}

// Rounds to `decimals` places, halves away from zero, as the original's Format does (unlike
// CInt, which rounds halves to even).
void roundDigits(Digits& d, size_t decimals)
{
    // Already short enough; nothing to round.
    if (d.fraction.size() <= decimals) {
        return;
    }
    // Only the first dropped digit decides: 2.675 to two places sees "5" and gives 2.68.
    const bool up = d.fraction[decimals] >= '5';
    d.fraction.resize(decimals);
    if (up) {
        bool carry = true;
        // The carry runs through the fraction and then the whole part. 9.995 to two places: "99"
        // becomes "00", whole "9" becomes "0", a "1" is put in front, giving 10 with fraction "".
        // With an empty whole part, 0.96 to one place becomes 1.
        for (size_t i = d.fraction.size(); carry && i > 0; --i) {
            char& c = d.fraction[i - 1];
            carry = c == '9';
            c = carry ? '0' : static_cast<char>(c + 1);
        }
        for (size_t i = d.whole.size(); carry && i > 0; --i) {
            char& c = d.whole[i - 1];
            carry = c == '9';
            c = carry ? '0' : static_cast<char>(c + 1);
        }
        if (carry) {
            d.whole.insert(d.whole.begin(), '1');
        }
    }
    // Trailing zeros are removed so appendFraction can tell real digits from padding.
    d.fraction.erase(d.fraction.find_last_not_of('0') + 1);
}

enum class TokenKind { Zero, Hash, Point, Comma, Literal };

struct Token {
    TokenKind kind;
    std::string text;  // for literals
};

bool isPlaceholder(const Token& t) { return t.kind == TokenKind::Zero || t.kind == TokenKind::Hash; }

// Only the first "." is the point; later ones are literals. A backslash makes the next character
// literal (one at the very end stays a literal backslash), and quoted text is one literal,
// reaching the end when no quote closes it.
std::vector<Token> tokenize(std::string_view section)
{
    std::vector<Token> tokens;
    bool pointSeen = false;
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '0') {
            tokens.push_back({TokenKind::Zero, {}});
        } else if (c == '#') {
            tokens.push_back({TokenKind::Hash, {}});
        } else if (c == '.' && !pointSeen) {
            pointSeen = true;
            tokens.push_back({TokenKind::Point, {}});
        } else if (c == ',') {
            tokens.push_back({TokenKind::Comma, {}});
        } else if (c == '\\' && i + 1 < section.size()) {
            tokens.push_back({TokenKind::Literal, std::string(1, section[++i])});
        } else if (c == '"') {
            const size_t close = section.find('"', i + 1);
            const size_t end = close == std::string_view::npos ? section.size() : close;
            tokens.push_back({TokenKind::Literal, std::string(section.substr(i + 1, end - i - 1))});
            i = end;
        } else {
            tokens.push_back({TokenKind::Literal, std::string(1, c)});
        }
    }
    return tokens;
}

// A ";" inside quotes or after a backslash does not split. There is always at least one section:
// "0;(0)" gives "0" and "(0)", "" gives one empty section.
std::vector<std::string_view> splitSections(std::string_view picture)
{
    std::vector<std::string_view> sections;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i < picture.size(); ++i) {
        if (picture[i] == '"') {
            quoted = !quoted;
        } else if (picture[i] == '\\' && !quoted) {
            ++i;
        } else if (picture[i] == ';' && !quoted) {
            sections.push_back(picture.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(picture.substr(start));
    return sections;
}

void appendReversed(std::string& out, const std::string& text)
{
    out.append(text.rbegin(), text.rend());
}

// A section of a picture taken apart once: the placeholders and literals on either side of the
// point, and what they require. A program formats with a handful of pictures over and over.
struct Section {
    // An empty section makes formatDigits fall back to section 0.
    bool empty = true;  // written as nothing: the section of another sign serves instead
    std::vector<Token> wholePart;
    std::vector<Token> fractionPart;
    bool hasPoint = false;
    // Count of fraction placeholders, the number of places to round to.
    size_t decimals = 0;
    // Index of the last "0" in the fraction: ".0#0#" has 4 decimals and 3 required.
    size_t requiredDecimals = 0;
    size_t placeholders = 0;
    // Placeholders from the first whole "0" to the point: "#0##" makes 3, so 5 shows as "005".
    size_t requiredWhole = 0;
    bool grouping = false;
    bool wholeDigitsOnly = false;  // the whole part is placeholders alone: its digits as they are
};

Section parseSection(std::string_view text)
{
    Section section;
    section.empty = text.empty();
    std::vector<Token> tokens = tokenize(text);
    const auto point = std::find_if(tokens.begin(), tokens.end(),
                                    [](const Token& t) { return t.kind == TokenKind::Point; });
    section.wholePart.assign(tokens.begin(), point);
    section.fractionPart.assign(point == tokens.end() ? point : point + 1, tokens.end());
    section.hasPoint = point != tokens.end();

    // Without a whole-number placeholder the whole digits still show, just before the point.
    if (std::none_of(section.wholePart.begin(), section.wholePart.end(), isPlaceholder)) {
        section.wholePart.push_back({TokenKind::Hash, {}});
    }

    for (const Token& t : section.fractionPart) {
        if (isPlaceholder(t)) {
            ++section.decimals;
            if (t.kind == TokenKind::Zero) {
                section.requiredDecimals = section.decimals;
            }
        }
    }
    for (const Token& t : section.wholePart) {
        if (isPlaceholder(t)) {
            ++section.placeholders;
            if (t.kind == TokenKind::Zero && section.requiredWhole == 0) {
                section.requiredWhole = 1;  // from here on every placeholder is required
            } else if (section.requiredWhole > 0) {
                ++section.requiredWhole;
            }
        } else if (t.kind == TokenKind::Comma && section.placeholders > 0) {
            section.grouping = true;
        }
    }
    // A comma or literal in the whole part sends layout through wholeLaidOut.
    section.wholeDigitsOnly =
        std::all_of(section.wholePart.begin(), section.wholePart.end(), isPlaceholder);
    return section;
}

struct Picture {
    std::vector<Section> sections;
};

// The pictures parsed last, per thread; a few entries hold every picture a trace line uses.
const Picture& parsedPicture(std::string_view text)
{
    struct Entry {
        std::string text;
        Picture picture;
    };
    constexpr size_t kEntries = 8;
    thread_local std::vector<Entry> cache;
    thread_local size_t nextVictim = 0;
    for (const Entry& entry : cache) {
        if (entry.text == text) return entry.picture;
    }
    Picture picture;
    for (std::string_view section : splitSections(text)) {
        picture.sections.push_back(parseSection(section));
    }
    if (cache.size() < kEntries) {
        cache.push_back({std::string(text), std::move(picture)});
        return cache.back().picture;
    }
    Entry& victim = cache[nextVictim];
    nextVictim = (nextVictim + 1) % kEntries;
    victim = {std::string(text), std::move(picture)};
    return victim.picture;
}

std::string wholeLaidOut(const std::string& whole, const Section& section,
                         const LocaleSettings& locale);
void appendFraction(std::string& out, std::string& fraction, const Section& section,
                    const LocaleSettings& locale);

// Rounding comes before padding, so a carry can add a whole digit first: 0.5 under "0" rounds to
// "1".
std::string layOut(Digits digits, const Section& section)
{
    const LocaleSettings& locale = currentLocale();
    roundDigits(digits, section.decimals);

    std::string& whole = digits.whole;
    if (whole.size() < section.requiredWhole) {
        whole.insert(0, section.requiredWhole - whole.size(), '0');
    }

    std::string out;
    // With no required digits an empty whole part stays empty: 0.5 under "#.##" gives ".5".
    if (section.wholeDigitsOnly) {
        // Every digit lands on a placeholder, the leftmost taking all that remain: the digits
        // as they stand.
        out = std::move(whole);
    } else {
        out = wholeLaidOut(whole, section, locale);
    }
    appendFraction(out, digits.fraction, section, locale);
    return out;
}

// The whole part with its literals and group separators, from the right: each placeholder takes
// the next digit, the leftmost takes all that remain.
std::string wholeLaidOut(const std::string& whole, const Section& section,
                         const LocaleSettings& locale)
{
    // Digits are taken from the right while the text is built reversed, then turned round. "#,##0"
    // with 1234567: the three rightmost placeholders take 7, 6 and 5, the leftmost takes 4321, and
    // a separator goes in before every third shown digit, giving "1,234,567".
    std::string reversed;
    size_t remaining = whole.size();
    size_t shownDigits = 0;
    size_t placeholdersLeft = section.placeholders;
    auto emitDigit = [&](char d) {
        if (section.grouping && shownDigits > 0 && shownDigits % 3 == 0) {
            appendReversed(reversed, locale.thousandsSeparator);
        }
        reversed += d;
        ++shownDigits;
    };
    for (auto it = section.wholePart.rbegin(); it != section.wholePart.rend(); ++it) {
        if (isPlaceholder(*it)) {
            --placeholdersLeft;
            // Every placeholder but the leftmost takes at most one digit, and none once the digits
            // run out; literals still appear where they stand.
            const size_t take = placeholdersLeft == 0 ? remaining : std::min<size_t>(remaining, 1);
            for (size_t k = 0; k < take; ++k) {
                emitDigit(whole[--remaining]);
            }
        } else if (it->kind == TokenKind::Literal) {
            appendReversed(reversed, it->text);
        }
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

void appendFraction(std::string& out, std::string& fraction, const Section& section,
                    const LocaleSettings& locale)
{
    // The separator is written whenever the picture has a point, even with no digits after it: 5
    // under "0." gives "5.".
    if (section.hasPoint) {
        out += locale.decimalSeparator;
    }
    // Padding with zeros lets the loop index every placeholder. shown is the larger of the
    // required digits and the significant ones: 0.5 under ".0#" shows ".5", 0.57 shows ".57".
    fraction.resize(section.decimals, '0');
    const size_t significant = fraction.find_last_not_of('0') == std::string::npos
                                   ? 0
                                   : fraction.find_last_not_of('0') + 1;
    const size_t shown = std::max(section.requiredDecimals, significant);
    size_t next = 0;
    for (const Token& t : section.fractionPart) {
        if (isPlaceholder(t)) {
            if (next < shown) {
                out += fraction[next];
            }
            ++next;
        } else if (t.kind == TokenKind::Literal) {
            out += t.text;
        }
    }
}

// The number in the picture's section for its sign; `plain` gives it for an empty picture.
template <typename Plain>
std::string formatDigits(bool negative, bool zero, Digits digits, std::string_view picture,
                         const Plain& plain)
{
    if (picture.empty()) {
        return plain();
    }
    const std::vector<Section>& sections = parsedPicture(picture).sections;
    if (negative && sections.size() >= 2 && !sections[1].empty) {
        return layOut(std::move(digits), sections[1]);
    }
    if (zero && sections.size() >= 3 && !sections[2].empty) {
        return layOut(std::move(digits), sections[2]);
    }
    std::string text = layOut(std::move(digits), sections[0]);
    return negative ? "-" + text : text;
}

// ---- Dates ----

struct ClockState {
    // Starts on the system clock until setClockBackend replaces it.
    std::unique_ptr<ClockBackend> backend = std::make_unique<SystemClockBackend>();
};

ClockState& clockState()
{
    // Built on first use.
    static ClockState s;
    return s;
}

std::string twoDigits(int n)
{
    char buffer[16];
    // "%02d" pads to two digits but writes larger or negative numbers in full.
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

std::string padded(int n, int width)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, n);
    return buffer;
}

// The first character of a UTF-8 text.
std::string firstCharacter(const std::string& text)
{
    if (text.empty()) {
        return {};
    }
    size_t length = 1;
    // UTF-8 continuation bytes have the form 10xxxxxx; the loop takes them with the lead byte.
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        ++length;
    }
    return text.substr(0, length);
}

}  // namespace

std::string Format(double value, std::string_view picture)
{
    // Raises error 6 before digitsOf, whose parsing expects scientific digits and an exponent.
    if (!std::isfinite(value)) {
        raiseError(6);
    }
    return formatDigits(value < 0, value == 0, digitsOf(std::fabs(value)), picture,
                        [value] { return CStr(value); });
}

std::string formatInteger(bool negative, uint64_t magnitude, std::string_view picture)
{
    Digits digits;
    if (magnitude != 0) {
        // Exact digits from the unsigned magnitude, with no fifteen-digit limit.
        digits.whole = std::to_string(magnitude);
    }
    return formatDigits(negative, magnitude == 0, std::move(digits), picture,
                        [&] { return (negative ? "-" : "") + std::to_string(magnitude); });
}

DateTime localDateTime(std::time_t moment)
{
    std::tm parts{};
    // When the conversion fails, the default DateTime comes back.
    if (localtime_r(&moment, &parts) == nullptr) {
        return {};
    }
    // tm_year counts from 1900 and tm_mon from 0.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

DateTime SystemClockBackend::now() { return localDateTime(std::time(nullptr)); }

std::unique_ptr<ClockBackend> setClockBackend(std::unique_ptr<ClockBackend> backend)
{
    ClockState& s = clockState();
    std::unique_ptr<ClockBackend> previous = std::move(s.backend);
    // A null backend restores the system clock; the previous one is returned so a caller can put
    // it back.
    s.backend = backend ? std::move(backend) : std::make_unique<SystemClockBackend>();
    return previous;
}

DateTime Now() { return clockState().backend->now(); }

std::string DateStr() { return DateStr(Now()); }

std::string DateStr(const DateTime& moment)
{
    // Month-day-year with the year padded to four digits.
    return twoDigits(moment.month) + "-" + twoDigits(moment.day) + "-" + padded(moment.year, 4);
}

std::string TimeStr() { return TimeStr(Now()); }

std::string TimeStr(const DateTime& moment)
{
    return twoDigits(moment.hour) + ":" + twoDigits(moment.minute) + ":" +
           twoDigits(moment.second);
}

// Each run of one letter is one field. d, M, h, H, m, s: one letter writes the number as it is,
// two or more write two digits, so month 3 and day 5 under "M/d" give "3/5". Case matters: "M" is
// the month, "m" the minute. Any other character is copied as often as it repeats.
std::string formatDateTime(const DateTime& moment, std::string_view picture)
{
    const LocaleSettings& locale = currentLocale();
    std::string out;
    size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'') {
            // Quoted text; '' inside or outside quotes is one apostrophe.
            size_t j = i + 1;
            // "''" outside quotes writes one apostrophe. Quoted text without a closing quote runs
            // to the end, and i = j + 1 steps past the closing one.
            if (j < picture.size() && picture[j] == '\'') {
                out += '\'';
                i = j + 1;
                continue;
            }
            while (j < picture.size()) {
                if (picture[j] == '\'' && j + 1 < picture.size() && picture[j + 1] == '\'') {
                    out += '\'';
                    j += 2;
                } else if (picture[j] == '\'') {
                    break;
                } else {
                    out += picture[j++];
                }
            }
            i = j + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) {
            ++run;
        }
        // Hour 0 shows as 12 and hour 13 as 1.
        const int hour12 = moment.hour % 12 == 0 ? 12 : moment.hour % 12;
        auto number = [&](int n) { return run == 1 ? std::to_string(n) : twoDigits(n); };
        switch (c) {
        case 'd': out += number(moment.day); break;
        case 'M': out += number(moment.month); break;
        case 'y':
            // "y" and "yy" take the last two digits of the year (a year ending in 07 gives "7" and
            // "07"); three or more give four digits.
            out += run == 1   ? std::to_string(moment.year % 100)
                   : run == 2 ? twoDigits(moment.year % 100)
                              : padded(moment.year, 4);
            break;
        case 'h': out += number(hour12); break;
        case 'H': out += number(moment.hour); break;
        case 'm': out += number(moment.minute); break;
        case 's': out += number(moment.second); break;
        case 't': {
            const std::string& designator =
                moment.hour < 12 ? locale.amDesignator : locale.pmDesignator;
            // "t" writes the first character of the AM or PM designator, "tt" or longer the whole
            // designator.
            out += run == 1 ? firstCharacter(designator) : designator;
            break;
        }
        default: out.append(run, c); break;
        }
        i += run;
    }
    return out;
}

std::string shortDateText(const DateTime& moment)
{
    return formatDateTime(moment, currentLocale().shortDate);
}

std::string longTimeText(const DateTime& moment)
{
    return formatDateTime(moment, currentLocale().longTime);
}

std::string generalDateText(const DateTime& moment)
{
    // A default DateTime's date counts as "no date": the time alone is written, even at midnight.
    // Otherwise a moment at midnight shows only its date.
    const DateTime dayZero{};
    const bool noDate = moment.year == dayZero.year && moment.month == dayZero.month &&
                        moment.day == dayZero.day;
    const bool midnight = moment.hour == 0 && moment.minute == 0 && moment.second == 0;
    if (noDate) {
        return longTimeText(moment);
    }
    if (midnight) {
        return shortDateText(moment);
    }
    return shortDateText(moment) + " " + longTimeText(moment);
}

}  // namespace vb
