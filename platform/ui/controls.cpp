/*
 * Builds each control kind as a Qt object that also inherits Control, which keeps its name, array
 * index and serial and gives the shared properties: visibility, enabled state, bold font, colours
 * and a mouse-move handler. Widget controls are created inside containerFor(parent), so a form's
 * controls land in its client area, and show themselves at once. What the user does runs a handler
 * as the event loop would; a property set by code raises Click inside the setter. Text boxes
 * translate their LF lines to the program's CR LF, and list boxes keep the program's index apart
 * from Qt's current row.
 */
#include "platform/ui/controls.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <utility>

#include "platform/runtime/err.h"
#include "platform/runtime/trap.h"
#include "platform/ui/colours.h"
#include "platform/ui/control_events.h"
#include "platform/ui/form.h"
#include "platform/ui/twips.h"

namespace ui {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string ss(const QString& text) { return text.toStdString(); }

using events::raisedByCode;
using events::raisedByUser;

// BorderStyle of a label or a picture box: 0 none, 1 fixed single; anything else is refused.
void applyBorderStyle(QFrame& frame, int16_t style)
{
    if (style != 0 && style != 1) vb::raiseError(380);
    if (style == 1) {
        frame.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        frame.setLineWidth(1);
    } else {
        frame.setFrameStyle(QFrame::NoFrame);
    }
}

// Watches a control's widget and its inner widgets for mouse moves.
class MouseMoveWatch final : public QObject {
public:
    using Handler = std::function<void(int16_t, int16_t, float, float)>;

    // The watch is a child of the control and is deleted with it; only the inner widgets existing
    // now are watched, so children added later report no moves.
    MouseMoveWatch(QWidget& control, Handler handler)
        : QObject(&control), m_control(control), m_handler(std::move(handler))
    {
        watch(control);
        for (QWidget* inner : control.findChildren<QWidget*>()) watch(*inner);
    }

    void setHandler(Handler handler) { m_handler = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter returns false in every case, so the widget still gets its own mouse handling.
        if (event->type() != QEvent::MouseMove || !m_handler) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* move = static_cast<QMouseEvent*>(event);
        // The position is mapped from the inner widget into the control's coordinates and then
        // into twips, so a move over a text box's editor reads as a move over the box.
        const QPoint at = widget->mapTo(&m_control, move->position().toPoint());
        const int16_t buttons = vbButtonMask(move->buttons());
        const int16_t shift = vbShiftMask(move->modifiers());
        const auto x = static_cast<float>(twipsX(at.x()));
        const auto y = static_cast<float>(twipsY(at.y()));
        // Copied before the call so that a handler replacing itself through setMouseMove does not
        // destroy the function being run.
        const Handler handler = m_handler;
        vb::runEventHandler([&] { handler(buttons, shift, x, y); });
        return false;
    }

private:
    void watch(QWidget& widget)
    {
        widget.setMouseTracking(true);
        widget.installEventFilter(this);
    }

    QWidget& m_control;
    Handler m_handler;
};

// Serials start at 1 and each control constructed takes the next one, so no two controls share a
// serial.
std::atomic<uint64_t> nextSerial{1};

}  // namespace

// ---- Control ------------------------------------------------------------------------------

Control::Control(QObject& self, const std::string& name, int16_t index)
    : m_self(self), m_widget(qobject_cast<QWidget*>(&self)), m_index(index), m_serial(nextSerial++)
{
    self.setObjectName(qs(name));
}

std::string Control::Name() const { return ss(m_self.objectName()); }

// isHidden, not isVisible: a control counts as visible by its own flag even while its form is
// hidden. A control with no widget (a timer or a menu) is never visible.
bool Control::Visible() const { return m_widget != nullptr && !m_widget->isHidden(); }

bool Control::Enabled() const
{
    // WA_ForceDisabled is set only by the widget's own setEnabled(false), so a control inside a
    // disabled container still reports itself enabled.
    return m_widget != nullptr && !m_widget->testAttribute(Qt::WA_ForceDisabled);
}

bool Control::FontBold() const { return m_widget != nullptr && m_widget->font().bold(); }

void Control::setFontBold(bool bold)
{
    if (m_widget == nullptr) return;
    QFont font = m_widget->font();
    font.setBold(bold);
    m_widget->setFont(font);
}

