#pragma once
// The stored trace entry: the text the entry call keeps for its level while the procedure runs,
//   " L : " & (L - 1 tabs) & module & " : " & procedure & " : " & arguments
// with L the level in decimal. It is written here and read back only through the readers here:
// the trace lines, the code-pointer line, the exit's balance test, the error routine and the
// call trees of the report dialog and the error log.
//
// The writer and the readers the entry and exit calls use are inline, as those run on every
// call of the host. An entry call that writes no line does not even lay its entry out: it hands
// its texts to the level (LevelTexts), which lays the entry out when it is first read.

#include <charconv>
#include <cstring>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "interceptor/lasting_text.h"

namespace bulwark::traceentry {

// Between the level number, the module, the procedure and the arguments.
inline constexpr std::string_view kSeparator = " : ";
// Where the arguments begin: the separator and the arguments' opening parenthesis.
inline constexpr std::string_view kArgumentsStart = " : (";

// Copies and comparisons of the few bytes a name or an argument text has, done in place: a call
// of the library routine for each of them would cost more than the bytes themselves.
namespace bytes {

inline uint64_t load8(const char* at)
{
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

inline uint32_t load4(const char* at)
{
    uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

inline void store8(char* at, uint64_t word) { std::memcpy(at, &word, sizeof word); }

// Bytes are moved in words and the rest in pieces of 4, 2 and 1 that never overlap, and compared
// in the same pieces: a comparison just after the copy (an exit right after its entry) then
// reads each piece back from the one write that made it, which the processor hands over at once;
// a read that spans two writes waits until both reach the cache.
[[gnu::always_inline]] inline void copy(char* __restrict to, const char* __restrict from, size_t count)
{
    if (count > 64) {
        std::memcpy(to, from, count);
        return;
    }
    // Written out rather than looped, which the compiler would turn back into a library call.
    size_t at = count & ~size_t{7};
    if (at >= 8) store8(to, load8(from));
    if (at >= 16) store8(to + 8, load8(from + 8));
    if (at >= 24) store8(to + 16, load8(from + 16));
    if (at >= 32) store8(to + 24, load8(from + 24));
    if (at >= 40) store8(to + 32, load8(from + 32));
    if (at >= 48) store8(to + 40, load8(from + 40));
    if (at >= 56) store8(to + 48, load8(from + 48));
    if (at >= 64) store8(to + 56, load8(from + 56));
    if (count & 4) {
        std::memcpy(to + at, from + at, 4);
        at += 4;
    }
    if (count & 2) {
        std::memcpy(to + at, from + at, 2);
        at += 2;
    }
    if (count & 1) to[at] = from[at];
}

[[gnu::always_inline]] inline bool same(const char* a, const char* b, size_t count)
{
    if (count > 32) return std::memcmp(a, b, count) == 0;
    size_t at = count & ~size_t{7};
    uint64_t differ = 0;
    if (at >= 8) differ |= load8(a) ^ load8(b);
    if (at >= 16) differ |= load8(a + 8) ^ load8(b + 8);
    if (at >= 24) differ |= load8(a + 16) ^ load8(b + 16);
    if (at >= 32) differ |= load8(a + 24) ^ load8(b + 24);
    if (count & 4) {
        differ |= load4(a + at) ^ load4(b + at);
        at += 4;
    }
    if (count & 2) {
        uint16_t x;
        uint16_t y;
        std::memcpy(&x, a + at, 2);
        std::memcpy(&y, b + at, 2);
        differ |= static_cast<uint16_t>(x ^ y);
        at += 2;
    }
    if (count & 1) differ |= static_cast<uint8_t>(a[at] ^ b[at]);
    return differ == 0;
}

}  // namespace bytes

// Whether two names are the same; an exit names the very texts its entry did, often the same
// literals, so the same place answers at once.
[[gnu::always_inline]] inline bool sameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && (a.data() == b.data() || bytes::same(a.data(), b.data(), a.size()));
}

// A level's stored text. It keeps its room when it is cleared, and a new entry is written into
// that room without the room being filled first, as a std::string's resize would fill it: the
// entry call writes one on every call.
class StoredText {
public:
    StoredText() = default;
    explicit StoredText(std::string_view text) { assign(text); }
    StoredText(const StoredText& other) { assign(other.view()); }
    StoredText& operator=(const StoredText& other)
    {
        if (this != &other) assign(other.view());
        return *this;
    }
    // A text moved from is empty and has no room.
    StoredText(StoredText&& other) noexcept
        : m_data(std::move(other.m_data)), m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0))
    {
    }
    StoredText& operator=(StoredText&& other) noexcept
    {
        if (this != &other) {
            m_data = std::move(other.m_data);
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
        }
        return *this;
    }

