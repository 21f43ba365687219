// The tools' shared start-up through the splash window, the frame's menu handlers and the about
// box, with the sample tool's window and with small main windows of the tests' own.

#include <gtest/gtest.h>

#include <QImage>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/runtime/files.h"
#include "platform/ui/colours.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/help.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/screen.h"
#include "platform/ui/twips.h"
#include "tests/toolkit/tool_pictures.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/about.h"
#include "toolkit/ptrstack.h"
#include "toolkit/sampletool/frmmain.h"
#include "toolkit/splash.h"
#include "toolkit/toolframe.h"

namespace {

using toolkittest::Ended;

// What the start-up looked like from inside the main window's load handler.
struct SeenAtLoad {
    // This and the other fields keep their defaults when no splash window is found. The
    // expectations then fail visibly; for example, "?" never equals the expected empty caption.
    bool splashVisible = false;
    bool splashTopMost = false;
    std::string splashCaption = "?";
    std::string version;
    bool splashPicture = false;
    QSize splashSize;
    // -1 is not a pointer value the screen returns, so an unrecorded pointer shows up as a
    // mismatch.
    int16_t pointer = -1;
    std::string helpHint;
    std::string currentFolder;
};

// A main window that looks at the splash window while it loads.
class WatchingMain : public ToolMainForm {
public:
    // Designed as 4455 x 4305 client twips at 1260,2250, with a status bar along the bottom.
    // atLoad is optional and runs after the snapshot.
    explicit WatchingMain(SeenAtLoad& seen, std::function<void(WatchingMain&)> atLoad = {})
        : m_seen(seen), m_atLoad(std::move(atLoad))
    {
        setClientSize(4455, 4305);
        Move(1260, 2250);
        STATBAR = new ui::Label(this, "StatBar");
        // Bold is set here, so the tests can see the start-up turning it off on the status bar.
        STATBAR->setFontBold(true);
        ui::Move(*STATBAR, 0, 3900, 4455, 400);
    }

    ui::Label* STATBAR = nullptr;

protected:
    // Records what the start-up has arranged at the moment the main window loads, while the splash
    // is still up.
    void Form_Load() override
    {
        for (ui::Form* form : ui::Forms()) {
            auto* splash = dynamic_cast<frmSplash*>(form);
            if (splash == nullptr) continue;
            m_seen.splashVisible = splash->isVisible();
            // A window that has no native handle yet counts as not topmost.
            m_seen.splashTopMost = splash->windowHandle() != nullptr &&
                                   (splash->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
            m_seen.splashCaption = splash->Caption();
            m_seen.version = splash->Label1->Caption();
            m_seen.splashPicture = !splash->Picture().isNull();
            m_seen.splashSize = splash->client()->size();
        }
        m_seen.pointer = ui::Screen().MousePointer();
        m_seen.helpHint = HelpHint;
        m_seen.currentFolder = vb::CurDir();
        // The hook runs last, so a hook that raises an error still leaves a full snapshot.
        if (m_atLoad) m_atLoad(*this);
    }

private:
    // A reference to the fixture's member, which lives as long as the test.
    SeenAtLoad& m_seen;
    std::function<void(WatchingMain&)> m_atLoad;
};

class FrameTest : public toolkittest::ToolkitTest {
protected:
    // HelpHint is cleared, so the hint a test sees must have been set by its own start-up.
    FrameTest() { HelpHint.clear(); }

    // The loaded main window, nullptr when there is none.
    static ui::Form* loadedMain()
    {
        for (ui::Form* form : ui::Forms()) {
            if (form->Name() == "frmMain") return form;
        }
        return nullptr;
    }

