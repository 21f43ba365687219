#pragma once
// The help engine. A request names a help file of the original kind ("bulwark.hlp"), a command
// and a context number; the stand-in for such a file is its HTML counterpart beside it (the same
// path ending in .html), opened in the desktop's browser at the anchor "context-N". A request for
// a file without a counterpart, or made without a display, does nothing. Requests go through a
// backend so that tests can record them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace ui {

inline constexpr int32_t HELP_CONTEXT = 1;
inline constexpr int32_t HELP_QUIT = 2;
inline constexpr int32_t HELP_CONTENTS = 3;
inline constexpr int32_t HELP_FINDER = 11;

struct HelpRequest {
    std::string owner;   // name of the owner window, "" when none
    std::string file;
    int32_t command = 0;
    int32_t data = 0;    // the context for HELP_CONTEXT
};

class HelpBackend {
public:
    virtual ~HelpBackend() = default;
    // Carries the request out; false when it could not.
    virtual bool request(const HelpRequest& request) = 0;
};

// Puts a backend in place and returns the previous one; an empty pointer restores the desktop's.
std::unique_ptr<HelpBackend> setHelpBackend(std::unique_ptr<HelpBackend> backend);

// WinHelp: 1 when the request was carried out, 0 when not.
int32_t WinHelp(QWidget* owner, const std::string& file, int32_t command, int32_t data);

// The page that stands for a help request: the file's HTML counterpart (a relative name is
// looked for in the current folder, then beside the program), at "#context-N" for HELP_CONTEXT
// and at its start for the contents; nothing for other commands or when there is no such page.
std::optional<std::string> helpPageFor(const std::string& file, int32_t command, int32_t data);

}  // namespace ui
