#pragma once
// The ids a task's /proc/PID/status gives: the process it belongs to and that process's parent.

#include <optional>
#include <string_view>
#include <sys/types.h>

namespace win {

struct TaskIds {
    pid_t process = 0;  // Tgid
    pid_t parent = 0;   // PPid; 0 when the line is missing
};

// The Tgid and PPid lines of a status text; nullopt when it names no process (no Tgid line, or
// one that is not a number above 0).
std::optional<TaskIds> parseTaskIds(std::string_view statusText);

}  // namespace win
