#pragma once
// The controls the suite's forms use, as thin wrappers over Qt's widgets that keep the
// original's names and the behaviours where it differs from Qt: assigning a check box's Value or
// a list's ListIndex from code raises Click; AddItem takes an index and never selects; a text
// box's SelStart beyond the end (32000) appends; a list box scrolls sideways to the extent it is
// given; a list or combo box's ListIndex is -1 until something is chosen.
//
// Every control carries its original name (objectName), its index in a control array (-1 when
// it is in none) and a help context. Events are plain callbacks named on<Event>: those raised by
// the program's own assignments run directly (their errors reach the assigning code's trap),
// those raised by the user run as event handlers do (vb::runEventHandler).

#include <cstdint>
#include <functional>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QAction>
#include <QPixmap>

class QLineEdit;
class QPlainTextEdit;
class QMenu;

namespace ui {

class Form;

// What every control has, whatever its kind.
class Control {
public:
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    std::string Name() const;
    // Index in its control array, -1 when it is in none.
    int16_t Index() const { return m_index; }
    int32_t HelpContextID() const { return m_helpContextID; }
    void setHelpContextID(int32_t context) { m_helpContextID = context; }
    std::string Tag;

    // The control's widget, nullptr for those without one (timer, menu).
    QWidget* widget() const { return m_widget; }
    // The control's own Visible and Enabled settings (true while its form is hidden, too).
    virtual bool Visible() const;
    virtual bool Enabled() const;
    bool FontBold() const;
    void setFontBold(bool bold);
    // Colours as the original writes them (colours.h).
    void setForeColor(int32_t colour);
    void setBackColor(int32_t colour);
    // Mouse moves over the control: Button mask, Shift mask, position in twips.
    void setMouseMove(std::function<void(int16_t Button, int16_t Shift, float X, float Y)> handler);

    // Order of creation, which the form's Controls list follows.
    uint64_t serial() const { return m_serial; }

protected:
    Control(QObject& self, const std::string& name, int16_t index);
    const QObject& self() const { return m_self; }

private:
    QObject& m_self;
    QWidget* m_widget;
    int16_t m_index;
    int32_t m_helpContextID = 0;
    uint64_t m_serial;
};

// The control a widget (or one of its inner widgets) is, nullptr when it is none.
Control* controlOf(QObject* object);

// Where a control given this parent lives: a form's client area, or the parent itself.
QWidget* containerFor(QWidget* parent);

class CommandButton : public QPushButton, public Control {
    Q_OBJECT
public:
    CommandButton(QWidget* parent, const std::string& name, int16_t index = -1);

    std::string Caption() const;
    void setCaption(const std::string& caption);
    // Enter clicks the form's default button, Esc its cancel button; one of each per form.
    bool Default() const { return m_default; }
    void setDefault(bool on);
    bool Cancel() const { return m_cancel; }
    void setCancel(bool on);

    std::function<void()> onClick;

private:
    bool m_default = false;
    bool m_cancel = false;
};

class Label : public QLabel, public Control {
    Q_OBJECT
public:
    Label(QWidget* parent, const std::string& name, int16_t index = -1);

    std::string Caption() const;
    void setCaption(const std::string& caption);
    // 0 none, 1 fixed single.
    void setBorderStyle(int16_t style);
    // 0 transparent, 1 opaque.
    void setBackStyle(int16_t style);
    // Alignment: 0 left, 1 right, 2 centre.
    void setTextAlignment(int16_t alignment);
    void Refresh() { repaint(); }

private:
    std::string m_caption;
};

class TextBox : public QWidget, public Control {
    Q_OBJECT
public:
    // A text box's MultiLine is fixed when it is made, as at the original's design time.
    TextBox(QWidget* parent, const std::string& name, bool multiLine = false, int16_t index = -1);

