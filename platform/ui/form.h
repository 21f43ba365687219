#pragma once
// The form base: the original's window life cycle on a Qt widget. A form is created (the C++
// object), loaded (its load handler runs, nothing is shown), shown modeless or modal (a modal
// showing runs a nested event loop and returns once the form is hidden or unloaded), hidden,
// and unloaded (query-unload and unload handlers, either of which may refuse; then the widget is
// destroyed). Every loaded form is in the process-wide Forms list.
//
// A form is always created with new: unloading destroys it (deleteLater, so that unloading from
// inside one of its own handlers is safe). Hold forms through FormInstance or QPointer.
//
// Handlers are virtual members named as the original's event procedures. Those that the form's
// own code causes (Load, Unload, Show) run directly, so their errors reach the caller's trap;
// those that come from the event loop (activation, paint, keys, mouse, the close box) run as
// event handlers do (vb::runEventHandler).

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QEventLoop;
class QKeyEvent;
class QMenuBar;

namespace ui {

class Control;
class CommandButton;

// Why a form is being unloaded (QueryUnload's UnloadMode).
inline constexpr int16_t vbFormControlMenu = 0;   // the user closed the window
inline constexpr int16_t vbFormCode = 1;          // the program unloaded it
inline constexpr int16_t vbAppWindows = 2;        // the session is ending

// Window frames (BorderStyle).
inline constexpr int16_t vbBSNone = 0;
inline constexpr int16_t vbFixedSingle = 1;
inline constexpr int16_t vbSizable = 2;
inline constexpr int16_t vbFixedDialog = 3;

// Scale modes a form measures in.
inline constexpr int16_t vbTwips = 1;
inline constexpr int16_t vbPixels = 3;

// Key codes of the original (KeyDown's KeyCode): letters and digits as their upper-case
// characters, F1 = 112 ... F12 = 123, Enter 13, Esc 27 and the other named keys; 0 for keys it
// has no code for.
int16_t vbKeyCode(int qtKey);
// KeyDown's Shift: 1 Shift, 2 Ctrl, 4 Alt.
int16_t vbShiftMask(Qt::KeyboardModifiers modifiers);
// MouseMove's Button: 1 left, 2 right, 4 middle.
int16_t vbButtonMask(Qt::MouseButtons buttons);
inline constexpr int16_t vbKeyF1 = 112;

class Form : public QWidget {
    Q_OBJECT

public:
    // name: the original form's name (frmBULWARK), which Forms reports.
    explicit Form(const std::string& name);
    ~Form() override;

    // --- life cycle ---------------------------------------------------------------------
    // Runs the load handler and puts the form in Forms; shows nothing. Nothing happens when
    // the form is loaded already.
    void Load();
    // The implicit load of the original's first touch of a form.
    void ensureLoaded() { if (!m_loaded) Load(); }
    bool isLoaded() const { return m_loaded; }
    // True once the form has been unloaded; the object is about to go.
    bool isUnloaded() const { return m_unloaded; }
    // modal 0: show and return; 1: show modally and return once the form is hidden or unloaded.
    // Loads first. Showing modally a form that is visible already raises error 400; showing an
    // unloaded form raises 364.
    void Show(int16_t modal = 0);
    // Hides the form; a modal showing of it returns.
    void Hide();
    // Unloads the form: QueryUnload (mode vbFormCode), then Unload, either of which may set
    // Cancel and keep the form; returns false then. Otherwise the form leaves Forms, hides (a
    // modal showing returns) and the widget is deleted once control is back in the event loop.
    bool Unload();
    // True while a modal showing of this form runs.
    bool isShownModally() const { return m_modalLoop != nullptr; }

