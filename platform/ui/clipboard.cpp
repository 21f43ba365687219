/*
 * Routes the Clipboard object's text calls through one replaceable backend, held in a
 * function-local static slot that starts as a desktop backend over Qt's clipboard.
 * setClipboardBackend swaps the slot's content and hands back the previous backend, so a test can
 * install a fake and later put the old one back. ClipboardObject's methods only forward to
 * whatever the slot holds at the moment of the call.
 */
#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <utility>

namespace ui {

namespace {

class DesktopClipboard final : public ClipboardBackend {
public:
    void clear() override
    {
        if (QClipboard* c = clipboard()) c->clear();
    }
    void setText(const std::string& text) override
    {
        if (QClipboard* c = clipboard()) c->setText(QString::fromStdString(text));
    }
    std::string text() const override
    {
        QClipboard* c = clipboard();
        return c != nullptr ? c->text().toStdString() : std::string();
    }

private:
    // Qt's clipboard belongs to a GUI application; when no QGuiApplication exists, nullptr makes
    // clear and setText do nothing and text return "".
    static QClipboard* clipboard()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
        return QGuiApplication::clipboard();
    }
};

std::unique_ptr<ClipboardBackend>& clipboardBackendSlot()
{
    static std::unique_ptr<ClipboardBackend> backend = std::make_unique<DesktopClipboard>();
    return backend;
}

}  // namespace

std::unique_ptr<ClipboardBackend> setClipboardBackend(std::unique_ptr<ClipboardBackend> backend)
{
    // An empty pointer becomes a new desktop backend, so the slot never holds null and the
    // forwarding methods below dereference it without a check.
    if (!backend) backend = std::make_unique<DesktopClipboard>();
    return std::exchange(clipboardBackendSlot(), std::move(backend));
}

void ClipboardObject::Clear() { clipboardBackendSlot()->clear(); }
void ClipboardObject::SetText(const std::string& text) { clipboardBackendSlot()->setText(text); }
std::string ClipboardObject::GetText() const { return clipboardBackendSlot()->text(); }

ClipboardObject& Clipboard()
{
    static ClipboardObject clipboard;
    return clipboard;
}

}  // namespace ui
