#include "platform/errorchain/errorchain.h"

#include <algorithm>
#include <array>

#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"

namespace errorchain {

namespace {

// The run time's reading of a number field raises on a number too large to hold; such a field
// reads as no number at all.
template <class Read>
auto orZero(Read&& read) -> decltype(read())
{
    try {
        return read();
    } catch (const vb::RuntimeError&) {
        return {};
    }
}

// The text up to the next "!": a number never reaches past one, so the rest of the chain need
// not be looked at to read it.
std::string_view uptoMark(std::string_view text)
{
    return text.substr(0, text.find(kFieldMark));
}

// The leading number of a field when it is above 0, else 0; whatever follows the digits does
// not count.
int32_t leadingCount(std::string_view field)
{
    return orZero([&]() -> int32_t {
        const double value = vb::Val(uptoMark(field));
        return value > 0 ? vb::CLng(value) : 0;
    });
}

}  // namespace

double leadingValue(std::string_view source)
{
    return orZero([&]() -> double { return vb::Val(uptoMark(source)); });
}

Chain read(std::string_view source, size_t keep)
{
    Chain chain;
    chain.hopCount = orZero([&]() -> int16_t { return vb::CInt(vb::Val(uptoMark(source))); });
    if (chain.hopCount <= 0) return chain;

    std::string_view rest = source.substr(std::min(source.size(), vb::CStr(chain.hopCount).size()));
    const size_t passes = static_cast<size_t>(chain.hopCount);
    const size_t kept = std::min(passes, keep);
    chain.links.resize(kept);

    // Pass p fills links[passes - 1 - p]: the first passes read the links farthest away.
    for (size_t pass = 0; pass < passes; ++pass) {
        const size_t slot = passes - 1 - pass;
        std::array<size_t, kLinkFields> marks{};
        size_t count = 0;
        for (size_t at = rest.find(kFieldMark); at != std::string_view::npos && count < kLinkFields;
             at = rest.find(kFieldMark, at + 1))
            marks[count++] = at;
        // No "!" left: this pass and every later one read a link with no fields, and the text
        // stays as it is.
        if (count == 0) break;

        if (slot < kept) {
            Link& link = chain.links[slot];
            const auto between = [&](size_t first, size_t second) {
                return std::string(rest.substr(marks[first] + 1, marks[second] - marks[first] - 1));
            };
            // The text after the n-th "!" (1-based), or after the last one when there are fewer.
            const auto after = [&](size_t n) {
                return rest.substr(marks[std::min(n, count) - 1] + 1);
            };
            link.source = std::string(rest.substr(0, marks[0]));
            if (count >= 2) link.module = between(0, 1);
            if (count >= 3) link.procedure = between(1, 2);
            link.line = leadingCount(after(3));
            link.number = leadingCount(after(4));
        }
        rest.remove_prefix(marks[count - 1] + 1);
    }
    return chain;
}

std::string addHop(std::string_view source, std::string_view startSource,
                   std::string_view ownName, const Hop& hop)
{
    const double value = leadingValue(source);
    const std::optional<int32_t> count =
        value == 0 ? std::nullopt
                   : orZero([&]() -> std::optional<int32_t> { return vb::CLng(value); });

    std::string text;
    if (!count) {
        text = "0";
        text += startSource;
    } else {
        text = source;
        text += kFieldMark;
        text += ownName;
    }
    // The count's own digits give way to the new count; a text that does not begin with them
    // (blanks before the number, say) loses its first character, as the rule says.
    const int32_t was = count.value_or(0);
    const std::string digits = std::to_string(was);
    const size_t replaced = std::string_view(text).starts_with(digits) ? digits.size() : 1;
    text.replace(0, replaced, std::to_string(static_cast<int64_t>(was) + 1));

    for (const std::string_view field : {hop.module, hop.procedure}) {
        text += kFieldMark;
        text += field;
    }
    text += kFieldMark;
    text += std::to_string(hop.line);
    text += kFieldMark;
    text += std::to_string(hop.number);
    return text;
}

}  // namespace errorchain
