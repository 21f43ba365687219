// Feeds arbitrary bytes to the remote error chain reader as an error's source. Beyond crashes,
// over-reads and hangs, a fault is a result the format cannot give: more links than the count
// and the tables allow, a field holding a "!", a negative line or number, or links that the
// writing rule writes out again and the reader does not read back the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errorchain/errorchain.h"

namespace {

void check(bool holds)
{
    if (!holds) __builtin_trap();
}

bool fieldOk(const std::optional<std::string>& field)
{
    return !field || field->find(errorchain::kFieldMark) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    // The client keeps ten links; a reader that keeps only a few must read the same nearest ones.
    const errorchain::Chain chain = errorchain::read(source, 10);
    const errorchain::Chain few = errorchain::read(source, 3);

    const size_t expected =
        chain.hopCount > 0 ? std::min<size_t>(static_cast<size_t>(chain.hopCount), 10) : 0;
    check(chain.links.size() == expected);
    check(few.hopCount == chain.hopCount);
    check(few.links.size() == std::min<size_t>(expected, 3));
    check(std::equal(few.links.begin(), few.links.end(), chain.links.begin()));

    for (const errorchain::Link& link : chain.links) {
        check(fieldOk(link.source) && fieldOk(link.module) && fieldOk(link.procedure));
        check(link.line >= 0 && link.number >= 0);
        // A link without a source has no other field either: it was read past the last "!".
        if (!link.source)
            check(!link.module && !link.procedure && link.line == 0 && link.number == 0);
    }

    // The links that carry all their texts, written again from the farthest on, read back as
    // they were. The start source gets a letter in front, so that it cannot run on the count.
    std::string written = "none";
    size_t hops = 0;
    for (auto at = chain.links.rbegin(); at != chain.links.rend(); ++at) {
        if (!at->source || !at->module || !at->procedure) break;
        written = errorchain::addHop(written, "S" + *at->source, *at->source,
                                     {*at->module, *at->procedure, at->line, at->number});
        ++hops;
    }
    if (hops == 0) return 0;
    const errorchain::Chain again = errorchain::read(written, 10);
    check(again.hopCount == static_cast<int16_t>(hops));
    check(again.links.size() == hops);
    for (size_t i = 0; i < hops; ++i) {
        const errorchain::Link& was = chain.links[chain.links.size() - hops + i];
        const errorchain::Link& is = again.links[i];
        const bool first = i == hops - 1;
        check(is.source == (first ? "S" + *was.source : *was.source));
        check(is.module == was.module && is.procedure == was.procedure);
        check(is.line == was.line && is.number == was.number);
    }
    return 0;
}
