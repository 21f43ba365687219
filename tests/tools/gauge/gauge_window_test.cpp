// The resource gauge's main window, started through the tools' start-up on a machine whose
// memory status the test sets.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "platform/runtime/app.h"
#include "platform/ui/form.h"
#include "platform/ui/screen.h"
#include "platform/ui/twips.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "tests/toolkit/tool_pictures.h"
#include "toolkit/toolframe.h"
#include "tools/gauge/frmmain.h"
#include "tools/gauge/memory_text.h"

namespace {

using win::fakes::kGiB;
using win::fakes::kMiB;

// Before each start, the fake system's status is set to 45% load, 512 MiB physical with 200 MiB
// free, a 6 GiB page file with 5 GiB free, and the 32-bit total virtual size with 100 MiB in use.
class GaugeWindowTest : public toolkittest::ToolkitTest {
protected:
    GaugeWindowTest()
    {
        system.memory = {45, 512 * kMiB, 200 * kMiB, 6 * kGiB, 5 * kGiB, win::kTotalVirtual32,
                         win::kTotalVirtual32 - 100 * kMiB};
    }

    GaugeMainForm& start()
    {
        startTool([this] { return m_main = new GaugeMainForm(); }, ToolStart{.fixHelpFile = false});
        EXPECT_NE(m_main, nullptr);
        return *m_main;
    }

    // Runs the event loop until the label shows this text.
    static bool waitForLabel(GaugeMainForm& main, const std::string& text)
    {
        // Both waits run the event loop in 20 ms slices for up to ten seconds and then compare
        // once more, so a match in the last slice still counts.
        QDeadlineTimer deadline(10000);
        while (main.Label2->Caption() != text && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return main.Label2->Caption() == text;
    }

    static bool waitForCaption(GaugeMainForm& main, const std::string& caption)
    {
        QDeadlineTimer deadline(10000);
        while (main.Caption() != caption && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return main.Caption() == caption;
    }

private:
    GaugeMainForm* m_main = nullptr;
};

// The window carries the tool's own icon, which its about box shows as its picture.
TEST_F(GaugeWindowTest, TheWindowHasItsIconAndTheAboutBoxShowsIt)
{
    GaugeMainForm& main = start();
    ASSERT_FALSE(main.windowIcon().isNull());
    EXPECT_TRUE(toolkittest::somethingDrawn(main.windowIcon().pixmap(32).toImage()));
    const QImage picture = toolkittest::aboutBoxPicture();
    EXPECT_TRUE(toolkittest::somethingDrawn(picture)) << "the about box shows an empty picture";
}

TEST_F(GaugeWindowTest, StartsAsDesignedWithAnEmptyLabelUntilTheFirstTick)
{
    GaugeMainForm& main = start();
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.SplashSize);
    EXPECT_EQ(main.Caption(), "Tarnwick Bulwark");
    EXPECT_EQ(main.mnuAbout->Caption(), "&About Tarnwick Bulwark...");
    EXPECT_EQ(main.mnuExit->Caption(), "E&xit\tAlt+F4");
    EXPECT_EQ(main.HelpContextID(), 200);
    EXPECT_EQ(main.Timer1->Interval(), 250);
    // The label stays empty until the 250 ms timer fires for the first time.
    EXPECT_EQ(main.Label2->Caption(), "");
    // Start-up sets the hourglass and must put back the default pointer.
    EXPECT_EQ(ui::Screen().MousePointer(), ui::vbDefault) << "the start-up took the hourglass back";
}

TEST_F(GaugeWindowTest, EachTickShowsTheMemoryStatusAndFollowsItsChanges)
{
    GaugeMainForm& main = start();
    const std::string first = gauge::currentMemoryText();
    ASSERT_TRUE(waitForLabel(main, first));
    // The first line, up to the first '\r', shows the load figure, 45.
    EXPECT_EQ(first.substr(0, first.find('\r')), "45% resources remaining ");
    EXPECT_EQ(main.Caption(), "Tarnwick Bulwark");

    system.memory.memoryLoad = 46;
    system.memory.availPhys = 100 * kMiB;
    const std::string second = gauge::currentMemoryText();
    // This guarantees that the next wait sees a real update and not the old text again.
    ASSERT_NE(second, first);
    EXPECT_TRUE(waitForLabel(main, second));
}

TEST_F(GaugeWindowTest, MinimisedTheCaptionIsTheTextOnOneLineRestoredTheProductName)
{
    GaugeMainForm& main = start();
    // WindowState 1 is minimised and 0 is normal.
    main.setWindowState(1);
    ASSERT_EQ(main.WindowState(), 1);
    EXPECT_TRUE(waitForCaption(main, gauge::captionLine(gauge::currentMemoryText())));
    EXPECT_EQ(main.Caption().find('\r'), std::string::npos);
    // captionLine turns '\r' into a space. "45% resources remaining " is 24 characters, so the
    // next 4 are the space and "536", the start of 536,870,912.
    EXPECT_EQ(main.Caption().substr(0, 28), "45% resources remaining  536");

    // While the window is minimised, a change to the page file figures must also reach the
    // caption.
    system.memory.availPageFile = 4 * kGiB;
    EXPECT_TRUE(waitForCaption(main, gauge::captionLine(gauge::currentMemoryText())));

    main.setWindowState(0);
    EXPECT_TRUE(waitForCaption(main, "Tarnwick Bulwark"));
}

TEST_F(GaugeWindowTest, TheLabelFollowsTheWindowAndKeepsItsSizeWhenItWouldGoNegative)
{
    GaugeMainForm& main = start();
    main.setWidth(6000);
    main.setHeight(4500);
    QCoreApplication::processEvents();
    // The caption bar is 18 pixels of 15 twips in the test's screen.
    EXPECT_NEAR(ui::Width(*main.Label2), 6000 - 60 - 200, 15);
    // For a 6000 by 4500 form the label comes to 6000 - 260 = 5740 wide and 4500 - 120 - 270 - 650
    // = 3460 tall, within 15 twips, which is one pixel.
    EXPECT_NEAR(ui::Height(*main.Label2), 4500 - 120 - 18 * 15 - 650, 15);

    const double width = ui::Width(*main.Label2);
    const double height = ui::Height(*main.Label2);
    // 900 - 120 - 270 - 650 = -140, so the height step is refused and the old height stays.
    main.setHeight(900);  // below the margins: the height would come out negative
    QCoreApplication::processEvents();
    EXPECT_NEAR(ui::Height(*main.Label2), height, 15);
    EXPECT_NEAR(ui::Width(*main.Label2), width, 15) << "the width had nothing to follow";
    main.setWidth(4000);
    QCoreApplication::processEvents();
    // 4000 gives a label 3740 wide, and no message box reports the earlier refusal.
    EXPECT_NEAR(ui::Width(*main.Label2), 4000 - 60 - 200, 15) << "one refusal stops no other step";
    EXPECT_TRUE(boxes->shown().empty());
}

}  // namespace
