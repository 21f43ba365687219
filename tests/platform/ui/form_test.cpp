/*
 * Tests the form layer: loading and unloading through the QueryUnload and Unload handlers, modal
 * showing driven by actions queued with onNextModal, the Forms list, window handles, twip
 * geometry, window state, fonts and keyboard handling. Most tests build a LogForm whose handlers
 * append to a shared log, drive it with synthetic Qt events or form calls, and compare the log
 * exactly. Unloaded forms go through Qt's deferred-delete queue, which deleteUnloaded flushes so a
 * QPointer to the form reads null afterwards. A modal Show(1) needs an action queued first;
 * without one, or when the action leaves the form up, the test records a failure instead of
 * blocking.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/ui/controls.h"
#include "platform/ui/fonts.h"
#include "platform/ui/form.h"
#include "platform/ui/twips.h"
#include "tests/support/runtime_error_of.h"
#include "tests/support/ui_fixture.h"

namespace {

using Log = std::vector<std::string>;

// A form that writes down every handler it runs, in a log that outlives it.
class LogForm : public ui::Form {
public:
    // The log is held by shared_ptr so the test can still read it after the form is deleted; the
    // default name frmTest is what the Forms checks expect.
    explicit LogForm(std::shared_ptr<Log> log, const std::string& name = "frmTest")
        : Form(name), m_log(std::move(log))
    {
    }

    // Makes QueryUnload refuse by setting cancel to -1.
    bool refuseQuery = false;
    // Makes Unload refuse by setting cancel to 1, which only happens after QueryUnload has already
    // agreed.
    bool refuseUnload = false;
    // Refuses QueryUnload only while the widget is visible, so hiding the form first lets the
    // unload through.
    bool refuseWhileVisible = false;  // the report dialog's rule
    // Off by default so that stray repaints stay out of logs that are compared entry for entry.
    bool logPaints = false;           // paints come whenever the platform likes
    // Optional hook that runs after KeyDown is logged; setting keyCode to 0 in it swallows the
    // key.
    std::function<void(int16_t&, int16_t)> keyDown;

protected:
    void Form_Load() override { m_log->push_back("Load"); }
    void Form_QueryUnload(int16_t& cancel, int16_t mode) override
    {
        // Logs the unload mode: the tests expect 1 when the program calls Unload and 0 when the
        // close box asks.
        m_log->push_back("QueryUnload " + std::to_string(mode));
        if (refuseQuery || (refuseWhileVisible && isVisible())) cancel = -1;
    }
    void Form_Unload(int16_t& cancel) override
    {
        m_log->push_back("Unload");
        if (refuseUnload) cancel = 1;
    }
    void Form_Activate() override { m_log->push_back("Activate"); }
    void Form_Paint() override
    {
        if (logPaints) m_log->push_back("Paint");
    }
    void Form_MouseMove(int16_t button, int16_t shift, float x, float y) override
    {
        // Coordinates are truncated to whole numbers so that expected strings can be built from
        // twipsX of a known pixel value.
        m_log->push_back("MouseMove " + std::to_string(button) + " " + std::to_string(shift) + " " +
                         std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
    }
    void Form_KeyDown(int16_t& keyCode, int16_t shift) override
    {
        m_log->push_back("KeyDown " + std::to_string(keyCode) + " " + std::to_string(shift));
        if (keyDown) keyDown(keyCode, shift);
    }

private:
    std::shared_ptr<Log> m_log;
};

// Linear search that is true if any entry equals the string; used where the position of the entry
// doesn't matter.
bool contains(const Log& log, const std::string& entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// Names in the order ui::Forms() gives them, which the tests treat as load order.
std::vector<std::string> formNames()
{
    std::vector<std::string> names;
    for (ui::Form* form : ui::Forms()) names.push_back(form->Name());
    return names;
}

// Sends a press and then a release synchronously; text is what a line edit inserts, so a letter
// must be passed with it for the control to type it.
void press(QWidget* target, int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &up);
}

// Runs pending deleteLater calls for every object now, so a QPointer to an unloaded form reads
// null afterwards.
void deleteUnloaded() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Each test gets a fresh log that its forms share.
class FormTest : public testsupport::UiTest {
protected:
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

TEST_F(FormTest, LoadRunsTheLoadHandlerWithoutShowing)
{
    auto* form = new LogForm(log);
    EXPECT_FALSE(form->isLoaded());
    EXPECT_TRUE(ui::Forms().empty());

    // Calling ensureLoaded on a loaded form must not run Form_Load again, so the log keeps a
    // single entry.
    form->Load();
    form->ensureLoaded();  // a second touch loads nothing more

    EXPECT_EQ(*log, Log{"Load"});
    // Loading alone registers the form in Forms but leaves it hidden.
    EXPECT_TRUE(form->isLoaded());
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(formNames(), std::vector<std::string>{"frmTest"});
}

// Events sent to the client area that fall on a child control must not reach the form's MouseMove
// or Paint handlers.
TEST_F(FormTest, MovesAndPaintsOfAControlAreNotTheFormsOwn)
{
    auto* form = new LogForm(log);
    form->logPaints = true;
    form->Load();
    form->setClientSize(3000, 3000);
    auto* button = new ui::CommandButton(form->client(), "Command1");
    ui::Move(*button, 0, 0, 1500, 1500);
    button->show();
    log->clear();

    // Qt passes a move the button ignores on to the window, in the window's coordinates.
    const QPointF overButton(5, 5);
    // 2000 twips is past the 1500-twip button, so this point is on the form's own surface.
    const QPointF overForm(ui::pixelsX(2000), ui::pixelsY(2000));
    for (QPointF at : {overButton, overForm}) {
        QMouseEvent move(QEvent::MouseMove, at, form->client()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form->client(), &move);
    }
    // A 4-pixel rectangle at 100 twips lies inside the button, so no Paint may be logged for it.
    QPaintEvent buttonOnly(QRect(ui::pixelsX(100), ui::pixelsY(100), 4, 4));
    QApplication::sendEvent(form->client(), &buttonOnly);
    QPaintEvent formSurface(QRect(ui::pixelsX(2000), ui::pixelsY(2000), 4, 4));
    QApplication::sendEvent(form->client(), &formSurface);

    // The expected coordinate is the pixel value converted back to twips and truncated, as LogForm
    // logs it, so rounding in pixelsX can't break the comparison.
    const std::string twips = std::to_string(static_cast<int>(ui::twipsX(ui::pixelsX(2000))));
    // Only the second move and the second paint belong to the form; button 0 and shift 0 mean no
    // button and no modifier.
    EXPECT_EQ(*log, (Log{"MouseMove 0 0 " + twips + " " + twips, "Paint"}));
}

TEST_F(FormTest, DoEventsWaitingReturnsAsSoonAsAnEventHasRun)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    const auto start = std::chrono::steady_clock::now();
    // The 30-second limit is far above the 10-second check, so passing shows that the call
    // returned on the timer event and not at its deadline.
    ui::DoEventsWaiting(std::chrono::seconds(30));
    EXPECT_TRUE(ran);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // With nothing to do it gives up after the time asked.
    ui::DoEventsWaiting(std::chrono::milliseconds(1));
}

TEST_F(FormTest, ModalShowReturnsOnceAQueuedActionHidesTheForm)
{
    auto* form = new LogForm(log);
    bool ranWhileModal = false;
    // The action runs while the form is up modally; hiding it is what lets Show(1) return.
    ui::onNextModal([&](ui::Form& shown) {
        EXPECT_EQ(&shown, form);
        EXPECT_TRUE(shown.isShownModally());
        EXPECT_TRUE(shown.Visible());
        EXPECT_EQ(QApplication::activeModalWidget(), &shown);
        ranWhileModal = true;
        shown.Hide();
    });

    // Blocks in a modal loop until the queued action hides the form.
    form->Show(1);

    EXPECT_TRUE(ranWhileModal);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->isShownModally());
    EXPECT_TRUE(form->isLoaded());  // hidden, not unloaded
    EXPECT_EQ(log->front(), "Load");
    EXPECT_TRUE(contains(*log, "Activate"));
}

TEST_F(FormTest, ModalShowReturnsWhenAButtonUnloadsTheFormFromItsOwnHandler)
{
    // QPointer lets the test see when deferred deletion has destroyed the form.
    QPointer<LogForm> form = new LogForm(log);
    auto* done = new ui::CommandButton(form, "cmdDone");
    done->onClick = [&] { form->Unload(); };
    // The click runs Unload from inside the form's own handler during the modal loop, and the form
    // must not be deleted underneath that handler.
    ui::onNextModal([&](ui::Form&) { done->click(); });

    form->Show(1);

    ASSERT_FALSE(form.isNull());  // still alive: the click handler was running inside it
    EXPECT_TRUE(form->isUnloaded());
    EXPECT_TRUE(ui::Forms().empty());
    deleteUnloaded();
    EXPECT_TRUE(form.isNull());
    // QueryUnload reports mode 1 because the program asked, not the close box.
    EXPECT_EQ(*log, (Log{"Load", "Activate", "QueryUnload 1", "Unload"}));
}

TEST_F(FormTest, ShowingModallyWithoutAQueuedActionFailsInsteadOfHanging)
{
    auto* form = new LogForm(log);
    // EXPECT_NONFATAL_FAILURE from gtest-spi catches the failure that Show(1) records when no
    // action is queued.
    EXPECT_NONFATAL_FAILURE(form->Show(1), "no action queued");
    EXPECT_FALSE(form->Visible());
}

TEST_F(FormTest, AnActionThatLeavesTheFormUpFailsInsteadOfHanging)
{
    auto* form = new LogForm(log);
    ui::onNextModal([](ui::Form&) {});
    // An action that returns without hiding or unloading the form gets the same treatment, and the
    // form ends hidden either way.
    EXPECT_NONFATAL_FAILURE(form->Show(1), "still shown modally");
    EXPECT_FALSE(form->Visible());
}

TEST_F(FormTest, ShowingModallyAVisibleFormRaises400)
{
    auto* form = new LogForm(log);
    form->Show();
    // Show(1) on a form that is already visible raises vb::RuntimeError 400 and does not enter a
    // modal loop.
    try {
        form->Show(1);
        FAIL() << "no error raised";
    } catch (const vb::RuntimeError& e) {
        EXPECT_EQ(e.number(), 400);
    }
}

TEST_F(FormTest, ARefusingHandlerKeepsTheFormLoaded)
{
    struct Case {
        bool refuseQuery;
        bool refuseUnload;
        Log expected;
    };
    // A refusal in QueryUnload stops before Unload runs; a refusal in Unload comes after
    // QueryUnload agreed, so both entries are logged.
    const Case cases[] = {
        {true, false, {"QueryUnload 1"}},
        {false, true, {"QueryUnload 1", "Unload"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refuseQuery ? "query-unload refuses" : "unload refuses");
        auto trail = std::make_shared<Log>();
        QPointer<LogForm> form = new LogForm(trail);
        form->Show();
        form->refuseQuery = c.refuseQuery;
        form->refuseUnload = c.refuseUnload;
        // Drops the entries from Show so that only the unload attempt is compared.
        trail->clear();

        EXPECT_FALSE(form->Unload());
        // Flushing deferred deletes here shows that a refused unload queued no deletion.
        deleteUnloaded();

        ASSERT_FALSE(form.isNull());
        EXPECT_EQ(*trail, c.expected);
        EXPECT_TRUE(form->isLoaded());
        EXPECT_TRUE(form->Visible());
        EXPECT_EQ(formNames(), std::vector<std::string>{"frmTest"});

        // With both refusals cleared, the unload must succeed, delete the form and leave Forms
        // empty.
        form->refuseQuery = form->refuseUnload = false;
        EXPECT_TRUE(form->Unload());
        deleteUnloaded();
        EXPECT_TRUE(form.isNull());
        EXPECT_TRUE(ui::Forms().empty());
    }
}

TEST_F(FormTest, TheCloseBoxAsksQueryUnloadWhichMayRefuseWhileVisible)
{
    QPointer<LogForm> form = new LogForm(log);
    form->refuseWhileVisible = true;
    form->Show();

    // QWidget::close goes through the form's close handling, which asks QueryUnload with mode 0;
    // the visible-only refusal keeps the form up.
    form->close();
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(form->isLoaded());
    EXPECT_EQ(log->back(), "QueryUnload 0");

    // Once the form is hidden, refuseWhileVisible no longer applies, so Unload succeeds.
    form->Hide();
    EXPECT_TRUE(form->Unload());
    deleteUnloaded();
    EXPECT_TRUE(form.isNull());
}

TEST_F(FormTest, FormsListsLoadedFormsInLoadOrderWithVisibleAndEnabled)
{
    auto* splash = new LogForm(log, "frmSplash");
    auto* main = new LogForm(log, "frmMain");
    // It is never loaded, so it must not appear in Forms; the test deletes it itself.
    auto* never = new LogForm(log, "frmNeverLoaded");
    // frmMain loads before frmSplash is shown, so Forms lists frmMain first even though frmSplash
    // is the visible one.
    main->Load();
    splash->Show();
    main->setEnabled(false);

    const std::vector<ui::Form*> forms = ui::Forms();
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0]->Name(), "frmMain");
    EXPECT_FALSE(forms[0]->Visible());
    EXPECT_FALSE(forms[0]->Enabled());
    EXPECT_EQ(forms[1]->Name(), "frmSplash");
    EXPECT_TRUE(forms[1]->Visible());
    EXPECT_TRUE(forms[1]->Enabled());
    delete never;
}

TEST_F(FormTest, FormInstanceLoadsOnFirstTouchAndMakesAFreshOneAfterUnload)
{
    struct Plain : ui::Form {
        Plain() : Form("frmPlain") {}
    };
    // FormInstance creates and loads a Plain on get, and after that form unloads it makes a new
    // one on the next get.
    ui::FormInstance<Plain> instance;
    EXPECT_FALSE(instance.isLoaded());

    Plain* first = &instance.get();
    EXPECT_TRUE(first->isLoaded());
    EXPECT_EQ(&*instance, first);

    // Unloading through the form itself is seen by the instance.
    first->Unload();
    EXPECT_FALSE(instance.isLoaded());
    Plain* second = &instance.get();
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isLoaded());
    // reset unloads the current instance, leaving Forms empty.
    instance.reset();
    EXPECT_TRUE(ui::Forms().empty());
}

TEST_F(FormTest, ActivateRunsWhenActivationComesFromAnotherFormOrANewShowing)
{
    auto* report = new LogForm(log, "frmBULWARK");
    auto other = std::make_shared<Log>();
    auto* main = new LogForm(other, "frmMain");
    QWidget box;  // a window that is no form, as a message box is
    report->Show();
    main->Show();
    // Counts only the report's Activate entries; frmMain logs to its own trail.
    const auto activations = [&] { return std::count(log->begin(), log->end(), "Activate"); };

    QApplication::setActiveWindow(report);
    EXPECT_EQ(activations(), 1);
    QApplication::setActiveWindow(&box);
    QApplication::setActiveWindow(report);  // back from the box
    // Coming back from a window that is no form does not run Activate again, so the count stays at
    // 1.
    EXPECT_EQ(activations(), 1);
    QApplication::setActiveWindow(main);
    QApplication::setActiveWindow(report);  // back from another form
    // Coming back from another form does run it: the count rises to 2.
    EXPECT_EQ(activations(), 2);
    report->Hide();
    report->Show();
    QApplication::setActiveWindow(report);  // shown anew
    // After a hide and a new Show, the next activation counts as new: 3.
    EXPECT_EQ(activations(), 3);
}

TEST_F(FormTest, DoEventsHandlesPendingEventsAndCountsTheLoadedForms)
{
    (new LogForm(log))->Load();
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    // DoEvents runs the queued timer and returns the number of loaded forms, here the one form
    // loaded above.
    EXPECT_EQ(ui::DoEvents(), 1);
    EXPECT_TRUE(handled);
}

TEST_F(FormTest, EachFormHasItsOwnWindowHandle)
{
    QPointer<LogForm> first = new LogForm(log, "frmA");
    auto* second = new LogForm(log, "frmB");
    // hWnd gives a nonzero 32-bit number that is stable across calls and different for each form.
    const int32_t handle = first->hWnd();
    EXPECT_NE(handle, 0);
    EXPECT_EQ(first->hWnd(), handle);
    EXPECT_NE(second->hWnd(), handle);
    // formFromHwnd maps a handle back to its form until that form is unloaded and deleted, and
    // then gives nullptr.
    EXPECT_EQ(ui::formFromHwnd(handle), first);
    first->Load();
    first->Unload();
    deleteUnloaded();
    EXPECT_EQ(ui::formFromHwnd(handle), nullptr);
}

// The handles of the first forms a process makes; ends the process with 0 when none is the
// desktop window's, 1 when one is.
[[noreturn]] void makeFirstFormsAndExit()
{
    // This fresh process needs its Qt application before any form can be made.
    testsupport::qtApplication();
    std::vector<std::unique_ptr<ui::Form>> forms;
    int status = 0;
    // Eight forms, each one checked against win::GetDesktopWindow().
    for (int i = 0; i < 8; ++i) {
        forms.push_back(std::make_unique<ui::Form>("frmForm" + std::to_string(i)));
        if (forms.back()->hWnd() == win::GetDesktopWindow()) {
            std::fprintf(stderr, "form %d has the desktop's handle\n", i);
            status = 1;
        }
    }
    // The exit status carries the result to EXPECT_EXIT in the parent process.
    std::exit(status);
}

TEST(FormHandles, NoFormOfAProcessHasTheDesktopsHandle)
{
    // The first forms matter, so in a process started afresh (not forked from this one).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern means only the exit code is checked, not what is written to stderr.
    EXPECT_EXIT(makeFirstFormsAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FormTest, MoveAndSizesAreInTwips)
{
    auto* form = new LogForm(log);
    form->Move(1500, 300, 3000, 1500);  // 15 twips to the pixel
    // 1500/15 = 100 and 300/15 = 20 pixels; 3000 and 1500 twips give 200 by 100.
    EXPECT_EQ(form->pos(), QPoint(100, 20));
    EXPECT_EQ(form->size(), QSize(200, 100));
    EXPECT_DOUBLE_EQ(form->Left(), 1500);
    EXPECT_DOUBLE_EQ(form->Width(), 3000);

    form->Move(750);  // the other parts stay
    EXPECT_EQ(form->geometry().size(), QSize(200, 100));
    // 750/15 = 50 pixels, and the size from the first Move is unchanged.
    EXPECT_EQ(form->x(), 50);
}

// A negative size, however it is given, is refused with 380 and nothing moves or changes size.
struct NegativeSizeCase {
    // Used as the test name suffix by the name generator below.
    const char* name;
    // Applies the negative size to the form.
    std::function<void(ui::Form&)> onForm;
    // Applies the negative size to a control through the free ui functions.
    std::function<void(QWidget&)> onControl;
};

// Each parameter runs on a fresh FormTest fixture.
class NegativeSize : public FormTest, public testing::WithParamInterface<NegativeSizeCase> {};

TEST_P(NegativeSize, Raises380AndKeepsPlaceAndSize)
{
    auto* form = new LogForm(log);
    // A fixed dialog frame pins the minimum size to the current size, and the check below makes
    // sure that stays true after the refused call.
    form->setBorderStyle(ui::vbFixedDialog);
    form->Move(1500, 300, 3000, 1500);
    auto* button = new ui::CommandButton(form, "Command1");
    ui::Move(*button, 150, 150, 1500, 450);
    const QRect formBefore = form->geometry();
    const QRect buttonBefore = button->geometry();

    // errorOf returns the runtime error number the call raises; both the form and the control must
    // raise 380.
    EXPECT_EQ(testsupport::errorOf([&] { GetParam().onForm(*form); }), 380);
    EXPECT_EQ(testsupport::errorOf([&] { GetParam().onControl(*button); }), 380);

    EXPECT_EQ(form->geometry(), formBefore);
    EXPECT_EQ(form->minimumSize(), formBefore.size()) << "a fixed frame still keeps its size";
    EXPECT_EQ(button->geometry(), buttonBefore);
}

// One case each for Width, Height and the width and height arguments of Move; the last lambda
// names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Sizes, NegativeSize,
    testing::Values(
        NegativeSizeCase{"Width", [](ui::Form& f) { f.setWidth(-10); },
                         [](QWidget& c) { ui::setWidth(c, -10); }},
        NegativeSizeCase{"Height", [](ui::Form& f) { f.setHeight(-1); },
                         [](QWidget& c) { ui::setHeight(c, -1); }},
        NegativeSizeCase{"MoveWidth", [](ui::Form& f) { f.Move(0, 0, -15, 600); },
                         [](QWidget& c) { ui::Move(c, 0, 0, -15, 600); }},
        NegativeSizeCase{"MoveHeight", [](ui::Form& f) { f.Move(0, 0, 600, -15); },
                         [](QWidget& c) { ui::Move(c, 0, 0, 600, -15); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, WidthAndHeightSetOneSideInTwips)
{
    auto* form = new LogForm(log);
    form->Move(1500, 300, 3000, 1500);
    // 4500/15 = 300 pixels wide, while left, top and height stay at 100, 20 and 100.
    form->setWidth(4500);
    EXPECT_EQ(form->geometry(), QRect(100, 20, 300, 100));
    // Height 0 is accepted, unlike negative values, and leaves the position and width alone.
    form->setHeight(0);
    EXPECT_EQ(form->pos(), QPoint(100, 20));
    EXPECT_EQ(form->width(), 300);
}

TEST_F(FormTest, AFixedDialogFrameKeepsTheSizeTheProgramGives)
{
    auto* form = new LogForm(log);
    form->setBorderStyle(ui::vbFixedDialog);
    form->setControlBox(false);
    // setClientSize takes twips: 7395/15 = 493 and 3825/15 = 255, and with this frame the form's
    // whole size equals them.
    form->setClientSize(7395, 3825);
    EXPECT_EQ(form->size(), QSize(493, 255));
    // Equal minimum and maximum sizes mean the user can't resize the form.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    // With the control box off, the frame has no close or minimise button.
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(FormTest, SetWindowPosTopmostKeepsTheFormUpShownAndInPlace)
{
    auto* form = new LogForm(log);
    form->setBorderStyle(ui::vbFixedDialog);
    form->setControlBox(false);
    form->Move(1500, 300, 3000, 1500);
    form->Show();
    const QRect before = form->geometry();
    // With these flags only the z-order changes.
    constexpr uint32_t keepPlace = ui::SWP_NOSIZE | ui::SWP_NOMOVE | ui::SWP_NOREDRAW;

    // SetWindowPos takes the form's hWnd and returns 1 on success.
    EXPECT_EQ(ui::SetWindowPos(form->hWnd(), ui::HWND_TOPMOST, 0, 0, 0, 0, keepPlace), 1);
    EXPECT_TRUE(form->TopMost());
    // What the desktop is told (on X11 the window manager's "above" state).
    ASSERT_NE(form->windowHandle(), nullptr);
    EXPECT_TRUE(form->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->geometry(), before);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);  // the frame stays as it was

    // HWND_NOTOPMOST clears the hint again without hiding the form.
    EXPECT_EQ(ui::SetWindowPos(form->hWnd(), ui::HWND_NOTOPMOST, 0, 0, 0, 0, keepPlace), 1);
    EXPECT_FALSE(form->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->isVisible());

    // Without SWP_NOMOVE and SWP_NOSIZE it places the window in pixels; the order stays.
    EXPECT_EQ(ui::SetWindowPos(form->hWnd(), ui::HWND_TOPMOST, 30, 40, 120, 90, ui::SWP_NOZORDER), 1);
    EXPECT_FALSE(form->TopMost());
    EXPECT_EQ(form->pos(), QPoint(30, 40));
    EXPECT_EQ(form->size(), QSize(120, 90));

    // A handle that is no form of the program's is refused.
    EXPECT_EQ(ui::SetWindowPos(form->hWnd() + 1, ui::HWND_TOPMOST, 0, 0, 0, 0, keepPlace), 0);
}

TEST_F(FormTest, TopmostSurvivesAModalShowingAndAFrameChange)
{
    auto* form = new LogForm(log);
    // TopMost is set before the frame change and before showing, and it must survive both.
    form->setTopMost(true);
    form->setBorderStyle(ui::vbFixedSingle);
    ui::onNextModal([](ui::Form& shown) {
        // Checked on the native window while the form is up modally.
        EXPECT_TRUE(shown.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        shown.Hide();
    });
    form->Show(1);
    EXPECT_TRUE(form->TopMost());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(FormTest, WindowStateIsNormalMinimisedOrMaximised)
{
    auto* form = new LogForm(log);
    form->Show();
    EXPECT_EQ(form->WindowState(), 0);
    // Goes through every change among 0 for normal, 1 for minimised and 2 for maximised, ending
    // back at normal.
    for (int16_t state : {2, 1, 0, 1, 2, 0}) {
        form->setWindowState(state);
        EXPECT_EQ(form->WindowState(), state);
    }
    // Values outside 0 to 2 raise 380 and leave the state at 0.
    EXPECT_EQ(testsupport::errorOf([&] { form->setWindowState(3); }), 380);
    EXPECT_EQ(testsupport::errorOf([&] { form->setWindowState(-1); }), 380);
    EXPECT_EQ(form->WindowState(), 0);

    // A hidden form takes its state and shows in it.
    auto* hidden = new LogForm(log, "frmHidden");
    // A state set while the form is hidden is kept and applied when Show runs.
    hidden->setWindowState(2);
    hidden->Show();
    EXPECT_EQ(hidden->WindowState(), 2);
    EXPECT_TRUE(hidden->isMaximized());
}

TEST_F(FormTest, TextWidthFollowsTheScaleMode)
{
    auto* form = new LogForm(log);
    const std::string text(128, 'w');
    form->setScaleMode(ui::vbPixels);
    // In pixel scale, TextWidth matches Qt's floating-point metrics for the form's font.
    const double pixels = form->TextWidth(text);
    EXPECT_NEAR(pixels, QFontMetricsF(form->font()).horizontalAdvance(QString(128, 'w')), 0.01);
    form->setScaleMode(ui::vbTwips);
    // Twips scale multiplies the width by 15, the same ratio as in the Move tests.
    EXPECT_NEAR(form->TextWidth(text), pixels * 15, 0.01);
    // Scale mode 0 is refused with a runtime error.
    EXPECT_THROW(form->setScaleMode(0), vb::RuntimeError);
}

TEST_F(FormTest, AFormWithoutAFontOfItsOwnDrawsAndMeasuresInMsSansSerifAt8Points)
{
    auto* form = new LogForm(log);
    auto* label = new ui::Label(form, "Label1");
    const QFont expected = ui::fontFor("MS Sans Serif", 8);
    EXPECT_EQ(form->font(), expected);
    EXPECT_EQ(label->font(), expected) << "a control takes its form's font";
    form->setScaleMode(ui::vbPixels);
    // Measuring in pixel scale lets the result be compared directly with QFontMetricsF for the
    // expected font.
    EXPECT_NEAR(form->TextWidth("Include User Defined Info"),
                QFontMetricsF(expected).horizontalAdvance(QStringLiteral("Include User Defined Info")), 0.01);
}

// Each keyboard test starts with a shown frmBULWARK that holds a TextBox with help context 330,
// with the help file set to bulwark.hlp and an empty log.
class FormKeysTest : public FormTest {
protected:
    void SetUp() override
    {
        // The global help file is saved here and restored in TearDown so other tests see it
        // unchanged.
        savedHelpFile = vb::App().HelpFile;
        vb::App().HelpFile = "bulwark.hlp";
        form = new LogForm(log, "frmBULWARK");
        text = new ui::TextBox(form, "Text1");
        text->setHelpContextID(330);
        form->Show();
        log->clear();
    }
    void TearDown() override { vb::App().HelpFile = savedHelpFile; }

    std::string savedHelpFile;
    LogForm* form = nullptr;
    ui::TextBox* text = nullptr;
};

TEST_F(FormKeysTest, KeyPreviewShowsTheFormEveryKeyFirst)
{
    form->setKeyPreview(true);
    // Shift+A: the handler gets key code 65 and shift 1.
    press(text->lineEdit(), Qt::Key_A, "a", Qt::ShiftModifier);
    EXPECT_EQ(*log, Log{"KeyDown 65 1"});
    EXPECT_EQ(text->Text(), "a");  // the control still gets it

    // Setting keyCode to 0 in the handler stops the key from reaching the control.
    form->keyDown = [](int16_t& keyCode, int16_t) { keyCode = 0; };
    press(text->lineEdit(), Qt::Key_B, "b");
    EXPECT_EQ(text->Text(), "a");  // swallowed
}

TEST_F(FormKeysTest, WithoutKeyPreviewTheFormSeesOnlyItsOwnKeys)
{
    // Keys typed into the text box are not seen by the form when KeyPreview is off.
    press(text->lineEdit(), Qt::Key_A, "a");
    EXPECT_TRUE(log->empty());
    // F5 sent to the client area itself reaches Form_KeyDown as 116, not as Qt's key value.
    press(form->client(), Qt::Key_F5);
    EXPECT_EQ(*log, Log{"KeyDown 116 0"});
}

TEST_F(FormKeysTest, F1OpensTheHelpFileAtTheFocusedControlsContext)
{
    form->setKeyPreview(true);
    // KeyPreview still logs F1 as 112, and the key then becomes a help request for the focused
    // control's context.
    press(text->lineEdit(), Qt::Key_F1);

    EXPECT_EQ(*log, Log{"KeyDown 112 0"});
    ASSERT_EQ(help->requests.size(), 1u);
    EXPECT_EQ(help->requests[0].owner, "frmBULWARK");
    EXPECT_EQ(help->requests[0].file, "bulwark.hlp");
    EXPECT_EQ(help->requests[0].command, ui::HELP_CONTEXT);
    EXPECT_EQ(help->requests[0].data, 330);
}

TEST_F(FormKeysTest, F1FallsBackToTheFormsContextAndIsSilentWithoutOne)
{
    text->setHelpContextID(0);
    // With context 0 on the control and none on the form, F1 makes no request.
    press(text->lineEdit(), Qt::Key_F1);
    EXPECT_TRUE(help->requests.empty());

    form->setHelpContextID(500);
    // The form's context 500 is used when the focused control has none.
    press(text->lineEdit(), Qt::Key_F1);
    ASSERT_EQ(help->requests.size(), 1u);
    EXPECT_EQ(help->requests[0].data, 500);

    form->setAutomaticHelp(false);
    // With AutomaticHelp off, F1 asks for no help, so the count stays at one.
    press(text->lineEdit(), Qt::Key_F1);
    EXPECT_EQ(help->requests.size(), 1u);
}

TEST_F(FormKeysTest, EnterClicksTheDefaultButtonAndEscTheCancelButton)
{
    auto* ok = new ui::CommandButton(form, "cmdOK");
    auto* cancel = new ui::CommandButton(form, "cmdCancel");
    auto* other = new ui::CommandButton(form, "cmdOther");
    Log clicks;
    ok->onClick = [&] { clicks.push_back("OK"); };
    cancel->onClick = [&] { clicks.push_back("Cancel"); };
    other->onClick = [&] { clicks.push_back("Other"); };
    other->setDefault(true);
    ok->setDefault(true);  // one default per form
    cancel->setCancel(true);

    // Enter in the text box clicks cmdOK, the button made default last.
    press(text->lineEdit(), Qt::Key_Return);
    press(text->lineEdit(), Qt::Key_Escape);
    // Because a focused button handles Enter itself, the Return sent to cmdOther clicks that
    // button rather than the default.
    press(other, Qt::Key_Return);  // a button with the focus takes Enter itself

    EXPECT_EQ(clicks, (Log{"OK", "Cancel", "Other"}));
    // Making cmdOK the default cleared cmdOther's Default flag.
    EXPECT_FALSE(other->Default());
}

}  // namespace
