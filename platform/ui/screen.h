#pragma once
// The screen as the original's programs see it: its size in twips, twips per pixel, the mouse
// pointer over the whole program, the active form and control, and the few device capabilities
// and system metrics they ask for. The answers come from one small backend (Qt's primary screen
// by default) that tests replace.

#include <cstdint>
#include <memory>

#include <QRect>
#include <Qt>

namespace ui {

class Form;
class Control;

// What the machine tells about its screen. All sizes in pixels.
class ScreenBackend {
public:
    virtual ~ScreenBackend() = default;
    virtual double logicalDpiX() const = 0;
    virtual double logicalDpiY() const = 0;
    virtual int widthPixels() const = 0;
    virtual int heightPixels() const = 0;
    virtual int colourDepth() const = 0;     // bits per pixel
    virtual int captionHeight() const = 0;   // a window's title bar
    virtual bool mousePresent() const = 0;
    virtual int32_t driverVersion() const = 0;
    // The part of the screen that windows may cover (without the desktop's panels); the whole
    // screen unless the backend knows better.
    virtual QRect availablePixels() const { return QRect(0, 0, widthPixels(), heightPixels()); }
};

// The backend in use; Qt's primary screen unless a test put another in place.
ScreenBackend& screenBackend();
// Puts a backend in place and returns the previous one; an empty pointer restores Qt's.
std::unique_ptr<ScreenBackend> setScreenBackend(std::unique_ptr<ScreenBackend> backend);

// Mouse pointers the suite uses.
inline constexpr int16_t vbDefault = 0;
inline constexpr int16_t vbArrow = 1;
inline constexpr int16_t vbHourglass = 11;
inline constexpr int16_t vbArrowHourglass = 13;

// Raises error 380 unless pointer is one of the pointers above.
void checkMousePointer(int16_t pointer);
// The Qt shape that stands for a pointer; the arrow for the default.
Qt::CursorShape pointerShape(int16_t pointer);

// The Screen object.
class ScreenObject {
public:
    // Size of the screen in twips.
    double Width() const;
    double Height() const;
    double TwipsPerPixelX() const;
    double TwipsPerPixelY() const;
    // The area windows may cover (the screen less the desktop's panels), in twips.
    double AvailableLeft() const;
    double AvailableTop() const;
    double AvailableWidth() const;
    double AvailableHeight() const;

    // The pointer shown over every window of the program (Qt's override cursor).
    int16_t MousePointer() const { return m_pointer; }
    // Sets the program-wide pointer: 0, 1, 11 or 13; any other value raises error 380.
    void setMousePointer(int16_t pointer);

    // The loaded form whose window is active, nullptr when none is.
    Form* ActiveForm() const;
    // The control that has the keyboard focus, nullptr when none has.
    Control* ActiveControl() const;

private:
    int16_t m_pointer = vbDefault;
    bool m_overridden = false;
};

ScreenObject& Screen();

// Device capabilities and system metrics, by their Windows index numbers.
inline constexpr int32_t DRIVERVERSION = 0;
inline constexpr int32_t NUMCOLORS = 24;
inline constexpr int32_t LOGPIXELSX = 88;
inline constexpr int32_t LOGPIXELSY = 90;
inline constexpr int32_t SM_CYCAPTION = 4;
inline constexpr int32_t SM_MOUSEPRESENT = 19;
inline constexpr int32_t SM_DEBUG = 22;

// A device context of a window (0: the screen). Every context answers for the screen.
int32_t GetDC(int32_t hwnd);
int32_t ReleaseDC(int32_t hwnd, int32_t hdc);
// DRIVERVERSION, NUMCOLORS (-1 beyond 256 colours), LOGPIXELSX/Y; 0 for any other index.
int32_t GetDeviceCaps(int32_t hdc, int32_t index);
// SM_CYCAPTION (pixels), SM_MOUSEPRESENT (1/0), SM_DEBUG (0); 0 for any other index.
int32_t GetSystemMetrics(int32_t index);

}  // namespace ui
