#pragma once
// The Clipboard object: text only, which is all the suite puts there. The desktop's clipboard
// by default; tests put a fake in its place.

#include <memory>
#include <string>

namespace ui {

class ClipboardBackend {
public:
    virtual ~ClipboardBackend() = default;
    virtual void clear() = 0;
    virtual void setText(const std::string& text) = 0;
    virtual std::string text() const = 0;
};

// Puts a backend in place and returns the previous one; an empty pointer restores the desktop's.
std::unique_ptr<ClipboardBackend> setClipboardBackend(std::unique_ptr<ClipboardBackend> backend);

class ClipboardObject {
public:
    void Clear();
    // The text, kept as given (CR LF line breaks stay).
    void SetText(const std::string& text);
    // The text on the clipboard, "" when it holds none.
    std::string GetText() const;
};

ClipboardObject& Clipboard();

}  // namespace ui