void Control::setForeColor(int32_t colour)
{
    if (m_widget == nullptr) return;
    // The colour goes into three roles so that labels, editors and buttons each pick it up.
    QPalette palette = m_widget->palette();
    const QColor c = colourOf(colour);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, c);
    m_widget->setPalette(palette);
}

void Control::setBackColor(int32_t colour)
{
    if (m_widget == nullptr) return;
    QPalette palette = m_widget->palette();
    const QColor c = colourOf(colour);
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) palette.setColor(role, c);
    m_widget->setPalette(palette);
    // Without auto-fill a plain widget does not paint its Window role, so the colour would not
    // show.
    m_widget->setAutoFillBackground(true);
}

void Control::setMouseMove(std::function<void(int16_t, int16_t, float, float)> handler)
{
    if (m_widget == nullptr) return;
    // MouseMoveWatch has no meta-object of its own, so findChild would take any child (a text
    // box's editor) for one.
    for (QObject* child : m_widget->children()) {
        // A second call replaces the handler in the existing watch instead of adding another
        // filter that would raise the event twice.
        if (auto* watch = dynamic_cast<MouseMoveWatch*>(child)) {
            watch->setHandler(std::move(handler));
            return;
        }
    }
    new MouseMoveWatch(*m_widget, std::move(handler));
}

Control* controlOf(QObject* object)
{
    // Walks up from the object itself to the first Control; the walk stops at the first window, so
    // an object never resolves to a control beyond its own window.
    for (QObject* o = object; o != nullptr; o = o->parent()) {
        if (auto* control = dynamic_cast<Control*>(o)) return control;
        if (auto* widget = qobject_cast<QWidget*>(o); widget != nullptr && widget->isWindow())
            return nullptr;
    }
    return nullptr;
}

QWidget* containerFor(QWidget* parent)
{
    // A form's controls go into its client widget, not the form itself; any other parent (a frame
    // or a picture box) takes them directly.
    if (auto* form = dynamic_cast<Form*>(parent)) return form->client();
    return parent;
}

// ---- CommandButton --------------------------------------------------------------------------

CommandButton::CommandButton(QWidget* parent, const std::string& name, int16_t index)
    : QPushButton(containerFor(parent)), Control(*this, name, index)
{
    // With auto-default off, focus alone does not make this button the default; only setDefault
    // does.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { raisedByUser(onClick); });
    show();
}

std::string CommandButton::Caption() const { return ss(text()); }
void CommandButton::setCaption(const std::string& caption) { setText(qs(caption)); }

void CommandButton::setDefault(bool on)
{
    // Only one button of a form is the default: turning one on clears the flag on every other
    // button of the same form.
    if (on) {
        if (Form* form = formOf(this)) {
            for (Control* control : form->Controls()) {
                auto* other = dynamic_cast<CommandButton*>(control);
                if (other != nullptr && other != this && other->m_default) {
                    other->m_default = false;
                    other->QPushButton::setDefault(false);
                }
            }
        }
    }
    m_default = on;
    QPushButton::setDefault(on);
}

void CommandButton::setCancel(bool on)
{
    // Cancel is also one per form: every button, this one included, is cleared before this one's
    // flag is set.
    if (on) {
        if (Form* form = formOf(this)) {
            for (Control* control : form->Controls()) {
                if (auto* other = dynamic_cast<CommandButton*>(control); other != nullptr)
                    other->m_cancel = false;
            }
        }
    }
    m_cancel = on;
}

// ---- Label -----------------------------------------------------------------------------------

namespace {

// A label shows "&x" as an underlined x and "&&" as "&"; the underline is the desktop's
// business, the ampersands are not shown.
QString withoutAccessMarks(const std::string& caption)
{
    std::string shown;
    shown.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // An "&" skips itself and keeps the next character, so "&&" gives "&" and "&File" gives
        // "File"; a lone "&" at the very end is kept.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return qs(shown);
}

}  // namespace

