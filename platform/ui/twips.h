#pragma once
// Twips (1440 to the inch) are the unit of every place and size in the suite's code; widgets
// work in pixels. This is the one place that converts, through the screen's twips per pixel
// (1440 / logical DPI), and the one place that moves and sizes a control in twips.

#include <optional>

class QWidget;

namespace ui {

// Twips per pixel of the screen, horizontally and vertically.
double twipsPerPixelX();
double twipsPerPixelY();

// Twips to whole pixels, rounded to the nearest.
int pixelsX(double twips);
int pixelsY(double twips);
// Pixels to twips.
double twipsX(double pixels);
double twipsY(double pixels);

// A control's place and size in twips, relative to its container. A negative width or height
// raises error 380 and the control keeps its place and size.
double Left(const QWidget& control);
double Top(const QWidget& control);
double Width(const QWidget& control);
double Height(const QWidget& control);
void setLeft(QWidget& control, double twips);
void setTop(QWidget& control, double twips);
void setWidth(QWidget& control, double twips);
void setHeight(QWidget& control, double twips);
// Move left[, top, width, height]: the parts not given stay as they are.
void Move(QWidget& control, double left, std::optional<double> top = {},
          std::optional<double> width = {}, std::optional<double> height = {});

}  // namespace ui
