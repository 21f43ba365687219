/*
 * Shows message and input boxes through a replaceable backend. MsgBox reads the style into a
 * MessageBoxRequest with describeMessageBox, hands it to the backend in the slot (QtBoxes unless
 * setBoxBackend put another there), and turns any reply outside the box's buttons into the escape
 * or default reply. QtBoxes builds a QMessageBox from the request, attaches BoxKeys for Esc and F1
 * and ButtonOrder for the button row, and maps the clicked button back to its reply code. Without
 * a QApplication it writes the text to standard error and answers with unattendedReply. Loading
 * the file also registers the handler that shows uncaught run-time errors as a critical box.
 */
#include "platform/ui/msgbox.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "platform/runtime/app.h"
#include "platform/runtime/trap.h"
#include "platform/ui/help.h"

namespace ui {

namespace {

// CRLF is replaced before a lone CR, so "a\r\nb" becomes one line break and not two.
QString boxText(const std::string& text)
{
    QString out = QString::fromStdString(text);
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// Any code not listed becomes Ok; the reply itself is kept in messageBox's map, so only the
// button's label and role depend on this.
QMessageBox::StandardButton standardButtonFor(int16_t reply)
{
    switch (reply) {
    case vbCancel: return QMessageBox::Cancel;
    case vbAbort: return QMessageBox::Abort;
    case vbRetry: return QMessageBox::Retry;
    case vbIgnore: return QMessageBox::Ignore;
    case vbYes: return QMessageBox::Yes;
    case vbNo: return QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

// Exclamation maps to Qt's Warning icon; None and any other value show no icon.
QMessageBox::Icon qtIconFor(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Critical: return QMessageBox::Critical;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::Exclamation: return QMessageBox::Warning;
    case BoxIcon::Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Keys a box handles the original's way: Esc does nothing where the box has no Cancel (Qt
// would take No for it), and F1 opens the box's help topic.
class BoxKeys final : public QObject {
public:
    // Filters only the children that exist at construction, so messageBox creates it after the
    // buttons are added.
    BoxKeys(QMessageBox& box, const MessageBoxRequest& request)
        : QObject(&box), m_box(box), m_request(request)
    {
        box.installEventFilter(this);
        for (QWidget* inner : box.findChildren<QWidget*>()) inner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With an escape reply, Esc passes on to Qt, which presses the escape button; without one
        // it is swallowed.
        if (key == Qt::Key_Escape && !m_request.escapeReply) return true;
        // F1 in a box without a help file passes through untouched.
        if (key == Qt::Key_F1 && !m_request.helpFile.empty()) {
            WinHelp(&m_box, m_request.helpFile, HELP_CONTEXT, m_request.context);
            return true;
        }
        return false;
    }

private:
    QMessageBox& m_box;
    // Held by reference: the request must outlive the filter, as it does inside messageBox.
    const MessageBoxRequest& m_request;
};

// Qt places a box's buttons by the desktop's conventions (Retry and Ignore ahead of Abort, Cancel
// first on some desktops); the original's boxes show them left to right in the order the style
// names them. The row is put back into that order whenever Qt lays it out again (a style change
// does), and Tab follows it.
class ButtonOrder final : public QObject {
public:
    // The buttons come in request order, which is the order the row must show.
    ButtonOrder(QDialogButtonBox& row, std::vector<QPushButton*> buttons)
        : QObject(&row), m_row(row), m_buttons(std::move(buttons))
    {
        row.installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) apply();
        return false;
    }

private:
    // Returns early when a button is not in the layout or the places already ascend. That check
    // also ends the chain: reinserting raises a LayoutRequest that calls apply again, which then
    // finds the places sorted.
    void apply()
    {
        auto* layout = qobject_cast<QBoxLayout*>(m_row.layout());
        if (layout == nullptr) return;
        std::vector<int> places;
        for (QPushButton* button : m_buttons) {
            const int place = layout->indexOf(button);
            if (place < 0) return;
            places.push_back(place);
        }
        if (std::is_sorted(places.begin(), places.end())) return;
        // Example: Abort, Retry, Ignore laid out at places 2, 0, 1 are not sorted. All three are
        // removed and reinserted at 0, 1, 2 from the lowest place, so items ahead of the buttons
        // stay ahead.
        const int first = *std::min_element(places.begin(), places.end());
        for (QPushButton* button : m_buttons) layout->removeWidget(button);
        for (std::size_t i = 0; i < m_buttons.size(); ++i)
            layout->insertWidget(first + static_cast<int>(i), m_buttons[i]);
        for (std::size_t i = 1; i < m_buttons.size(); ++i)
            QWidget::setTabOrder(m_buttons[i - 1], m_buttons[i]);
    }

    QDialogButtonBox& m_row;
    std::vector<QPushButton*> m_buttons;
};

// While a box is up the pointer is the arrow, whatever the program set over its windows.
class ArrowWhileAsking {
public:
    // Acts only when the program already has an override cursor. It pushes an arrow onto Qt's
    // override stack, and the destructor pops it, so the program's cursor returns after the box.
    ArrowWhileAsking() : m_active(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_active) QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~ArrowWhileAsking()
    {
        if (m_active) QGuiApplication::restoreOverrideCursor();
    }
    ArrowWhileAsking(const ArrowWhileAsking&) = delete;
    ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

private:
    bool m_active;
};

// A program without a QApplication (the client library in a host that has none) can't show a
// widget; trying would abort it.
bool canShowBoxes()
{
    // A QCoreApplication, or a QGuiApplication without widgets, gives false.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// An error no trap caught is shown as the run time's own critical box, titled with the program's
// title, once there is an application to show it; the run time falls back to standard error.
[[maybe_unused]] const bool unhandledErrorBoxInstalled = [] {
    // The handler is registered when the file is loaded, but it checks for a QApplication only
    // when an error arrives. Returning false leaves the run time to write the error to standard
    // error.
    vb::setUnhandledErrorBox([](const vb::RuntimeError& error) {
        if (!canShowBoxes()) return false;
        MsgBox(vb::unhandledErrorText(error), vbCritical, vb::App().Title);
        return true;
    });
    return true;
}();

// What the user would have read, where somebody may still see it.
void writeUnshownBox(const std::string& title, const std::string& prompt)
{
    // The prompt goes through boxText so its line breaks match what a box would show, and the
    // flush puts it out before any reply is acted on.
    const std::string text = title + ": " + boxText(prompt).toStdString() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

class QtBoxes final : public BoxBackend {
public:
    int16_t messageBox(const MessageBoxRequest& request) override
    {
        // The reply then comes from unattendedReply, the same one MsgBox's header promises for
        // this case.
        if (!canShowBoxes()) {
            writeUnshownBox(request.title, request.prompt);
            return unattendedReply(request);
        }
        ArrowWhileAsking arrow;
        QMessageBox box(qtIconFor(request.icon), QString::fromStdString(request.title),
                        boxText(request.prompt), QMessageBox::NoButton, QApplication::activeWindow());
        // Plain text keeps a prompt containing "<" from being read as rich text.
        box.setTextFormat(Qt::PlainText);
        // Maps each added button to its reply code, so the clicked button can be translated back
        // after exec.
        std::map<QAbstractButton*, int16_t> replies;
        std::vector<QPushButton*> buttons;
        for (const int16_t reply : request.buttons) {
            QPushButton* button = box.addButton(standardButtonFor(reply));
            replies[button] = reply;
            buttons.push_back(button);
        }
        // describeMessageBox keeps defaultButton inside the button list.
        box.setDefaultButton(buttons.at(request.defaultButton));
        if (request.escapeReply) {
            // escapeReply is only ever Cancel or OK when that button is present, so the search
            // finds it and the index is in range.
            const auto at = std::find(request.buttons.begin(), request.buttons.end(), *request.escapeReply);
            box.setEscapeButton(buttons.at(static_cast<std::size_t>(at - request.buttons.begin())));
        } else {
            // No close box either: the original's box of this kind cannot be dismissed.
            box.setWindowFlags((box.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                               ~Qt::WindowCloseButtonHint);
        }
        // Parented to the row, so it is deleted with the box.
        if (auto* row = box.findChild<QDialogButtonBox*>()) new ButtonOrder(*row, buttons);
        BoxKeys keys(box, request);
        box.exec();
        // When the clicked button is null or unknown, the escape reply answers, or else the
        // default button's code.
        const auto found = replies.find(box.clickedButton());
        if (found != replies.end()) return found->second;
        return request.escapeReply.value_or(request.buttons.at(request.defaultButton));
    }

    std::optional<std::string> inputBox(const InputBoxRequest& request) override
    {
        if (!canShowBoxes()) {
            writeUnshownBox(request.title, request.prompt);
            return std::nullopt;
        }
        ArrowWhileAsking arrow;
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(QString::fromStdString(request.title));
        dialog.setLabelText(boxText(request.prompt));
        dialog.setTextValue(QString::fromStdString(request.defaultText));
        // Cancel or closing gives nothing, which InputBox turns into "".
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.textValue().toStdString();
    }
};

std::unique_ptr<BoxBackend>& boxBackendSlot()
{
    static std::unique_ptr<BoxBackend> backend = std::make_unique<QtBoxes>();
    return backend;
}

}  // namespace

// Example: style 292 = 4 + 32 + 256 gives buttons Yes and No (292 & 0xF = 4), the Question icon
// (292 & 0x70 = 32), default index 1, which is No ((292 & 0xF00) >> 8 = 1), and no escape reply,
// because there is no Cancel and there are two buttons.
MessageBoxRequest describeMessageBox(const std::string& prompt, int32_t style,
                                     const std::string& title, const std::string& helpFile,
                                     int32_t context)
{
    MessageBoxRequest request;
    request.prompt = prompt;
    request.title = title;
    request.helpFile = helpFile;
    request.context = context;
    request.style = style;

    // Button-set values 6 to 15 fall to OK alone.
    switch (style & 0xF) {
    case vbOKCancel: request.buttons = {vbOK, vbCancel}; break;
    case vbAbortRetryIgnore: request.buttons = {vbAbort, vbRetry, vbIgnore}; break;
    case vbYesNoCancel: request.buttons = {vbYes, vbNo, vbCancel}; break;
    case vbYesNo: request.buttons = {vbYes, vbNo}; break;
    case vbRetryCancel: request.buttons = {vbRetry, vbCancel}; break;
    default: request.buttons = {vbOK}; break;
    }

    // Icon values such as 80 or 112 match no case and show no icon.
    switch (style & 0x70) {
    case vbCritical: request.icon = BoxIcon::Critical; break;
    case vbQuestion: request.icon = BoxIcon::Question; break;
    case vbExclamation: request.icon = BoxIcon::Exclamation; break;
    case vbInformation: request.icon = BoxIcon::Information; break;
    default: request.icon = BoxIcon::None; break;
    }

    const auto defaultButton = static_cast<std::size_t>((style & 0xF00) >> 8);
    // vbDefaultButton3 on a Yes/No box gives index 2, which is not below 2, so index 0 (Yes) is
    // used.
    request.defaultButton = defaultButton < request.buttons.size() ? defaultButton : 0;

    const auto& b = request.buttons;
    if (std::find(b.begin(), b.end(), vbCancel) != b.end())
        request.escapeReply = vbCancel;
    else if (b.size() == 1)
        request.escapeReply = vbOK;
    return request;
}

// Yes/No/Cancel answers Cancel through escapeReply, and Yes/No answers No. Abort/Retry/Ignore with
// default index 1 has Retry as its default, so the reply becomes Abort.
int16_t unattendedReply(const MessageBoxRequest& request)
{
    if (request.escapeReply) return *request.escapeReply;
    const auto& b = request.buttons;
    if (std::find(b.begin(), b.end(), vbNo) != b.end()) return vbNo;
    const int16_t reply = b.at(request.defaultButton);
    return reply == vbRetry && std::find(b.begin(), b.end(), vbAbort) != b.end() ? vbAbort : reply;
}

std::unique_ptr<BoxBackend> setBoxBackend(std::unique_ptr<BoxBackend> backend)
{
    // An empty pointer puts a fresh QtBoxes back, so MsgBox and InputBox always have a backend to
    // call.
    if (!backend) backend = std::make_unique<QtBoxes>();
    return std::exchange(boxBackendSlot(), std::move(backend));
}

int16_t MsgBox(const std::string& prompt, int32_t style, const std::optional<std::string>& title,
               const std::string& helpFile, int32_t context)
{
    const MessageBoxRequest request =
        describeMessageBox(prompt, style, title.value_or(vb::App().Title), helpFile, context);
    const int16_t reply = boxBackendSlot()->messageBox(request);
    const auto& b = request.buttons;
    // A backend that answers vbOK to a Yes/No box gets No instead when No is the default.
    if (std::find(b.begin(), b.end(), reply) != b.end()) return reply;
    // A reply the box cannot give counts as the box's escape, or its default.
    return request.escapeReply.value_or(b.at(request.defaultButton));
}

std::string InputBox(const std::string& prompt, const std::optional<std::string>& title,
                     const std::string& defaultText)
{
    InputBoxRequest request;
    request.prompt = prompt;
    request.title = title.value_or(vb::App().Title);
    request.defaultText = defaultText;
    // The backend's nothing becomes "", so a cancelled box and an empty answer look the same to
    // the caller.
    return boxBackendSlot()->inputBox(request).value_or(std::string());
}

}  // namespace ui