Label::Label(QWidget* parent, const std::string& name, int16_t index)
    : QLabel(containerFor(parent)), Control(*this, name, index)
{
    setTextFormat(Qt::PlainText);  // a caption is text, never markup
    setWordWrap(true);
    QLabel::setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text starts right inside the border, as the original draws it (captions that want room
    // begin with a blank): Qt's own indent of a framed label would push a line down out of a
    // label sized for one.
    setIndent(0);
    show();
}

// The caption as set, with its ampersands and CRs, not the text shown.
std::string Label::Caption() const { return m_caption; }

void Label::setCaption(const std::string& caption)
{
    m_caption = caption;
    // The original's label breaks its line at a lone CR as at CR LF (the about box and the
    // progress windows build their texts with CR alone); Qt's breaks only at LF.
    QString shown = withoutAccessMarks(caption);
    // CR LF is replaced before lone CRs, so it becomes one break rather than two.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setText(shown);
}

void Label::setBorderStyle(int16_t style) { applyBorderStyle(*this, style); }

void Label::setBackStyle(int16_t style)
{
    // 1 paints the background and 0 leaves it transparent; other values raise error 380.
    if (style != 0 && style != 1) vb::raiseError(380);
    setAutoFillBackground(style == 1);
}

void Label::setTextAlignment(int16_t alignment)
{
    // 0 left, 1 right, 2 centred, each at the top; other values raise error 380.
    switch (alignment) {
    case 0: QLabel::setAlignment(Qt::AlignLeft | Qt::AlignTop); break;
    case 1: QLabel::setAlignment(Qt::AlignRight | Qt::AlignTop); break;
    case 2: QLabel::setAlignment(Qt::AlignHCenter | Qt::AlignTop); break;
    default: vb::raiseError(380);
    }
}

// ---- TextBox ---------------------------------------------------------------------------------

namespace {

// A multi-line box's own text separates lines with LF; the program sees CR LF, so a position
// in the program's text counts every line break twice.
QString toBoxLines(const std::string& text)
{
    // Example: "a\r\nb\rc" becomes "a\nb\nc"; CR LF is replaced first so it yields one break.
    QString out = qs(text);
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

std::string toProgramLines(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return ss(text);
}

int32_t programPosition(const QString& text, int boxPosition, bool multiLine)
{
    // A single line holds no breaks, so its positions are the same in both counts.
    if (!multiLine) return boxPosition;
    // Example: text "ab\ncd" with box position 4 (before "d") has one break before it, giving
    // program position 5 in "ab\r\ncd".
    const auto breaks = static_cast<int32_t>(text.left(boxPosition).count(QLatin1Char('\n')));
    return boxPosition + breaks;
}

int boxPosition(const QString& text, int32_t programPos, bool multiLine)
{
    // Single-line positions are clamped to the text: negative values become 0, values past the end
    // become its length.
    if (!multiLine) return std::clamp(programPos, 0, static_cast<int32_t>(text.size()));
    int32_t counted = 0;
    int i = 0;
    // Counts 2 for each LF and stops before a character that would pass the program position.
    // Example: in "ab\ncd", program position 3 (between CR and LF) stops at box position 2, before
    // the break, because the break would bring the count to 4.
    while (i < text.size()) {
        const int32_t step = text[i] == QLatin1Char('\n') ? 2 : 1;
        if (counted + step > programPos) break;
        counted += step;
        ++i;
    }
    return i;
}

}  // namespace

TextBox::TextBox(QWidget* parent, const std::string& name, bool multiLine, int16_t index)
    : QWidget(containerFor(parent)), Control(*this, name, index)
{
    if (multiLine) {
        // A multi-line box wraps at its width and shows no bars until setScrollBars asks for them;
        // Tab moves the focus instead of typing a tab.
        m_plain = new QPlainTextEdit(this);
        m_plain->setTabChangesFocus(true);
        m_plain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        m_line = new QLineEdit(this);
    }
    setFocusPolicy(Qt::StrongFocus);
    // The outer widget hands its focus to the editor, which is sized to fill it here and again on
    // every resize.
    setFocusProxy(editor());
    editor()->setGeometry(rect());
    show();
}

QWidget* TextBox::editor() const
{
    // The constructor sets exactly one of the two editors, so this always returns that one.
    return m_plain != nullptr ? static_cast<QWidget*>(m_plain) : static_cast<QWidget*>(m_line);
}

void TextBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    editor()->setGeometry(rect());
}

QString TextBox::qtText() const { return m_plain != nullptr ? m_plain->toPlainText() : m_line->text(); }

std::string TextBox::Text() const
{
    // Only the multi-line box translates LF into CR LF; the single line's text is returned as the
    // editor holds it.
    return m_plain != nullptr ? toProgramLines(m_plain->toPlainText()) : ss(m_line->text());
}

void TextBox::setText(const std::string& text)
{
    if (m_plain != nullptr) {
        m_plain->setPlainText(toBoxLines(text));
        QTextCursor cursor = m_plain->textCursor();
        // Setting the text puts the caret at the start, as the single-line branch does.
        cursor.setPosition(0);
        m_plain->setTextCursor(cursor);
    } else {
        m_line->setText(qs(text));
        m_line->setCursorPosition(0);
    }
}

int32_t TextBox::SelStart() const
{
    const QString text = qtText();
    int start = 0;
    if (m_plain != nullptr) {
        start = m_plain->textCursor().selectionStart();
    } else {
        // With nothing selected, the caret's position is the start.
        start = m_line->hasSelectedText() ? m_line->selectionStart() : m_line->cursorPosition();
    }
    return programPosition(text, start, MultiLine());
}

void TextBox::setSelStart(int32_t start)
{
    // Negative starts raise error 380; a start past the end is held to the text's end by
    // boxPosition. Moving the start drops any selection.
    if (start < 0) vb::raiseError(380);
    const int at = boxPosition(qtText(), start, MultiLine());
    if (m_plain != nullptr) {
        QTextCursor cursor = m_plain->textCursor();
        cursor.setPosition(at);
        m_plain->setTextCursor(cursor);
    } else {
        m_line->deselect();
        m_line->setCursorPosition(at);
    }
}

int32_t TextBox::SelLength() const
{
    const QString text = qtText();
    if (m_plain != nullptr) {
        const QTextCursor cursor = m_plain->textCursor();
        // Both ends are converted, so a selection spanning one line break is one longer in program
        // terms than in the box.
        return programPosition(text, cursor.selectionEnd(), true) -
               programPosition(text, cursor.selectionStart(), true);
    }
    return static_cast<int32_t>(m_line->selectedText().size());
}

void TextBox::setSelLength(int32_t length)
{
    if (length < 0) vb::raiseError(380);
    const QString text = qtText();
    // The length is measured from the current start in program positions. Example: in "ab\ncd"
    // with start 1 and length 3, the ends are box positions 1 and 3, selecting "b" and the break,
    // which the program sees as "b\r\n", three characters.
    const int32_t start = SelStart();
    const int from = boxPosition(text, start, MultiLine());
    const int to = boxPosition(text, start + length, MultiLine());
    if (m_plain != nullptr) {
        QTextCursor cursor = m_plain->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        m_plain->setTextCursor(cursor);
    } else {
        m_line->setSelection(from, to - from);
    }
}

std::string TextBox::SelText() const
{
    const QString text = qtText();
    if (m_plain != nullptr) {
        const QTextCursor cursor = m_plain->textCursor();
        const int from = cursor.selectionStart();
        // Box positions are used as they are here; only the selected text is converted to CR LF.
        return toProgramLines(text.mid(from, cursor.selectionEnd() - from));
    }
    return ss(m_line->selectedText());
}

void TextBox::setSelText(const std::string& text)
{
    if (m_plain != nullptr) {
        // The document takes the text whether or not the user may type (Locked).
        QTextCursor cursor = m_plain->textCursor();
        // insertText replaces the selection, or inserts at the caret when nothing is selected, and
        // leaves the caret after the new text.
        cursor.insertText(toBoxLines(text));
        m_plain->setTextCursor(cursor);
        return;
    }
    // The single line's text is rebuilt around the selection, so a Locked box takes the program's
    // insert too; the caret ends after the inserted text.
    const QString now = m_line->text();
    const int from = m_line->hasSelectedText() ? m_line->selectionStart() : m_line->cursorPosition();
    const int length = static_cast<int>(m_line->selectedText().size());
    const QString inserted = qs(text);
    m_line->setText(now.left(from) + inserted + now.mid(from + length));
    m_line->setCursorPosition(from + static_cast<int>(inserted.size()));
}

bool TextBox::Locked() const
{
    return m_plain != nullptr ? m_plain->isReadOnly() : m_line->isReadOnly();
}

void TextBox::setLocked(bool locked)
{
    if (m_plain != nullptr)
        m_plain->setReadOnly(locked);
    else
        m_line->setReadOnly(locked);
}

void TextBox::setScrollBars(int16_t bars)
{
    // 0 none, 1 horizontal, 2 vertical, 3 both, by the tests below; other values raise error 380.
    // A single-line box keeps the value and changes nothing.
    if (bars < 0 || bars > 3) vb::raiseError(380);
    m_scrollBars = bars;
    if (m_plain == nullptr) return;  // a single line has no bars
    const bool horizontal = bars == 1 || bars == 3;
    const bool vertical = bars == 2 || bars == 3;
    // Lines must not wrap for a horizontal bar to have anything to scroll.
    m_plain->setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    m_plain->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_plain->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// ---- CheckBox --------------------------------------------------------------------------------

CheckBox::CheckBox(QWidget* parent, const std::string& name, int16_t index)
    : QCheckBox(containerFor(parent)), Control(*this, name, index)
{
    connect(this, &QCheckBox::clicked, this, [this] { raisedByUser(onClick); });
    show();
}

std::string CheckBox::Caption() const { return ss(text()); }
void CheckBox::setCaption(const std::string& caption) { setText(qs(caption)); }

int16_t CheckBox::Value() const
{
    // Partially checked is the grayed value 2.
    switch (checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void CheckBox::setValue(int16_t value)
{
    if (value < 0 || value > 2) vb::raiseError(380);
    // Setting the value the box already has raises no Click; any other valid value raises it
    // inside the assignment.
    if (value == Value()) return;
    setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    raisedByCode(onClick);
}

// The user toggles between checked and unchecked; grayed is the program's to set.
void CheckBox::nextCheckState()
{
    // A click from grayed goes to checked, and no click ever reaches grayed.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// ---- OptionButton ----------------------------------------------------------------------------

OptionButton::OptionButton(QWidget* parent, const std::string& name, int16_t index)
    : QRadioButton(containerFor(parent)), Control(*this, name, index)
{
    connect(this, &QRadioButton::clicked, this, [this] { raisedByUser(onClick); });
    show();
}

std::string OptionButton::Caption() const { return ss(text()); }
void OptionButton::setCaption(const std::string& caption) { setText(qs(caption)); }

void OptionButton::setValue(bool value)
{
    // Setting a cleared button checks it, lets Qt clear the others of its group, then raises
    // Click; clearing a button raises none.
    if (value == isChecked()) return;
    if (value) {
        setChecked(true);
        raisedByCode(onClick);
        return;
    }
    // Qt keeps one button of a group checked; the original lets the program clear them all.
    const bool exclusive = autoExclusive();
    setAutoExclusive(false);
    setChecked(false);
    setAutoExclusive(exclusive);
}

// ---- Frame -----------------------------------------------------------------------------------

Frame::Frame(QWidget* parent, const std::string& name, int16_t index)
    : QGroupBox(containerFor(parent)), Control(*this, name, index)
{
    show();
}

std::string Frame::Caption() const { return ss(title()); }
void Frame::setCaption(const std::string& caption) { setTitle(qs(caption)); }

// ---- ComboBox --------------------------------------------------------------------------------

ComboBox::ComboBox(QWidget* parent, const std::string& name, int16_t style, int16_t index)
    : QComboBox(containerFor(parent)), Control(*this, name, index)
{
    // vbComboDropdownList gives a fixed list; any other style lets the user type.
    setEditable(style != vbComboDropdownList);
    setInsertPolicy(QComboBox::NoInsert);
    // The box starts with nothing chosen.
    setCurrentIndex(-1);
    // activated: the user chose an entry (even the one that was chosen); the program's own
    // changes raise Click in setListIndex.
    connect(this, &QComboBox::activated, this, [this](int) { raisedByUser(onClick); });
    show();
}

void ComboBox::AddItem(const std::string& text, int32_t index)
{
    // Index -1 appends; 0 up to the count inserts before that entry, the count itself appending;
    // anything else raises error 5.
    if (index < -1 || index > count()) vb::raiseError(5);
    const int before = currentIndex();
    const QString typed = currentText();
    insertItem(index < 0 ? count() : index, qs(text));
    // Qt chooses the first entry of an empty box; the original chooses nothing.
    if (before == -1 && currentIndex() != -1) setCurrentIndex(-1);
    // The edit text read before the insert is put back afterwards, so adding entries does not
    // change what an editable box shows.
    if (isEditable()) setEditText(typed);
}

void ComboBox::RemoveItem(int32_t index)
{
    if (index < 0 || index >= count()) vb::raiseError(5);
    // Removing the chosen entry leaves nothing chosen rather than another entry; in an editable
    // box the typed text stays as it was.
    const bool chosen = index == currentIndex();
    const QString typed = currentText();
    removeItem(index);
    if (chosen) setCurrentIndex(-1);
    if (isEditable()) setEditText(typed);
}

void ComboBox::Clear()
{
    clear();
    setCurrentIndex(-1);
    if (isEditable()) clearEditText();
}

std::string ComboBox::List(int32_t index) const
{
    // An index out of range gives "" instead of an error.
    return index >= 0 && index < count() ? ss(itemText(index)) : std::string();
}

void ComboBox::setListIndex(int32_t index)
{
    if (index < -1 || index >= count()) vb::raiseError(380);
    // No Click when the index does not change; -1 clears the choice.
    if (index == currentIndex()) return;
    setCurrentIndex(index);
    raisedByCode(onClick);
}

std::string ComboBox::Text() const { return ss(currentText()); }

void ComboBox::setText(const std::string& text)
{
    if (isEditable()) {
        setEditText(qs(text));
        return;
    }
    // A fixed list can show only one of its entries: the entry findText matches is chosen through
    // setListIndex, raising Click if the choice changes; no match raises error 383.
    const int found = findText(qs(text), Qt::MatchExactly);
    if (found < 0) vb::raiseError(383);
    setListIndex(found);
}

// ---- ListBox ---------------------------------------------------------------------------------

ListBox::ListBox(QWidget* parent, const std::string& name, int16_t index)
    : QListWidget(containerFor(parent)), Control(*this, name, index)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selection is the list's value; Qt's current row moves on mere focus.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { selectionMoved(); });
    show();
}

using events::Quiet;
using events::selectedRow;

void ListBox::selectionMoved()
{
    // Structural changes and the program's own setListIndex hold m_quiet, so only a user's move
    // gets past this check.
    if (m_quiet) return;
    const int32_t now = selectedRow(*this);
    // m_listIndex is the last index reported, so a selection signal that leaves the row unchanged
    // raises nothing.
    if (now == m_listIndex) return;
    m_listIndex = now;
    raisedByUser(onClick);
}

void ListBox::AddItem(const std::string& text, int32_t index)
{
    if (index < -1 || index > count()) vb::raiseError(5);
    Quiet quiet(m_quiet);
    insertItem(index < 0 ? count() : index, qs(text));
    // The stored index is read back from the selected item's row, which moves down when an entry
    // goes in above it, without raising Click.
    m_listIndex = selectedRow(*this);
}

void ListBox::RemoveItem(int32_t index)
{
    if (index < 0 || index >= count()) vb::raiseError(5);
    Quiet quiet(m_quiet);
    // takeItem hands the item over, so it is deleted here; the stored index is then read from
    // whatever stays selected.
    delete takeItem(index);
    m_listIndex = selectedRow(*this);
}

void ListBox::Clear()
{
    Quiet quiet(m_quiet);
    clear();
    m_listIndex = -1;
}

std::string ListBox::List(int32_t index) const
{
    // An index out of range gives "" instead of an error.
    return index >= 0 && index < count() ? ss(item(index)->text()) : std::string();
}

void ListBox::setListIndex(int32_t index)
{
    if (index < -1 || index >= count()) vb::raiseError(380);
    // Compares with the stored index, not Qt's row, and raises Click only after the quiet block
    // has ended, once the selection is in place.
    if (index == m_listIndex) return;
    {
        Quiet quiet(m_quiet);
        if (index == -1) {
            clearSelection();
        } else {
            // ClearAndSelect makes the row both the current one and the only one selected.
            setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
            scrollToItem(item(index));
        }
    }
    m_listIndex = index;
    raisedByCode(onClick);
}

void ListBox::setHorizontalExtent(int32_t pixels)
{
    // A negative extent counts as 0, which never shows the bar.
    m_extent = std::max(pixels, 0);
    updateGeometries();
}

// The sideways range is the extent the program set, not the width of the rows: rows wider
// than the extent are cut off, as in the original.
void ListBox::updateGeometries()
{
    QScrollBar* bar = horizontalScrollBar();
    // The scroll position is read before Qt's layout and put back at the end, where setValue
    // clamps it to the new range.
    const int position = bar->value();
    {
        // The view's own range (the rows' width) is never shown: the signal would lay the view
        // out for it.
        const QSignalBlocker quiet(bar);
        QListWidget::updateGeometries();
    }
    // The bar is there only while the extent is wider than the list. The view's own "as needed"
    // goes by the rows' width and fights the extent's range, each side laying the view out
    // anew without end, so the choice is made here, once per width. Showing the bar can only
    // narrow the list (by bringing the upright bar) and hiding it only widen it, so the choice
    // holds once made.
    QScrollBar* upright = verticalScrollBar();
    // The usable width leaves out the upright bar while it is shown. Example: contents 200 wide
    // with a 16-pixel upright bar gives 184; an extent of 300 turns the bar on, one of 150 turns
    // it off.
    const int width = contentsRect().width() - (upright->isVisibleTo(this) ? upright->width() : 0);
    const Qt::ScrollBarPolicy policy = m_extent > width ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // m_choosingBar stops the nested layout run from changing the policy again.
    if (policy != horizontalScrollBarPolicy() && !m_choosingBar) {
        m_choosingBar = true;
        setHorizontalScrollBarPolicy(policy);  // lays the view out, coming back here
        m_choosingBar = false;
    }
    const int visible = viewport()->width();
    // The range covers only what lies beyond the view. Example: an extent of 300 with a viewport
    // 184 wide gives a range of 0 to 116 and a page step of 184.
    bar->setRange(0, std::max(0, m_extent - visible));
    bar->setPageStep(std::max(1, visible));
    bar->setValue(position);
}

// ---- PictureBox ------------------------------------------------------------------------------

PictureBox::PictureBox(QWidget* parent, const std::string& name, int16_t index)
    : QFrame(containerFor(parent)), Control(*this, name, index)
{
    // Panels stacked on one another: the one in front must hide the others completely.
    setAutoFillBackground(true);
    // A picture box starts with a single fixed border, set through the same setter a later change
    // uses.
    setBorderStyle(1);
    show();
}

void PictureBox::setBorderStyle(int16_t style) { applyBorderStyle(*this, style); }

void PictureBox::ZOrder(int16_t position)
{
    // 0 brings the box in front of its siblings; any other value sends it behind them.
    if (position == 0)
        raise();
    else
        lower();
}

void PictureBox::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // The frame is drawn first; the picture then goes inside the border at its natural size,
    // clipped to it.
    if (m_picture.isNull()) return;
    QPainter painter(this);
    painter.setClipRect(contentsRect());
    painter.drawPixmap(contentsRect().topLeft(), m_picture);
}

// ---- Image -----------------------------------------------------------------------------------

Image::Image(QWidget* parent, const std::string& name, int16_t index)
    : QWidget(containerFor(parent)), Control(*this, name, index)
{
    show();
}

void Image::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void Image::setStretch(bool on)
{
    m_stretch = on;
    update();
}

void Image::paintEvent(QPaintEvent*)
{
    // With stretch on, the picture is scaled to the whole widget; otherwise it is drawn at its
    // natural size from the top left.
    if (m_picture.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_stretch)
        painter.drawPixmap(rect(), m_picture);
    else
        painter.drawPixmap(0, 0, m_picture);
}

// ---- Line ------------------------------------------------------------------------------------

Line::Line(QWidget* parent, const std::string& name, int16_t index)
    : QWidget(containerFor(parent)), Control(*this, name, index), m_colour(vbWindowText)
{
    // A line takes neither mouse events nor focus, so clicks reach whatever lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    place();
    show();
}

void Line::setX1(double twips)
{
    m_x1 = twips;
    place();
}

void Line::setY1(double twips)
{
    m_y1 = twips;
    place();
}

void Line::setX2(double twips)
{
    m_x2 = twips;
    place();
}

void Line::setY2(double twips)
{
    m_y2 = twips;
    place();
}

void Line::setBorderColor(int32_t colour)
{
    m_colour = colour;
    update();
}

// The widget covers exactly the pixels of the line, so it hides nothing beside it.
void Line::place()
{
    const int x1 = pixelsX(m_x1);
    const int y1 = pixelsY(m_y1);
    const int x2 = pixelsX(m_x2);
    const int y2 = pixelsY(m_y2);
    // The +1 keeps a level or upright line one pixel thick instead of zero. Example: from (10, 5)
    // to (40, 5) in pixels gives a widget at (10, 5), 31 wide and 1 high.
    setGeometry(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
    update();
}

void Line::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(colourOf(m_colour), 1));
    const QPoint origin = pos();
    // The ends are recomputed from the twips and made relative to the widget's position, so the
    // line runs corner to corner of the box that place() set.
    const QPoint from(pixelsX(m_x1) - origin.x(), pixelsY(m_y1) - origin.y());
    const QPoint to(pixelsX(m_x2) - origin.x(), pixelsY(m_y2) - origin.y());
    painter.drawLine(from, to);
}

Control& controlArrayItem(const Form& form, const std::string& name, int16_t index)
{
    // The first control in Controls() order with both the index and the name is taken; no match
    // raises error 340 with the index in the message.
    for (Control* control : form.Controls()) {
        if (control->Index() == index && control->Name() == name) return *control;
    }
    vb::Err().Raise(340, std::nullopt,
                    "Control array element '" + std::to_string(index) + "' doesn't exist");
}

// ---- Timer -----------------------------------------------------------------------------------

Timer::Timer(QObject* parent, const std::string& name, int16_t index)
    : QObject(parent), Control(*this, name, index)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void Timer::setInterval(int32_t milliseconds)
{
    // Interval 0 is allowed and keeps the timer stopped; values below 0 or above 65535 raise error
    // 380.
    if (milliseconds < 0 || milliseconds > 65535) vb::raiseError(380);
    m_interval = milliseconds;
    apply();
}

void Timer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    apply();
}

