#pragma once
// The user's regional settings as the run time's conversions and formats see them: the number
// separators and the date and time forms. They are read once from the machine and kept, so that
// every text a program writes in one run uses the same conventions; tests set their own. Used from
// the user-interface thread only, like the rest of the run time.

#include <memory>
#include <string>
#include <utility>

namespace vb {

// Date and time forms are pictures in the original's notation: d, dd (day), M, MM (month),
// yy, yyyy (year), h, hh (12-hour), H, HH (24-hour), m, mm (minute), s, ss (second), t, tt (the
// AM/PM designator, one letter or whole); anything else is copied, text in '…' literally.
struct LocaleSettings {
    std::string decimalSeparator = ".";
    std::string thousandsSeparator = ",";
    std::string shortDate = "M/d/yyyy";
    std::string longTime = "h:mm:ss tt";
    std::string amDesignator = "AM";
    std::string pmDesignator = "PM";
};

// Where the settings come from.
class LocaleBackend {
public:
    virtual ~LocaleBackend() = default;
    // The settings as the machine states them now.
    virtual LocaleSettings read() = 0;
};

// The process's locale as the environment names it (LC_ALL, LC_NUMERIC, LC_TIME, LANG), read
// without changing the process's current C locale.
class SystemLocaleBackend : public LocaleBackend {
public:
    LocaleSettings read() override;
};

// Settings given up front: tests, and programs that want fixed conventions.
class FixedLocaleBackend : public LocaleBackend {
public:
    explicit FixedLocaleBackend(LocaleSettings settings) : m_settings(std::move(settings)) {}
    LocaleSettings read() override { return m_settings; }

private:
    LocaleSettings m_settings;
};

// The current settings: read from the backend at the first call and kept until reset.
const LocaleSettings& currentLocale();

// Forgets the kept settings; the next call of currentLocale reads the backend again.
void resetLocale();

// Swaps the backend (and forgets the kept settings); returns the previous one.
std::unique_ptr<LocaleBackend> setLocaleBackend(std::unique_ptr<LocaleBackend> backend);

// Turns a strftime-style date or time format (as the C library's locale data gives it) into a
// picture of the notation above; empty when it uses a directive the pictures cannot express.
std::string pictureFromStrftime(const std::string& format);

}  // namespace vb
