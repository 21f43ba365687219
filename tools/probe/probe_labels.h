#pragma once
// What the window probe shows of the window under the mouse pointer: the texts of its eight
// value labels, from one look at the screen.

#include <string>

#include "platform/desktop/screen/screen_windows.h"

namespace probe {

struct ProbeLabels {
    std::string handle;     // "hWnd Mouse Over"
    std::string modhwnd;    // "Module handle"
    std::string parent;     // "Parent hWnd"
    std::string ctrlid;     // "Ctrl ID no."
    std::string cap;        // "Caption": the parent's text
    std::string txt;        // "text/label": the window's own text
    std::string progname;   // "Module name"
    std::string classname;  // "Class name"

    bool operator==(const ProbeLabels&) const = default;
};

// The labels for these facts. Numbers read as the original's Str$ writes them: a blank before 0
// and above, "-" before a negative number; handles are 32-bit signed numbers.
ProbeLabels probeLabels(const win::PointerWindowFacts& facts);

// One look at the window under the pointer, as labels.
ProbeLabels probeNow();

}  // namespace probe
