#include "platform/debug/proc_status.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace win {

namespace {

// The number after a "\nKey:" line start, past the blanks that align the column; 0 when the
// line is missing or holds no number a process id can be.
pid_t statusNumber(std::string_view text, std::string_view key)
{
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos)
        return 0;
    std::string_view rest = text.substr(at + key.size());
    const std::size_t begin = rest.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return 0;
    rest.remove_prefix(begin);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc{} || value < 0 || value > std::numeric_limits<pid_t>::max())
        return 0;
    return static_cast<pid_t>(value);
}

}  // namespace

std::optional<TaskIds> parseTaskIds(std::string_view statusText)
{
    TaskIds ids;
    ids.process = statusNumber(statusText, "\nTgid:");
    if (ids.process <= 0)
        return std::nullopt;
    ids.parent = statusNumber(statusText, "\nPPid:");
    return ids;
}

}  // namespace win
