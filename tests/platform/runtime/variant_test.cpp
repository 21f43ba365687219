/*
 * Checks how the runtime's Variant reads text as a number, converts to and from numbers and text,
 * and reports its kind. Tables of NumericCase rows go through expectNumbers, which checks that
 * IsNumeric and CDbl agree for each row. Decimal and grouping separators come from the current
 * locale, so each test that reads or prints decimal text first sets a locale with ScopedLocale,
 * which stays in force until the test ends.
 */
#include "platform/runtime/variant.h"

#include "platform/runtime/err.h"
#include "platform/runtime/text.h"
#include "tests/support/fake_locale.h"
#include "tests/support/runtime_error_of.h"

#include <gtest/gtest.h>

#include <optional>

namespace vb {
namespace {

using fakes::germanLocale;
using fakes::ScopedLocale;
using fakes::usLocale;
using testsupport::errorOf;

// One row gives a text and the number CDbl must make of it, or no number when the text must be
// rejected.
struct NumericCase {
    const char* text;
    std::optional<double> number;  // nothing: not numeric
};

// Checks both sides of one rule for each row. IsNumeric is true exactly when the row has a number,
// and CDbl then gives that number or, for a rejected text, raises error 13. The locale argument
// only labels failure messages, so the caller must already have set the locale.
void expectNumbers(const NumericCase* begin, const NumericCase* end, const char* locale)
{
    for (const NumericCase* c = begin; c != end; ++c) {
        const Variant value(c->text);
        EXPECT_EQ(IsNumeric(value), c->number.has_value())
            << "IsNumeric(\"" << c->text << "\") under " << locale;
        if (c->number) {
            EXPECT_DOUBLE_EQ(CDbl(value), *c->number) << "CDbl(\"" << c->text << "\") under " << locale;
        } else {
            // errorOf runs the call and yields the runtime error number it raised, so a CDbl that
            // quietly succeeds on rejected text fails this check.
            EXPECT_EQ(errorOf([&] { CDbl(value); }), 13) << "CDbl(\"" << c->text << "\") under " << locale;
        }
    }
}

TEST(Variant, TextIsNumericWhenItIsANumberAsAWhole)
{
    const ScopedLocale locale(usLocale());
    // The whole text must be a number: surrounding spaces and tabs pass, and &H and &O give hex
    // and octal. "&HFFFF" reads as the 16-bit pattern, giving -1. A comma groups digits but may
    // not lead, and "1e999" overflows a double, so it is rejected.
    const NumericCase cases[] = {
        {"12", 12},          {" 12 ", 12},        {"1e9", 1e9},         {"&H10", 16},
        {"-3.5", -3.5},      {"+4", 4},           {".5", 0.5},          {"1,234.5", 1234.5},
        {"1.5E-3", 0.0015},  {"&HFFFF", -1},      {"&O17", 15},         {"\t7", 7},
        {"GET", {}},         {"get", {}},         {"", {}},             {"   ", {}},
        {"12abc", {}},       {"1 2", {}},         {".", {}},            {"-", {}},
        {"1e", {}},          {"&H", {}},          {"&HZ", {}},          {"&H10x", {}},
        {",5", {}},          {"1.2.3", {}},       {"1e999", {}},        {"x", {}},
    };
    expectNumbers(std::begin(cases), std::end(cases), "a point locale");
}

TEST(Variant, TextIsReadWithTheLocaleSeparators)
{
    const ScopedLocale locale(germanLocale());
    // Here "," is the decimal mark, so "3,5,1" has two of them and is rejected.
    const NumericCase cases[] = {
        {"3,5", 3.5},
        {"1.234,5", 1234.5},
        {"2.5", 25},  // "." groups digits here
        {"-0,25", -0.25},
        {"1e9", 1e9},
        {"3,5,1", {}},
    };
    expectNumbers(std::begin(cases), std::end(cases), "a comma locale");
}

TEST(Variant, OtherKindsAreNumericAndConvert)
{
    // An Empty variant counts as numeric and converts to 0. True converts to -1, not 1.
    EXPECT_TRUE(IsNumeric(Variant()));
    EXPECT_TRUE(IsNumeric(Variant(int16_t{3})));
    EXPECT_TRUE(IsNumeric(Variant(true)));
    EXPECT_TRUE(IsNumeric(Variant(2.5)));
    EXPECT_DOUBLE_EQ(CDbl(Variant()), 0);
    EXPECT_DOUBLE_EQ(CDbl(Variant(true)), -1);
    EXPECT_DOUBLE_EQ(CDbl(Variant(false)), 0);
    EXPECT_DOUBLE_EQ(CDbl(Variant(int32_t{-40000})), -40000);
}

TEST(Variant, ConvertsToSixteenAndThirtyTwoBitsWithHalvesToEven)
{
    const ScopedLocale locale(usLocale());
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    EXPECT_EQ(CInt(Variant("2.5")), 2);
    EXPECT_EQ(CInt(Variant(" 3.5 ")), 4);
    EXPECT_EQ(CInt(Variant(-2.5)), -2);
    EXPECT_EQ(CInt(Variant(true)), -1);
    EXPECT_EQ(CLng(Variant("40000")), 40000);
    EXPECT_EQ(errorOf([] { CInt(Variant("40000")); }), 6);
    // 40000 as text and 65535 as a Long are both above 32767, so CInt raises error 6 rather than
    // wrapping. Text that is no number raises 13, the same as CDbl.
    EXPECT_EQ(errorOf([] { CInt(Variant(int32_t{65535})); }), 6);
    EXPECT_EQ(errorOf([] { CInt(Variant("x")); }), 13);
}

TEST(Variant, TurnsIntoText)
{
    const ScopedLocale locale(germanLocale());
    EXPECT_EQ(CStr(Variant()), "");
    EXPECT_EQ(CStr(Variant(int16_t{-5})), "-5");
    EXPECT_EQ(CStr(Variant(int32_t{40000})), "40000");
    // Printing a double follows the comma locale, so 2.5 becomes "2,5".
    EXPECT_EQ(CStr(Variant(2.5)), "2,5");
    EXPECT_EQ(CStr(Variant(true)), "True");
    EXPECT_EQ(CStr(Variant("path/x.log")), "path/x.log");
    EXPECT_EQ(UCase(CStr(Variant("gEt"))), "GET");
}

TEST(Variant, KnowsItsKind)
{
    EXPECT_EQ(VarType(Variant()), VarKind::Empty);
    EXPECT_TRUE(IsEmpty(Variant()));
    // An empty string is a String, not Empty.
    EXPECT_FALSE(IsEmpty(Variant("")));
    EXPECT_EQ(VarType(Variant(int16_t{1})), VarKind::Integer);
    EXPECT_EQ(VarType(Variant(1)), VarKind::Long);
    EXPECT_EQ(VarType(Variant(1.0)), VarKind::Double);
    EXPECT_EQ(VarType(Variant(false)), VarKind::Boolean);
    EXPECT_EQ(VarType(Variant("GET")), VarKind::String);  // not taken as a boolean
    // The numeric value of VarKind::String is 8.
    EXPECT_EQ(static_cast<int>(VarType(Variant("GET"))), 8);
    // text() gives a pointer only for a string variant and nullptr for a Long.
    EXPECT_EQ(Variant("x").text() != nullptr, true);
    EXPECT_EQ(Variant(1).text(), nullptr);
}

}  // namespace
}  // namespace vb