    // --- properties -----------------------------------------------------------------------
    std::string Name() const;
    std::string Caption() const;
    void setCaption(const std::string& caption);
    void setIcon(const QIcon& icon);
    int16_t BorderStyle() const { return m_borderStyle; }
    // 0 none, 1 fixed single, 2 sizable, 3 fixed dialog (the fixed ones keep their size).
    void setBorderStyle(int16_t style);
    bool ControlBox() const { return m_controlBox; }
    void setControlBox(bool on);
    void setMinButton(bool on);
    void setMaxButton(bool on);
    // The form sees every key before the control that has the focus does (KeyDown).
    bool KeyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool on) { m_keyPreview = on; }
    // F1 opens App.HelpFile at the focused control's help context (the first non-zero one of
    // the control, its containers and the form). A form that calls the help engine from its own
    // KeyDown switches this off.
    bool automaticHelp() const { return m_automaticHelp; }
    void setAutomaticHelp(bool on) { m_automaticHelp = on; }
    int32_t HelpContextID() const { return m_helpContextID; }
    void setHelpContextID(int32_t context) { m_helpContextID = context; }
    std::string Tag;
    // The pointer over this form: 0, 1, 11 or 13; any other value raises error 380.
    int16_t MousePointer() const { return m_mousePointer; }
    void setMousePointer(int16_t pointer);
    bool Visible() const { return isVisible(); }
    bool Enabled() const { return isEnabled(); }
    // Colours as the original writes them (colours.h): the text and background of the form.
    void setForeColor(int32_t colour);
    void setBackColor(int32_t colour);
    // The form's window handle: a number unique in the process, never 0 (formFromHwnd).
    int32_t hWnd() const;

    // --- places and sizes (twips; the window manager's frame is not counted) ---------------
    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    // Width and Height; a negative size raises error 380 and the form keeps its size.
    void setWidth(double twips);
    void setHeight(double twips);
    // Move left[, top, width, height]; the parts not given stay as they are. A negative width or
    // height raises error 380 and nothing moves.
    void Move(double left, std::optional<double> top = {}, std::optional<double> width = {},
              std::optional<double> height = {});
    // The size of the area the controls live in, as a form's design gives it.
    void setClientSize(double widthTwips, double heightTwips);
    // Brings the form to the front (0) or sends it to the back (1).
    void ZOrder(int16_t position = 0);
    // Normal (0), minimised (1) or maximised (2); any other value raises error 380. A hidden form
    // takes the state when it is next shown.
    int16_t WindowState() const;
    void setWindowState(int16_t state);
    // Kept above the windows of every program (the desktop's "always on top"), which
    // SetWindowPos with HWND_TOPMOST and HWND_NOTOPMOST switches.
    bool TopMost() const { return m_topMost; }
    void setTopMost(bool on);
    // The form's background picture, drawn at its own size at the top left of the area the
    // controls live in; an empty one shows none.
    const QPixmap& Picture() const { return m_picture; }
    void setPicture(const QPixmap& picture);
    void Refresh();
    // Runs the event loop until the shown window is on the screen with its picture drawn, for at
    // most `most`: a window that must be seen before a long step (the splash while the main window
    // loads) can't rely on one round of events, since the display exposes a new window when it
    // gets round to it.
    void waitUntilPainted(std::chrono::milliseconds most);

    // --- measuring in the form's scale (twips or pixels) -----------------------------------
    int16_t ScaleMode() const { return m_scaleMode; }
    // vbTwips or vbPixels; any other value raises error 380.
    void setScaleMode(int16_t mode);
    double ScaleWidth() const;
    double ScaleHeight() const;
    double TextWidth(const std::string& text) const;
    double TextHeight(const std::string& text) const;

    // --- contents ---------------------------------------------------------------------------
    // The area controls are placed in (below the menu bar when the form has one). Controls
    // given the form as their parent go here by themselves.
    QWidget* client() const { return m_client; }
    // The form's menu bar, made on first use.
    QMenuBar* menuBar();
    // Every control of the form, in the order they were made.
    std::vector<Control*> Controls() const;

protected:
    virtual void Form_Load() {}
    virtual void Form_QueryUnload(int16_t& /*Cancel*/, int16_t /*UnloadMode*/) {}
    virtual void Form_Unload(int16_t& /*Cancel*/) {}
    // The form became the program's active form: it was shown, or activation came from another
    // of the program's forms. Getting activation back from a message box or from another
    // program is no activation of the form's.
    virtual void Form_Activate() {}
    virtual void Form_Paint() {}
    virtual void Form_Resize() {}
    // KeyCode set to 0 swallows the key.
    virtual void Form_KeyDown(int16_t& /*KeyCode*/, int16_t /*Shift*/) {}
    // Position in the form's scale.
    virtual void Form_MouseMove(int16_t /*Button*/, int16_t /*Shift*/, float /*X*/, float /*Y*/) {}

    void setVisible(bool visible) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class KeyRouter;