    void writeSplashBitmap() const
    {
        // 550 x 310 pixels, the splash client size the start-up test expects.
        QImage image(550, 310, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        ASSERT_TRUE(image.save(QString::fromStdString(program.path().string() + "/bulwark.bmp")));
    }

    SeenAtLoad seen;
    // Holds the folder that was current before the test, since start-up makes the program's folder
    // current.
    testsupport::CurrentFolder restoreFolder{std::filesystem::current_path()};
};

TEST_F(FrameTest, StartUpRunsThroughTheSplashIntoThePlacedAndShownMainWindow)
{
    writeSplashBitmap();
    // The usable area starts 30 pixels down, so a main window spread across it should start at y
    // 30.
    screen->available = QRect(0, 30, 1024, 700);  // a panel along the top
    WatchingMain* main = nullptr;
    // The lambda stores the new window, so the test can inspect it after startTool returns.
    startTool([&] { return main = new WatchingMain(seen); });

    ASSERT_NE(main, nullptr);
    // While the main window loaded, the splash was up, on top, captionless, with the version
    // and its picture, the hourglass showing and the program's folder current.
    EXPECT_TRUE(seen.splashVisible);
    EXPECT_TRUE(seen.splashTopMost);
    EXPECT_EQ(seen.splashCaption, "");
    EXPECT_EQ(seen.version, "v4.0.12");
    EXPECT_TRUE(seen.splashPicture);
    EXPECT_EQ(seen.splashSize, QSize(550, 310));
    EXPECT_EQ(seen.pointer, ui::vbHourglass);
    EXPECT_EQ(seen.helpHint, "\r\rFor help on this topic press F1 now.");
    EXPECT_EQ(std::filesystem::path(seen.currentFolder), program.path());

    // Afterwards the splash is gone and the main window is up across the area for windows.
    EXPECT_EQ(loadedMain(), main);
    for (ui::Form* form : ui::Forms()) EXPECT_NE(form->Name(), "frmSplash");
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->Caption(), "Tarnwick Bulwark");
    EXPECT_EQ(main->pos(), QPoint(0, 30));
    EXPECT_EQ(main->size(), QSize(1024, 665));
    EXPECT_EQ(ui::Screen().MousePointer(), ui::vbDefault);
    // Every hourglass pushed during start-up has been popped again.
    EXPECT_EQ(mousePointerDepth(), 0);
    // The running system answers as Windows NT 4: the window's font is the sans face, 8 bold;
    // the status bar is one line of it high and not bold.
    EXPECT_TRUE(main->font().bold());
    EXPECT_DOUBLE_EQ(main->font().pointSizeF(), 8);
    EXPECT_FALSE(main->STATBAR->font().bold());
    // One line of text plus 6 pixels (90 twips), within one pixel.
    EXPECT_NEAR(ui::Height(*main->STATBAR), main->TextHeight("I") + 6 * 15, 15);
    EXPECT_EQ(reports(), "");
}

// The bitmap the build puts beside each window program is a picture the splash shows, filling it.
TEST_F(FrameTest, TheSplashShowsTheBitmapShippedBesideThePrograms)
{
    // The path comes from the build. The streamed text names the path when it is missing.
    ASSERT_TRUE(std::filesystem::exists(SHIPPED_SPLASH_BITMAP)) << SHIPPED_SPLASH_BITMAP;
    std::filesystem::copy_file(SHIPPED_SPLASH_BITMAP, program.path() / "bulwark.bmp");
    QImage shown;
    WatchingMain* main = nullptr;
    startTool([&] {
        // The picture is copied out while the splash still exists, since it is unloaded once
        // start-up ends.
        return main = new WatchingMain(seen, [&](WatchingMain&) {
            for (ui::Form* form : ui::Forms()) {
                if (auto* splash = dynamic_cast<frmSplash*>(form)) shown = splash->Picture().toImage();
            }
        });
    });
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(seen.splashPicture);
    EXPECT_EQ(shown.size(), seen.splashSize);
    EXPECT_TRUE(toolkittest::somethingDrawn(shown));
}

TEST_F(FrameTest, AWindowThatKeepsItsSizeIsNotPlacedAndNothingStopsTheStartUp)
{
    // No splash bitmap, and a load handler that fails half-way.
    WatchingMain* main = nullptr;
    startTool([&] {
        main = new WatchingMain(seen, [](WatchingMain& form) {
            // SplashSize set to true keeps the window at its designed place and size. The raised
            // error 5 must not stop the start-up or leave Err set.
            form.SplashSize = true;
            vb::raiseError(5);
        });
        return main;
    });
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(seen.splashPicture);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->Caption(), "Tarnwick Bulwark");
    // 1260 / 15 = 84 and 2250 / 15 = 150 pixels.
    EXPECT_EQ(main->pos(), QPoint(84, 150));  // 1260, 2250 twips as designed
    EXPECT_EQ(ui::Screen().MousePointer(), ui::vbDefault);
    EXPECT_EQ(vb::Err().Number, 0);
}

TEST_F(FrameTest, AToolStartedAsAnAutomationServerKeepsItsWindowOffTheScreen)
{
    // Start mode 1 leaves the window loaded but hidden and moved to Top −9000 twips.
    vb::App().StartMode = 1;
    WatchingMain* main = nullptr;
    startTool([&] { return main = new WatchingMain(seen); });
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(main->Caption(), "Tarnwick Bulwark");
    EXPECT_DOUBLE_EQ(main->Top(), -9000);
}

TEST_F(FrameTest, WithoutAMainWindowTheStartUpStillEnds)
{
    // A factory that returns no window still gets through start-up, leaves no forms behind and
    // restores the default pointer.
    startTool([] { return nullptr; });
    EXPECT_EQ(loadedMain(), nullptr);
    EXPECT_TRUE(ui::Forms().empty());
    EXPECT_EQ(ui::Screen().MousePointer(), ui::vbDefault);
}

// ---- the sample tool and the shared handlers ----

class SampleToolTest : public FrameTest {
protected:
    SampleMainForm& start()
    {
        // The pointer is taken from the factory call, so start() fails the test if no window was
        // made.
        startTool([this] { return m_main = new SampleMainForm(); });
        EXPECT_NE(m_main, nullptr);
        return *m_main;
    }

private:
    SampleMainForm* m_main = nullptr;
};

TEST_F(SampleToolTest, StartsWithItsMenusAndTheEtchedRule)
{
    SampleMainForm& main = start();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.mnuAbout->Caption(), "&About Tarnwick Bulwark...");
    EXPECT_EQ(main.mnuExit->Caption(), "E&xit\tAlt+F4");
    // The help file was made to point beside the executable.
    EXPECT_EQ(vb::App().HelpFile, program.path().string() + "/toolsample.hlp");
    ASSERT_NE(main.Line1, nullptr);
    ASSERT_NE(main.Line2, nullptr);
    EXPECT_TRUE(main.Line1->Visible());
    // The etched rule is two lines on adjacent rows: shadow on row 0, highlight on row 1.
    EXPECT_EQ(main.Line1->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(main.Line2->geometry().topLeft(), QPoint(0, 1));
    EXPECT_EQ(main.Line1->BorderColor(), ui::vbButtonShadow);
    EXPECT_EQ(main.Line2->BorderColor(), ui::vb3DHighlight);
}

TEST_F(SampleToolTest, HelpTopicsOpensTheHelpFileAtTheWindowsContext)
{
    SampleMainForm& main = start();
    // Help Topics sends one context request with 500 as its data.
    main.mnuHelpOnHelp->trigger();
    ASSERT_EQ(help->requests.size(), 1u);
    EXPECT_EQ(help->requests[0].file, program.path().string() + "/toolsample.hlp");
    EXPECT_EQ(help->requests[0].command, ui::HELP_CONTEXT);
    EXPECT_EQ(help->requests[0].data, 500);
}

TEST_F(SampleToolTest, ExitQuitsTheHelpEngineAndEndsTheProgram)
{
    SampleMainForm& main = start();
    std::optional<int> exitCode;
    try {
        // Ended is thrown from the fixture's end of the program; catching it gives the exit code.
        main.mnuExit->click();
    } catch (const Ended& ended) {
        exitCode = ended.exitCode;
    }
    EXPECT_EQ(exitCode, 0);
    // The help engine is told to quit, for the current help file, before the program ends.
    ASSERT_EQ(help->requests.size(), 1u);
    EXPECT_EQ(help->requests[0].command, ui::HELP_QUIT);
    EXPECT_EQ(help->requests[0].file, vb::App().HelpFile);
}

TEST_F(SampleToolTest, AboutShowsTheAboutBoxWithTheDefaultPointerAndGivesTheOldOneBack)
{
    SampleMainForm& main = start();
    // The arrow set here must come back once the about box closes.
    ui::Screen().setMousePointer(ui::vbArrow);
    bool shown = false;
    // Runs while the about box is modal. Clicking Command1 at the end closes it, letting trigger()
    // return.
    ui::onNextModal([&](ui::Form& form) {
        shown = true;
        auto* about = dynamic_cast<frmClassAbout*>(&form);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->Caption(), "About Tarnwick Bulwark");
        EXPECT_EQ(about->Label4->Caption(), "Tarnwick Bulwark  4.0.12\rSample tool of the library");
        EXPECT_EQ(about->Label2->Caption(), "Copyright (c) 1997 Tarnwick Software Ltd.\r");
        EXPECT_EQ(about->Label3->Caption(), aboutTexts().warning);
        EXPECT_FALSE(about->Label3->Caption().empty());
        EXPECT_FALSE(about->Command3->isVisible());
        EXPECT_TRUE(about->Command2->isVisible());
        EXPECT_EQ(about->Command2->y(), about->Command3->y());
        // ShowAboutBox pushed the hourglass, Show the default pointer.
        EXPECT_EQ(ui::Screen().MousePointer(), ui::vbDefault);
        // Two saved pointers are on the stack while the box is up.
        EXPECT_EQ(mousePointerDepth(), 2);
        // The rule ends where the buttons end, just above the warning.
        EXPECT_EQ(about->Line1_0->geometry().right(), about->Command1->x() + about->Command2->width());
        EXPECT_EQ(about->Line1_0->y(), about->Label3->y() - 4);
        EXPECT_EQ(about->Line1_1->y(), about->Label3->y() - 3);
        // Centred over the main window.
        EXPECT_NEAR(about->x() + about->width() / 2.0, main.x() + main.width() / 2.0, 1);
        about->Command1->click();
    });
    main.mnuAbout->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(ui::Screen().MousePointer(), ui::vbArrow);
    EXPECT_EQ(mousePointerDepth(), 0);
    // The about box is unloaded after it closes, not merely hidden.
    for (ui::Form* form : ui::Forms()) EXPECT_NE(form->Name(), "frmClassAbout");
    EXPECT_EQ(reports(), "");
}

