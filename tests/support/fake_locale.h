#pragma once
// Regional settings and the clock fixed for a test: a comma-decimal locale without installing
// system locales, and a clock that stands still at a chosen moment.

#include "platform/runtime/format.h"
#include "platform/runtime/locale.h"

#include <memory>

namespace vb::fakes {

// "." decimal, "," thousands, "M/d/yyyy", "h:mm:ss tt": the original's default settings.
LocaleSettings usLocale();

// "," decimal, "." thousands, "dd.MM.yyyy", "HH:mm:ss", no AM/PM designators.
LocaleSettings germanLocale();

// Makes the given settings the run time's locale for the guard's lifetime, then puts back the
// previous backend (whose settings are read afresh).
class ScopedLocale {
public:
    explicit ScopedLocale(LocaleSettings settings);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    std::unique_ptr<LocaleBackend> m_previous;
};

// Makes Now() answer a fixed moment, changeable with set(), for the guard's lifetime.
class FixedClock {
public:
    explicit FixedClock(DateTime moment);
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    void set(DateTime moment);

private:
    class Backend;
    Backend* m_backend;  // owned by the run time while the guard lives
    std::unique_ptr<ClockBackend> m_previous;
};

}  // namespace vb::fakes
