/*
 * Reads the number separators and the date and time forms from the environment's locale, as UTF-8,
 * and keeps them for the run time. Each category is opened as a locale_t object and queried with
 * nl_langinfo_l, so the process's current C locale is left alone. Date and time formats become
 * pictures through pictureFromStrftime. An item that is missing, unconvertible or not expressible
 * keeps its LocaleSettings default. One state holds the backend and the kept settings:
 * currentLocale fills them, and resetLocale and setLocaleBackend empty them.
 */
#include "platform/runtime/locale.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <optional>

namespace vb {

namespace {

// The backend starts as the system one. kept stays empty until the first currentLocale call, and
// is emptied again by resetLocale and setLocaleBackend.
struct LocaleState {
    std::unique_ptr<LocaleBackend> backend = std::make_unique<SystemLocaleBackend>();
    std::optional<LocaleSettings> kept;
};

LocaleState& localeState()
{
    // A function-local static is built on first use, so its construction does not depend on the
    // order in which other files' statics are initialised.
    static LocaleState s;
    return s;
}

bool isAscii(const std::string& text)
{
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// The C library's locale data is in the locale's own character set; everything here is UTF-8.
std::optional<std::string> toUtf8(const std::string& text, const std::string& codeset)
{
    // ASCII text and text already in UTF-8 are returned unchanged, without opening a converter.
    if (isAscii(text) || codeset == "UTF-8" || codeset == "utf8") {
        return text;
    }
    iconv_t cd = iconv_open("UTF-8", codeset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // iconv advances non-const pointers through the input, so it works on a copy.
    std::string in = text;
    // UTF-8 needs at most four bytes per character, and each input character takes at least one
    // byte, so one iconv call has room for everything. For example, three input bytes get a
    // 16-byte buffer.
    std::string out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // An invalid sequence, or input left unconverted, gives nothing rather than a partial text.
    if (done == static_cast<size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    out.resize(out.size() - outLeft);
    return out;
}

// One category of the environment's locale, with the character set it is written in; the C
// locale when the environment names one that is not installed.
class CategoryLocale {
public:
    explicit CategoryLocale(int mask)
    {
        // LC_CTYPE is opened with the category so that CODESET names the character set of that
        // same locale. If the pair cannot be opened, the category is tried alone, then the C
        // locale.
        m_locale = newlocale(mask | LC_CTYPE_MASK, "", locale_t{});
        if (m_locale == locale_t{}) {
            m_locale = newlocale(mask, "", locale_t{});
        }
        if (m_locale == locale_t{}) {
            m_locale = newlocale(mask, "C", locale_t{});
        }
    }
    ~CategoryLocale()
    {
        if (m_locale != locale_t{}) {
            freelocale(m_locale);
        }
    }
    CategoryLocale(const CategoryLocale&) = delete;
    CategoryLocale& operator=(const CategoryLocale&) = delete;

    // The item as UTF-8; nothing when the locale could not be opened or the text not converted.
    std::optional<std::string> item(nl_item what) const
    {
        if (m_locale == locale_t{}) {
            return std::nullopt;
        }
        const char* text = nl_langinfo_l(what, m_locale);
        if (text == nullptr) {
            return std::nullopt;
        }
        const char* codeset = nl_langinfo_l(CODESET, m_locale);
        return toUtf8(text, codeset != nullptr ? codeset : "");
    }

private:
    locale_t m_locale{};
};

// Wraps each ASCII letter in single quotes so the picture copies it instead of reading it as a
// field, and doubles a single quote. For example, "h" becomes "'h'" and "." stays ".".
std::string quoted(const std::string& literal)
{
    std::string out;
    for (char c : literal) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (c == '\'') {
            out += "''";
        } else if (letter) {
            out += '\'';
            out += c;
            out += '\'';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// For example, "%d.%m.%Y" gives "dd.MM.yyyy" and "%H:%M:%S" gives "HH:mm:ss". A format ending in a
// lone "%" gives an empty picture.
std::string pictureFromStrftime(const std::string& format)
{
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += quoted(std::string(1, c));
            continue;
        }
        if (++i >= format.size()) {
            return {};
        }
        char directive = format[i];
        // Alternative forms (%Ey, %Od) stand for the same field.
        if ((directive == 'E' || directive == 'O') && i + 1 < format.size()) {
            directive = format[++i];
        }
        switch (directive) {
        case 'd': out += "dd"; break;
        case 'e': out += "d"; break;
        case 'm': out += "MM"; break;
        case 'y': out += "yy"; break;
        case 'Y': out += "yyyy"; break;
        case 'H': out += "HH"; break;
        case 'k': out += "H"; break;
        case 'I': out += "hh"; break;
        case 'l': out += "h"; break;
        case 'M': out += "mm"; break;
        case 'S': out += "ss"; break;
        case 'p':
        case 'P': out += "tt"; break;
        case 'T': out += "HH:mm:ss"; break;
        case 'R': out += "HH:mm"; break;
        case 'r': out += "hh:mm:ss tt"; break;
        case 'D': out += "MM/dd/yy"; break;
        case 'F': out += "yyyy-MM-dd"; break;
        case '%': out += "%"; break;
        default: return {};  // names of days and months, week numbers and the like
        }
    }
    return out;
}

// The separators and pictures replace the defaults only when they are read and non-empty. The AM
// and PM strings are taken even when empty.
LocaleSettings SystemLocaleBackend::read()
{
    LocaleSettings settings;
    const CategoryLocale numeric(LC_NUMERIC_MASK);
    if (auto decimal = numeric.item(RADIXCHAR); decimal && !decimal->empty()) {
        settings.decimalSeparator = *decimal;
    }
    // The C locale groups nothing; the original always has a separator, "," unless the user
    // chose another, so an empty one keeps that default.
    if (auto thousands = numeric.item(THOUSEP); thousands && !thousands->empty()) {
        settings.thousandsSeparator = *thousands;
    }

    const CategoryLocale time(LC_TIME_MASK);
    if (auto date = time.item(D_FMT)) {
        if (std::string picture = pictureFromStrftime(*date); !picture.empty()) {
            settings.shortDate = picture;
        }
    }
    if (auto clock = time.item(T_FMT)) {
        if (std::string picture = pictureFromStrftime(*clock); !picture.empty()) {
            settings.longTime = picture;
        }
    }
    if (auto am = time.item(AM_STR)) {
        settings.amDesignator = *am;
    }
    if (auto pm = time.item(PM_STR)) {
        settings.pmDesignator = *pm;
    }
    return settings;
}

const LocaleSettings& currentLocale()
{
    LocaleState& s = localeState();
    // The returned reference is to the kept value, which resetLocale and setLocaleBackend discard,
    // so it must not be held across those calls.
    if (!s.kept) {
        s.kept = s.backend->read();
    }
    return *s.kept;
}

void resetLocale() { localeState().kept.reset(); }

std::unique_ptr<LocaleBackend> setLocaleBackend(std::unique_ptr<LocaleBackend> backend)
{
    LocaleState& s = localeState();
    std::unique_ptr<LocaleBackend> previous = std::move(s.backend);
    // A null backend puts the system backend back.
    s.backend = backend ? std::move(backend) : std::make_unique<SystemLocaleBackend>();
    s.kept.reset();
    return previous;
}

}  // namespace vb