// Setting either property starts the count again, as the original's timer does.
void Timer::apply()
{
    // start() on a running QTimer restarts it, which is what makes a property change reset the
    // count.
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

void Timer::tick()
{
    // A handler that yields to the event loop must not find itself called again inside.
    if (m_inTick) return;
    // A form that is no longer loaded gets no ticks, though the QTimer keeps running.
    if (Form* form = formOf(this); form != nullptr && !form->isLoaded()) return;
    m_inTick = true;
    // Clears the flag on leaving by any path, an exception out of the handler included.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_inTick};
    raisedByUser(onTimer);
}

// ---- Menu ------------------------------------------------------------------------------------

Menu::Menu(Form* form, const std::string& name, const std::string& caption, int16_t index)
    : QAction(form), Control(*this, name, index), m_form(form)
{
    setCaption(caption);
    // A top-level menu goes on the form's menu bar; its items go into the submenu that submenu()
    // makes on demand.
    form->menuBar()->addAction(this);
    connect(this, &QAction::triggered, this, [this] { clicked(); });
}

Menu::Menu(Menu* parent, const std::string& name, const std::string& caption, int16_t index)
    : QAction(parent), Control(*this, name, index), m_form(parent->m_form)
{
    setCaption(caption);
    parent->submenu()->addAction(this);
    connect(this, &QAction::triggered, this, [this] { clicked(); });
}

QMenu* Menu::submenu()
{
    if (m_submenu == nullptr) {
        // The submenu is made when the first item is added, parented to the form, and attached so
        // that the action opens it.
        m_submenu = new QMenu(m_form);
        m_submenu->setTitle(text());
        setMenu(m_submenu);
    }
    return m_submenu;
}

std::string Menu::Caption() const { return m_caption; }

void Menu::setCaption(const std::string& caption)
{
    m_caption = caption;
    // Some styles draw a separator's text as a section heading; the original's "-" is a bare line.
    const bool line = caption == "-";
    setSeparator(line);
    setText(line ? QString() : qs(caption));
    // An existing submenu's title follows the caption.
    if (m_submenu != nullptr) m_submenu->setTitle(qs(caption));
}

void Menu::click()
{
    // A click by code does nothing on a disabled item, just as the user could not click it.
    if (isEnabled()) clicked();
}

void Menu::clicked()
{
    // A checkable action flips its own mark before it reports the click; here only the
    // program's code moves the mark, so the handler sees it as the program left it.
    if (isCheckable() && isChecked() != m_checked) QAction::setChecked(m_checked);
    raisedByUser(onClick);
}

void Menu::setChecked(bool checked)
{
    // Setting the mark makes the item checkable from then on, and m_checked records the mark that
    // clicked() puts back.
    setCheckable(true);
    m_checked = checked;
    QAction::setChecked(checked);
}

void Menu::setShortcut(const std::string& keys)
{
    // The keys are read in Qt's portable text form, such as "Ctrl+S".
    QAction::setShortcut(QKeySequence::fromString(qs(keys), QKeySequence::PortableText));
}

}  // namespace ui