TEST_F(SampleToolTest, TheAboutBoxsSupportButtonShowsTheSupportContact)
{
    start();
    // The answer is queued for the support message box that Command2 opens.
    boxes->answer(ui::vbOK);
    ui::onNextModal([](ui::Form& form) {
        auto& about = dynamic_cast<frmClassAbout&>(form);
        about.Command2->click();
        about.Command1->click();
    });
    // Called directly, not through the menu, with the same modal handler.
    ShowAboutBox();
    ASSERT_EQ(boxes->shown().size(), 1u);
    const auto& box = boxes->shown()[0];
    const AboutTexts& t = aboutTexts();
    EXPECT_EQ(box.title, "Obtaining Support for Tarnwick Bulwark");
    EXPECT_EQ(box.style, 0);
    EXPECT_EQ(box.context, 10002);
    EXPECT_EQ(box.helpFile, vb::App().HelpFile);
    // The contact lines are joined with CR and tab separators; the postal address takes three
    // tab-indented lines.
    EXPECT_EQ(box.prompt, t.supportHours + "\r\rtel.: \t" + t.phone + "\rfax: \t" + t.fax +
                              "\remail: \t" + t.email + "\rweb: \t" + t.web + "\rftp: \t" + t.ftp +
                              "\rmail:\t" + t.postal1 + "\r\t" + t.postal2 + "\r\t" + t.postal3);
    EXPECT_EQ(mousePointerDepth(), 0);
}

