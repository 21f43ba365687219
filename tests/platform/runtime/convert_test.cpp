/*
 * Table-driven tests for the runtime's number conversions (Val, CInt, CLng, intDiv),
 * number-to-text (Str, CStr, unsignedText) and the one-based text helpers. Failures are checked
 * through errorOf, which gives the runtime error number a call raised: 5 for a bad argument, 6 for
 * overflow and 11 for a zero divisor. ScopedLocale sets the decimal separator for the rest of its
 * scope, so each locale-sensitive case is tried under a point locale and under a comma locale.
 */
#include "platform/runtime/convert.h"

#include "platform/runtime/err.h"
#include "platform/runtime/text.h"
#include "tests/support/fake_locale.h"
#include "tests/support/runtime_error_of.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vb {
namespace {

using fakes::germanLocale;
using fakes::ScopedLocale;
using fakes::usLocale;
using testsupport::errorOf;

// ---- Val ----

struct ValCase {
    const char* text;
    double expected;
};

TEST(Val, ReadsTheLeadingNumberOnly)
{
    // Blanks are skipped even inside the number ("1 2 3" is 123). E or D starts an exponent, and
    // an incomplete one is ignored. A comma stops reading. "&H" and "&O" read hex and octal,
    // wrapping to 16 bits unless a trailing "&" or a wider value asks for 32, so "&HFFFF" is -1
    // but "&H10000" is 65536. A bad digit, or a sign before "&", gives 0.
    const ValCase cases[] = {
        {"12abc", 12},       {"", 0},          {"2.5", 2.5},        {"   42", 42},
        {"1 2 3", 123},      {"- 1 2", -12},   {"\t5\n", 5},        {"12 abc", 12},
        {"1e9", 1e9},        {"1.5E2", 150},   {"1d2", 100},        {"2e-3", 0.002},
        {"1e", 1},           {"1e+", 1},       {"1ex", 1},          {"-3.5", -3.5},
        {"+7", 7},           {".5", 0.5},      {"-.25", -0.25},     {"1.2.3", 1.2},
        {"1,000", 1},        {"2,5", 2},       {"abc", 0},          {"-", 0},
        {".", 0},            {"1e-400", 0},    {"5.00.04", 5},      {"0007", 7},
        {"&H10", 16},        {"&h1f", 31},     {"&HFFFF", -1},      {"&H8000", -32768},
        {"&HFFFF&", 65535},  {"&H10000", 65536}, {"&HFFFFFFFF", -1}, {"&H7FFFFFFF", 2147483647},
        {"&O17", 15},        {"&o177777", -1}, {"&H", 0},           {"&HG", 0},
        {"&O8", 0},          {"&X12", 0},      {"&H1 0", 16},       {"-&H10", 0},
    };
    for (const ValCase& c : cases) {
        EXPECT_DOUBLE_EQ(Val(c.text), c.expected) << "Val(\"" << c.text << "\")";
    }
}

TEST(Val, UsesAPointWhateverTheLocale)
{
    const ScopedLocale german(germanLocale());
    // The comma stays a stop character under a comma locale, so "2,5" reads only the 2.
    EXPECT_DOUBLE_EQ(Val("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(Val("2,5"), 2);
}

TEST(Val, OverflowsBeyondADoubleOrThirtyTwoBits)
{
    // "&H100000000" and "&O40000000000" are both 2^32, one past 32 bits.
    EXPECT_EQ(errorOf([] { Val("1e400"); }), 6);
    EXPECT_EQ(errorOf([] { Val("&H100000000"); }), 6);
    EXPECT_EQ(errorOf([] { Val("&O40000000000"); }), 6);
}

// ---- CInt, CLng ----

struct RoundCase {
    double value;
    int32_t expected;
};

TEST(CInt, RoundsHalvesToEven)
{
    // Halves go to the even neighbour, so -32768.5 becomes -32768 and fits, while 32767.5 becomes
    // 32768 and overflows below.
    const RoundCase cases[] = {
        {2.5, 2},         {3.5, 4},          {-2.5, -2},    {-3.5, -4},   {0.5, 0},
        {1.5, 2},         {-0.5, 0},         {2.4999, 2},   {2.5001, 3},  {-2.6, -3},
        {32767, 32767},   {32767.4, 32767},  {-32768.5, -32768}, {-32768, -32768},
        {-1.5, -2},       {0, 0},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(CInt(c.value), c.expected) << "CInt(" << c.value << ")";
    }
}

TEST(CInt, OverflowsOutsideSixteenBits)
{
    const double cases[] = {65535, 32767.5, 32768, -32768.6, -32769, 40000, 1e300,
                            std::numeric_limits<double>::quiet_NaN()};
    for (double value : cases) {
        // Clearing first keeps a 6 left by an earlier case from passing the second check.
        Err().Clear();
        EXPECT_EQ(errorOf([value] { CInt(value); }), 6) << "CInt(" << value << ")";
        // The raised error also stays the current error after errorOf has caught it.
        EXPECT_EQ(Err().Number, 6) << "the current error after CInt(" << value << ")";
    }
}

TEST(CLng, RoundsHalvesToEvenAndOverflowsOutsideThirtyTwoBits)
{
    const RoundCase cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {65535, 65535},
        {2147483647.4, 2147483647},
        {-2147483648.5, std::numeric_limits<int32_t>::min()},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(CLng(c.value), c.expected) << "CLng(" << c.value << ")";
    }
    EXPECT_EQ(errorOf([] { CLng(2147483647.5); }), 6);
    EXPECT_EQ(errorOf([] { CLng(-2147483648.6); }), 6);
    EXPECT_EQ(errorOf([] { CLng(4294967295.0); }), 6);
}

TEST(IntDiv, RoundsBothSidesThenTruncates)
{
    // Both operands are rounded to whole numbers, then the quotient is truncated toward zero: -7 /
    // 2 gives -3, and (9600 - 7395) / 2 = 2205 / 2 gives 1102.
    EXPECT_EQ(intDiv(7, 2), 3);
    EXPECT_EQ(intDiv(-7, 2), -3);
    EXPECT_EQ(intDiv(7.5, 2), 4);      // 7.5 rounds to 8 first
    EXPECT_EQ(intDiv(9600 - 7395, 2), 1102);
    EXPECT_EQ(errorOf([] { intDiv(5, 0); }), 11);
    EXPECT_EQ(errorOf([] { intDiv(5, 0.4); }), 11);  // the divisor rounds to 0
    // The quotient 2147483648 is one past the 32-bit maximum.
    EXPECT_EQ(errorOf([] { intDiv(-2147483648.0, -1); }), 6);
}

// ---- Str, CStr ----

struct TextCase {
    double value;
    const char* expected;
};

TEST(Str, PutsABlankBeforeNonNegativeNumbersAndDropsTheLeadingZero)
{
    const ScopedLocale german(germanLocale());  // Str ignores the locale
    // A leading blank stands where a minus would go, even for -0.0, and a leading zero before the
    // point is dropped. Up to 15 significant digits are kept, so 0.1 + 0.2 shows as .3. The
    // exponent form starts at 1e15 and below 1e-4, with a sign and two digits.
    const TextCase cases[] = {
        {0, " 0"},
        {3, " 3"},
        {-7, "-7"},
        {0.5, " .5"},
        {-0.5, "-.5"},
        {3.25, " 3.25"},
        {-0.0, " 0"},
        {1.0 / 3, " .333333333333333"},
        {2.0 / 3, " .666666666666667"},
        {123456789012345, " 123456789012345"},
        {1e15, " 1E+15"},
        {0.0001, " .0001"},
        {0.00001, " 1E-05"},
        {-1.5e-7, "-1.5E-07"},
        {0.1 + 0.2, " .3"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(Str(c.value), c.expected) << "Str(" << c.value << ")";
    }
}

TEST(Str, WritesIntegersAndSinglesTheSameWay)
{
    EXPECT_EQ(Str(int16_t{3}), " 3");
    EXPECT_EQ(Str(int32_t{-40000}), "-40000");
    EXPECT_EQ(Str(0), " 0");
    // Singles keep 7 significant digits, so 1/3 shows seven 3s where a double shows fifteen.
    EXPECT_EQ(Str(0.1f), " .1");
    EXPECT_EQ(Str(1.0f / 3), " .3333333");
}

TEST(CStr, WritesDoublesWithTheLocaleSeparatorAndUpToFifteenDigits)
{
    // Unlike Str there is no leading blank, the zero before the point stays, and the locale's
    // separator is used.
    const TextCase us[] = {
        {2.5, "2.5"},     {-0.5, "-0.5"},   {1200, "1200"},       {0.1 + 0.2, "0.3"},
        {-0.0, "0"},      {1e15, "1E+15"},  {1.0 / 3, "0.333333333333333"},
        {4294967295.0, "4294967295"},
    };
    {
        const ScopedLocale locale(usLocale());
        for (const TextCase& c : us) {
            EXPECT_EQ(CStr(c.value), c.expected) << "CStr(" << c.value << ") under a point locale";
        }
    }
    const TextCase german[] = {{2.5, "2,5"}, {-0.5, "-0,5"}, {1200, "1200"}, {1.5e-7, "1,5E-07"}};
    const ScopedLocale locale(germanLocale());
    for (const TextCase& c : german) {
        EXPECT_EQ(CStr(c.value), c.expected) << "CStr(" << c.value << ") under a comma locale";
    }
}

struct SingleCase {
    float value;
    const char* us;
    const char* german;
};

TEST(CStr, WritesSinglesWithUpToSevenDigitsAndNoSeparatorForWholeNumbers)
{
    // 16777216 needs eight digits, one more than a single keeps, so it switches to the exponent
    // form; 9999999 still fits in seven.
    const SingleCase cases[] = {
        {1200.0f, "1200", "1200"},
        {1234.567f, "1234.567", "1234,567"},
        {0.1f, "0.1", "0,1"},
        {1.0f / 3, "0.3333333", "0,3333333"},
        {-7.25f, "-7.25", "-7,25"},
        {16777216.0f, "1.677722E+07", "1,677722E+07"},
        {9999999.0f, "9999999", "9999999"},
    };
    for (const SingleCase& c : cases) {
        {
            const ScopedLocale locale(usLocale());
            EXPECT_EQ(CStr(c.value), c.us) << "CStr(single " << c.value << ")";
        }
        const ScopedLocale locale(germanLocale());
        EXPECT_EQ(CStr(c.value), c.german) << "CStr(single " << c.value << ") under a comma locale";
    }
}

TEST(CStr, WritesIntegersPlainAndBooleansAsWords)
{
    EXPECT_EQ(CStr(int16_t{-5}), "-5");
    EXPECT_EQ(CStr(int32_t{40000}), "40000");
    EXPECT_EQ(CStr(true), "True");
    EXPECT_EQ(CStr(false), "False");
    // A string literal would otherwise convert to bool, as any pointer can, and print "True".
    EXPECT_EQ(CStr("GET"), "GET");  // a literal text is not a boolean
}

TEST(UnsignedText, ShowsTheBitPatternAsAPositiveNumber)
{
    // The bits of a negative value are read as unsigned at the same width: -1 gives 2^32 - 1 as 32
    // bits and 65535 as 16 bits.
    EXPECT_EQ(unsignedText(int32_t{-1}), "4294967295");
    EXPECT_EQ(unsignedText(std::numeric_limits<int32_t>::min()), "2147483648");
    EXPECT_EQ(unsignedText(int32_t{12345}), "12345");
    EXPECT_EQ(unsignedText(int16_t{-1}), "65535");
    EXPECT_EQ(unsignedText(int16_t{-32768}), "32768");
    EXPECT_EQ(unsignedText(int16_t{4}), "4");
}

// ---- Text helpers ----

TEST(Text, CutsAndSearchesOneBasedWithTheOriginalsErrors)
{
    EXPECT_EQ(Mid("Tarnwick", 2, 3), "arn");
    EXPECT_EQ(Mid("Tarnwick", 5), "wick");
    // A start past the end gives empty text, but a start of 0 or a negative length raises error 5
    // below.
    EXPECT_EQ(Mid("Tarnwick", 20), "");
    EXPECT_EQ(Left("abc", 5), "abc");
    EXPECT_EQ(Right("abcdef", 2), "ef");
    EXPECT_EQ(InStr("a : b : c", " : "), 2);
    EXPECT_EQ(InStr(3, "a : b : c", " : "), 6);
    EXPECT_EQ(InStr("abc", "B"), 0);  // binary, case-sensitive
    // A start beyond the text finds nothing, and an empty search text is found at the start
    // position itself.
    EXPECT_EQ(InStr(9, "abc", "a"), 0);
    EXPECT_EQ(InStr(2, "abc", ""), 2);
    // Only spaces are trimmed; the tab stays inside.
    EXPECT_EQ(Trim("  x y \t "), "x y \t");  // blanks only
    // Only ASCII letters change case; the two-byte "ä" is left as it is.
    EXPECT_EQ(UCase("get-ä"), "GET-ä");
    EXPECT_EQ(LCase("GeT"), "get");
    // Only the first character of the text is repeated, and an empty text is error 5.
    EXPECT_EQ(String(3, "wx"), "www");
    EXPECT_EQ(Space(2) + "|", "  |");
    EXPECT_EQ(Len("abc"), 3);

    EXPECT_EQ(errorOf([] { Mid("abc", 0); }), 5);
    EXPECT_EQ(errorOf([] { Mid("abc", 1, -1); }), 5);
    EXPECT_EQ(errorOf([] { Left("abc", -1); }), 5);
    EXPECT_EQ(errorOf([] { InStr(0, "abc", "a"); }), 5);
    EXPECT_EQ(errorOf([] { String(2, ""); }), 5);
    EXPECT_EQ(errorOf([] { Space(-1); }), 5);
}

TEST(Text, ControlCharactersOfANameBecomeQuestionMarks)
{
    const struct {
        std::string name, shown;
    } cases[] = {
        {"/usr/lib/libc.so.6", "/usr/lib/libc.so.6"},
        {"/tmp/a\nb", "/tmp/a?b"},
        {"/tmp/\r\t\x1b\x7f", "/tmp/????"},
        {"/tmp/caf\xc3\xa9", "/tmp/caf\xc3\xa9"},       // é stays
        {"/tmp/x\xc2\x85y", "/tmp/x?y"},                 // NEL, a C1 control
        {"/tmp/\xc2\xa0", "/tmp/\xc2\xa0"},               // no-break space stays
        {"/tmp/bad\xff.exe", "/tmp/bad\xff.exe"},       // bytes that are no UTF-8 stay
    };
    for (const auto& c : cases) EXPECT_EQ(printableName(c.name), c.shown) << c.shown;
}

}  // namespace
}  // namespace vb
