// The swap of the locale's decimal separator for "." in trace times.

#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/decimal_point.h"

namespace {

// Each case is the text, the separator to replace, and the expected result.
struct Case {
    const char* text;
    const char* separator;
    const char* expected;
};

TEST(DecimalPoint, ReplacesOnlyTheFirstSeparator)
{
    // Only the first separator is replaced ("1,234,5" gives "1.234,5"). A separator that is absent
    // or empty changes nothing, and a two-byte separator is replaced whole by one ".".
    for (const Case& c : {Case{"00012,345", ",", "00012.345"}, Case{"00012.345", ".", "00012.345"},
                          Case{"00012,345", "", "00012,345"}, Case{"00012,345", ";", "00012,345"},
                          Case{"1,234,5", ",", "1.234,5"}, Case{"-02147,483", ",", "-02147.483"},
                          Case{"12\xC2\xB7" "5", "\xC2\xB7", "12.5"}, Case{"", ",", ""}})
        EXPECT_EQ(vb::withDecimalPoint(c.text, c.separator), c.expected) << c.text;
}

}  // namespace
