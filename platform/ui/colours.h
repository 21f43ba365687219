#pragma once
// Colours as the original's code writes them: a 32-bit value that is either blue-green-red in
// its low three bytes or, with the high bit set, one of the system's colours, resolved from the
// desktop's palette when it is used.

#include <cstdint>

#include <QColor>

namespace ui {

inline constexpr int32_t vbWindowBackground = static_cast<int32_t>(0x80000005u);
inline constexpr int32_t vbWindowText = static_cast<int32_t>(0x80000008u);
inline constexpr int32_t vbButtonFace = static_cast<int32_t>(0x8000000Fu);
inline constexpr int32_t vbButtonShadow = static_cast<int32_t>(0x80000010u);
inline constexpr int32_t vb3DHighlight = static_cast<int32_t>(0x80000014u);

inline constexpr int32_t vbBlack = 0x000000;
inline constexpr int32_t vbWhite = 0xFFFFFF;

// The colour a value stands for; a system colour the suite does not use is the window text.
QColor colourOf(int32_t value);
// The value of a plain colour, as RGB() builds it (red in the low byte).
int32_t RGB(int red, int green, int blue);

}  // namespace ui
