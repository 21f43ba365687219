/*
 * Checks picture-based number formatting, the fixed and locale-driven date and time text, the
 * translation of C-library date formats into pictures, and how locale settings are read and
 * cached. Each group first installs a known locale through ScopedLocale, because separators and
 * date patterns come from the current locale and not from the picture. Date tests also pin the
 * clock with FixedClock so that DateStr and TimeStr read a known moment. Table-driven cases go
 * through expectFormats, which names the value, picture and locale in each failure message. The
 * locale tests swap the settings backend or environment variables and put back what they replaced.
 */
#include "platform/runtime/format.h"

#include "platform/runtime/locale.h"
#include "tests/support/fake_locale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace vb {
namespace {

using fakes::FixedClock;
using fakes::germanLocale;
using fakes::ScopedLocale;
using fakes::usLocale;

// One table row: the number given to Format, the picture text, and the exact string expected under
// the locale the test has installed.
struct FormatCase {
    double value;
    const char* picture;
    const char* expected;
};

// Checks every row in [begin, end) and goes on past a mismatch, so one run shows all failing rows;
// the locale argument only labels the failure message and does not change the locale.
void expectFormats(const FormatCase* begin, const FormatCase* end, const char* locale)
{
    for (const FormatCase* c = begin; c != end; ++c) {
        EXPECT_EQ(Format(c->value, c->picture), c->expected)
            << "Format(" << c->value << ", \"" << c->picture << "\") under " << locale;
    }
}

// Zeros pad to their count but never cut digits (100000 through 00000 stays 100000), and the sign
// goes before the padding. Decimals round to the picture's places and can carry into the integer
// part (99999.9996 gives 100000.000). A # prints nothing for a zero digit, so 0 through
// ###,###,### is empty. Grouping counts threes from the right whatever the picture's width, as
// 123456789012 shows.
TEST(Format, LaysOutTheSuitesPicturesUnderAPointLocale)
{
    // Held for the whole body so that every Format call below reads the point locale's separators.
    const ScopedLocale locale(usLocale());
    const FormatCase cases[] = {
        {42, "00000", "00042"},
        {100000, "00000", "100000"},
        {0, "00000", "00000"},
        {-42, "00000", "-00042"},
        {3.14159, "00000.000", "00003.142"},
        {-1.5, "00000.000", "-00001.500"},
        {-2147483.648, "00000.000", "-2147483.648"},
        {12345.6785, "00000.000", "12345.679"},
        {0.0005, "00000.000", "00000.001"},
        {99999.9996, "00000.000", "100000.000"},
        {0.5, "###.000", ".500"},
        {0, "###.000", ".000"},
        {123.4567, "###.000", "123.457"},
        {1234.5, "###.000", "1234.500"},
        {-0.25, "###.000", "-.250"},
        {7, "0000", "0007"},
        {12345, "0000", "12345"},
        {0, "###,###,###", ""},
        {999, "###,###,###", "999"},
        {1000, "###,###,###", "1,000"},
        {1234567, "###,###,###", "1,234,567"},
        {999.6, "###,###,###", "1,000"},
        {4294967295.0, "###,###,###", "4,294,967,295"},
        {123456789012.0, "###,###,###", "123,456,789,012"},
    };
    expectFormats(std::begin(cases), std::end(cases), "a point locale");
}

// The picture still writes . and , but the output uses the locale's characters. The picture's
// point becomes the decimal comma and its comma becomes the grouping point, so 1234567 gives
// 1.234.567.
TEST(Format, UsesTheLocaleSeparatorsUnderACommaLocale)
{
    const ScopedLocale locale(germanLocale());
    const FormatCase cases[] = {
        {3.5, "00000.000", "00003,500"},
        {-1.5, "00000.000", "-00001,500"},
        {0.5, "###.000", ",500"},
        {1234567, "###,###,###", "1.234.567"},
        {0, "###,###,###", ""},
        {42, "00000", "00042"},
    };
    expectFormats(std::begin(cases), std::end(cases), "a comma locale");
}

TEST(Format, RoundsHalvesAwayFromZero)
{
    const ScopedLocale locale(usLocale());
    const FormatCase cases[] = {
        {2.5, "0", "3"},         {-2.5, "0", "-3"},      {0.5, "0", "1"},
        {1.5, "0", "2"},         {2.675, "0.00", "2.68"}, {1.005, "0.00", "1.01"},
        {0.125, "#.##", ".13"},  {9.995, "0.00", "10.00"}, {0.4, "#", ""},
    };
    expectFormats(std::begin(cases), std::end(cases), "a point locale");
}

// 0.0# shows the second decimal only when it is not zero, and #.## keeps the point with no
// decimals (5 gives 5.). A picture that starts at the point still shows every integer digit. A
// comma between zeros groups, so 5 through 0,000 is 0,005. Quoted text and a backslash-escaped
// character are copied as they are. Semicolons split the picture into positive, negative and zero
// sections; the negative section replaces the minus sign, and an empty one falls back to the first
// section with a minus.
TEST(Format, HandlesOptionalDecimalsLiteralsAndSections)
{
    const ScopedLocale locale(usLocale());
    const FormatCase cases[] = {
        {1.5, "0.0#", "1.5"},
        {1.25, "0.0#", "1.25"},
        {5, "#.##", "5."},
        {12.5, ".00", "12.50"},
        {5, "0,000", "0,005"},
        {1234, "00-00", "12-34"},
        {5, "\"v\"0", "v5"},
        {5, "\\#0", "#5"},
        {-5, "0;(0)", "(5)"},
        {5, "0;(0)", "5"},
        {0, "0;(0);\"none\"", "none"},
        {-5, "0;;\"none\"", "-5"},
    };
    expectFormats(std::begin(cases), std::end(cases), "a point locale");
}

// Pictures are taken apart once and kept: a program that uses more pictures than are kept, in
// turn and again, gets each one's own layout every time, under the locale of the moment.
TEST(Format, ManyPicturesInTurnKeepTheirOwnLayouts)
{
    // Fourteen different pictures, run three times in a row below, so whatever is kept from an
    // earlier call must still give each picture its own output on every pass.
    const FormatCase cases[] = {
        {42, "00000", "00042"},          {3.14159, "00000.000", "00003.142"},
        {0.5, "###.000", ".500"},         {1234567, "###,###,###", "1,234,567"},
        {1.25, "0.0#", "1.25"},           {5, "#.##", "5."},
        {12.5, ".00", "12.50"},           {5, "0,000", "0,005"},
        {1234, "00-00", "12-34"},         {5, "\"v\"0", "v5"},
        {-5, "0;(0)", "(5)"},             {0, "0;(0);\"none\"", "none"},
        {-5, "0;;\"none\"", "-5"},      {7, "0000", "0007"},
    };
    {
        const ScopedLocale locale(usLocale());
        for (int round = 0; round < 3; ++round)
            expectFormats(std::begin(cases), std::end(cases), "a point locale, in turn");
    }
    // Both pictures were already used under the point locale, yet here they must give the comma
    // locale's separators, so what is kept of a picture cannot carry the separators of an earlier
    // locale.
    const ScopedLocale locale(germanLocale());
    EXPECT_EQ(Format(3.14159, "00000.000"), "00003,142");
    EXPECT_EQ(Format(1234567, "###,###,###"), "1.234.567");
}

// The edge values of each integer type must come out digit for digit: 3000000000 fits uint32_t but
// not int32_t, and the two minimums have no positive counterpart in their own type. An empty
// picture prints the plain number.
TEST(Format, ShowsUnsignedAndIntegerValuesExactly)
{
    const ScopedLocale locale(usLocale());
    EXPECT_EQ(Format(uint32_t{3000000000u}, "###,###,###"), "3,000,000,000");
    EXPECT_EQ(Format(std::numeric_limits<uint32_t>::max(), "###,###,###"), "4,294,967,295");
    EXPECT_EQ(Format(uint32_t{0}, "###,###,###"), "");
    EXPECT_EQ(Format(std::numeric_limits<int32_t>::min(), "00000"), "-2147483648");
    EXPECT_EQ(Format(int16_t{7}, "0000"), "0007");
    EXPECT_EQ(Format(std::numeric_limits<int64_t>::min(), "0"), "-9223372036854775808");
    EXPECT_EQ(Format(int32_t{42}, ""), "42");
}

// With no picture the number is written as CStr writes it, still with the locale's decimal
// separator, so 2.5 under the comma locale gives 2,5.
TEST(Format, AnEmptyPictureWritesTheNumberAsCStrDoes)
{
    const ScopedLocale locale(germanLocale());
    EXPECT_EQ(Format(2.5, ""), "2,5");
}

// ---- Dates and times ----

const DateTime kAfternoon{1997, 3, 3, 14, 5, 7};
// DateTime fields run year, month, day, hour, minute, second, as DateStr's 11-09-2001 for this
// moment shows; one afternoon and one morning moment cover both halves of a 12-hour clock.
const DateTime kMorning{2001, 11, 9, 8, 0, 9};

// DateStr gives month-day-year with dashes and TimeStr gives a 24-hour time under both locales, so
// neither reads the locale's patterns.
TEST(DateStrAndTimeStr, HaveFixedFormsWhateverTheLocale)
{
    const FixedClock clock(kAfternoon);
    // shortDate appears in failure messages only to say which locale the loop is on.
    for (const LocaleSettings& settings : {usLocale(), germanLocale()}) {
        const ScopedLocale locale(settings);
        EXPECT_EQ(DateStr(), "03-03-1997") << "under " << settings.shortDate;
        EXPECT_EQ(TimeStr(), "14:05:07") << "under " << settings.shortDate;
    }
}

// Setting the clock after construction changes what DateStr, TimeStr and Now read, while TimeStr
// given a moment formats that moment and not the clock.
TEST(DateStrAndTimeStr, FollowTheClock)
{
    FixedClock clock(kAfternoon);
    clock.set(kMorning);
    EXPECT_EQ(DateStr(), "11-09-2001");
    EXPECT_EQ(TimeStr(), "08:00:09");
    EXPECT_EQ(Now(), kMorning);
    EXPECT_EQ(TimeStr(DateTime{2000, 1, 1, 0, 0, 0}), "00:00:00");
}

struct DateCase {
    DateTime moment;
    const char* us;
    const char* german;
};

// A general date joins the short date and the long time. It drops the time at midnight and drops
// the date on 30 December 1899, the day-zero date. When both apply, as in the fifth row, the time
// is still shown, as 12:00:00 AM.
TEST(GeneralDate, IsShortDateAndLongTimeLeavingOutMidnightAndDayZero)
{
    const DateCase cases[] = {
        {kAfternoon, "3/3/1997 2:05:07 PM", "03.03.1997 14:05:07"},
        {kMorning, "11/9/2001 8:00:09 AM", "09.11.2001 08:00:09"},
        {{1997, 3, 3, 0, 0, 0}, "3/3/1997", "03.03.1997"},
        {{1899, 12, 30, 14, 5, 7}, "2:05:07 PM", "14:05:07"},
        {{1899, 12, 30, 0, 0, 0}, "12:00:00 AM", "00:00:00"},
        {{2000, 1, 1, 12, 0, 0}, "1/1/2000 12:00:00 PM", "01.01.2000 12:00:00"},
    };
    // Each row is checked under both locales; the point locale lives in an inner scope that ends
    // before the comma locale is set.
    for (const DateCase& c : cases) {
        {
            const ScopedLocale locale(usLocale());
            EXPECT_EQ(generalDateText(c.moment), c.us) << "general date " << c.us;
        }
        const ScopedLocale locale(germanLocale());
        EXPECT_EQ(generalDateText(c.moment), c.german) << "general date " << c.german;
    }
}

// Called directly, shortDateText and longTimeText show midnight's date and 00:00:00 in full, so
// leaving parts out is done only by generalDateText.
TEST(GeneralDate, ShortDateAndLongTimeAlwaysShowTheirPart)
{
    const ScopedLocale locale(germanLocale());
    const DateTime midnight{1997, 3, 3, 0, 0, 0};
    EXPECT_EQ(shortDateText(midnight) + " " + longTimeText(midnight), "03.03.1997 00:00:00");
}

// yy gives two year digits and y the year within its century without padding (2001 gives 1).
// Single M, d and h drop leading zeros, and t gives the first letter of the AM designator. Text in
// single quotes is copied, and '' stands for one quote inside or outside quoted text.
TEST(FormatDateTime, ReadsThePictureNotation)
{
    const ScopedLocale locale(usLocale());
    EXPECT_EQ(formatDateTime(kMorning, "yy/M/d h t"), "01/11/9 8 A");
    EXPECT_EQ(formatDateTime(kMorning, "y-yyyy"), "1-2001");
    EXPECT_EQ(formatDateTime(kAfternoon, "HH'h'mm 'o''clock' ''"), "14h05 o'clock '");
    EXPECT_EQ(formatDateTime(kAfternoon, "d. M. yyyy, H:mm"), "3. 3. 1997, 14:05");
}

// ---- Locale ----

struct PictureCase {
    const char* strftime;
    const char* picture;
};

// Each conversion maps to picture letters. %d and %m keep two digits, while %e and %l give
// single-digit fields. The E modifier is dropped, the composites %F, %T and %r expand, and literal
// letters are quoted, as in HH'h'mm. A format with a conversion that has no picture, such as the
// weekday and month names here, or with a trailing lone %, gives an empty string.
TEST(Locale, TurnsCLibraryFormatsIntoPictures)
{
    const PictureCase cases[] = {
        {"%m/%d/%y", "MM/dd/yy"},
        {"%m/%d/%Y", "MM/dd/yyyy"},
        {"%d.%m.%Y", "dd.MM.yyyy"},
        {"%Y-%m-%d", "yyyy-MM-dd"},
        {"%F", "yyyy-MM-dd"},
        {"%e/%m/%Ey", "d/MM/yy"},
        {"%H:%M:%S", "HH:mm:ss"},
        {"%T", "HH:mm:ss"},
        {"%r", "hh:mm:ss tt"},
        {"%l:%M:%S %p", "h:mm:ss tt"},
        {"%Hh%M", "HH'h'mm"},
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5",
          "yyyy\xE5\xB9\xB4MM\xE6\x9C\x88" "dd\xE6\x97\xA5"},
        {"%a %b %e", ""},
        {"%d.%m.%", ""},
    };
    for (const PictureCase& c : cases) {
        EXPECT_EQ(pictureFromStrftime(c.strftime), c.picture) << "strftime \"" << c.strftime << "\"";
    }
}

