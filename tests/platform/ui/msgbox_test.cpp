/*
 * Checks the message and input boxes in three ways. The first uses a recording fake, reached as
 * `boxes` through the UiTest fixture: it is given answers in advance and keeps a copy of each box
 * shown. The second uses `describeMessageBox` and `unattendedReply`, which work out a box and its
 * answer without showing anything. The third uses real Qt dialogs, with `whenModal` scheduling
 * code to run once the modal dialog is up. The real-dialog fixture installs a null backend for its
 * lifetime and then puts the fixture's backend back. A death test makes the same calls in a fresh
 * process that has no widget application and matches what reaches standard error.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/runtime/trap.h"
#include "platform/ui/msgbox.h"
#include "tests/support/ui_fixture.h"

namespace {

using ui::BoxIcon;
using Replies = std::vector<int16_t>;

// The expected result of one style number: the replies of its buttons in order, its icon, the
// default button and the reply Esc gives.
struct StyleCase {
    int32_t style;
    Replies buttons;
    BoxIcon icon;
    // An index into `buttons`, not a reply code; style 3+256 gives 1, which is No.
    std::size_t defaultButton;
    // Empty where Esc must not close the box at all.
    std::optional<int16_t> escape;
};

// Lets gtest name a failing parameter by its style number instead of printing the struct's raw
// bytes.
std::ostream& operator<<(std::ostream& out, const StyleCase& c) { return out << "style " << c.style; }

// Parameterised over StyleCase; the UiTest base supplies the `boxes` recorder.
class MsgBoxStyleTest : public testsupport::UiTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(MsgBoxStyleTest, ShowsTheStylesButtonsIconDefaultAndEscape)
{
    const StyleCase& c = GetParam();
    // Queues the first button's reply so the box returns at once; only what was shown is checked,
    // not the reply.
    boxes->answer(c.buttons.front());
    ui::MsgBox("prompt", c.style, std::string("title"));

    // Exactly one box must be recorded; a second would mean MsgBox showed more than one box.
    ASSERT_EQ(boxes->shown().size(), 1u);
    const auto& box = boxes->shown()[0];
    EXPECT_EQ(box.style, c.style);
    EXPECT_EQ(box.buttons, c.buttons);
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_EQ(box.defaultButton, c.defaultButton);
    // Compares optionals, so a style without an Esc answer must record nullopt, not some fallback
    // code.
    EXPECT_EQ(box.escapeReply, c.escape);
}

// Short names for the reply codes so each row of the table below fits on one line.
constexpr int16_t OK = ui::vbOK, Cancel = ui::vbCancel, Abort = ui::vbAbort, Retry = ui::vbRetry,
                  Ignore = ui::vbIgnore, Yes = ui::vbYes, No = ui::vbNo;

// A style number is a button set (0 to 5), plus an icon (16, 32, 48, 64), plus a default button
// (256 for the second button, 512 for the third). Worked: 2+16+512 gives Abort/Retry/Ignore with
// the critical icon and default index 2. The last rows fix the fallbacks: 4+512 asks for a third
// button that Yes/No lacks and keeps index 0, 80 gives no icon, and 6 gives OK alone.
INSTANTIATE_TEST_SUITE_P(
    Styles, MsgBoxStyleTest,
    ::testing::Values(
        StyleCase{0, {OK}, BoxIcon::None, 0, OK},
        StyleCase{1, {OK, Cancel}, BoxIcon::None, 0, Cancel},
        StyleCase{2, {Abort, Retry, Ignore}, BoxIcon::None, 0, std::nullopt},
        StyleCase{3, {Yes, No, Cancel}, BoxIcon::None, 0, Cancel},
        StyleCase{4, {Yes, No}, BoxIcon::None, 0, std::nullopt},
        StyleCase{5, {Retry, Cancel}, BoxIcon::None, 0, Cancel},
        StyleCase{16, {OK}, BoxIcon::Critical, 0, OK},
        StyleCase{32, {OK}, BoxIcon::Question, 0, OK},
        StyleCase{48, {OK}, BoxIcon::Exclamation, 0, OK},
        StyleCase{64, {OK}, BoxIcon::Information, 0, OK},
        StyleCase{49, {OK, Cancel}, BoxIcon::Exclamation, 0, Cancel},
        StyleCase{18, {Abort, Retry, Ignore}, BoxIcon::Critical, 0, std::nullopt},
        StyleCase{36, {Yes, No}, BoxIcon::Question, 0, std::nullopt},
        StyleCase{3 + 256, {Yes, No, Cancel}, BoxIcon::None, 1, Cancel},
        StyleCase{3 + 512, {Yes, No, Cancel}, BoxIcon::None, 2, Cancel},
        StyleCase{2 + 16 + 512, {Abort, Retry, Ignore}, BoxIcon::Critical, 2, std::nullopt},
        StyleCase{4 + 512, {Yes, No}, BoxIcon::None, 0, std::nullopt},   // no third button
        StyleCase{256, {OK}, BoxIcon::None, 0, OK},
        StyleCase{80, {OK}, BoxIcon::None, 0, OK},                      // no such icon
        StyleCase{6, {OK}, BoxIcon::None, 0, OK}));                     // no such buttons

// Plain fixture over UiTest, used for its box recorder.
class MsgBoxTest : public testsupport::UiTest {};

// Walks every button of the six button sets and checks that MsgBox returns exactly the queued
// code, so no button is mapped to a neighbour's code.
TEST_F(MsgBoxTest, EveryButtonOfEveryStyleReturnsItsCode)
{
    const std::vector<std::pair<int32_t, Replies>> sets = {
        {0, {OK}}, {1, {OK, Cancel}}, {2, {Abort, Retry, Ignore}},
        {3, {Yes, No, Cancel}}, {4, {Yes, No}}, {5, {Retry, Cancel}}};
    for (const auto& [style, replies] : sets) {
        for (const int16_t reply : replies) {
            // One queued answer per call, used up by the MsgBox on the next line.
            boxes->answer(reply);
            EXPECT_EQ(ui::MsgBox("?", style), reply) << "style " << style << " reply " << reply;
        }
    }
}

TEST_F(MsgBoxTest, EscAnswersCancelWhereThereIsOneAndOkForOkAlone)
{
    // Only styles that have an Esc answer are listed; styles 2 and 4 have none, and the next test
    // covers pressing Esc on such a box.
    const std::vector<std::pair<int32_t, int16_t>> cases = {{0, OK}, {1, Cancel}, {3, Cancel}, {5, Cancel}};
    for (const auto& [style, expected] : cases) {
        // Queues an Esc press instead of a button, so the recorder returns the box's escape reply.
        boxes->pressEscape();
        EXPECT_EQ(ui::MsgBox("?", style), expected) << "style " << style;
    }
}

TEST_F(MsgBoxTest, EscOnABoxWithoutCancelFailsTheTest)
{
    boxes->pressEscape();
    // Style 36 is Yes/No with the question icon and has no escape reply, so the queued Esc must
    // raise a nonfatal gtest failure whose message contains the quoted text.
    EXPECT_NONFATAL_FAILURE(ui::MsgBox("Start capturing now?", 36), "cannot be dismissed with Esc");
}

TEST_F(MsgBoxTest, TheTitleDefaultsToTheApplicationsTitle)
{
    // The title is global application state, so it is saved here and put back below for the tests
    // that follow.
    const std::string saved = vb::App().Title;
    vb::App().Title = "Bulwark Demo";
    // Two answers for the two boxes below, used up in order.
    boxes->answer(OK);
    boxes->answer(OK);
    // Called without a title, so the recorder should see the application's title.
    ui::MsgBox("Cannot find allmskb.txt -- assistance not available.");
    // An explicit title overrides the application's; the help file and context number pass through
    // unchanged to the recorded box.
    ui::MsgBox("No matching article was found.", 64, std::string("Bulwark"), "bulwark.hlp", 11085);
    // Restored before the assertions, so an ASSERT that returns early cannot leave the title
    // changed.
    vb::App().Title = saved;

    ASSERT_EQ(boxes->shown().size(), 2u);
    EXPECT_EQ(boxes->shown()[0].title, "Bulwark Demo");
    EXPECT_EQ(boxes->shown()[0].prompt, "Cannot find allmskb.txt -- assistance not available.");
    EXPECT_EQ(boxes->shown()[1].title, "Bulwark");
    EXPECT_EQ(boxes->shown()[1].helpFile, "bulwark.hlp");
    EXPECT_EQ(boxes->shown()[1].context, 11085);
}

// An error no trap caught, once the user interface is up, is the run time's own critical box,
// titled with the program's title, and then the end of the program.
TEST_F(MsgBoxTest, AnUnhandledErrorShowsTheRunTimesCriticalBoxBeforeTheEnd)
{
    // Thrown by the replacement end handler so the test can see the end code without the process
    // ending.
    struct Ended {
        int code;
    };
    // `setEndHandler` returns the handler it replaces; that handler is put back after the try
    // block.
    const vb::EndHandler savedEnd = vb::setEndHandler([](int code) { throw Ended{code}; });
    const std::string savedTitle = vb::App().Title;
    vb::App().Title = "bulwshow32";
    // Answers the run time's own error box, which goes through the same recorder as any other box.
    boxes->answer(OK);

    int code = -1;
    try {
        // With no trap, the raised error reaches the unhandled path, which shows its box and then
        // calls the end handler, and that handler throws Ended.
        vb::runEventHandler([] { vb::raiseError(53); });
    } catch (const Ended& ended) {
        code = ended.code;
    }
    // Restored after the try so that state comes back whether or not Ended was thrown; if it was
    // not, `code` stays -1 and the check below fails.
    vb::App().Title = savedTitle;
    vb::setEndHandler(savedEnd);

    // An unhandled error ends the program with code 1.
    EXPECT_EQ(code, 1);
    ASSERT_EQ(boxes->shown().size(), 1u);
    const auto& box = boxes->shown()[0];
    EXPECT_EQ(box.title, "bulwshow32");
    EXPECT_EQ(box.icon, BoxIcon::Critical);
    EXPECT_EQ(box.buttons, Replies{OK});
    // The prompt is the error number in quotes, a blank line, then the error's text.
    EXPECT_EQ(box.prompt, "Run-time error '53':\n\nFile not found");
}

TEST_F(MsgBoxTest, ABoxWithNoAnswerQueuedFailsAndGetsItsEscapeAnswer)
{
    int16_t reply = 0;
    // With no answer queued, the recorder reports a failure and falls back to the escape reply,
    // Cancel for style 3. The assignment sits inside the macro so the reply is kept after the
    // failure is captured.
    EXPECT_NONFATAL_FAILURE(reply = ui::MsgBox("Clear window now?", 3), "no answer queued");
    EXPECT_EQ(reply, Cancel);
}

TEST_F(MsgBoxTest, AnAnswerTheBoxCannotGiveFailsTheTest)
{
    boxes->answer(Yes);
    // Yes is queued for an OK/Cancel box; the failure message quotes the reply's numeric code, 6.
    EXPECT_NONFATAL_FAILURE(ui::MsgBox("?", 1), "has no button that answers 6");
}

TEST_F(MsgBoxTest, InputBoxReturnsTheTypedTextOrEmptyOnCancel)
{
    // Two answers are queued, typed text and then a cancel, and used up by the two InputBox calls
    // in order.
    boxes->type("comdlg32.ocx");
    boxes->cancelInput();
    EXPECT_EQ(ui::InputBox("Enter the file to find", std::string("Find"), "*.ocx"), "comdlg32.ocx");
    // Cancel gives an empty string, and the call without a title uses the application's title.
    EXPECT_EQ(ui::InputBox("Enter the file to find"), "");

    ASSERT_EQ(boxes->shown().size(), 2u);
    EXPECT_TRUE(boxes->shown()[0].input);
    EXPECT_EQ(boxes->shown()[0].title, "Find");
    EXPECT_EQ(boxes->shown()[0].defaultText, "*.ocx");
    // Compared with the current title rather than a literal, so the check holds whatever title the
    // fixture set.
    EXPECT_EQ(boxes->shown()[1].title, vb::App().Title);
}

// ---- no one to ask --------------------------------------------------------------------------

TEST(UnattendedBox, AnswersAsEscThenNoThenTheDefaultButNeverRetry)
{
    // With no one to answer, the box gives its Esc reply if it has one, else No, else the default
    // button, and never Retry. Worked: 2+256 defaults to Retry, which is skipped, so the answer is
    // Abort; 2+512 defaults to Ignore, which is kept.
    const std::vector<std::pair<int32_t, int16_t>> cases = {
        {0, OK},       {1, Cancel},          {1 + 256, Cancel},    {2, Abort},
        {2 + 256, Abort}, {2 + 512, Ignore}, {3, Cancel},          {3 + 256, Cancel},
        {4, No},       {4 + 256, No},        {5, Cancel},          {5 + 256, Cancel}};
    for (const auto& [style, expected] : cases) {
        // `describeMessageBox` builds the request without showing anything, so this test needs no
        // fixture and no Qt application.
        const ui::MessageBoxRequest box = ui::describeMessageBox("?", style, "t", "", 0);
        EXPECT_EQ(ui::unattendedReply(box), expected) << "style " << style;
    }
}

// A program whose application object, if any, can't show widgets: Qt's backend must not
// abort it. Shows a box and an input box, prints the answers and ends the process.
[[noreturn]] void askWithoutWidgets(bool coreApplication)
{
    // QCoreApplication keeps a reference to `argc` and uses `argv`, so both are locals that
    // outlive it, and `argv` is a writable array.
    int argc = 1;
    char name[] = "no-widgets";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    // With the parameter false no application object exists at all; with true there is one, but it
    // cannot show widgets.
    if (coreApplication) app = std::make_unique<QCoreApplication>(argc, argv);
    // A null backend selects the real boxes, which must notice that widgets are unavailable and
    // write to standard error instead.
    ui::setBoxBackend(nullptr);
    const int16_t reply =
        ui::MsgBox("Overwrite the log?\r\nIt is large.", ui::vbYesNo, std::string("Tracer"));
    const std::string typed = ui::InputBox("File?", std::string("Find"), "*.ocx");
    std::fprintf(stderr, "reply %d typed [%s]\n", reply, typed.c_str());
    // Ends the process with code 0, the exit EXPECT_EXIT checks for; returning from the statement
    // instead would fail the death test.
    std::exit(0);
}

// Parameterised over whether a QCoreApplication is created.
class BoxesWithoutWidgets : public ::testing::TestWithParam<bool> {};

TEST_P(BoxesWithoutWidgets, GoToStandardErrorAndAnswerAsUnattended)
{
    // A process of its own (started afresh, not forked), as no QApplication may exist there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The regex matches within standard error. The message box shows as title, colon and prompt,
    // and the input box as title and prompt. The last line is the one printed above: its empty
    // brackets show InputBox returned empty, not its default text.
    EXPECT_EXIT(askWithoutWidgets(GetParam()), ::testing::ExitedWithCode(0),
                "Tracer: Overwrite the log\\?\nIt is large\\.\n"
                "Find: File\\?\n"
                "reply 7 typed \\[\\]");
}

// Names the two instances CoreOnly and None instead of by number.
INSTANTIATE_TEST_SUITE_P(Applications, BoxesWithoutWidgets, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "CoreOnly" : "None"; });

// ---- the real boxes, under the offscreen platform ----------------------------------------------

// Runs `whileUp` on the modal box as soon as it is up.
void whenModal(std::function<void(QWidget&)> whileUp)
{
    // A zero-delay single shot fires only once an event loop runs, which is inside the modal
    // dialog's own loop, so the dialog is up by then. `whileUp` is copied into the lambda because
    // the caller's copy may be gone when the timer fires.
    QTimer::singleShot(0, [whileUp] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            // No modal widget here means the call under test did not open a modal dialog.
            ADD_FAILURE() << "no modal window is up";
            return;
        }
        whileUp(*modal);
    });
}

void pressKey(QWidget& target, int key)
{
    // `sendEvent` delivers the event synchronously, so the box has handled the key by the time
    // `pressKey` returns.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &down);
}

// For each test, installs a null backend so the real Qt boxes are used, and reinstalls the
// fixture's backend on teardown.
class QtMsgBoxTest : public testsupport::UiTest {
protected:
    // `setBoxBackend` returns the backend it replaced; it is kept here so the destructor can move
    // it back.
    QtMsgBoxTest() : m_previous(ui::setBoxBackend(nullptr)) {}
    ~QtMsgBoxTest() override { ui::setBoxBackend(std::move(m_previous)); }

private:
    std::unique_ptr<ui::BoxBackend> m_previous;
};

// The Qt side of one style: the standard buttons and icon Qt should show, the default button, the
// button to click, and the code MsgBox should return.
struct QtCase {
    int32_t style;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton defaultButton;
    // Example row: QMessageBox::NoButton here means press Esc instead of clicking.
    QMessageBox::StandardButton press;  // NoButton: press Esc
    int16_t expected;
};

TEST_F(QtMsgBoxTest, ARealBoxShowsTheStylesButtonsAndReturnsTheOriginalsCode)
{
    // Worked: 2+16+256 is Abort/Retry/Ignore with the critical icon and the second button, Retry,
    // as default; clicking Ignore must return the Ignore code. 3+512 makes Cancel the default and
    // presses Esc, which must also return Cancel.
    const QtCase cases[] = {
        {0, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, OK},
        {1 + 48, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning, QMessageBox::Ok,
         QMessageBox::Cancel, Cancel},
        {2 + 16 + 256, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
         QMessageBox::Critical, QMessageBox::Retry, QMessageBox::Ignore, Ignore},
        {3 + 512, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoIcon,
         QMessageBox::Cancel, QMessageBox::NoButton, Cancel},
        {4 + 32, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::Yes,
         QMessageBox::Yes, Yes},
        {5 + 64, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Information,
         QMessageBox::Retry, QMessageBox::Retry, Retry},
    };
    for (const QtCase& c : cases) {
        // Labels each failure with its style, since one loop covers all six.
        SCOPED_TRACE("style " + std::to_string(c.style));
        // Filled in inside the callback and checked after MsgBox returns, once the box has closed.
        QString title;
        QString text;
        // Must be scheduled before MsgBox, which blocks in its own event loop until this callback
        // closes the box.
        whenModal([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            if (box == nullptr) {
                ADD_FAILURE() << "the modal window is no message box";
                return;
            }
            title = box->windowTitle();
            text = box->text();
            EXPECT_EQ(box->standardButtons(), c.buttons);
            EXPECT_EQ(box->icon(), c.icon);
            // Both sides are compared as QAbstractButton pointers, since `defaultButton` returns a
            // QPushButton and `button` returns a QAbstractButton.
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(c.defaultButton));
            if (c.press == QMessageBox::NoButton)
                pressKey(*box, Qt::Key_Escape);
            else
                box->button(c.press)->click();
        });
        // The prompt's \r\n must reach Qt as a single \n, as the text check below shows.
        EXPECT_EQ(ui::MsgBox("line one\r\nline two", c.style, std::string("Print Results")), c.expected);
        EXPECT_EQ(title, "Print Results");
        EXPECT_EQ(text, "line one\nline two");
    }
}

// A desktop style that lays dialog buttons out by one of Qt's conventions.
class ButtonLayoutStyle final : public QProxyStyle {
public:
    // Wraps Fusion so the rest of the look stays fixed and only the button layout varies between
    // runs.
    explicit ButtonLayoutStyle(int layout) : QProxyStyle(QStyleFactory::create("Fusion")), m_layout(layout) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        // Only the dialog button layout hint is overridden; every other hint comes from Fusion.
        if (hint == SH_DialogButtonLayout) return m_layout;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

private:
    int m_layout;
};

// The application's style for a while; the one before comes back by name.
class StyleForAWhile {
public:
    // QApplication::setStyle deletes the style it replaces, so only the old style's name is kept,
    // to restore it by name.
    explicit StyleForAWhile(QStyle* style) : m_previous(QApplication::style()->name())
    {
        // The application takes ownership of the given style object.
        QApplication::setStyle(style);
    }
    ~StyleForAWhile() { QApplication::setStyle(m_previous); }
    StyleForAWhile(const StyleForAWhile&) = delete;
    StyleForAWhile& operator=(const StyleForAWhile&) = delete;

private:
    QString m_previous;
};

TEST_F(QtMsgBoxTest, ButtonsStandLeftToRightInTheStylesOrderWhateverTheDesktop)
{
    using SB = QMessageBox::StandardButton;
    // Each style and the left-to-right order its buttons must have: the order of the style's
    // replies, whichever desktop convention is in force.
    const std::vector<std::pair<int32_t, std::vector<SB>>> sets = {
        {0, {SB::Ok}},
        {1, {SB::Ok, SB::Cancel}},
        {2 + 16, {SB::Abort, SB::Retry, SB::Ignore}},
        {3 + 512, {SB::Yes, SB::No, SB::Cancel}},
        {4 + 256, {SB::Yes, SB::No}},
        {5 + 48, {SB::Retry, SB::Cancel}}};
    // Qt's four dialog button conventions, several of which reorder buttons; the box must keep its
    // own order under each.
    const std::pair<int, const char*> desktops[] = {{QDialogButtonBox::WinLayout, "Windows"},
                                                    {QDialogButtonBox::MacLayout, "Mac"},
                                                    {QDialogButtonBox::KdeLayout, "KDE"},
                                                    {QDialogButtonBox::GnomeLayout, "GNOME"}};
    for (const auto& [layout, desktop] : desktops) {
        // Lives for one desktop's pass; its destructor brings back the previous style before the
        // next layout is tried.
        StyleForAWhile style(new ButtonLayoutStyle(layout));
        for (const auto& [boxStyle, order] : sets) {
            SCOPED_TRACE(std::string(desktop) + " desktop, style " + std::to_string(boxStyle));
            // `order` is copied through an init-capture, because a structured binding cannot be
            // captured directly before C++20.
            whenModal([&, order = order](QWidget& modal) {
                // Assumes the modal widget is a QMessageBox; the earlier test checks that with
                // qobject_cast.
                auto& box = static_cast<QMessageBox&>(modal);
                std::vector<int> lefts;
                for (const SB which : order) {
                    QAbstractButton* button = box.button(which);
                    if (button == nullptr) {
                        ADD_FAILURE() << "the box has no button " << which;
                        // Closes the box so MsgBox returns instead of blocking the test.
                        box.done(0);
                        return;
                    }
                    EXPECT_TRUE(button->isVisible());
                    // Positions are mapped into the box's coordinates, so buttons inside different
                    // child widgets compare on one axis.
                    lefts.push_back(button->mapTo(&box, QPoint(0, 0)).x());
                }
                // The right edge of button i-1 must not pass the left edge of button i, and the +1
                // allows the edges to touch. Worked: a button at 10 that is 80 wide ends at 90, so
                // the next left must be at least 90.
                for (std::size_t i = 1; i < lefts.size(); ++i)
                    EXPECT_LT(lefts[i - 1] + box.button(order[i - 1])->width(), lefts[i] + 1)
                        << "button " << i << " is not right of button " << i - 1;
                // Tab goes along the row.
                for (std::size_t i = 1; i < order.size(); ++i)
                    EXPECT_EQ(box.button(order[i - 1])->nextInFocusChain(), box.button(order[i]));
                // The default button and Esc are as before.
                QPointer<QPushButton> defaultButton = box.defaultButton();
                // Closes by Esc where the box allows it, else by clicking the default button,
                // which gives the answer worked out below.
                if (box.escapeButton() != nullptr) {
                    pressKey(box, Qt::Key_Escape);
                } else if (defaultButton) {
                    defaultButton->click();
                }
            });
            // The expected answer is derived, not listed: the escape reply if there is one, else
            // the default button's reply. Worked: 2+16 has no escape reply and default index 0, so
            // Abort.
            const ui::MessageBoxRequest request = ui::describeMessageBox("", boxStyle, "", "", 0);
            EXPECT_EQ(ui::MsgBox("Order?", boxStyle, std::string("Buttons")),
                      request.escapeReply.value_or(request.buttons.at(request.defaultButton)));
        }
    }
}

TEST_F(QtMsgBoxTest, EscDoesNothingOnYesNoAndF1OpensTheBoxsHelpTopic)
{
    // Esc and then F1 on a Yes/No box: Esc must leave it open, F1 must make one help request, and
    // clicking No closes it.
    whenModal([](QWidget& modal) {
        auto& box = static_cast<QMessageBox&>(modal);
        pressKey(box, Qt::Key_Escape);
        pressKey(box, Qt::Key_F1);
        EXPECT_TRUE(box.isVisible()) << "Esc closed a Yes/No box";
        box.button(QMessageBox::No)->click();
    });
    // Style 36 is Yes/No with the question icon; the help file and context 500 go with the box
    // into the help request.
    EXPECT_EQ(ui::MsgBox("Start capturing now?", 36, std::string("Tracer"), "bulwhelp.hlp", 500), No);
    // `help` is the fixture's recorder of help calls; exactly one request shows that Esc asked for
    // nothing.
    ASSERT_EQ(help->requests.size(), 1u);
    EXPECT_EQ(help->requests[0].file, "bulwhelp.hlp");
    EXPECT_EQ(help->requests[0].command, ui::HELP_CONTEXT);
    EXPECT_EQ(help->requests[0].data, 500);
}

TEST_F(QtMsgBoxTest, ARealInputBoxReturnsTheTextOrEmptyOnCancel)
{
    // The dialog's field must start with the default text; accepting returns the replaced text.
    whenModal([](QWidget& modal) {
        auto& dialog = static_cast<QInputDialog&>(modal);
        EXPECT_EQ(dialog.textValue(), "*.ocx");
        dialog.setTextValue("vb40032.dll");
        dialog.accept();
    });
    EXPECT_EQ(ui::InputBox("File?", std::string("Find"), "*.ocx"), "vb40032.dll");

    // Rejecting returns an empty string even though a default text is given.
    whenModal([](QWidget& modal) { static_cast<QInputDialog&>(modal).reject(); });
    EXPECT_EQ(ui::InputBox("File?", std::string("Find"), "typed"), "");
}

}  // namespace
