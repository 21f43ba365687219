// The trace viewer window: found once by its title, one line per message, the compensation its
// lines cost, and the hold, against a viewer in this process and the stand-in in another one.

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "interceptor/bulwark_state.h"
#include "platform/desktop/registered_window.h"
#include "platform/ui/form.h"
#include "tests/interceptor/client_fixture.h"
#include "tests/support/fake_viewer.h"
#include "tests/support/viewer_process.h"

namespace {

using bulwark::False;
using bulwark::True;
using clienttest::ClientTest;
using clienttest::kStartLine;
using clienttest::kStopLine;
using testsupport::FakeViewer;
using testsupport::ViewerProcess;

// A top-level window of some other program, titled as a test needs.
std::unique_ptr<win::RegisteredWindow> otherWindow(const std::string& title)
{
    // The window answers 1 to every message; it exists only to be found by its title, and it lasts
    // as long as the returned pointer.
    return std::make_unique<win::RegisteredWindow>(title, [](const win::Message&) { return 1; });
}

// A visible form of the host's.
ui::Form* hostForm(const std::string& name)
{
    // Show makes the form visible, and only visible forms are disabled by a hold; a form that is
    // only loaded is left alone.
    auto* form = new ui::Form(name);
    form->Show();
    return form;
}

using ViewerWindow = ClientTest;

// The title of a foreign top-level window, and whether bwSTART should take that window as the
// viewer.
struct TitleCase {
    std::string title;
    bool found;
};

// Prints the title in quotes, because blanks and letter case decide several of the cases.
void PrintTo(const TitleCase& c, std::ostream* out)
{
    *out << '"' << c.title << '"';
}

class ViewerTitle : public ClientTest, public testing::WithParamInterface<TitleCase> {};

// The window must exist before bwSTART, because the viewer is looked for at the start; a found
// title gives its handle and viewerOn True, any other gives 0 and False.
TEST_P(ViewerTitle, IsTheNameOrTheNameWithADashAfterIt)
{
    auto window = otherWindow(GetParam().title);
    bwSTART();
    EXPECT_EQ(state().viewer, GetParam().found ? window->handle() : 0) << GetParam().title;
    EXPECT_EQ(state().viewerOn, GetParam().found ? True : False);
}

// The exact name is accepted, and so is the name followed by " - " and more, or by a bare " -". A
// dash with no blank before it, a longer word, other letter case, a leading blank, or only part of
// the name is refused. Cases are named by index because the titles hold blanks.
INSTANTIATE_TEST_SUITE_P(
    Client, ViewerTitle,
    testing::Values(TitleCase{"Tarnwick Bulwark", true}, TitleCase{"Tarnwick Bulwark - demo", true},
                    TitleCase{"Tarnwick Bulwark -", true}, TitleCase{"Tarnwick Bulwark-x", false},
                    TitleCase{"Tarnwick Bulwarks", false}, TitleCase{"tarnwick bulwark", false},
                    TitleCase{" Tarnwick Bulwark", false}, TitleCase{"Bulwark", false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The windows are made in this order. "newest" begins with the name but goes on with " is", so it
// is no match, and "newer" is the newest one that matches. "newer" gets two lines, the start line
// and the message; "later" is made after the start and gets none.
TEST_F(ViewerWindow, TheNewestMatchingWindowIsFoundOnceForTheWholeRun)
{
    FakeViewer older{"older"};
    auto unrelated = otherWindow("Editor");
    FakeViewer newer;
    auto newest = otherWindow("Tarnwick Bulwark is not this");
    bwSTART();
    EXPECT_EQ(state().viewer, newer.handle());

    FakeViewer later{"later"};  // not looked for again
    bwMESSAGE("x");
    EXPECT_TRUE(later.lines().empty());
    EXPECT_EQ(newer.lines().size(), 2u);
    EXPECT_TRUE(older.lines().empty());
}

// The stop line is the last one the viewer takes. The exit after bwSTOP goes only to the log, and
// viewerOn is False afterwards.
TEST_F(ViewerWindow, TakesEachLineAsItIsAndNothingAfterTheStop)
{
    FakeViewer viewer;
    captureToLog();
    bwPUSH("bulwshow", "Sub A", "()");
    bwSTOP();
    bwPOP("bulwshow", "Sub A", "()");
    const std::vector<std::string> expected = {
        std::string(kStartLine), "[bulwshow32] [00001] [00000.000] ->bulwshow : Sub A\r\n",
        std::string(kStopLine)};
    EXPECT_EQ(viewer.lines(), expected);
    EXPECT_EQ(state().viewerOn, False);
    EXPECT_NE(logText().find("<-bulwshow : Sub A"), std::string::npos) << "the files still get it";
}

// No log is captured here, yet notes and code-pointer lines still reach the viewer: start, entry,
// note, code pointer, four lines in all.
TEST_F(ViewerWindow, AViewerAloneTakesNotesAndCodePointers)
{
    FakeViewer viewer;
    bwPUSH("bulwshow", "Sub A", "()");
    bwNOTE("n");
    bwCODEPOINTER();
    ASSERT_EQ(viewer.lines().size(), 4u);
    EXPECT_EQ(viewer.lines()[2], "[bulwshow32] [00002] [00000.000] !! \tn\r\n");
    EXPECT_EQ(viewer.lines()[3], "[bulwshow32] [00003] [00000.000] -- bulwshow : Sub A : CODE POINTER = 2\r\n");
}

// ---- compensation ----

class Compensation : public ClientTest, public testing::WithParamInterface<bool> {};

// The line builder asks the user-information hook, which here takes 7 ms, so that sending a line
// has a cost to measure. With a viewer the first entry and the first exit measure it and later
// lines are less that; without a viewer nothing is measured.
TEST_P(Compensation, IsMeasuredOnceByTheFirstEntryAndExitAndOnlyWithAViewer)
{
    // A viewer exists only in the WithViewer case, and compensation is measured only when there is
    // one.
    std::unique_ptr<FakeViewer> viewer;
    if (GetParam()) viewer = std::make_unique<FakeViewer>();
    // Each call to the hook moves the clock on by 7 ms, so building each line costs exactly 7 ms.
    setUserInfoHook([this] {
        advance(7);
        return vb::Variant("");
    });
    captureToLog();
    bwOPTION(15, 1);
    bwSTART();
    advance(100);
    bwPUSH("bulwshow", "Sub A", "()");  // at 100, then 107
    advance(10);
    bwPOP("bulwshow", "Sub A", "()");  // at 117, then 124
    advance(10);
    bwPUSH("bulwshow", "Sub B", "()");  // at 134, then 141
    advance(10);
    bwPOP("bulwshow", "Sub B", "()");  // at 151

    // With a viewer, the first entry (100 to 107) and the first exit (117 to 124) each measure 7
    // ms and are logged at their own times. Later lines are logged 7 ms early: Sub B's entry at
    // 134 shows 127 and its exit at 151 shows 144. Without a viewer, every raw time stands.
    const std::vector<std::string> times = GetParam()
                                               ? std::vector<std::string>{"100", "117", "127", "144"}
                                               : std::vector<std::string>{"100", "117", "134", "151"};
    EXPECT_EQ(logText(),
              logged({std::string(kStartLine),
                      "[bulwshow32] [00001] [00000." + times[0] + "] ->bulwshow : Sub A : \r\n",
                      "[bulwshow32] [00002] [00000." + times[1] + "] <-bulwshow : Sub A : \r\n",
                      "[bulwshow32] [00003] [00000." + times[2] + "] ->bulwshow : Sub B : \r\n",
                      "[bulwshow32] [00004] [00000." + times[3] + "] <-bulwshow : Sub B : \r\n"}));
    // Both compensations keep the 7 ms measured above, or 0 when there is no viewer.
    EXPECT_EQ(state().entryCompensation, GetParam() ? 7 : 0);
    EXPECT_EQ(state().exitCompensation, GetParam() ? 7 : 0);
}

INSTANTIATE_TEST_SUITE_P(Client, Compensation, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithViewer" : "WithoutViewer"; });

// bwPUSH starts the client by itself, so the entry falls on the start tick. Its measurement is
// then skipped, and entryCompensation stays 0 although the hook takes 7 ms.
TEST_F(ViewerWindow, AnEntryAtTheStartTickMeasuresNothing)
{
    FakeViewer viewer;
    setUserInfoHook([this] {
        advance(7);
        return vb::Variant("");
    });
    bwOPTION(15, 1);
    bwPUSH("bulwshow", "Sub A", "()");  // starts the client: 0 ms after the start tick
    EXPECT_EQ(state().entryCompensation, 0);
}

// Sub X and Sub Y do not match Sub A, so each exit shows a box that is answered Cancel, after 5 ms
// and then 9 ms. The count stays at one, and only the first wait, 5, becomes exitCompensation.
TEST_F(ViewerWindow, TheExitCompensationIsMeasuredOnceEvenWhenTheCountStaysAtOne)
{
    FakeViewer viewer;
    system.tracerAttached = true;
    bwSTART();
    advance(100);
    bwPUSH("bulwshow", "Sub A", "()");
    // Unbalanced exits write no line; the developer's time at their boxes is what they measure.
    boxes->answerAfter([this](const auto&) { advance(5); }, ui::vbCancel);
    bwPOP("bulwshow", "Sub X", "()");
    boxes->answerAfter([this](const auto&) { advance(9); }, ui::vbCancel);
    bwPOP("bulwshow", "Sub Y", "()");
    EXPECT_EQ(state().exitCompensation, 5);
}

// The note is stamped 107, the tick when the entry finished. It is not reduced by the 7 ms entry
// compensation, or it would read 100.
TEST_F(ViewerWindow, NotesAndCodePointersAreNotCompensated)
{
    FakeViewer viewer;
    setUserInfoHook([this] {
        advance(7);
        return vb::Variant("");
    });
    bwOPTION(15, 1);
    bwSTART();
    advance(100);
    bwPUSH("bulwshow", "Sub A", "()");
    bwNOTE("n");
    EXPECT_EQ(viewer.lines().back(), "[bulwshow32] [00002] [00000.107] !! \tn\r\n");
}

// ---- the hold ----

// Runs on every pass of the event loop while the client waits, as a host's timer would.
class Ticker {
public:
    // An interval of 0 makes the timer fire on every pass of the event loop. The count goes up
    // before the callback runs, so the first tick is 1.
    explicit Ticker(std::function<void(int tick)> onTick)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, onTick] { onTick(++m_ticks); });
        m_timer.start(0);
    }
    int ticks() const { return m_ticks; }
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
    int m_ticks = 0;
};

TEST_F(ViewerWindow, AHoldDisablesTheVisibleFormsUntilTheViewerReleases)
{
    ui::Form* shown = hostForm("frmShown");
    ui::Form* disabledByHost = hostForm("frmDisabled");
    disabledByHost->setEnabled(false);
    auto* hidden = new ui::Form("frmHidden");
    hidden->Load();

    FakeViewer viewer;
    bwSTART();
    // The viewer holds on the next line it receives, so bwPUSH's entry line starts the hold, and
    // bwPUSH does not return until the release; meanwhile the Ticker runs from the client's event
    // loop.
    viewer.holdNextLine();
    bool shownDisabled = false;
    bool hiddenEnabled = false;
    std::vector<std::string> linesDuringHold;
    Ticker ticker{[&](int tick) {
        // On tick 1 the hold is already in force. The form states are recorded, and a message is
        // sent from inside the hold.
        if (tick == 1) {
            shownDisabled = !shown->isEnabled();
            hiddenEnabled = hidden->isEnabled();
            bwMESSAGE("from a timer during the hold");
        } else if (tick == 3) {
            linesDuringHold = viewer.lines();
            viewer.release();
        }
    }};

    bwPUSH("bulwshow", "Sub A", "()");
    // Stopped so that no further pass of the event loop runs the callback, which holds references
    // to locals of this test.
    ticker.stop();

    EXPECT_TRUE(shownDisabled);
    EXPECT_TRUE(hiddenEnabled) << "a hidden form is left alone";
    EXPECT_GE(ticker.ticks(), 3);
    EXPECT_TRUE(shown->isEnabled());
    EXPECT_FALSE(disabledByHost->isEnabled()) << "the host's own disabled form stays disabled";
    EXPECT_FALSE(viewer.held());
    // Start line, entry, and the timer's message; a message line carries no sequence number or
    // time.
    ASSERT_EQ(linesDuringHold.size(), 3u);
    EXPECT_EQ(linesDuringHold[2], "[bulwshow32]  from a timer during the hold\r\n");
    EXPECT_EQ(state().level, 1);
}

class ViewerInAnotherProcess : public ClientTest {
protected:
    // A viewer process is started before each test, so that bwSTART can find its window; if it is
    // not ready, the process's error text is reported.
    void SetUp() override
    {
        m_viewer = std::make_unique<ViewerProcess>();
        ASSERT_TRUE(m_viewer->ready()) << m_viewer->error();
    }
    ViewerProcess& viewer() { return *m_viewer; }

    std::unique_ptr<ViewerProcess> m_viewer;
};

// The hold is set before the entry, and the viewer is released on tick 5. Every tick that sees the
// form disabled is counted, which shows the host's timers kept running during the hold.
TEST_F(ViewerInAnotherProcess, HoldsTheProgramWithItsFormsDisabledWhileTimersTick)
{
    ui::Form* form = hostForm("frmBWDEMO");
    captureToLog();
    bwSTART();
    ASSERT_EQ(state().viewer, viewer().handle());
    ASSERT_TRUE(viewer().command("hold"));

    int disabledTicks = 0;
    bool released = false;
    Ticker ticker{[&](int tick) {
        if (!form->isEnabled()) ++disabledTicks;
        if (tick == 5) released = viewer().command("release");
    }};
    bwPUSH("bulwshow", "Sub Command5_Click", "()");
    ticker.stop();

    EXPECT_TRUE(released);
    EXPECT_GE(disabledTicks, 5) << "the timer ticked during the hold, with the form disabled";
    EXPECT_TRUE(form->isEnabled());
    const std::string entry = "[bulwshow32] [00001] [00000.000] ->bulwshow : Sub Command5_Click\r\n";
    const std::string expected = std::string(kStartLine) + entry;
    EXPECT_EQ(viewer().output(expected.size()), expected);

    bwPOP("bulwshow", "Sub Command5_Click", "()");
    EXPECT_NE(viewer().output(expected.size() + 1).find("<-bulwshow : Sub Command5_Click"),
              std::string::npos);
}

// The viewer is killed on tick 2 of the hold. bwPUSH still returns, the form comes back, and the
// log keeps both lines while the level returns to 0.
TEST_F(ViewerInAnotherProcess, AViewerThatVanishesDuringAHoldLetsTheProgramGoOn)
{
    ui::Form* form = hostForm("frmBWDEMO");
    captureToLog();
    bwSTART();
    ASSERT_TRUE(viewer().command("hold"));
    Ticker ticker{[&](int tick) {
        if (tick == 2) viewer().kill();
    }};
    bwPUSH("bulwshow", "Sub A", "()");
    ticker.stop();

    EXPECT_TRUE(form->isEnabled());
    bwPOP("bulwshow", "Sub A", "()");  // the viewer has gone: the line is lost there only
    EXPECT_EQ(logText(), logged({std::string(kStartLine),
                                 "[bulwshow32] [00001] [00000.000] ->bulwshow : Sub A\r\n",
                                 "[bulwshow32] [00002] [00000.000] <-bulwshow : Sub A\r\n"}));
    EXPECT_EQ(state().level, 0);
}

// ---- a stopped or hung viewer ----

// The send timeout while a test lasts; the one before comes back after it.
class ScopedSendTimeout {
public:
    // Keeps the timeout that setSendTimeout hands back, so the destructor can restore it. Copying
    // is deleted so that the restore happens only once.
    explicit ScopedSendTimeout(std::chrono::milliseconds timeout)
        : m_previous(win::setSendTimeout(timeout))
    {
    }
    ~ScopedSendTimeout() { win::setSendTimeout(m_previous); }
    ScopedSendTimeout(const ScopedSendTimeout&) = delete;
    ScopedSendTimeout& operator=(const ScopedSendTimeout&) = delete;

private:
    std::chrono::milliseconds m_previous;
};

// Short enough to keep these tests quick. It is a lower bound for the first unanswered send and an
// upper bound for everything sent after it.
constexpr std::chrono::milliseconds kShortTimeout{400};

using Clock = std::chrono::steady_clock;

// When the viewer stops answering: before the client's first line, or after it has answered
// some, so that the client holds a connection to it.
enum class StopsWhen { BeforeTheStart, AfterSomeLines };

void PrintTo(StopsWhen when, std::ostream* out)
{
    *out << (when == StopsWhen::BeforeTheStart ? "BeforeTheStart" : "AfterSomeLines");
}

class StoppedViewer : public ViewerInAnotherProcess,
                      public testing::WithParamInterface<StopsWhen> {};

TEST_P(StoppedViewer, IsLetGoAtTheFirstTimeoutAndTheHostRunsOnAtFullSpeed)
{
    ScopedSendTimeout timeout{kShortTimeout};
    captureToLog();
    // The viewer answers a line before it stops, so the client already holds a connection to it.
    if (GetParam() == StopsWhen::AfterSomeLines) {
        bwSTART();
        bwMESSAGE("answered");
        ASSERT_NE(viewer().output(kStartLine.size() + 1).find("answered"), std::string::npos);
    }
    viewer().pause();

    testing::internal::CaptureStderr();
    const Clock::time_point before = Clock::now();
    // Only this send should wait out the whole timeout; after it, the viewer is let go.
    bwMESSAGE("first unanswered");  // the start line first, when not started yet
    const Clock::time_point afterFirst = Clock::now();
    constexpr int kLines = 40;
    for (int i = 0; i < kLines / 2; ++i) {
        bwPUSH("bulwshow", "Sub Loop", "()");
        bwPOP("bulwshow", "Sub Loop", "()");
    }
    const Clock::time_point afterAll = Clock::now();
    const std::string said = testing::internal::GetCapturedStderr();
    viewer().resume();

    EXPECT_GE(afterFirst - before, kShortTimeout) << "the viewer answered though stopped";
    // If any of the 40 lines had waited on the viewer again, they would take at least the timeout.
    EXPECT_LT(afterAll - afterFirst, kShortTimeout)
        << kLines << " lines after the timeout waited on the viewer again";
    // The letting go is reported on stderr exactly once, in a single line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("trace viewer"), std::string::npos) << said;
    EXPECT_NE(said.find("no more lines are sent to it"), std::string::npos) << said;
    // The other outputs still take every line.
    const std::string log = logText();
    EXPECT_NE(log.find("first unanswered"), std::string::npos);
    // Worked number: 40 loop lines plus the start line and "first unanswered" make 42, or 43 with
    // "answered". The log text must then hold 84 or 86 newlines, two per line.
    const int logged = kLines + 2 + (GetParam() == StopsWhen::AfterSomeLines ? 1 : 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 * logged);
}

INSTANTIATE_TEST_SUITE_P(Client, StoppedViewer,
                         testing::Values(StopsWhen::BeforeTheStart, StopsWhen::AfterSomeLines));

// The viewer is paused on tick 2 of a hold. The send waits out the timeout, the hold ends, and the
// form is enabled again; the exit and message after it do not wait, and the level returns to 0.
TEST_F(ViewerInAnotherProcess, AViewerStoppedDuringAHoldIsLetGoAndTheFormsComeBack)
{
    ScopedSendTimeout timeout{kShortTimeout};
    ui::Form* form = hostForm("frmBWDEMO");
    bwSTART();
    ASSERT_TRUE(viewer().command("hold"));
    bool disabledDuringHold = false;
    Ticker ticker{[&](int tick) {
        if (tick == 2) {
            disabledDuringHold = !form->isEnabled();
            viewer().pause();
        }
    }};
    testing::internal::CaptureStderr();
    bwPUSH("bulwshow", "Sub A", "()");
    ticker.stop();
    const Clock::time_point afterHold = Clock::now();
    bwPOP("bulwshow", "Sub A", "()");
    bwMESSAGE("after");
    const Clock::time_point afterAll = Clock::now();
    const std::string said = testing::internal::GetCapturedStderr();
    viewer().resume();

    EXPECT_TRUE(disabledDuringHold);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_LT(afterAll - afterHold, kShortTimeout) << "the lines after the hold waited on it";
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(state().level, 0);
}

}  // namespace
