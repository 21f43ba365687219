#pragma once
// Fonts by the names the original's forms ask for. Those names belong to another desktop:
// "MS Sans Serif" is the desktop's own sans-serif font, "MS Serif" its serif font, "Fixedsys" (and the other fixed-pitch
// Windows fonts) the desktop's fixed-pitch font; any other name is asked for as it stands.

#include <string_view>

#include <QFont>

namespace ui {

// A font by name, size in points and weight.
QFont fontFor(std::string_view name, double points, bool bold = false);

}  // namespace ui