    std::string_view view() const noexcept { return {m_data.get(), m_size}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const noexcept { return m_size == 0; }
    size_t size() const noexcept { return m_size; }
    void clear() noexcept { m_size = 0; }

    // Room for exactly size characters, whatever they held before; where to write them.
    char* overwrite(size_t size)
    {
        if (size > m_capacity) grow(size);
        m_size = size;
        return m_data.get();
    }
    void assign(std::string_view text)
    {
        char* at = overwrite(text.size());
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
    }

    friend bool operator==(const StoredText& text, std::string_view other) noexcept
    {
        return text.view() == other;
    }

private:
    void grow(size_t size);

    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

std::ostream& operator<<(std::ostream& out, const StoredText& text);

// The characters of a level number in decimal, its sign included.
inline size_t decimalDigits(int16_t level)
{
    const int magnitude = level < 0 ? -static_cast<int>(level) : level;
    const size_t digits = magnitude >= 10000 ? 5 : magnitude >= 1000 ? 4 : magnitude >= 100 ? 3 : magnitude >= 10 ? 2 : 1;
    return digits + (level < 0 ? 1 : 0);
}

// The length of a level's entry, and the entry written at `at`, which has room for that many.
inline size_t entryLength(int16_t level, std::string_view module, std::string_view procedure,
                          std::string_view arguments)
{
    const size_t tabs = static_cast<size_t>(level > 1 ? level - 1 : 0);
    return 1 + decimalDigits(level) + kSeparator.size() * 3 + tabs + module.size() + procedure.size() +
           arguments.size();
}

inline void writeEntry(char* __restrict at, int16_t level, std::string_view module,
                       std::string_view procedure, std::string_view arguments)
{
    const size_t tabs = static_cast<size_t>(level > 1 ? level - 1 : 0);
    *at++ = ' ';
    // Nearly every level has one digit, which needs no conversion routine.
    if (level >= 0 && level < 10) {
        *at++ = static_cast<char>('0' + level);
    } else {
        char digits[8];
        const auto written = std::to_chars(digits, digits + sizeof digits, level);
        const size_t count = static_cast<size_t>(written.ptr - digits);
        std::memcpy(at, digits, count);
        at += count;
    }
    std::memcpy(at, kSeparator.data(), kSeparator.size());
    at += kSeparator.size();
    // Most entries are at level 1 and have no tabs.
    if (tabs != 0) std::memset(at, '\t', tabs);
    at += tabs;
    bytes::copy(at, module.data(), module.size());
    at += module.size();
    std::memcpy(at, kSeparator.data(), kSeparator.size());
    at += kSeparator.size();
    bytes::copy(at, procedure.data(), procedure.size());
    at += procedure.size();
    std::memcpy(at, kSeparator.data(), kSeparator.size());
    at += kSeparator.size();
    bytes::copy(at, arguments.data(), arguments.size());
}

// Writes the entry of a level into text, in place, so that the level's text keeps its room
// from one call to the next.
[[gnu::always_inline]] inline void store(StoredText& text, int16_t level, std::string_view module,
                  std::string_view procedure, std::string_view arguments)
{
    writeEntry(text.overwrite(entryLength(level, module, procedure, arguments)), level, module,
               procedure, arguments);
}

inline void store(std::string& text, int16_t level, std::string_view module,
                  std::string_view procedure, std::string_view arguments)
{
    text.resize(entryLength(level, module, procedure, arguments));
    writeEntry(text.data(), level, module, procedure, arguments);
}

// The stored texts of the trace stack's levels, 0 to size() - 1. The entry call of a level either
// writes the entry at once (store: a line is written, which needs it) or hands the texts over
// (handOver): a text that lasts is kept as where it is, any other one is copied into the level's
// own room, and the entry is laid out from them the first time it is read. Either way a reader
// sees the entry the writer gives those texts, so a level handed over reads as one stored.
class LevelTexts {
public:
    // The room of a level for the texts that do not last; texts that need more are laid out at
    // once, into the level's stored text, which keeps its capacity from one call to the next.
    static constexpr size_t kRoom = 120;

    LevelTexts() = default;

    // Levels 0 to count - 1, every one empty.
    void reset(size_t count)
    {
        m_levels = std::make_unique<Level[]>(count);
        m_count = count;
    }
    // No levels at all.
    void clear() noexcept
    {
        m_levels.reset();
        m_count = 0;
    }
    size_t size() const noexcept { return m_count; }

    // The level's entry; one handed over is laid out now. Laying it out changes how the level
    // keeps its entry, not what the entry is, so a reader of a const stack may do it.
    const StoredText& operator[](size_t level) const
    {
        const Level& at = m_levels[level];
        if (at.handed) layOut(level);
        return at.entry;
    }
    // The same, for a level that may be outside the stack (std::out_of_range).
    const StoredText& at(size_t level) const;

    // Writes the entry of level now.
    [[gnu::always_inline]] void store(int16_t level, std::string_view module,
                                      std::string_view procedure, std::string_view arguments)
    {
        Level& at = m_levels[static_cast<size_t>(level)];
        at.handed = false;
        traceentry::store(at.entry, level, module, procedure, arguments);
    }

    // Keeps the texts of level's entry for a later reader, without laying the entry out: the
    // program's literals where they stand, the other texts copied into the level's room.
    [[gnu::always_inline]] void handOver(int16_t level, std::string_view module,
                                         std::string_view procedure, std::string_view arguments)
    {
        const bool keepModule = lasting::inFirstSpan(module);
        const bool keepProcedure = lasting::inFirstSpan(procedure);
        const bool keepArguments = lasting::inFirstSpan(arguments);
        const size_t copied = (keepModule ? 0 : module.size()) +
                              (keepProcedure ? 0 : procedure.size()) +
                              (keepArguments ? 0 : arguments.size());
        if (copied > kRoom) {
            handOverCopying(level, module, procedure, arguments);
            return;
        }
        Level& at = m_levels[static_cast<size_t>(level)];
        char* room = at.room;
        at.module = keepModule ? module : copyInto(room, module);
        at.procedure = keepProcedure ? procedure : copyInto(room, procedure);
        at.arguments = keepArguments ? arguments : copyInto(room, arguments);
        at.handed = true;
    }

    // Whether level holds texts handed over with exactly these names, the usual exit's test.
    [[gnu::always_inline]] bool handedWith(int16_t level, std::string_view module,
                                           std::string_view procedure) const
    {
        const Level& at = m_levels[static_cast<size_t>(level)];
        return at.handed && sameText(at.module, module) && sameText(at.procedure, procedure);
    }

    // Empties the level's text; it keeps its capacity.
    void empty(int16_t level) noexcept
    {
        Level& at = m_levels[static_cast<size_t>(level)];
        at.handed = false;
        at.entry.clear();
    }

private:
    struct Level {
        StoredText entry;
        // The texts handed over; they are the level's entry while handed is set.
        bool handed = false;
        std::string_view module;
        std::string_view procedure;
        std::string_view arguments;
        char room[kRoom];
    };

    // A copy of text at room, which moves past it.
    [[gnu::always_inline]] static std::string_view copyInto(char*& room, std::string_view text)
    {
        char* at = room;
        bytes::copy(at, text.data(), text.size());
        room += text.size();
        return {at, text.size()};
    }

    // handOver for texts that do not fit the room as they are: those in the read-only data of the
    // client's own object are kept too, and the entry is laid out at once if the rest still does
    // not fit.
    void handOverCopying(int16_t level, std::string_view module, std::string_view procedure,
                         std::string_view arguments);
    void layOut(size_t level) const;

    std::unique_ptr<Level[]> m_levels;
    size_t m_count = 0;
};

// The entry without its level number: indentation, module, " : ", procedure, " : ", arguments.
// Empty for an empty entry.
inline std::string_view afterLevel(std::string_view stored)
{
    const size_t at = stored.find(kSeparator);
    return at == std::string_view::npos ? std::string_view{}
                                        : stored.substr(at + kSeparator.size());
}

// What a code-pointer line names: indentation, module, " : ", procedure and the blank before the
// arguments. Empty when the entry holds no arguments' start.
inline std::string_view codeLocation(std::string_view stored)
{
    const std::string_view text = afterLevel(stored);
    const size_t at = text.find(kArgumentsStart);
    return at == std::string_view::npos ? std::string_view{} : text.substr(0, at + 1);
}

// Whether the entry holds module & " : " & procedure anywhere (letter case counting), without
// building that needle: the exit of a procedure whose text begins another's balances the longer
// one's entry.
inline bool holdsLocation(std::string_view stored, std::string_view module,
                          std::string_view procedure)
{
    const size_t needed = module.size() + kSeparator.size() + procedure.size();
    if (stored.size() < needed) return false;
    for (size_t at = stored.find(module);
         at != std::string_view::npos && at + needed <= stored.size();
         at = stored.find(module, at + 1)) {
        const std::string_view rest = stored.substr(at + module.size());
        if (rest.starts_with(kSeparator) && rest.substr(kSeparator.size()).starts_with(procedure))
            return true;
    }
    return false;
}

// The same test for the entry of level, looked for first where that level's own entry put the
// names (after the level number and its tabs), which is where an exit almost always finds them.
inline bool holdsLocation(std::string_view stored, int16_t level, std::string_view module,
                          std::string_view procedure)
{
    const size_t tabs = static_cast<size_t>(level > 1 ? level - 1 : 0);
    const size_t at = 1 + decimalDigits(level) + kSeparator.size() + tabs;
    // The names and the separator between them stand together there, so they are held against
    // the text in place, without the bounds checks of cutting it up piece by piece.
    if (level >= 0 && at + module.size() + kSeparator.size() + procedure.size() <= stored.size()) {
        const char* there = stored.data() + at;
        if (bytes::same(there, module.data(), module.size()) &&
            bytes::same(there + module.size(), kSeparator.data(), kSeparator.size()) &&
            bytes::same(there + module.size() + kSeparator.size(), procedure.data(),
                        procedure.size()))
            return true;
    }
    return holdsLocation(stored, module, procedure);
}

// The entry as a call tree shows it: module, " : ", procedure, " : ", arguments, with every tab
// a blank and no blanks around.
std::string location(std::string_view stored);

// The traced module and procedure an entry names, as the error routine relates them to the
// procedure reporting an error.
struct Place {
    std::string module;
    std::string procedure;
};

// The entry past its level number with its leading blanks cut: the indentation comes first.
std::string withoutLevel(std::string_view stored);

// The module and procedure of a text that withoutLevel gave: everything up to the last tab and
// the blanks after it go; the module is the text before the first ":", the procedure the text
// from two characters after it up to the next ":", both trimmed of blanks. A part the text does
// not hold (no ":", or no second one) is empty.
Place place(std::string_view text);

}  // namespace bulwark::traceentry