TEST_F(FrameTest, TheAboutBoxShowsWithoutAMainWindowCentredOnTheScreen)
{
    ui::onNextModal([](ui::Form& form) {
        // With no main window the box centres on the 1024 x 768 pixel screen, at 512, 384.
        EXPECT_NEAR(form.x() + form.width() / 2.0, 512, 1);
        EXPECT_NEAR(form.y() + form.height() / 2.0, 384, 1);
        form.Unload();
    });
    ShowAboutBox();
    EXPECT_EQ(mousePointerDepth(), 0);
}

TEST_F(FrameTest, AFailingAboutBoxIsReportedAndTheHourglassComesOffAllTheSame)
{
    ui::Screen().setMousePointer(ui::vbArrow);
    // The hook fails inside ShowAboutBox. The error is reported with the module and routine names,
    // and the pushed hourglass is popped anyway.
    showAboutBoxWith([] { vb::raiseError(7); });
    EXPECT_EQ(ui::Screen().MousePointer(), ui::vbArrow);
    EXPECT_EQ(mousePointerDepth(), 0);
    EXPECT_EQ(reports(), "Error  7 , 'Out of memory' occurred in ABOUT, ShowAboutBox, line  0 \r\n");
}

// ---- the pointer stack ----

struct StackCase {
    const char* name;
    // Runs after the screen has been set to the arrow.
    std::function<void()> steps;
    int16_t pointer;
    // Expected stack depth after the steps.
    int16_t depth;
};

