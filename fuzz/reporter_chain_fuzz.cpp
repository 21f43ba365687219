// Writes remote error chains with the reporter's chain writer from arbitrary fields and reads
// them back with the client's reader: one hop onto an arbitrary incoming source, then a second
// hop onto the result, in either revision's form (the second puts a tail after each link).
// Beyond crashes and hangs, a fault is a written chain that does not read back: a count other
// than one more than before, or a nearest link whose fields differ from what was written.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/errorchain/errorchain.h"
#include "reporter/reporter_texts.h"

namespace {

void check(bool holds)
{
    if (!holds) __builtin_trap();
}

// Takes the next field: texts are cut at byte 0x1f, numbers are four bytes.
class Fields {
public:
    Fields(const uint8_t* data, size_t size) : m_rest(reinterpret_cast<const char*>(data), size) {}

    std::string_view text()
    {
        const size_t end = m_rest.find('\x1f');
        const std::string_view field = m_rest.substr(0, end);
        m_rest.remove_prefix(end == std::string_view::npos ? m_rest.size() : end + 1);
        return field;
    }

    int32_t number()
    {
        uint32_t value = 0;
        const size_t n = m_rest.size() < 4 ? m_rest.size() : 4;
        std::memcpy(&value, m_rest.data(), n);
        m_rest.remove_prefix(n);
        return static_cast<int32_t>(value);
    }

    bool flag()
    {
        if (m_rest.empty()) return false;
        const bool value = (m_rest.front() & 1) != 0;
        m_rest.remove_prefix(1);
        return value;
    }

private:
    std::string_view m_rest;
};

// What the reader gives for a number the writer wrote: only its value above 0 counts.
int32_t readAs(int32_t value) { return value > 0 ? value : 0; }

void checkNearest(const std::string& written, int16_t count, std::string_view source,
                  std::string_view module, std::string_view procedure, int32_t line,
                  int32_t number)
{
    const errorchain::Chain chain = errorchain::read(written, 10);
    check(chain.hopCount == count);
    check(!chain.links.empty());
    const errorchain::Link& nearest = chain.links.front();
    check(nearest.source == std::string(source));
    check(nearest.module == reporter::chainField(module));
    check(nearest.procedure == reporter::chainField(procedure));
    check(nearest.line == readAs(line));
    check(nearest.number == readAs(number));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fields fields(data, size);
    const bool secondRevision = fields.flag();
    const std::string_view incoming = fields.text();
    const std::string_view start = fields.text();
    const std::string_view own = fields.text();
    const std::string_view module = fields.text();
    const std::string_view procedure = fields.text();
    const int32_t line = fields.number();
    const int32_t number = fields.number();
    const std::string tail = secondRevision ? reporter::remoteTail() : std::string();

    // Onto whatever came in: never a crash, and a count one above what the reader read before
    // (the writer and the reader agree on the leading number).
    std::string once =
        reporter::chainAfterHop(incoming, start, own, module, procedure, line, number) + tail;
    const double before = errorchain::leadingValue(incoming);
    const errorchain::Chain readOnce = errorchain::read(once, 10);
    if (before == 0) {
        check(readOnce.hopCount == 1);
        // The first link's source is the start source made safe (and marked when it would
        // lengthen the count).
        std::string expected = reporter::chainField(start);
        if (errorchain::leadingValue("1" + expected) != 1) expected.insert(0, 1, '~');
        checkNearest(once, 1, expected, module, procedure, line, number);
    } else if (before >= 1 && before < 30000 && before == static_cast<int32_t>(before) &&
               std::string_view(incoming).starts_with(std::to_string(static_cast<int32_t>(before)))) {
        check(readOnce.hopCount == static_cast<int16_t>(before + 1));
    }

    // A second hop onto a chain the reporter wrote from nothing reads back both links.
    if (before != 0) once = reporter::chainAfterHop("", start, own, module, procedure, line, number) + tail;
    const std::string twice =
        reporter::chainAfterHop(once, start, own, procedure, module, number, line) + tail;
    checkNearest(twice, 2, reporter::chainField(own), procedure, module, number, line);
    const errorchain::Chain both = errorchain::read(twice, 10);
    check(both.links.size() == 2);
    check(both.links[1].module == reporter::chainField(module));
    check(both.links[1].procedure == reporter::chainField(procedure));
    check(both.links[1].line == readAs(line) && both.links[1].number == readAs(number));
    return 0;
}