    bool unloadFor(int16_t mode);
    void applyFrame();
    void keepFixedSize();
    void layoutClient();
    double toScaleX(double pixels) const;
    double toScaleY(double pixels) const;
    bool routeKey(QWidget* target, QKeyEvent* event);
    CommandButton* buttonWhere(bool (*wanted)(const CommandButton&)) const;

    QWidget* m_client = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QEventLoop* m_modalLoop = nullptr;
    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_unloading = false;
    int16_t m_borderStyle = vbSizable;
    bool m_controlBox = true;
    bool m_minButton = true;
    bool m_maxButton = true;
    bool m_keyPreview = false;
    bool m_automaticHelp = true;
    int32_t m_helpContextID = 0;
    int16_t m_mousePointer = 0;
    int16_t m_scaleMode = vbTwips;
    bool m_topMost = false;
    QPixmap m_picture;
    mutable int32_t m_hWnd = 0;
};

// SetWindowPos's places in the order of windows and its flags.
inline constexpr int32_t HWND_TOP = 0;
inline constexpr int32_t HWND_BOTTOM = 1;
inline constexpr int32_t HWND_TOPMOST = -1;
inline constexpr int32_t HWND_NOTOPMOST = -2;
inline constexpr uint32_t SWP_NOSIZE = 0x1;
inline constexpr uint32_t SWP_NOMOVE = 0x2;
inline constexpr uint32_t SWP_NOZORDER = 0x4;
inline constexpr uint32_t SWP_NOREDRAW = 0x8;
inline constexpr uint32_t SWP_NOACTIVATE = 0x10;
inline constexpr uint32_t SWP_SHOWWINDOW = 0x40;
inline constexpr uint32_t SWP_HIDEWINDOW = 0x80;

// Places a form's window (x, y, cx, cy in pixels, as the desktop counts): in the order of
// windows (after HWND_TOP or HWND_BOTTOM, or topmost on or off) unless SWP_NOZORDER, moved unless
// SWP_NOMOVE, sized unless SWP_NOSIZE, shown or hidden by SWP_SHOWWINDOW or SWP_HIDEWINDOW.
// SWP_NOREDRAW and SWP_NOACTIVATE change nothing here. Only the program's own forms can be
// placed: any other handle answers 0 and nothing moves; otherwise 1.
int32_t SetWindowPos(int32_t hwnd, int32_t hwndInsertAfter, int32_t x, int32_t y, int32_t cx,
                     int32_t cy, uint32_t flags);

// The loaded forms, in the order they were loaded.
std::vector<Form*> Forms();

// The form a widget belongs to (its window, when that is a form), nullptr when none.
Form* formOf(const QObject* object);

// The form with that window handle, nullptr when no such form is alive.
Form* formFromHwnd(int32_t hwnd);

// A form's default instance: the first touch creates and loads it; after it has been unloaded
// the next touch makes a fresh one, as the original's forms behave.
template <class T>
class FormInstance {
public:
    T& operator*() { return get(); }
    T* operator->() { return &get(); }
    T& get()
    {
        if (m_form.isNull() || m_form->isUnloaded()) m_form = new T();
        m_form->ensureLoaded();
        return *m_form;
    }
    // True while an instance is loaded; touches nothing.
    bool isLoaded() const { return !m_form.isNull() && m_form->isLoaded(); }
    // Set f = Nothing: forget the instance (unloading it first when it is still loaded).
    void reset()
    {
        if (isLoaded()) m_form->Unload();
        m_form.clear();
    }

private:
    QPointer<T> m_form;
};

// Test seam: queues an action that runs once a form has become modal, inside its modal
// showing (after the events of its showing have been handled). One action per modal showing,
// first queued first used.
void onNextModal(std::function<void(Form&)> action);
// Actions queued and not yet used.
std::size_t pendingModalActions();
void clearModalActions();
// Called (with a reason) when a form becomes modal with no action queued, or is still shown
// modally after its action ran; whoever installs it decides (tests fail and hide the form). By
// default there is none and the user drives the form. Returns the previous one.
using ModalProblemHandler = std::function<void(Form&, const std::string& reason)>;
ModalProblemHandler setModalProblemHandler(ModalProblemHandler handler);

// Handles every pending event, as the original's DoEvents; returns the number of loaded forms.
int DoEvents();
// As DoEvents, but when no event is pending waits for one, at most `most`: for loops that wait
// on something an event will change, without spinning the processor.
void DoEventsWaiting(std::chrono::milliseconds most);

}  // namespace ui
