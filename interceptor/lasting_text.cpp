#include "interceptor/lasting_text.h"

#include <link.h>
#include <unistd.h>

#include <algorithm>

namespace bulwark::lasting {

namespace {

struct LastingSearch {
    uintptr_t clientCode = 0;
    bool first = true;
    Spans spans;
};

bool objectHoldsAddress(const dl_phdr_info* info, uintptr_t address)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        if (address >= from && address < from + segment.p_memsz) return true;
    }
    return false;
}

// The object's loaded segments that are not writable, in address order; neighbours that meet at
// a page boundary become one span, so that a program's usual layout (headers, code, constants)
// is looked up in one comparison. A writable segment (which holds the relocated constants too:
// they are written by the loader) is never part of a span.
void addConstantSegments(const dl_phdr_info* info, Spans& spans)
{
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    Span found[kMaxSpans];
    size_t count = 0;
    for (int i = 0; i < info->dlpi_phnum && count < kMaxSpans; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0 || segment.p_memsz == 0)
            continue;
        const uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        found[count++] = Span{from, from + segment.p_memsz};
    }
    std::sort(found, found + count, [](const Span& a, const Span& b) { return a.from < b.from; });
    for (size_t i = 0; i < count; ++i) {
        Span* last = spans.count == 0 ? nullptr : &spans.span[spans.count - 1];
        const uintptr_t endPage = last == nullptr ? 0 : (last->to + page - 1) & ~(page - 1);
        if (last != nullptr && i > 0 && found[i].from >= last->to && found[i].from <= endPage) {
            last->to = found[i].to;
        } else if (spans.count < kMaxSpans) {
            spans.span[spans.count++] = found[i];
        }
    }
}

int visitLoadedObject(dl_phdr_info* info, size_t, void* data)
{
    auto& search = *static_cast<LastingSearch*>(data);
    // The program itself comes first; the client's object is the one holding this very code.
    // Libraries loaded at run time may be unloaded again, so no other object takes part.
    const bool program = search.first;
    search.first = false;
    if (program || objectHoldsAddress(info, search.clientCode)) addConstantSegments(info, search.spans);
    return 0;
}

}  // namespace

void findSpans()
{
    if (g_spans.found) return;
    LastingSearch search;
    search.clientCode = reinterpret_cast<uintptr_t>(&findSpans);
    dl_iterate_phdr(visitLoadedObject, &search);
    g_spans = search.spans;
    g_spans.found = true;
}

}  // namespace bulwark::lasting