    // The text; a multi-line box's lines are separated by CR LF.
    std::string Text() const;
    void setText(const std::string& text);
    // Selection in characters of Text (a line break counts two).
    int32_t SelStart() const;
    // Puts the caret there, with nothing selected; beyond the end means the end.
    void setSelStart(int32_t start);
    int32_t SelLength() const;
    void setSelLength(int32_t length);
    std::string SelText() const;
    // Replaces the selection (inserts at the caret), leaving the caret after the new text.
    void setSelText(const std::string& text);
    bool Locked() const;
    void setLocked(bool locked);
    bool MultiLine() const { return m_plain != nullptr; }
    // 0 none, 1 horizontal, 2 vertical, 3 both; a horizontal bar means no word wrap.
    int16_t ScrollBars() const { return m_scrollBars; }
    void setScrollBars(int16_t bars);

    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* plainTextEdit() const { return m_plain; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* editor() const;
    QString qtText() const;

    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_plain = nullptr;
    int16_t m_scrollBars = 0;
};

class CheckBox : public QCheckBox, public Control {
    Q_OBJECT
public:
    CheckBox(QWidget* parent, const std::string& name, int16_t index = -1);

    std::string Caption() const;
    void setCaption(const std::string& caption);
    // 0 unchecked, 1 checked, 2 grayed.
    int16_t Value() const;
    // Any other value raises error 380; a change raises Click.
    void setValue(int16_t value);

    std::function<void()> onClick;

protected:
    void nextCheckState() override;
};

class OptionButton : public QRadioButton, public Control {
    Q_OBJECT
public:
    OptionButton(QWidget* parent, const std::string& name, int16_t index = -1);

    std::string Caption() const;
    void setCaption(const std::string& caption);
    bool Value() const { return isChecked(); }
    // True clears the others of its container and, when it was not set, raises Click.
    void setValue(bool value);

    std::function<void()> onClick;
};

class Frame : public QGroupBox, public Control {
    Q_OBJECT
public:
    Frame(QWidget* parent, const std::string& name, int16_t index = -1);

    std::string Caption() const;
    void setCaption(const std::string& caption);
};

// Combo box styles.
inline constexpr int16_t vbComboDropdown = 0;       // typing allowed
inline constexpr int16_t vbComboDropdownList = 2;   // choosing only

class ComboBox : public QComboBox, public Control {
    Q_OBJECT
public:
    ComboBox(QWidget* parent, const std::string& name, int16_t style = vbComboDropdownList,
             int16_t index = -1);

    // Adds an entry at the end or at index (0..ListCount; beyond raises error 5). Selects
    // nothing and leaves the text as it is.
    void AddItem(const std::string& text, int32_t index = -1);
    // Removes an entry (out of range raises error 5); removing the chosen one chooses none.
    void RemoveItem(int32_t index);
    void Clear();
    int32_t ListCount() const { return count(); }
    // An entry's text; "" out of range.
    std::string List(int32_t index) const;
    // The chosen entry, -1 for none.
    int32_t ListIndex() const { return currentIndex(); }
    // -1 .. ListCount-1, anything else raises error 380; a change raises Click.
    void setListIndex(int32_t index);
    // The typed text (dropdown) or the chosen entry's text (dropdown list).
    std::string Text() const;
    // A dropdown list can only be set to one of its entries (else error 383).
    void setText(const std::string& text);

    std::function<void()> onClick;
};

class ListBox : public QListWidget, public Control {
    Q_OBJECT
public:
    ListBox(QWidget* parent, const std::string& name, int16_t index = -1);

    // Adds an entry at the end or at index (0..ListCount; beyond raises error 5).
    void AddItem(const std::string& text, int32_t index = -1);
    void RemoveItem(int32_t index);
    void Clear();
    int32_t ListCount() const { return count(); }
    std::string List(int32_t index) const;
    // The selected entry, -1 for none.
    int32_t ListIndex() const { return m_listIndex; }
    // -1 .. ListCount-1, anything else raises error 380; a change raises Click.
    void setListIndex(int32_t index);
    // The width in pixels the rows can be scrolled across (LB_SETHORIZONTALEXTENT); 0 means
    // no sideways scrolling, as the original's list has none.
    int32_t HorizontalExtent() const { return m_extent; }
    void setHorizontalExtent(int32_t pixels);

    std::function<void()> onClick;

protected:
    void updateGeometries() override;

private:
    void selectionMoved();

