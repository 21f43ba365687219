/*
 * Turns the 32-bit colour values into QColors. With the high bit set, the low byte picks a palette
 * role, resolved against the application's active palette at the moment of the call. Otherwise the
 * low three bytes are red, green and blue, low byte first; RGB builds that form.
 */
#include "platform/ui/colours.h"

#include <QGuiApplication>
#include <QPalette>

namespace ui {

namespace {

// Maps the low byte of a system colour to a palette role; any index not listed falls back to
// WindowText.
QPalette::ColorRole roleOf(uint32_t index)
{
    switch (index) {
    case 5: return QPalette::Base;          // window background
    case 8: return QPalette::WindowText;    // window text
    case 15: return QPalette::Button;       // button face
    case 16: return QPalette::Dark;         // button shadow
    case 20: return QPalette::Light;        // button highlight
    default: return QPalette::WindowText;
    }
}

}  // namespace

QColor colourOf(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    if ((bits & 0x80000000u) != 0) {
        const QPalette palette = QGuiApplication::palette();
        return palette.color(QPalette::Active, roleOf(bits & 0xFFu));
    }
    // Example: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
    return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                  static_cast<int>((bits >> 16) & 0xFFu));
}

int32_t RGB(int red, int green, int blue)
{
    // Each component is masked to its low byte, so RGB(256, 0, 0) gives 0 and RGB(-1, 0, 0) gives
    // 0xFF; the high bit is never set, so the result is never read as a system colour.
    return static_cast<int32_t>((static_cast<uint32_t>(blue & 0xFF) << 16) |
                                (static_cast<uint32_t>(green & 0xFF) << 8) |
                                static_cast<uint32_t>(red & 0xFF));
}

}  // namespace ui
