#pragma once
// A screen and a clipboard whose facts the test sets.

#include <cstdint>
#include <string>

#include "platform/ui/clipboard.h"
#include "platform/ui/screen.h"
#include "tests/support/backend_scope.h"

namespace testsupport {

// A 1024 x 768 screen at 96 DPI (15 twips per pixel), true colour, with a mouse.
class FakeScreen : public ui::ScreenBackend {
public:
    double dpiX = 96;
    double dpiY = 96;
    int width = 1024;
    int height = 768;
    int depth = 24;
    int caption = 18;
    bool mouse = true;
    int32_t driver = 0x0400;
    // The area windows may cover; an empty one is the whole screen.
    QRect available;

    double logicalDpiX() const override { return dpiX; }
    double logicalDpiY() const override { return dpiY; }
    int widthPixels() const override { return width; }
    int heightPixels() const override { return height; }
    int colourDepth() const override { return depth; }
    int captionHeight() const override { return caption; }
    bool mousePresent() const override { return mouse; }
    int32_t driverVersion() const override { return driver; }
    QRect availablePixels() const override
    {
        return available.isEmpty() ? QRect(0, 0, width, height) : available;
    }
};

using FakeScreenScope = BackendScope<FakeScreen, ui::ScreenBackend, &ui::setScreenBackend>;

class FakeClipboard : public ui::ClipboardBackend {
public:
    std::string contents;
    int clears = 0;

    void clear() override
    {
        contents.clear();
        ++clears;
    }
    void setText(const std::string& text) override { contents = text; }
    std::string text() const override { return contents; }
};

using FakeClipboardScope = BackendScope<FakeClipboard, ui::ClipboardBackend, &ui::setClipboardBackend>;

}  // namespace testsupport
