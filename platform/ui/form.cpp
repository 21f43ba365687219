#include "platform/ui/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <map>
#include <exception>
#include <utility>

#include "platform/desktop/desktop.h"
#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/runtime/trap.h"
#include "platform/ui/colours.h"
#include "platform/ui/controls.h"
#include "platform/ui/fonts.h"
#include "platform/ui/help.h"
#include "platform/ui/screen.h"
#include "platform/ui/twips.h"

namespace ui {

namespace {

std::vector<Form*>& loadedForms()
{
    static std::vector<Form*> forms;
    return forms;
}

// The form that was last the program's active form; activation coming back to it from a
// window that is no form (a message box) or from another program is no new activation.
QPointer<Form>& lastActiveForm()
{
    static QPointer<Form> form;
    return form;
}

std::map<int32_t, QPointer<Form>>& handles()
{
    static std::map<int32_t, QPointer<Form>> map;
    return map;
}

struct ModalState {
    std::deque<std::function<void(Form&)>> actions;
    ModalProblemHandler problem;
};

ModalState& modalState()
{
    static ModalState s;
    return s;
}

void reportModalProblem(Form& form, const std::string& reason)
{
    const ModalProblemHandler handler = modalState().problem;
    if (handler) handler(form, reason);
}

// Runs the next queued action inside a form's modal showing, once the events of its showing
// (activation first of all) have been handled.
void driveModal(QPointer<Form> form)
{
    ModalState& s = modalState();
    std::function<void(Form&)> action;
    if (!s.actions.empty()) {
        action = std::move(s.actions.front());
        s.actions.pop_front();
    } else if (!s.problem) {
        return;  // the user drives it
    }
    QTimer::singleShot(0, form.data(), [form, action] {
        QCoreApplication::processEvents();
        if (form.isNull() || !form->isShownModally() || !form->isVisible()) return;
        if (!action) {
            reportModalProblem(*form, "shown modally with no action queued for it");
            return;
        }
        try {
            action(*form);
        } catch (const std::exception& e) {
            if (!form.isNull()) reportModalProblem(*form, std::string("its queued action threw: ") + e.what());
            return;
        }
        if (!form.isNull() && form->isShownModally() && form->isVisible())
            reportModalProblem(*form, "still shown modally after its queued action ran");
    });
}

// Twips in one unit of a scale mode (1 twips, 2 points, 4 characters, 5 inches, 6 millimetres,
// 7 centimetres); pixels (3) are the screen's.
double twipsPerUnit(int16_t mode, bool horizontal)
{
    switch (mode) {
    case 2: return 20.0;
    case 4: return horizontal ? 120.0 : 240.0;
    case 5: return 1440.0;
    case 6: return 1440.0 / 25.4;
    case 7: return 1440.0 / 2.54;
    default: return 1.0;
    }
}

}  // namespace

// ---- keys ------------------------------------------------------------------------------------

int16_t vbKeyCode(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<int16_t>(qtKey);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<int16_t>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<int16_t>(112 + qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

int16_t vbShiftMask(Qt::KeyboardModifiers modifiers)
{
    int16_t mask = 0;
    if (modifiers & Qt::ShiftModifier) mask |= 1;
    if (modifiers & Qt::ControlModifier) mask |= 2;
    if (modifiers & Qt::AltModifier) mask |= 4;
    return mask;
}

int16_t vbButtonMask(Qt::MouseButtons buttons)
{
    int16_t mask = 0;
    if (buttons & Qt::LeftButton) mask |= 1;
    if (buttons & Qt::RightButton) mask |= 2;
    if (buttons & Qt::MiddleButton) mask |= 4;
    return mask;
}

// Gives a form its keys before the control that has the focus: every key press of the
// application passes here first. Qt offers the same press again to each parent of a control
// that ignores it; only the first offer is routed.
class KeyRouter final : public QObject {
public:
    static void install()
    {
        static QPointer<KeyRouter> router;
        if (!router.isNull() || QCoreApplication::instance() == nullptr) return;
        router = new KeyRouter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(router);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        Form* form = formOf(widget);
        if (form == nullptr || !form->isLoaded()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool offeredAgain = key == m_lastEvent && key->timestamp() == m_lastTimestamp &&
                                  key->key() == m_lastKey && !m_lastTarget.isNull() &&
                                  widget != m_lastTarget && widget->isAncestorOf(m_lastTarget);
        if (offeredAgain) return false;
        m_lastEvent = key;
        m_lastTimestamp = key->timestamp();
        m_lastKey = key->key();
        m_lastTarget = widget;
        return form->routeKey(widget, key);
    }

private:
    using QObject::QObject;

    const QEvent* m_lastEvent = nullptr;
    quint64 m_lastTimestamp = 0;
    int m_lastKey = 0;
    QPointer<QWidget> m_lastTarget;
};

// ---- Form ------------------------------------------------------------------------------------

Form::Form(const std::string& name)
{
    setObjectName(QString::fromStdString(name));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A form that names no font of its own draws in the one the original's forms start with,
    // so that its controls and its TextWidth measure as they were designed.
    setFont(fontFor("MS Sans Serif", 8));
    m_client = new QWidget(this);
    m_client->setMouseTracking(true);
    m_client->installEventFilter(this);
    m_client->show();
    KeyRouter::install();
    applyFrame();
    setClientSize(4800, 3600);
}

Form::~Form()
{
    std::erase(loadedForms(), this);
    if (m_hWnd != 0) handles().erase(m_hWnd);
    if (m_modalLoop != nullptr) m_modalLoop->quit();
}

void Form::Load()
{
    if (m_loaded) return;
    if (m_unloaded) vb::raiseError(364);
    m_loaded = true;
    loadedForms().push_back(this);
    Form_Load();
}

void Form::Show(int16_t modal)
{
    if (m_unloaded) vb::raiseError(364);
    ensureLoaded();
    if (!m_loaded) return;  // the load handler unloaded it again
    if (modal == 0) {
        if (isVisible())
            raise();  // a new window comes up in front anyway
        else
            show();
        activateWindow();
        return;
    }
    if (isVisible()) vb::raiseError(400);

    setWindowModality(Qt::ApplicationModal);
    show();
    activateWindow();
    QPointer<Form> self(this);
    if (!isVisible()) {
        setWindowModality(Qt::NonModal);
        return;
    }
    QEventLoop loop;
    m_modalLoop = &loop;
    driveModal(self);
    loop.exec(QEventLoop::DialogExec);
    if (self.isNull()) return;
    m_modalLoop = nullptr;
    if (!isVisible()) setWindowModality(Qt::NonModal);
}

void Form::Hide()
{
    ensureLoaded();
    hide();
}

bool Form::Unload() { return unloadFor(vbFormCode); }

bool Form::unloadFor(int16_t mode)
{
    if (!m_loaded) return true;
    if (m_unloading) return false;  // asked again from inside its own unload handlers
    m_unloading = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_unloading};

    int16_t cancel = 0;
    Form_QueryUnload(cancel, mode);
    if (cancel != 0) return false;
    cancel = 0;
    Form_Unload(cancel);
    if (cancel != 0) return false;

    m_loaded = false;
    m_unloaded = true;
    std::erase(loadedForms(), this);
    hide();  // ends a modal showing
    // The handler that unloaded the form may still be running inside one of its widgets.
    deleteLater();
    return true;
}

void Form::setVisible(bool visible)
{
    if (visible) {
        if (m_unloaded) return;
        ensureLoaded();
        if (!m_loaded) return;
    }
    QWidget::setVisible(visible);
    if (!visible) {
        if (lastActiveForm() == this) lastActiveForm().clear();  // a new showing activates anew
        if (m_modalLoop != nullptr) m_modalLoop->quit();
    }
}

bool Form::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && m_loaded && lastActiveForm() != this) {
        lastActiveForm() = this;
        vb::runEventHandler([this] { Form_Activate(); });
    }
    return QWidget::event(event);
}

void Form::closeEvent(QCloseEvent* event)
{
    // The form decides in its handlers; unloading destroys it when they agree.
    event->ignore();
    if (!m_loaded || m_unloading) return;
    vb::runEventHandler([this] { unloadFor(vbFormControlMenu); });
}

void Form::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutClient();
    if (m_loaded) vb::runEventHandler([this] { Form_Resize(); });
}