// Counts how often the settings are read.
class CountingBackend : public LocaleBackend {
public:
    explicit CountingBackend(int& reads) : m_reads(reads) {}
    // Each read reports its own count as the decimal separator, so a test can tell from
    // currentLocale which read it is seeing.
    LocaleSettings read() override
    {
        ++m_reads;
        LocaleSettings settings = germanLocale();
        settings.decimalSeparator = std::to_string(m_reads);
        return settings;
    }

private:
    // Refers to the test's counter, which must outlive the backend.
    int& m_reads;
};

// currentLocale calls the backend once and then serves the same settings until resetLocale, after
// which the next call reads again. setLocaleBackend hands back the backend it replaced, and that
// backend is installed again at the end.
TEST(Locale, IsReadOnceAndKeptUntilReset)
{
    int reads = 0;
    auto previous = setLocaleBackend(std::make_unique<CountingBackend>(reads));
    EXPECT_EQ(currentLocale().decimalSeparator, "1");
    EXPECT_EQ(currentLocale().decimalSeparator, "1");
    EXPECT_EQ(reads, 1);
    resetLocale();
    EXPECT_EQ(currentLocale().decimalSeparator, "2");
    EXPECT_EQ(reads, 2);
    setLocaleBackend(std::move(previous));
}

// Sets one environment variable for a test and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Under the C locale, and under a name that cannot be loaded, the system backend gives point
// decimals, comma grouping, a month/day/year short date, a 24-hour long time and AM.
TEST(Locale, TheSystemBackendAnswersForTheCLocaleWithTheOriginalsSeparatorDefaults)
{
    for (const char* name : {"C", "xx_NOWHERE.UTF-8"}) {  // the second is never installed
        const ScopedEnv all("LC_ALL", name);
        // Read straight from a new backend, bypassing currentLocale's cache, so each pass sees the
        // LC_ALL just set.
        const LocaleSettings settings = SystemLocaleBackend().read();
        EXPECT_EQ(settings.decimalSeparator, ".") << "LC_ALL=" << name;
        EXPECT_EQ(settings.thousandsSeparator, ",") << "LC_ALL=" << name;
        EXPECT_EQ(settings.shortDate, "MM/dd/yy") << "LC_ALL=" << name;
        EXPECT_EQ(settings.longTime, "HH:mm:ss") << "LC_ALL=" << name;
        EXPECT_EQ(settings.amDesignator, "AM") << "LC_ALL=" << name;
    }
}

// tzset makes the C library take up each TZ change. 2147483648 is 2^31, one past the largest
// signed 32-bit count of seconds, so the result must not be cut to 32 bits.
TEST(LocalDateTime, GivesTheCalendarTimeOfTheTimeZone)
{
    const ScopedEnv zone("TZ", "UTC");
    tzset();
    EXPECT_EQ(localDateTime(857397907), kAfternoon);
    EXPECT_EQ(localDateTime(2147483648), (DateTime{2038, 1, 19, 3, 14, 8}));
    {
        const ScopedEnv berlin("TZ", "CET-1");
        tzset();
        // In POSIX TZ notation CET-1 is one hour east of UTC, so the same instant reads 15:05:07.
        EXPECT_EQ(localDateTime(857397907), (DateTime{1997, 3, 3, 15, 5, 7}));
    }
    // Reads TZ again after the inner scope has put UTC back.
    tzset();
}

}  // namespace
}  // namespace vb