// Failing cases print by name.
void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class PointerStack : public toolkittest::ToolkitTest, public testing::WithParamInterface<StackCase> {};

TEST_P(PointerStack, GivesBackWhatWasThere)
{
    // Each case starts from the arrow, so a full unwind should end on it.
    ui::Screen().setMousePointer(ui::vbArrow);
    GetParam().steps();
    EXPECT_EQ(ui::Screen().MousePointer(), GetParam().pointer);
    EXPECT_EQ(mousePointerDepth(), GetParam().depth);
    EXPECT_EQ(reports(), "");
}

// Nested pushes and pops restore the arrow. A pop with nothing pushed sets the default pointer. A
// push leaves its own pointer showing and adds one to the depth.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, PointerStack,
    testing::Values(
        StackCase{"TwoNestedPushesAndTwoPops",
                  [] {
                      MousePush(ui::vbHourglass);
                      MousePush(ui::vbHourglass);
                      MousePop();
                      EXPECT_EQ(ui::Screen().MousePointer(), ui::vbHourglass);
                      MousePop();
                  },
                  ui::vbArrow, 0},
        StackCase{"APopWithoutAPushSetsTheDefault", [] { MousePop(); }, ui::vbDefault, 0},
        StackCase{"APushLeavesItsPointer", [] { MousePush(ui::vbArrowHourglass); },
                  ui::vbArrowHourglass, 1},
        StackCase{"The1001stPushOverwritesTheTopSlot",
                  [] {
                      // The stack holds 1000 entries; the next push keeps the depth at 1000.
                      for (int i = 0; i < 1000; ++i) MousePush(ui::vbHourglass);
                      EXPECT_EQ(mousePointerDepth(), 1000);
                      // The pointer is changed before the 1001st push. That push stores this value
                      // in the top slot, replacing the hourglass saved there, and the pop then
                      // brings it back, leaving the depth at 999.
                      ui::Screen().setMousePointer(ui::vbArrowHourglass);
                      MousePush(ui::vbDefault);
                      EXPECT_EQ(mousePointerDepth(), 1000);
                      MousePop();
                      EXPECT_EQ(ui::Screen().MousePointer(), ui::vbArrowHourglass);
                  },
                  ui::vbArrowHourglass, 999}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, APointerTheScreenRefusesIsReportedAfterTheDepthRose)
{
    ui::Screen().setMousePointer(ui::vbHourglass);
    // The screen refuses pointer 42. The depth has already risen with the hourglass saved, the
    // pointer stays unchanged, and error 380 is reported.
    MousePush(42);
    EXPECT_EQ(mousePointerDepth(), 1);
    EXPECT_EQ(ui::Screen().MousePointer(), ui::vbHourglass);
    EXPECT_EQ(reports(),
              "Error  380 , 'Invalid property value' occurred in PTRSTACK, MousePush, line  0 \r\n");
    ui::Screen().setMousePointer(ui::vbDefault);
    // The pop restores the saved hourglass even though the pointer was changed to the default in
    // between.
    MousePop();
    EXPECT_EQ(ui::Screen().MousePointer(), ui::vbHourglass);
    EXPECT_EQ(mousePointerDepth(), 0);
}

}  // namespace