bool Form::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Paint && !m_picture.isNull()) {
        // Below the controls and whatever the form's own Paint handler draws.
        QPainter painter(m_client);
        painter.drawPixmap(0, 0, m_picture);
    }
    if (watched != m_client || !m_loaded) return QWidget::eventFilter(watched, event);
    // The original's controls are windows of their own: a control repainting itself, or a
    // mouse move over a control that Qt passes on to the window, is no event of the form's.
    if (event->type() == QEvent::Paint) {
        QRegion own = static_cast<QPaintEvent*>(event)->region();
        for (QWidget* child : m_client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(m_client)) own -= child->geometry();
        }
        if (!own.isEmpty()) vb::runEventHandler([this] { Form_Paint(); });
    } else if (event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        if (m_client->childAt(move->position().toPoint()) != nullptr) return false;
        const int16_t buttons = vbButtonMask(move->buttons());
        const int16_t shift = vbShiftMask(move->modifiers());
        const auto x = static_cast<float>(toScaleX(move->position().x()));
        const auto y = static_cast<float>(toScaleY(move->position().y()));
        vb::runEventHandler([&] { Form_MouseMove(buttons, shift, x, y); });
    }
    return false;
}

bool Form::routeKey(QWidget* target, QKeyEvent* event)
{
    const int16_t keyCode = vbKeyCode(event->key());
    const int16_t shift = vbShiftMask(event->modifiers());
    if (m_keyPreview || target == this || target == m_client) {
        int16_t code = keyCode;
        vb::runEventHandler([&] { Form_KeyDown(code, shift); });
        if (code == 0 && keyCode != 0) return true;  // the handler swallowed the key
        if (!m_loaded) return true;                  // or unloaded the form
    }

    Control* control = controlOf(target);
    if (keyCode == vbKeyF1 && m_automaticHelp) {
        int32_t context = 0;
        for (QObject* o = target; o != nullptr && o != this && context == 0; o = o->parent()) {
            if (auto* c = dynamic_cast<Control*>(o)) context = c->HelpContextID();
        }
        if (context == 0) context = m_helpContextID;
        const std::string& file = vb::App().HelpFile;
        if (context == 0 || file.empty()) return false;
        WinHelp(this, file, HELP_CONTEXT, context);
        return true;
    }

    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = dynamic_cast<CommandButton*>(control)) {
            button->click();
            return true;
        }
        if (auto* box = dynamic_cast<TextBox*>(control); box != nullptr && box->MultiLine())
            return false;
        if (CommandButton* button = buttonWhere([](const CommandButton& b) { return b.Default(); })) {
            button->click();
            return true;
        }
    } else if (event->key() == Qt::Key_Escape) {
        if (CommandButton* button = buttonWhere([](const CommandButton& b) { return b.Cancel(); })) {
            button->click();
            return true;
        }
    }
    return false;
}