    int32_t m_listIndex = -1;
    int32_t m_extent = 0;
    bool m_quiet = false;
    bool m_choosingBar = false;
};

// A picture box: a panel that holds other controls and may show a picture at its top left
// corner, at the picture's own size.
class PictureBox : public QFrame, public Control {
    Q_OBJECT
public:
    PictureBox(QWidget* parent, const std::string& name, int16_t index = -1);

    // 0 none, 1 fixed single.
    void setBorderStyle(int16_t style);
    // 0 brings it in front of its siblings, 1 sends it behind them.
    void ZOrder(int16_t position = 0);
    // An empty picture shows none.
    const QPixmap& Picture() const { return m_picture; }
    void setPicture(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

// An image control: a picture without a frame, at its own size or stretched over the control.
class Image : public QWidget, public Control {
    Q_OBJECT
public:
    Image(QWidget* parent, const std::string& name, int16_t index = -1);

    const QPixmap& Picture() const { return m_picture; }
    void setPicture(const QPixmap& picture);
    // True: the picture fills the control; false: it is drawn at its own size at the top left.
    bool Stretch() const { return m_stretch; }
    void setStretch(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    bool m_stretch = false;
};

// A line drawn on its container, one pixel wide, between two points given in twips of the
// container: the etched rules under a menu bar and in the about box. It takes no mouse clicks
// and no focus, as the original's lines are no windows.
class Line : public QWidget, public Control {
    Q_OBJECT
public:
    Line(QWidget* parent, const std::string& name, int16_t index = -1);

    double X1() const { return m_x1; }
    double Y1() const { return m_y1; }
    double X2() const { return m_x2; }
    double Y2() const { return m_y2; }
    void setX1(double twips);
    void setY1(double twips);
    void setX2(double twips);
    void setY2(double twips);
    // The colour as the original writes it (colours.h); the window text colour at first.
    int32_t BorderColor() const { return m_colour; }
    void setBorderColor(int32_t colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    double m_x1 = 0;
    double m_y1 = 0;
    double m_x2 = 0;
    double m_y2 = 0;
    int32_t m_colour;
};

// The element of a form's control array with that name and index (index -1: the control of that
// name that is in no array); error 340 when the form has none, as the original's reference to a
// missing element raises.
Control& controlArrayItem(const Form& form, const std::string& name, int16_t index);

// A timer ticks while its form is loaded, it is enabled and its interval is not 0.
class Timer : public QObject, public Control {
    Q_OBJECT
public:
    Timer(QObject* parent, const std::string& name, int16_t index = -1);

    int32_t Interval() const { return m_interval; }
    // Milliseconds, 0 .. 65535 (0 stops it); anything else raises error 380.
    void setInterval(int32_t milliseconds);
    bool Enabled() const override { return m_enabled; }
    void setEnabled(bool enabled);
    bool Visible() const override { return false; }

    std::function<void()> onTimer;

private:
    void apply();
    void tick();

    QTimer m_timer;
    int32_t m_interval = 0;
    bool m_enabled = true;
    bool m_inTick = false;
};

// A menu: a title in the form's menu bar (parent a form) or an item of another menu.
class Menu : public QAction, public Control {
    Q_OBJECT
public:
    // caption "-" makes a separator; "&" marks the access key.
    Menu(Form* form, const std::string& name, const std::string& caption, int16_t index = -1);
    Menu(Menu* parent, const std::string& name, const std::string& caption, int16_t index = -1);

    std::string Caption() const;
    void setCaption(const std::string& caption);
    bool Visible() const override { return isVisible(); }
    bool Enabled() const override { return isEnabled(); }
    // Only code changes the mark: a click leaves it as it was.
    bool Checked() const { return isChecked(); }
    void setChecked(bool checked);
    // A key sequence such as "Ctrl+O", "F5", "Shift+F5".
    void setShortcut(const std::string& keys);
    using QAction::setShortcut;

    std::function<void()> onClick;
    // Runs the item's command as a user's click does (an enabled item only), without passing
    // through Qt's activation: a test whose handler ends the program by throwing leaves no Qt
    // frame half undone.
    void click();

private:
    QMenu* submenu();
    void clicked();

    std::string m_caption;
    bool m_checked = false;
    Form* m_form = nullptr;
    QMenu* m_submenu = nullptr;
};

}  // namespace ui
