/*
 * Builds the two fixed locales and the guards that swap the locale and clock backends. Each guard
 * keeps the backend it replaced and puts it back on destruction.
 */
#include "tests/support/fake_locale.h"

#include <utility>

namespace vb::fakes {

LocaleSettings usLocale()
{
    return LocaleSettings{".", ",", "M/d/yyyy", "h:mm:ss tt", "AM", "PM"};
}

LocaleSettings germanLocale()
{
    return LocaleSettings{",", ".", "dd.MM.yyyy", "HH:mm:ss", "", ""};
}

ScopedLocale::ScopedLocale(LocaleSettings settings)
    : m_previous(setLocaleBackend(std::make_unique<FixedLocaleBackend>(std::move(settings))))
{
}

ScopedLocale::~ScopedLocale() { setLocaleBackend(std::move(m_previous)); }

// Answers the same moment on every now() until set changes it.
class FixedClock::Backend : public ClockBackend {
public:
    explicit Backend(DateTime moment) : m_moment(moment) {}
    DateTime now() override { return m_moment; }
    void set(DateTime moment) { m_moment = moment; }

private:
    DateTime m_moment;
};

FixedClock::FixedClock(DateTime moment)
{
    // The raw pointer is taken before ownership moves to the run time, so set can still reach the
    // backend afterwards.
    auto backend = std::make_unique<Backend>(moment);
    m_backend = backend.get();
    m_previous = setClockBackend(std::move(backend));
}

FixedClock::~FixedClock() { setClockBackend(std::move(m_previous)); }

void FixedClock::set(DateTime moment) { m_backend->set(moment); }

}  // namespace vb::fakes
