#pragma once
// Number and date texts as the original's Format, Date$, Time$ and date display make them, and the
// clock they read.

#include <concepts>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

namespace vb {

// ---- Numbers ----

// The number laid out by a picture of digit placeholders. "0" is a digit always shown (leading
// or trailing zeros), "#" a digit shown only when significant; the first "." places the locale's
// decimal separator, and a "," among the whole-number placeholders groups the digits by three
// with the locale's thousands separator. Whole-number digits beyond the placeholders are all
// shown. Other characters, "\x" and "…" in quotes are copied as they stand. Up to three
// sections separated by ";" serve positive, negative and zero values; with one section a
// negative value starts with "-" (also when it rounds to zeros: -0.001 gives "-0.00" for
// "0.00", as the original). Rounding is half away from zero. An empty picture gives the number as CStr writes it.
// So "00000" gives 100000 as "100000", "###.000" gives 0.5 as ".500", and "###,###,###" gives 0
// as "" and 3000000000 as "3,000,000,000".
// Not covered: "%", exponents ("0.00E+00") and the scaling by a "," just before the decimal
// point; such characters are copied.
std::string Format(double value, std::string_view picture);
std::string formatInteger(bool negative, uint64_t magnitude, std::string_view picture);
template <std::integral T>
    requires(!std::same_as<T, bool>)
std::string Format(T value, std::string_view picture)
{
    // Through the magnitude so that unsigned 32-bit figures and the most negative value are exact.
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(value)
                                        : static_cast<uint64_t>(value);
    return formatInteger(negative, magnitude, picture);
}

// ---- Dates and times ----

// A moment as the original's Date holds it: a local calendar date and a time of day to the
// second, no time zone. The date 30 Dec 1899 is the original's day 0, which a date-and-time text
// leaves out; midnight is its time 0, likewise left out.
struct DateTime {
    int year = 1899;
    int month = 12;  // 1..12
    int day = 30;    // 1..31
    int hour = 0;    // 0..23
    int minute = 0;
    int second = 0;

    bool operator==(const DateTime&) const = default;
};

// The local calendar time of a moment of the system clock, as the time zone (TZ) gives it.
DateTime localDateTime(std::time_t moment);

// Where the current time comes from.
class ClockBackend {
public:
    virtual ~ClockBackend() = default;
    virtual DateTime now() = 0;
};

// The system clock in local time.
class SystemClockBackend : public ClockBackend {
public:
    DateTime now() override;
};

// Swaps the clock; returns the previous one. Clock and locale belong to the user-interface
// thread, as everything else of the run time.
std::unique_ptr<ClockBackend> setClockBackend(std::unique_ptr<ClockBackend> backend);

// The current date and time (Now).
DateTime Now();

// Date$: "mm-dd-yyyy", whatever the locale; of the current date without an argument.
std::string DateStr();
std::string DateStr(const DateTime& moment);

// Time$: "hh:mm:ss" on the 24-hour clock, whatever the locale.
std::string TimeStr();
std::string TimeStr(const DateTime& moment);

// The moment written by a date or time picture of the locale's notation (see locale.h).
std::string formatDateTime(const DateTime& moment, std::string_view picture);

// The locale's short date form of the date part.
std::string shortDateText(const DateTime& moment);

// The locale's long time form of the time part.
std::string longTimeText(const DateTime& moment);

// The general date form as the original displays a Date: short date, a blank and long time; the
// time left out at midnight, the date left out on day 0 (then the time is shown even at midnight).
std::string generalDateText(const DateTime& moment);

}  // namespace vb