CommandButton* Form::buttonWhere(bool (*wanted)(const CommandButton&)) const
{
    for (Control* control : Controls()) {
        auto* button = dynamic_cast<CommandButton*>(control);
        if (button != nullptr && wanted(*button) && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

std::string Form::Name() const { return objectName().toStdString(); }
std::string Form::Caption() const { return windowTitle().toStdString(); }
void Form::setCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }
void Form::setIcon(const QIcon& icon) { setWindowIcon(icon); }

void Form::setForeColor(int32_t colour)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colourOf(colour));
    setPalette(p);
}

void Form::setBackColor(int32_t colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colourOf(colour));
    setPalette(p);
    setAutoFillBackground(true);
}

int32_t Form::hWnd() const
{
    if (m_hWnd == 0) {
        // Handles that look like window handles, apart from the desktop's (a form must never
        // be taken for the parent of every window) and below those of registered windows,
        // which start at 0x100000; after the last one they start over, skipping live forms.
        constexpr int32_t kFirst = 0x20010;
        constexpr int32_t kEnd = 0x100000;
        static int32_t next = kFirst;
        int32_t candidate = 0;
        do {
            candidate = next;
            next = next + 4 < kEnd ? next + 4 : kFirst;
        } while (candidate == win::GetDesktopWindow() || handles().contains(candidate));
        m_hWnd = candidate;
        handles()[m_hWnd] = const_cast<Form*>(this);
    }
    return m_hWnd;
}

void Form::setBorderStyle(int16_t style)
{
    if (style < vbBSNone || style > 5) vb::raiseError(380);
    m_borderStyle = style;
    applyFrame();
}

void Form::setControlBox(bool on)
{
    m_controlBox = on;
    applyFrame();
}

void Form::setMinButton(bool on)
{
    m_minButton = on;
    applyFrame();
}

void Form::setMaxButton(bool on)
{
    m_maxButton = on;
    applyFrame();
}

