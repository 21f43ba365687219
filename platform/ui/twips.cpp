/*
 * Converts between twips and pixels for widget places and sizes, using the Screen object's twips
 * per pixel. That value is read again on every call, so a replaced screen backend takes effect at
 * once. Pixels become twips by multiplying; twips become whole pixels by dividing and rounding to
 * the nearest. At 96 DPI (15 twips per pixel), 100 twips gives lround(6.67) = 7 pixels.
 */
#include "platform/ui/twips.h"

#include <QWidget>

#include <cmath>

#include "platform/runtime/err.h"
#include "platform/ui/screen.h"

namespace ui {

double twipsPerPixelX() { return Screen().TwipsPerPixelX(); }
double twipsPerPixelY() { return Screen().TwipsPerPixelY(); }

int pixelsX(double twips) { return static_cast<int>(std::lround(twips / twipsPerPixelX())); }
int pixelsY(double twips) { return static_cast<int>(std::lround(twips / twipsPerPixelY())); }
double twipsX(double pixels) { return pixels * twipsPerPixelX(); }
double twipsY(double pixels) { return pixels * twipsPerPixelY(); }

double Left(const QWidget& control) { return twipsX(control.x()); }
double Top(const QWidget& control) { return twipsY(control.y()); }
double Width(const QWidget& control) { return twipsX(control.width()); }
double Height(const QWidget& control) { return twipsY(control.height()); }

void setLeft(QWidget& control, double twips) { control.move(pixelsX(twips), control.y()); }
void setTop(QWidget& control, double twips) { control.move(control.x(), pixelsY(twips)); }
namespace {

// Called before any resize, so a refused size leaves the control as it was.
void refuseNegative(double size)
{
    if (size < 0) vb::raiseError(380);
}

}  // namespace

void setWidth(QWidget& control, double twips)
{
    refuseNegative(twips);
    control.resize(pixelsX(twips), control.height());
}

void setHeight(QWidget& control, double twips)
{
    refuseNegative(twips);
    control.resize(control.width(), pixelsY(twips));
}

void Move(QWidget& control, double left, std::optional<double> top, std::optional<double> width,
          std::optional<double> height)
{
    // Both sizes are checked before the geometry is read or set. Left is always applied, and a
    // negative top is allowed.
    if (width) refuseNegative(*width);
    if (height) refuseNegative(*height);
    const QRect now = control.geometry();
    control.setGeometry(pixelsX(left), top ? pixelsY(*top) : now.y(),
                        width ? pixelsX(*width) : now.width(),
                        height ? pixelsY(*height) : now.height());
}

}  // namespace ui
