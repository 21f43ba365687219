#include "platform/ui/screen.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QtGlobal>

#include <cmath>
#include <string>
#include <utility>

#include "platform/runtime/err.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace ui {

namespace {

// Without a screen (no application object yet) the answers are those of a common 96 DPI
// display, so that conversions stay sane in code that runs before the user interface.
constexpr double kFallbackDpi = 96.0;

class QtScreenBackend final : public ScreenBackend {
public:
    double logicalDpiX() const override
    {
        const QScreen* s = screen();
        return s ? s->logicalDotsPerInchX() : kFallbackDpi;
    }
    double logicalDpiY() const override
    {
        const QScreen* s = screen();
        return s ? s->logicalDotsPerInchY() : kFallbackDpi;
    }
    int widthPixels() const override
    {
        const QScreen* s = screen();
        return s ? s->geometry().width() : 0;
    }
    int heightPixels() const override
    {
        const QScreen* s = screen();
        return s ? s->geometry().height() : 0;
    }
    int colourDepth() const override
    {
        const QScreen* s = screen();
        return s ? s->depth() : 0;
    }
    int captionHeight() const override
    {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
        return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    }
    QRect availablePixels() const override
    {
        const QScreen* s = screen();
        return s ? s->availableGeometry() : QRect();
    }
    // A display comes with a pointing device in every setting this suite runs in.
    bool mousePresent() const override { return screen() != nullptr; }
    // The display "driver" is Qt's platform integration; its version is Qt's, major.minor.
    int32_t driverVersion() const override
    {
        return (QT_VERSION_MAJOR << 8) | QT_VERSION_MINOR;
    }

private:
    static QScreen* screen()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
        return QGuiApplication::primaryScreen();
    }
};

std::unique_ptr<ScreenBackend>& screenBackendSlot()
{
    static std::unique_ptr<ScreenBackend> backend = std::make_unique<QtScreenBackend>();
    return backend;
}

bool haveGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

ScreenBackend& screenBackend() { return *screenBackendSlot(); }

void checkMousePointer(int16_t pointer)
{
    if (pointer != vbDefault && pointer != vbArrow && pointer != vbHourglass &&
        pointer != vbArrowHourglass) {
        vb::raiseError(380);
    }
}

Qt::CursorShape pointerShape(int16_t pointer)
{
    switch (pointer) {
    case vbHourglass: return Qt::WaitCursor;
    case vbArrowHourglass: return Qt::BusyCursor;
    default: return Qt::ArrowCursor;
    }
}

std::unique_ptr<ScreenBackend> setScreenBackend(std::unique_ptr<ScreenBackend> backend)
{
    if (!backend) backend = std::make_unique<QtScreenBackend>();
    return std::exchange(screenBackendSlot(), std::move(backend));
}

double ScreenObject::Width() const { return screenBackend().widthPixels() * TwipsPerPixelX(); }
double ScreenObject::Height() const { return screenBackend().heightPixels() * TwipsPerPixelY(); }
double ScreenObject::TwipsPerPixelX() const { return 1440.0 / screenBackend().logicalDpiX(); }
double ScreenObject::TwipsPerPixelY() const { return 1440.0 / screenBackend().logicalDpiY(); }
double ScreenObject::AvailableLeft() const { return screenBackend().availablePixels().left() * TwipsPerPixelX(); }
double ScreenObject::AvailableTop() const { return screenBackend().availablePixels().top() * TwipsPerPixelY(); }
double ScreenObject::AvailableWidth() const { return screenBackend().availablePixels().width() * TwipsPerPixelX(); }
double ScreenObject::AvailableHeight() const { return screenBackend().availablePixels().height() * TwipsPerPixelY(); }

void ScreenObject::setMousePointer(int16_t pointer)
{
    checkMousePointer(pointer);
    m_pointer = pointer;
    if (!haveGuiApplication()) return;
    // Only the one override this object pushed is ever changed or taken back, so a dialog's
    // own override (a message box's busy pointer, say) is left alone.
    if (pointer == vbDefault) {
        if (m_overridden) QGuiApplication::restoreOverrideCursor();
        m_overridden = false;
    } else if (m_overridden) {
        QGuiApplication::changeOverrideCursor(QCursor(pointerShape(pointer)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(pointerShape(pointer)));
        m_overridden = true;
    }
}

Form* ScreenObject::ActiveForm() const
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    // A message box up over a form leaves that form the active one, as the original sees it.
    for (QWidget* w = QApplication::activeWindow(); w != nullptr; w = w->parentWidget()) {
        if (auto* form = dynamic_cast<Form*>(w->window())) return form->isLoaded() ? form : nullptr;
    }
    return nullptr;
}

Control* ScreenObject::ActiveControl() const
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    return controlOf(QApplication::focusWidget());
}

ScreenObject& Screen()
{
    static ScreenObject screen;
    return screen;
}

// Any non-zero number will do: every context stands for the screen.
int32_t GetDC(int32_t hwnd) { return hwnd == 0 ? 1 : hwnd; }
int32_t ReleaseDC(int32_t, int32_t) { return 1; }

int32_t GetDeviceCaps(int32_t, int32_t index)
{
    const ScreenBackend& screen = screenBackend();
    switch (index) {
    case DRIVERVERSION: return screen.driverVersion();
    case NUMCOLORS: {
        const int depth = screen.colourDepth();
        return depth > 8 ? -1 : (1 << depth);
    }
    case LOGPIXELSX: return static_cast<int32_t>(std::lround(screen.logicalDpiX()));
    case LOGPIXELSY: return static_cast<int32_t>(std::lround(screen.logicalDpiY()));
    default: return 0;
    }
}

int32_t GetSystemMetrics(int32_t index)
{
    const ScreenBackend& screen = screenBackend();
    switch (index) {
    case SM_CYCAPTION: return screen.captionHeight();
    case SM_MOUSEPRESENT: return screen.mousePresent() ? 1 : 0;
    case SM_DEBUG: return 0;  // no debugging build of the system exists here
    default: return 0;
    }
}

}  // namespace ui