void Form::applyFrame()
{
    const bool fixedDialog = m_borderStyle == vbFixedDialog;
    Qt::WindowFlags flags = fixedDialog ? Qt::Dialog : Qt::Window;
    // On X11 this asks the window manager for _NET_WM_STATE_ABOVE.
    if (m_topMost) flags |= Qt::WindowStaysOnTopHint;
    if (m_borderStyle == vbBSNone) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (m_controlBox) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (m_minButton && !fixedDialog) flags |= Qt::WindowMinimizeButtonHint;
            if (m_maxButton && !fixedDialog) flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    if (flags == windowFlags()) {
        keepFixedSize();
        return;
    }
    // New flags make Qt hide the window; that is no hiding of the form's (a modal showing goes on).
    const bool wasVisible = isVisible();
    QEventLoop* modal = std::exchange(m_modalLoop, nullptr);
    setWindowFlags(flags);
    m_modalLoop = modal;
    if (wasVisible) QWidget::setVisible(true);
    keepFixedSize();
}

// Fixed frames keep the size the program gives them; the user cannot drag them.
void Form::keepFixedSize()
{
    const bool fixed = m_borderStyle == vbBSNone || m_borderStyle == vbFixedSingle ||
                       m_borderStyle == vbFixedDialog || m_borderStyle == 4;
    if (fixed) {
        setFixedSize(size());
    } else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void Form::layoutClient()
{
    const int top = m_menuBar != nullptr ? m_menuBar->sizeHint().height() : 0;
    if (m_menuBar != nullptr) m_menuBar->setGeometry(0, 0, width(), top);
    m_client->setGeometry(0, top, width(), std::max(0, height() - top));
}

QMenuBar* Form::menuBar()
{
    if (m_menuBar == nullptr) {
        m_menuBar = new QMenuBar(this);
        m_menuBar->show();
        // The controls keep the room the design gave them; the window grows by the bar.
        const int top = m_menuBar->sizeHint().height();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(width(), height() + top);
        keepFixedSize();
        layoutClient();
    }
    return m_menuBar;
}

void Form::setMousePointer(int16_t pointer)
{
    checkMousePointer(pointer);
    m_mousePointer = pointer;
    if (pointer == vbDefault)
        unsetCursor();
    else
        setCursor(pointerShape(pointer));
}

double Form::Left() const { return twipsX(x()); }
double Form::Top() const { return twipsY(y()); }
double Form::Width() const { return twipsX(width()); }
double Form::Height() const { return twipsY(height()); }

void Form::setWidth(double twips) { Move(Left(), Top(), twips); }
void Form::setHeight(double twips) { Move(Left(), Top(), std::nullopt, twips); }

void Form::Move(double left, std::optional<double> top, std::optional<double> width,
                std::optional<double> height)
{
    // Checked before anything moves: a refused size leaves the form where and as it was.
    if ((width && *width < 0) || (height && *height < 0)) vb::raiseError(380);
    move(pixelsX(left), top ? pixelsY(*top) : y());
    if (width || height) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(width ? pixelsX(*width) : this->width(), height ? pixelsY(*height) : this->height());
        keepFixedSize();
    }
}

void Form::setClientSize(double widthTwips, double heightTwips)
{
    const int top = m_menuBar != nullptr ? m_menuBar->sizeHint().height() : 0;
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(pixelsX(widthTwips), pixelsY(heightTwips) + top);
    keepFixedSize();
    layoutClient();
}

void Form::ZOrder(int16_t position)
{
    if (position == 0)
        raise();
    else
        lower();
}

int16_t Form::WindowState() const
{
    const Qt::WindowStates state = windowState();
    if (state & Qt::WindowMinimized) return 1;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) return 2;
    return 0;
}

void Form::setWindowState(int16_t state)
{
    switch (state) {
    case 0: QWidget::setWindowState(Qt::WindowNoState); break;
    case 1: QWidget::setWindowState(Qt::WindowMinimized); break;
    case 2: QWidget::setWindowState(Qt::WindowMaximized); break;
    default: vb::raiseError(380);
    }
}

void Form::setTopMost(bool on)
{
    if (m_topMost == on) return;
    m_topMost = on;
    QWindow* native = windowHandle();
    if (native == nullptr) {
        applyFrame();
        return;
    }
    // New flags through QWidget would make Qt destroy the native window and make another: a new
    // handle for the same form, unpainted until it is next exposed. The live window only needs
    // the window manager's "above" state (on X11 Qt sends _NET_WM_STATE to the root for a mapped
    // window and writes the property before mapping one); the widget's flags are kept in step
    // so that later frame changes see the flag as set.
    const auto withTopMost = [on](Qt::WindowFlags flags) {
        return on ? flags | Qt::WindowStaysOnTopHint : flags & ~Qt::WindowStaysOnTopHint;
    };
    overrideWindowFlags(withTopMost(windowFlags()));
    native->setFlags(withTopMost(native->flags()));
}

void Form::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    m_client->update();
}

