#include "interceptor/trace_entry.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "platform/runtime/text.h"

namespace bulwark::traceentry {

void StoredText::grow(size_t size)
{
    // Twice what is asked, so that a level whose texts grow a little at a time is not copied on
    // every call; what the text held is not kept, as the caller writes it all anew.
    const size_t capacity = std::max<size_t>(size, 2 * m_capacity);
    m_data = std::make_unique_for_overwrite<char[]>(capacity);
    m_capacity = capacity;
}

std::ostream& operator<<(std::ostream& out, const StoredText& text)
{
    return out << text.view();
}

const StoredText& LevelTexts::at(size_t level) const
{
    if (level >= m_count) throw std::out_of_range("no such trace level");
    return (*this)[level];
}

void LevelTexts::handOverCopying(int16_t level, std::string_view module,
                                 std::string_view procedure, std::string_view arguments)
{
    Level& at = m_levels[static_cast<size_t>(level)];
    const bool keepModule = lasting::holds(module);
    const bool keepProcedure = lasting::holds(procedure);
    const bool keepArguments = lasting::holds(arguments);
    const size_t copied = (keepModule ? 0 : module.size()) + (keepProcedure ? 0 : procedure.size()) +
                          (keepArguments ? 0 : arguments.size());
    if (copied > kRoom) {
        store(level, module, procedure, arguments);
        return;
    }
    char* room = at.room;
    at.module = keepModule ? module : copyInto(room, module);
    at.procedure = keepProcedure ? procedure : copyInto(room, procedure);
    at.arguments = keepArguments ? arguments : copyInto(room, arguments);
    at.handed = true;
}

void LevelTexts::layOut(size_t level) const
{
    Level& at = m_levels[level];
    traceentry::store(at.entry, static_cast<int16_t>(level), at.module, at.procedure, at.arguments);
    at.handed = false;
}

std::string location(std::string_view stored)
{
    std::string text(afterLevel(stored));
    std::replace(text.begin(), text.end(), '\t', ' ');
    return vb::Trim(text);
}

std::string withoutLevel(std::string_view stored)
{
    return vb::LTrim(afterLevel(stored));
}

Place place(std::string_view text)
{
    // Cutting up to each tab in turn, and the blanks after it, ends after the last one.
    const size_t lastTab = text.rfind('\t');
    const std::string rest =
        lastTab == std::string_view::npos ? std::string(text) : vb::LTrim(text.substr(lastTab + 1));
    Place found;
    const size_t colon = rest.find(':');
    if (colon == std::string::npos) return found;
    found.module = vb::Trim(std::string_view(rest).substr(0, colon));
    // The procedure starts two characters on, past the blank that follows the ":".
    const size_t from = colon + 2;
    if (from >= rest.size()) return found;
    const size_t next = rest.find(':', from);
    if (next != std::string::npos)
        found.procedure = vb::Trim(std::string_view(rest).substr(from, next - from));
    return found;
}

}  // namespace bulwark::traceentry
