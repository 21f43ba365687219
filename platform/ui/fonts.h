#pragma once
// Fonts by the names the original's forms ask for. Those names belong to another desktop:
// "MS Sans Serif" (and the other Windows sans faces) is Liberation Sans, a face as wide as it, so
// that captions fit the sizes the forms were designed in, or the desktop's own sans-serif font
// where that face is not installed; "MS Serif" is the desktop's serif font, "Fixedsys" (and the
// other fixed-pitch Windows fonts) its fixed-pitch font; no name at all is the desktop's general
// font; any other name is asked for as it stands.

#include <string_view>

#include <QFont>

namespace ui {

// A font by name, size in points and weight.
QFont fontFor(std::string_view name, double points, bool bold = false);

}  // namespace ui