void Form::Refresh()
{
    repaint();
    m_client->repaint();
}

void Form::waitUntilPainted(std::chrono::milliseconds most)
{
    const QDeadlineTimer deadline(most);
    const auto exposed = [this] { return windowHandle() != nullptr && windowHandle()->isExposed(); };
    while (isVisible() && !exposed() && !deadline.hasExpired())
        DoEventsWaiting(std::chrono::milliseconds(20));
    if (!isVisible()) return;
    Refresh();
    // Drawn is not yet shown: the display must have taken the picture before the caller goes on.
    QGuiApplication::sync();
}

void Form::setScaleMode(int16_t mode)
{
    if (mode < 1 || mode > 7) vb::raiseError(380);
    m_scaleMode = mode;
}

double Form::toScaleX(double pixels) const
{
    if (m_scaleMode == vbPixels) return pixels;
    return twipsX(pixels) / twipsPerUnit(m_scaleMode, true);
}

double Form::toScaleY(double pixels) const
{
    if (m_scaleMode == vbPixels) return pixels;
    return twipsY(pixels) / twipsPerUnit(m_scaleMode, false);
}

double Form::ScaleWidth() const { return toScaleX(m_client->width()); }
double Form::ScaleHeight() const { return toScaleY(m_client->height()); }

double Form::TextWidth(const std::string& text) const
{
    const QFontMetricsF metrics(font());
    double widest = 0;
    for (const QString& line : QString::fromStdString(text).split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return toScaleX(widest);
}

double Form::TextHeight(const std::string& text) const
{
    const QFontMetricsF metrics(font());
    const auto lines = QString::fromStdString(text).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    return toScaleY(metrics.height() * static_cast<double>(lines.size()));
}

std::vector<Control*> Form::Controls() const
{
    std::vector<Control*> controls;
    for (QObject* object : findChildren<QObject*>()) {
        if (auto* control = dynamic_cast<Control*>(object)) controls.push_back(control);
    }
    std::sort(controls.begin(), controls.end(),
              [](const Control* a, const Control* b) { return a->serial() < b->serial(); });
    return controls;
}

// ---- process-wide ----------------------------------------------------------------------------

int32_t SetWindowPos(int32_t hwnd, int32_t hwndInsertAfter, int32_t x, int32_t y, int32_t cx,
                     int32_t cy, uint32_t flags)
{
    Form* form = formFromHwnd(hwnd);
    if (form == nullptr) return 0;
    if ((flags & SWP_NOZORDER) == 0) {
        if (hwndInsertAfter == HWND_TOPMOST) {
            form->setTopMost(true);
        } else if (hwndInsertAfter == HWND_NOTOPMOST) {
            form->setTopMost(false);
        } else if (hwndInsertAfter == HWND_BOTTOM) {
            form->lower();
        } else if (hwndInsertAfter == HWND_TOP) {
            form->raise();
        }
    }
    if ((flags & SWP_NOMOVE) == 0) form->move(x, y);
    if ((flags & SWP_NOSIZE) == 0) {
        form->Move(form->Left(), form->Top(), twipsX(std::max(cx, 0)), twipsY(std::max(cy, 0)));
    }
    if ((flags & SWP_SHOWWINDOW) != 0) static_cast<QWidget*>(form)->setVisible(true);
    if ((flags & SWP_HIDEWINDOW) != 0) form->Hide();
    return 1;
}

std::vector<Form*> Forms() { return loadedForms(); }

Form* formFromHwnd(int32_t hwnd)
{
    const auto found = handles().find(hwnd);
    return found == handles().end() ? nullptr : found->second.data();
}

Form* formOf(const QObject* object)
{
    for (const QObject* o = object; o != nullptr; o = o->parent()) {
        if (o->isWidgetType()) return dynamic_cast<Form*>(static_cast<const QWidget*>(o)->window());
    }
    return nullptr;
}

void onNextModal(std::function<void(Form&)> action)
{
    modalState().actions.push_back(std::move(action));
}

std::size_t pendingModalActions() { return modalState().actions.size(); }

void clearModalActions() { modalState().actions.clear(); }

ModalProblemHandler setModalProblemHandler(ModalProblemHandler handler)
{
    return std::exchange(modalState().problem, std::move(handler));
}

int DoEvents()
{
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return static_cast<int>(loadedForms().size());
}

void DoEventsWaiting(std::chrono::milliseconds most)
{
    if (QCoreApplication::instance() == nullptr) return;
    // The timer is the event that ends the wait when nothing else comes.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(most);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace ui
