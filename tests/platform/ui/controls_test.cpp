/*
 * Checks the Qt-backed form controls against the program's rules. These rules cover when Click is
 * raised (on a change made by code or on the user's choice, but not on adding, removing or
 * clearing), and how lists keep their chosen entry as rows move. They also cover how TextBox
 * selection counts a CR LF as two characters, label captions, borders, stacking order, placement
 * in twips, timers and menus. Each test builds controls on the fixture's Form and counts handler
 * runs in clicks. Rejected property values are checked through errorOf, which gives the runtime
 * error number raised.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/err.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/twips.h"
#include "tests/support/menu_look.h"
#include "tests/support/runtime_error_of.h"
#include "tests/support/ui_fixture.h"

namespace {

using testsupport::errorOf;

// Each test gets a new form, and controls created with it as parent appear in its Controls list.
class ControlsTest : public testsupport::UiTest {
protected:
    ui::Form* form = new ui::Form("frmControls");
    int clicks = 0;
};

TEST_F(ControlsTest, CheckBoxValueFromCodeRaisesClickOnlyWhenItChanges)
{
    auto* check = new ui::CheckBox(form, "chkWarn");
    check->onClick = [&] { ++clicks; };

    check->setValue(1);
    EXPECT_EQ(clicks, 1);
    check->setValue(1);
    EXPECT_EQ(clicks, 1);
    check->setValue(2);
    EXPECT_EQ(check->Value(), 2);
    EXPECT_EQ(clicks, 2);
    check->setValue(0);
    EXPECT_EQ(clicks, 3);

    EXPECT_EQ(errorOf([&] { check->setValue(3); }), 380);
    EXPECT_EQ(check->Value(), 0);
    EXPECT_EQ(clicks, 3);
}

// Counting clicks: two user clicks, then setValue(2) from 0, then a click that moves grayed to 1
// gives four.
TEST_F(ControlsTest, CheckBoxTheUserTogglesBetweenCheckedAndUnchecked)
{
    auto* check = new ui::CheckBox(form, "chkWarn");
    check->onClick = [&] { ++clicks; };
    check->click();
    EXPECT_EQ(check->Value(), 1);
    check->click();
    EXPECT_EQ(check->Value(), 0);
    check->setValue(2);
    check->click();  // grayed is never the user's choice
    EXPECT_EQ(check->Value(), 1);
    EXPECT_EQ(clicks, 4);
}

TEST_F(ControlsTest, OptionButtonValueFromCodeRaisesClickAndClearsTheOthers)
{
    // Both buttons share the group name "Orientation" with indexes 0 and 1. Choosing one clears
    // the other without raising the other's Click.
    auto* portrait = new ui::OptionButton(form, "Orientation", 0);
    auto* landscape = new ui::OptionButton(form, "Orientation", 1);
    std::vector<int> clicked;
    portrait->onClick = [&] { clicked.push_back(0); };
    landscape->onClick = [&] { clicked.push_back(1); };

    portrait->setValue(true);
    landscape->setValue(true);
    landscape->setValue(true);  // no change, no Click
    EXPECT_EQ(clicked, (std::vector<int>{0, 1}));
    EXPECT_FALSE(portrait->Value());

    landscape->setValue(false);  // the program may clear them all
    EXPECT_FALSE(landscape->Value());
    EXPECT_FALSE(portrait->Value());
    EXPECT_EQ(landscape->Index(), 1);
}

// An index inserts before that row. "To help…" at 0 pushes "View local…" to 1, then "View error…"
// at 1 pushes it to 2, and "last" is appended. Reading past the end gives "", but inserting at 6
// into 4 rows raises error 5.
TEST_F(ControlsTest, ComboBoxAddItemPlacesEntriesAndChoosesNothing)
{
    auto* combo = new ui::ComboBox(form, "Combo1");
    combo->AddItem("View local system information", 0);
    combo->AddItem("To help resolve the problem, please enter what you were doing.", 0);
    combo->AddItem("View error context and procedure trace", 1);
    combo->AddItem("last");

    EXPECT_EQ(combo->ListIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    ASSERT_EQ(combo->ListCount(), 4);
    EXPECT_EQ(combo->List(0), "To help resolve the problem, please enter what you were doing.");
    EXPECT_EQ(combo->List(1), "View error context and procedure trace");
    EXPECT_EQ(combo->List(2), "View local system information");
    EXPECT_EQ(combo->List(3), "last");
    EXPECT_EQ(combo->List(4), "");
    EXPECT_EQ(errorOf([&] { combo->AddItem("too far", 6); }), 5);
}

// Click comes only when the index changes: 1, 1, 3 gives {1, 3}. Indexes 4 and -2 raise 380. Text
// not in the list raises 383, while listed text selects its row and raises Click.
TEST_F(ControlsTest, ComboBoxListIndexFromCodeRaisesClick)
{
    auto* combo = new ui::ComboBox(form, "Combo1");
    for (const char* entry : {"zero", "one", "two", "three"}) combo->AddItem(entry);
    std::vector<int32_t> seen;
    combo->onClick = [&] { seen.push_back(combo->ListIndex()); };

    combo->setListIndex(1);
    combo->setListIndex(1);
    combo->setListIndex(3);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(combo->Text(), "three");

    EXPECT_EQ(errorOf([&] { combo->setListIndex(4); }), 380);
    EXPECT_EQ(errorOf([&] { combo->setListIndex(-2); }), 380);
    EXPECT_EQ(errorOf([&] { combo->setText("four"); }), 383);
    combo->setText("two");
    EXPECT_EQ(seen.back(), 2);
}

// Tracing the removals: zero, one, two, three with "two" chosen. Removing 3 keeps index 2, and
// removing 0 shifts it to 1. Removing the chosen row leaves -1 and only "one". Index 1 then no
// longer exists, which raises error 5.
TEST_F(ControlsTest, ComboBoxRemovingOrClearingRaisesNoClick)
{
    auto* combo = new ui::ComboBox(form, "Combo1");
    for (const char* entry : {"zero", "one", "two", "three"}) combo->AddItem(entry);
    combo->setListIndex(2);
    combo->onClick = [&] { ++clicks; };

    combo->RemoveItem(3);  // after the chosen one
    EXPECT_EQ(combo->ListIndex(), 2);
    combo->RemoveItem(0);  // before it: the same entry stays chosen
    EXPECT_EQ(combo->ListIndex(), 1);
    EXPECT_EQ(combo->Text(), "two");
    combo->RemoveItem(1);  // the chosen one
    EXPECT_EQ(combo->ListIndex(), -1);
    EXPECT_EQ(errorOf([&] { combo->RemoveItem(1); }), 5);
    combo->Clear();
    EXPECT_EQ(combo->ListCount(), 0);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ControlsTest, DropdownComboKeepsItsTypedTextWhenEntriesAreAdded)
{
    // The vbComboDropdown style takes free text, so unlisted text is accepted and survives AddItem
    // until a row is chosen.
    auto* errText = new ui::ComboBox(form, "errText", ui::vbComboDropdown);
    errText->setText("errText");
    errText->AddItem("Division by zero");
    EXPECT_EQ(errText->Text(), "errText");
    EXPECT_EQ(errText->ListIndex(), -1);
    errText->setListIndex(0);
    EXPECT_EQ(errText->Text(), "Division by zero");
}

TEST_F(ControlsTest, ComboBoxTheUsersChoiceRaisesClick)
{
    auto* combo = new ui::ComboBox(form, "Combo1");
    for (const char* entry : {"zero", "one"}) combo->AddItem(entry);
    combo->onClick = [&] { ++clicks; };
    // A Down key on a combo with nothing chosen moves to row 0 and counts as the user's choice.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(combo, &down);
    EXPECT_EQ(combo->ListIndex(), 0);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, ListBoxListIndexFromCodeRaisesClickAndAddingDoesNot)
{
    // After "b", then "a" at 0, then "c", the rows are a, b, c.
    auto* list = new ui::ListBox(form, "qvCtrlCalls");
    std::vector<int32_t> seen;
    list->onClick = [&] { seen.push_back(list->ListIndex()); };
    list->AddItem("b");
    list->AddItem("a", 0);
    list->AddItem("c");
    EXPECT_EQ(list->ListIndex(), -1);
    EXPECT_TRUE(seen.empty());

    list->setListIndex(2);
    list->setListIndex(2);
    // Inserting at 0 moves the selection from 2 to 3 without raising Click. Setting -1 then clears
    // it and does raise Click.
    list->AddItem("first", 0);  // the selected row moves down with its entry
    EXPECT_EQ(list->ListIndex(), 3);
    EXPECT_EQ(list->List(3), "c");
    list->setListIndex(-1);
    EXPECT_EQ(seen, (std::vector<int32_t>{2, -1}));

    list->setListIndex(0);
    list->Clear();
    EXPECT_EQ(list->ListIndex(), -1);
    EXPECT_EQ(list->ListCount(), 0);
    EXPECT_EQ(seen.size(), 3u);  // clearing raised nothing
    // With no rows, even index 0 is out of range.
    EXPECT_EQ(errorOf([&] { list->setListIndex(0); }), 380);
}

TEST_F(ControlsTest, ListBoxTheUsersSelectionRaisesClick)
{
    auto* list = new ui::ListBox(form, "lstLines");
    list->AddItem("one");
    list->AddItem("two");
    list->onClick = [&] { ++clicks; };
    // setCurrentRow goes through the widget as a user's click would, not through setListIndex.
    list->setCurrentRow(1);  // what a click on the row does
    EXPECT_EQ(list->ListIndex(), 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, ListBoxScrollsSidewaysToTheExtentItIsGiven)
{
    auto* list = new ui::ListBox(form, "qvCtrlCalls");
    // Move takes twips, at 15 per pixel here.
    ui::Move(*list, 0, 45, 3000, 2010);  // 200 x 134 pixels
    list->AddItem("Sub Command5_Click()");
    form->Show();
    const int visible = list->viewport()->width();

    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    list->setHorizontalExtent(1000);
    // The scroll range is the extent minus the visible width, whatever the rows hold.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 1000 - visible);
    list->AddItem("another row");  // a new layout keeps the extent
    QCoreApplication::processEvents();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 1000 - visible);
    list->setHorizontalExtent(0);
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

// The sideways bar comes and goes as a Windows list's does: shown only while the extent is wider
// than the list, whatever rows come and go (some of them wider than the list, some needing the
// upright bar).
TEST_F(ControlsTest, ListBoxShowsTheSidewaysBarOnlyWhileTheExtentIsWiderThanTheList)
{
    auto* list = new ui::ListBox(form, "List1");
    ui::Move(*list, 0, 45, 3000, 2010);  // 200 x 134 pixels
    form->Show();
    const struct {
        int32_t extent;
        int rows;
        int rowLength;
    } cases[] = {
        {50, 1, 5}, {50, 60, 5}, {50, 3, 400}, {1000, 1, 5}, {1000, 60, 400},
        {120000, 60, 5}, {120000, 2, 400}, {0, 60, 400},
    };
    // Each case clears the list and refills it. Sixty rows force the upright bar, which narrows
    // the viewport, so the width is read only after pending layout events run. Rows 400 characters
    // long must not widen the range, which comes from the extent alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.extent) + " with " + std::to_string(c.rows) + " rows");
        list->Clear();
        list->setHorizontalExtent(c.extent);
        for (int i = 0; i < c.rows; ++i) list->AddItem(std::string(static_cast<size_t>(c.rowLength), 'w'));
        QCoreApplication::processEvents();
        const int visible = list->viewport()->width();
        QScrollBar* bar = list->horizontalScrollBar();
        EXPECT_EQ(bar->isVisibleTo(list), c.extent > visible);
        EXPECT_EQ(bar->maximum(), std::max(0, c.extent - visible));
        // Removing a row lays the list out again, and the bar must still follow the extent against
        // the new width.
        list->RemoveItem(0);  // a row going lays the list out again
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->isVisibleTo(list), c.extent > list->viewport()->width());
    }
}

// start and length count the program's characters, where a CR LF counts as two.
struct SelCase {
    bool multiLine;
    std::string text;
    int32_t start;
    int32_t length;
    std::string insert;
    std::string expected;
};

TEST_F(ControlsTest, TextBoxSelectionWorksInTheProgramsCharacters)
{
    // Tracing "ab\r\ncd": start 4, length 2 selects "cd" and replaces it with "XY". Start 0,
    // length 4 removes "ab\r\n". A start or length past the end stops at the end.
    const SelCase cases[] = {
        {false, "abc", 32000, 0, "def", "abcdef"},            // beyond the end appends
        {true, "one\r\ntwo\r\n", 32000, 0, "three\r\n", "one\r\ntwo\r\nthree\r\n"},
        {true, "ab\r\ncd", 4, 2, "XY", "ab\r\nXY"},            // a line break counts two
        {true, "ab\r\ncd", 0, 4, "", "cd"},
        {false, "hello", 1, 3, "ipp", "hippo"},
        {false, "hello", 2, 50, "", "he"},
    };
    for (const SelCase& c : cases) {
        SCOPED_TRACE(c.text + " at " + std::to_string(c.start));
        // Each case gets a new box and deletes it at the end, so boxes from earlier cases don't
        // pile up on the form.
        auto* box = new ui::TextBox(form, "Text1", c.multiLine);
        box->setText(c.text);
        EXPECT_EQ(box->Text(), c.text);
        box->setSelStart(c.start);
        box->setSelLength(c.length);
        box->setSelText(c.insert);
        EXPECT_EQ(box->Text(), c.expected);
        delete box;
    }
}

TEST_F(ControlsTest, TextBoxReportsTheSelectionInTheProgramsCharacters)
{
    auto* box = new ui::TextBox(form, "qvCtrlArgs", true);
    box->setText("System information not available.\r\nsecond");
    EXPECT_EQ(box->SelStart(), 0);
    // "System information not available." is 33 characters and the CR LF takes 33 and 34, so
    // "second" starts at 35.
    box->setSelStart(35);
    box->setSelLength(6);
    EXPECT_EQ(box->SelStart(), 35);
    EXPECT_EQ(box->SelLength(), 6);
    EXPECT_EQ(box->SelText(), "second");
    box->setSelStart(0);
    box->setSelLength(static_cast<int32_t>(box->Text().size()));
    EXPECT_EQ(box->SelText(), box->Text());
    EXPECT_EQ(errorOf([&] { box->setSelStart(-1); }), 380);
}

// Locked makes the box read-only to the user, but setSelText from code still writes. ScrollBars 3
// turns off wrapping, and 4 raises 380.
TEST_F(ControlsTest, ALockedTextBoxStillTakesTheProgramsText)
{
    auto* box = new ui::TextBox(form, "qvCtrlArgs", true);
    box->setLocked(true);
    box->setScrollBars(3);
    box->setSelStart(32000);
    box->setSelText("Windows version 4.0\r\n");
    EXPECT_EQ(box->Text(), "Windows version 4.0\r\n");
    EXPECT_TRUE(box->plainTextEdit()->isReadOnly());
    EXPECT_EQ(box->plainTextEdit()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(errorOf([&] { box->setScrollBars(4); }), 380);
}

TEST_F(ControlsTest, LabelShowsItsCaptionAsPlainTextWithoutAccessMarks)
{
    auto* label = new ui::Label(form, "lblErrCnt");
    // Caption keeps the raw text. The shown text drops each single "&" mark, turns "&&" into "&",
    // and shows the tags literally.
    label->setCaption("<b>R&&D</b> &Module");
    EXPECT_EQ(label->Caption(), "<b>R&&D</b> &Module");
    EXPECT_EQ(label->text(), "<b>R&D</b> Module");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(ControlsTest, LabelBreaksItsLineAtALoneCarriageReturnAsAtCrLf)
{
    // Measured as laid out, at a width that fits every line: the lines the label shows.
    auto linesShown = [&](const std::string& caption) {
        auto* label = new ui::Label(form, "lblInfo");
        label->setCaption(caption);
        // Line count is judged by the height the label needs at 400 pixels, a width at which no
        // line wraps.
        const int height = label->heightForWidth(400);
        delete label;
        return height;
    };
    const int one = linesShown("Tarnwick");
    const int two = linesShown("Tarnwick\nBulwark");
    const int three = linesShown("Tarnwick\n\nBulwark");
    ASSERT_LT(one, two);
    ASSERT_LT(two, three);
    struct Row {
        const char* caption;
        int height;
    };
    // A lone CR must break like a CR LF, and each CR adds a line, so "\r\r" and "\r\n\r" both give
    // three lines.
    for (const Row& row : {Row{"Tarnwick\rBulwark", two}, Row{"Tarnwick\r\nBulwark", two},
                           Row{"Tarnwick\r\rBulwark", three}, Row{"Tarnwick\r\n\rBulwark", three}}) {
        EXPECT_EQ(linesShown(row.caption), row.height) << testing::PrintToString(row.caption);
    }
    auto* label = new ui::Label(form, "lblInfo");
    label->setCaption("v4.0\rTools");
    // The break is only in the display; the caption is stored unchanged.
    EXPECT_EQ(label->Caption(), "v4.0\rTools");
}

TEST_F(ControlsTest, LabelBackStyleOnlyChoosesBetweenTransparentAndOpaque)
{
    // Every mix of border and visibility is tried, so BackStyle can be seen to change only the
    // background fill.
    for (int16_t border : {0, 1}) {
        for (bool hidden : {false, true}) {
            for (int16_t back : {1, 0}) {
                SCOPED_TRACE("BorderStyle " + std::to_string(border) + (hidden ? ", hidden" : "") +
                             ", BackStyle " + std::to_string(back));
                auto* label = new ui::Label(form, "lblStatus");
                label->setBorderStyle(border);
                label->setHidden(hidden);
                const int frame = label->frameStyle();
                label->setBackStyle(back);
                EXPECT_EQ(label->autoFillBackground(), back == 1);
                EXPECT_EQ(label->frameStyle(), frame) << "the border changed";
                EXPECT_EQ(label->isHidden(), hidden) << "the label was shown or hidden";
                EXPECT_EQ(errorOf([&] { label->setBackStyle(2); }), 380);
                delete label;
            }
        }
    }
}

TEST_F(ControlsTest, LabelsAndPictureBoxesHaveNoBorderOrASunkenOne)
{
    auto* label = new ui::Label(form, "lblStatus");
    auto* picture = new ui::PictureBox(form, "Picture1");
    const std::vector<std::pair<std::string, std::function<void(int16_t)>>> controls = {
        {"label", [&](int16_t style) { label->setBorderStyle(style); }},
        {"picture box", [&](int16_t style) { picture->setBorderStyle(style); }}};
    // The same frames as the two setters above, in the same order, so index i pairs each setter
    // with its widget.
    const std::vector<QFrame*> frames = {label, picture};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(controls[i].first);
        controls[i].second(1);
        EXPECT_EQ(frames[i]->frameStyle(), QFrame::Panel | QFrame::Sunken);
        EXPECT_EQ(frames[i]->lineWidth(), 1);
        controls[i].second(0);
        EXPECT_EQ(frames[i]->frameStyle(), QFrame::NoFrame);
        // A rejected style 2 leaves the frame as it was.
        EXPECT_EQ(errorOf([&] { controls[i].second(2); }), 380);
        EXPECT_EQ(frames[i]->frameStyle(), QFrame::NoFrame);
    }
}

TEST_F(ControlsTest, PictureBoxZOrderBringsAPanelToTheFront)
{
    std::vector<ui::PictureBox*> panels;
    for (int16_t i = 0; i < 4; ++i) {
        panels.push_back(new ui::PictureBox(form, "Picture1", i));
        ui::Move(*panels.back(), 105, 1110, 7905, 2200);
    }
    // All four panels cover the same area, and the one created last is on top.
    const QPoint inside = panels[0]->geometry().center();
    EXPECT_EQ(form->client()->childAt(inside), panels[3]);
    // ZOrder(0) raises panel 1 to the front. ZOrder(1) then sends it to the back, which leaves
    // panel 3 on top again.
    panels[1]->ZOrder(0);
    EXPECT_EQ(form->client()->childAt(inside), panels[1]);
    panels[1]->ZOrder(1);
    EXPECT_EQ(form->client()->childAt(inside), panels[3]);
}

TEST_F(ControlsTest, ControlsAreNamedListedInOrderAndPlacedInTwips)
{
    auto* combo = new ui::ComboBox(form, "Combo1");
    auto* panel = new ui::PictureBox(form, "Picture1", 2);
    auto* text = new ui::TextBox(panel, "Text1");
    auto* timer = new ui::Timer(form, "tmrPoll");
    ui::Move(*text, 0, 15, 7185, 1890);

    // Twips divide by 15: 15, 7185 and 1890 become 1, 479 and 126 pixels. Width turns the 479
    // pixels back into 7185.
    EXPECT_EQ(text->geometry(), QRect(0, 1, 479, 126));
    EXPECT_DOUBLE_EQ(ui::Width(*text), 7185);
    EXPECT_EQ(text->parentWidget(), panel);
    EXPECT_EQ(combo->parentWidget(), form->client());

    std::vector<std::string> names;
    // Controls lists all of the form's controls in creation order, including a TextBox inside a
    // panel and the Timer.
    for (ui::Control* control : form->Controls()) names.push_back(control->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Combo1", "Picture1", "Text1", "tmrPoll"}));
    EXPECT_EQ(panel->Index(), 2);
    EXPECT_NE(dynamic_cast<ui::Timer*>(form->Controls().back()), nullptr);
    EXPECT_EQ(timer->objectName(), "tmrPoll");
}

TEST_F(ControlsTest, ControlsKeepTheirOwnVisibleWhileTheFormIsHidden)
{
    auto* button = new ui::CommandButton(form, "qvHelp");
    // Visible reports the control's own setting, not whether it is on screen; loading the form
    // does not show it.
    EXPECT_TRUE(button->Visible());
    button->setVisible(false);
    EXPECT_FALSE(button->Visible());
    form->Load();
    EXPECT_FALSE(form->Visible());
}

TEST_F(ControlsTest, ATimerTicksOnALoadedFormAndRejectsAnImpossibleInterval)
{
    auto* timer = new ui::Timer(form, "tmrPoll");
    // 65536 and -1 lie outside the accepted range and raise 380.
    EXPECT_EQ(errorOf([&] { timer->setInterval(65536); }), 380);
    EXPECT_EQ(errorOf([&] { timer->setInterval(-1); }), 380);

    form->Load();
    QEventLoop loop;
    // The handler disables its timer, so it ticks exactly once.
    timer->onTimer = [&] {
        ++clicks;
        timer->setEnabled(false);
        loop.quit();
    };
    timer->setInterval(1);
    // Bounded, in case the timer never fires: the loop is left by the failing test.
    QTimer::singleShot(5000, &loop, [&] {
        ADD_FAILURE() << "the timer did not tick";
        loop.quit();
    });
    loop.exec();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, MenusCarryCaptionsStatesAndShortcuts)
{
    auto* file = new ui::Menu(form, "mnuFile", "&File");
    auto* open = new ui::Menu(file, "mnuOpen", "&Open...");
    auto* line = new ui::Menu(file, "mnuSep", "-");
    auto* start = new ui::Menu(file, "mnuStart", "&Start");
    open->setShortcut("Ctrl+O");
    start->setChecked(true);
    start->setEnabled(false);
    open->onClick = [&] { ++clicks; };

    // The "-" item counts as an action too, so the File menu has three.
    EXPECT_EQ(file->menu()->actions().size(), 3);
    EXPECT_TRUE(line->isSeparator());
    EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_TRUE(start->Checked());
    EXPECT_FALSE(start->Enabled());
    EXPECT_EQ(form->menuBar()->actions().front(), file);
    open->trigger();
    EXPECT_EQ(clicks, 1);
}

// "-" is a plain line, whenever it is given; another caption makes the item an item again.
TEST_F(ControlsTest, ADashCaptionIsDrawnAsAPlainSeparator)
{
    auto* file = new ui::Menu(form, "mnuFile", "&File");
    new ui::Menu(file, "mnuOpen", "&Open...");
    auto* made = new ui::Menu(file, "mnuSep", "-");
    new ui::Menu(file, "mnuSave", "&Save");
    auto* later = new ui::Menu(file, "mnuLater", "&Print...");
    new ui::Menu(file, "mnuPreview", "Pre&view");
    auto* back = new ui::Menu(file, "mnuBack", "-");
    new ui::Menu(file, "mnuExit", "E&xit");
    // A separator made by a later caption change must look the same as one made at creation, and
    // "&Recent" turns a separator back into an item.
    later->setCaption("-");
    back->setCaption("&Recent");

    for (ui::Menu* line : {made, later}) {
        EXPECT_EQ(line->Caption(), "-");
        EXPECT_TRUE(testsupport::drawnAsPlainSeparator(*file->menu(), line)) << line->Name();
    }
    EXPECT_FALSE(back->isSeparator());
    // The item's text keeps its "&" access mark.
    EXPECT_EQ(back->text(), "&Recent");
}

// A click reaches the handler with the mark as the program last set it; only code moves it.
TEST_F(ControlsTest, ACheckedMenuItemKeepsItsMarkUntilCodeSetsIt)
{
    auto* view = new ui::Menu(form, "mnuView", "&View");
    auto* pin = new ui::Menu(view, "mnuPin", "&Pin");
    const struct {
        bool before;
        bool handlerSets;  // false: the handler leaves the mark alone
        bool after;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, false}};
    for (const auto& c : cases) {
        pin->setChecked(c.before);
        // seen starts as the opposite of the expected value, so a handler that never runs fails
        // the check.
        bool seen = !c.before;
        pin->onClick = [&] {
            seen = pin->Checked();
            if (c.handlerSets) pin->setChecked(!pin->Checked());
        };
        pin->trigger();
        EXPECT_EQ(seen, c.before) << c.before << c.handlerSets;
        EXPECT_EQ(pin->Checked(), c.after) << c.before << c.handlerSets;
    }
}

TEST_F(ControlsTest, ClickRunsAnEnabledItemsCommandAndLetsItsExceptionThrough)
{
    auto* file = new ui::Menu(form, "mnuFile", "&File");
    auto* exit = new ui::Menu(file, "mnuExit", "E&xit");
    struct Leaving {};
    int runs = 0;
    exit->onClick = [&] {
        ++runs;
        throw Leaving{};
    };
    // click must let the handler's exception through instead of catching it.
    EXPECT_THROW(exit->click(), Leaving);
    EXPECT_EQ(runs, 1);
    exit->setEnabled(false);
    // A disabled item's click returns without running the handler.
    EXPECT_NO_THROW(exit->click());
    EXPECT_EQ(runs, 1) << "a disabled item ran its command";
}

}  // namespace
