#pragma once
// Texts that outlive every trace level: those in the read-only data of the program or of the
// object that holds the client. Both stay loaded while the client runs, and nothing writes to
// that data, so an entry call may keep where such a text is instead of a copy of it. The names
// and argument texts a host writes as literals are all of this kind; a text in a std::string, on
// the stack or in a library loaded later is not, and is copied.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bulwark::lasting {

// An address range [from, to) of read-only data.
struct Span {
    uintptr_t from = 0;
    uintptr_t to = 0;
};

inline constexpr size_t kMaxSpans = 8;

// The spans, found by findSpans(); none before, when no text counts as lasting.
struct Spans {
    Span span[kMaxSpans];
    size_t count = 0;
    bool found = false;
};
inline Spans g_spans;

// Finds the read-only spans of the program and of the client's own object, once per process.
void findSpans();

// Whether text lies in the first span, the program's own, which holds the literals of a host's
// procedures: the one test an entry makes of a literal.
[[gnu::always_inline]] inline bool inFirstSpan(std::string_view text) noexcept
{
    const auto from = reinterpret_cast<uintptr_t>(text.data());
    return from >= g_spans.span[0].from && from + text.size() <= g_spans.span[0].to;
}

// Whether every character of text lies in one of the spans; an empty text needs nothing kept.
inline bool holds(std::string_view text) noexcept
{
    if (inFirstSpan(text) || text.empty()) return true;
    const auto from = reinterpret_cast<uintptr_t>(text.data());
    const uintptr_t to = from + text.size();
    for (size_t i = 1; i < g_spans.count; ++i) {
        if (from >= g_spans.span[i].from && to <= g_spans.span[i].to) return true;
    }
    return false;
}

}  // namespace bulwark::lasting
