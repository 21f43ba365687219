/*
 * Tests ui::Screen and the desktop helpers around it: twip and pixel conversion, mouse pointer
 * codes and the Qt cursors they set, device caps and system metrics, the active form and control,
 * the clipboard, colours and font names. Most cases run against the fake screen and clipboard that
 * the UiTest fixture exposes as `screen` and `clipboard`, whose fields a test may change before it
 * asks. A few cases swap the fake for Qt's real backend. The setter hands back the fake it
 * replaced, and the test puts it back at the end so the tests after it see the fake again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>

#include <string>

#include "platform/runtime/err.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/colours.h"
#include "platform/ui/controls.h"
#include "platform/ui/fonts.h"
#include "platform/ui/form.h"
#include "platform/ui/screen.h"
#include "platform/ui/twips.h"
#include "tests/support/ui_fixture.h"

namespace {

using ui::Screen;

class ScreenTest : public testsupport::UiTest {};

TEST_F(ScreenTest, TwipsPerPixelFollowsTheLogicalDpi)
{
    struct Case {
        double dpi;
        double twipsPerPixel;
        int pixelsOf1500;
    };
    // Each case keeps dpi × twips per pixel at 1440. At 120 dpi, 1500 twips is 1500 / 12 = 125
    // pixels, and the fake screen's 1024 × 768 pixels become 12288 × 9216 twips.
    for (const Case& c : {Case{96, 15, 100}, Case{120, 12, 125}, Case{144, 10, 150}}) {
        SCOPED_TRACE(c.dpi);
        screen->dpiX = screen->dpiY = c.dpi;
        EXPECT_DOUBLE_EQ(Screen().TwipsPerPixelX(), c.twipsPerPixel);
        EXPECT_DOUBLE_EQ(Screen().TwipsPerPixelY(), c.twipsPerPixel);
        EXPECT_EQ(ui::pixelsX(1500), c.pixelsOf1500);
        EXPECT_DOUBLE_EQ(ui::twipsY(c.pixelsOf1500), 1500);
        EXPECT_DOUBLE_EQ(Screen().Width(), 1024 * c.twipsPerPixel);
        EXPECT_DOUBLE_EQ(Screen().Height(), 768 * c.twipsPerPixel);
    }
}

// At the fixture's default of 15 twips per pixel, 7 twips is 0.47 of a pixel and rounds to 0,
// while 8 is 0.53 and rounds to 1. Vertically, 22 is 1.47 and rounds to 1, and 23 is 1.53 and
// rounds to 2.
TEST_F(ScreenTest, TwipsRoundToTheNearestPixel)
{
    EXPECT_EQ(ui::pixelsX(7), 0);
    EXPECT_EQ(ui::pixelsX(8), 1);
    EXPECT_EQ(ui::pixelsY(22), 1);
    EXPECT_EQ(ui::pixelsY(23), 2);
}

TEST_F(ScreenTest, MousePointerSetsTheProgramsOverrideCursor)
{
    struct Case {
        int16_t pointer;
        std::optional<Qt::CursorShape> shape;
    };
    // Qt keeps override cursors on a stack. Three settings followed by 0 must still leave no
    // override, so each setting has to replace the last one and not push another. The 11 after a 0
    // checks that the override can come back once it has been removed.
    const Case cases[] = {{11, Qt::WaitCursor}, {13, Qt::BusyCursor}, {1, Qt::ArrowCursor},
                          {0, std::nullopt}, {11, Qt::WaitCursor}, {0, std::nullopt}};
    for (const Case& c : cases) {
        Screen().setMousePointer(c.pointer);
        EXPECT_EQ(Screen().MousePointer(), c.pointer);
        const QCursor* cursor = QGuiApplication::overrideCursor();
        if (c.shape) {
            ASSERT_NE(cursor, nullptr) << "pointer " << c.pointer;
            EXPECT_EQ(cursor->shape(), *c.shape) << "pointer " << c.pointer;
        } else {
            EXPECT_EQ(cursor, nullptr) << "pointer " << c.pointer;
        }
    }
}

TEST_F(ScreenTest, AnInvalidMousePointerRaises380AndChangesNothing)
{
    Screen().setMousePointer(11);
    auto* form = new ui::Form("frmSplash");
    // These codes sit around and between the accepted 0, 1, 11 and 13. Each must raise error 380
    // from the Screen and must also throw from the form's own setter.
    for (const int16_t bad : {-1, 2, 10, 12, 14, 99, 1001}) {
        try {
            Screen().setMousePointer(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const vb::RuntimeError& e) {
            EXPECT_EQ(e.number(), 380) << bad;
        }
        EXPECT_THROW(form->setMousePointer(bad), vb::RuntimeError) << bad;
    }
    // A rejected code leaves both the stored value and Qt's override cursor as the 11 set before
    // the loop.
    EXPECT_EQ(Screen().MousePointer(), 11);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

// A form's pointer goes on its own widget cursor and never on the application override. Pointer 0
// gives the plain arrow.
TEST_F(ScreenTest, AFormsMousePointerIsItsOwnCursor)
{
    auto* form = new ui::Form("frmBULWARK");
    form->setMousePointer(11);
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
    form->setMousePointer(0);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ScreenTest, DeviceCapsAndSystemMetricsComeFromTheScreen)
{
    // NUMCOLORS comes from the fake screen's depth: -1 at 24 bits, 256 at 8 bits and 16 at 4 bits.
    // An index GetDeviceCaps does not know returns 0.
    screen->depth = 24;
    screen->dpiX = 120;
    screen->driver = 0x0604;
    const int32_t dc = ui::GetDC(0);
    EXPECT_NE(dc, 0);
    EXPECT_EQ(ui::GetDeviceCaps(dc, ui::NUMCOLORS), -1);
    EXPECT_EQ(ui::GetDeviceCaps(dc, ui::LOGPIXELSX), 120);
    EXPECT_EQ(ui::GetDeviceCaps(dc, ui::DRIVERVERSION), 0x0604);
    EXPECT_EQ(ui::GetDeviceCaps(dc, 12345), 0);
    screen->depth = 8;
    EXPECT_EQ(ui::GetDeviceCaps(dc, ui::NUMCOLORS), 256);
    screen->depth = 4;
    EXPECT_EQ(ui::GetDeviceCaps(dc, ui::NUMCOLORS), 16);
    EXPECT_EQ(ui::ReleaseDC(0, dc), 1);

    // The caption height passes straight through from the fake screen. A mouse counts as present
    // until the fake says otherwise, and SM_DEBUG is 0.
    screen->caption = 19;
    EXPECT_EQ(ui::GetSystemMetrics(ui::SM_CYCAPTION), 19);
    EXPECT_EQ(ui::GetSystemMetrics(ui::SM_MOUSEPRESENT), 1);
    screen->mouse = false;
    EXPECT_EQ(ui::GetSystemMetrics(ui::SM_MOUSEPRESENT), 0);
    EXPECT_EQ(ui::GetSystemMetrics(ui::SM_DEBUG), 0);
}

TEST_F(ScreenTest, TheRealScreenAnswersFromQt)
{
    // Passing nullptr selects Qt's real screen and returns the fake, which is put back at the end.
    auto fake = ui::setScreenBackend(nullptr);
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(ui::GetDeviceCaps(0, ui::LOGPIXELSX), qRound(primary->logicalDotsPerInchX()));
    EXPECT_DOUBLE_EQ(Screen().Width(), primary->geometry().width() * Screen().TwipsPerPixelX());
    EXPECT_GT(ui::GetSystemMetrics(ui::SM_CYCAPTION), 0);
    EXPECT_EQ(ui::GetSystemMetrics(ui::SM_MOUSEPRESENT), 1);
    ui::setScreenBackend(std::move(fake));
}

// The active form follows the active window. A dialog parented to the form still counts as that
// form, and a top-level widget that is not a form gives nullptr.
TEST_F(ScreenTest, ActiveFormAndActiveControlFollowTheFocus)
{
    auto* form = new ui::Form("frmMain");
    auto* text = new ui::TextBox(form, "txtFile");
    text->setHelpContextID(1200);
    form->Show();
    QApplication::setActiveWindow(form);
    text->setFocus();

    EXPECT_EQ(Screen().ActiveForm(), form);
    ASSERT_NE(Screen().ActiveControl(), nullptr);
    EXPECT_EQ(Screen().ActiveControl()->Name(), "txtFile");
    EXPECT_EQ(Screen().ActiveControl()->HelpContextID(), 1200);

    QWidget box(form, Qt::Dialog);  // a box up over the form leaves it the active form
    box.show();
    QApplication::setActiveWindow(&box);
    EXPECT_EQ(Screen().ActiveForm(), form);
    QWidget stranger;
    stranger.show();
    QApplication::setActiveWindow(&stranger);
    EXPECT_EQ(Screen().ActiveForm(), nullptr);
}

// The fake clipboard records the text as stored and counts each Clear. CR LF pairs go in and come
// out unchanged.
TEST_F(ScreenTest, ClipboardTakesAndGivesText)
{
    ui::Clipboard().Clear();
    ui::Clipboard().SetText("line one\r\nline two\r\n");
    EXPECT_EQ(clipboard->contents, "line one\r\nline two\r\n");
    EXPECT_EQ(ui::Clipboard().GetText(), "line one\r\nline two\r\n");
    EXPECT_EQ(clipboard->clears, 1);
}

// Runs on the real desktop clipboard. After Clear, GetText gives an empty string.
TEST_F(ScreenTest, TheDesktopClipboardKeepsTheText)
{
    auto fake = ui::setClipboardBackend(nullptr);
    ui::Clipboard().SetText("Copy of the list\r\n");
    EXPECT_EQ(ui::Clipboard().GetText(), "Copy of the list\r\n");
    ui::Clipboard().Clear();
    EXPECT_EQ(ui::Clipboard().GetText(), "");
    ui::setClipboardBackend(std::move(fake));
}

TEST_F(ScreenTest, SystemColoursComeFromThePaletteAndPlainOnesAreBlueGreenRed)
{
    // Each system colour constant reads the active group of the application palette at the moment
    // of the call.
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(ui::colourOf(ui::vbWindowText), palette.color(QPalette::Active, QPalette::WindowText));
    EXPECT_EQ(ui::colourOf(ui::vbWindowBackground), palette.color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(ui::colourOf(ui::vbButtonFace), palette.color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(ui::colourOf(ui::vbButtonShadow), palette.color(QPalette::Active, QPalette::Dark));
    EXPECT_EQ(ui::colourOf(ui::vb3DHighlight), palette.color(QPalette::Active, QPalette::Light));
    // RGB packs red into the low byte and blue into the high byte, so 0x12, 0x34, 0x56 gives
    // 0x563412. colourOf unpacks the value back into a QColor.
    EXPECT_EQ(ui::RGB(0x12, 0x34, 0x56), 0x563412);
    EXPECT_EQ(ui::colourOf(ui::RGB(0x12, 0x34, 0x56)), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(ui::colourOf(ui::vbWhite), QColor(Qt::white));
}

TEST_F(ScreenTest, WindowsFontNamesMapToTheDesktopsFonts)
{
    // What is asked for, not what fontconfig makes of it: some monospaced fonts carry no
    // spacing property, and the font found then calls itself proportional.
    for (const char* name : {"Fixedsys", "fixedsys", "Terminal", "Courier", "Courier New"}) {
        // Any case of these names gives the system fixed font with the TypeWriter hint and fixed
        // pitch set. The point size passes through unchanged.
        const QFont fixed = ui::fontFor(name, 9);
        EXPECT_EQ(fixed.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()) << name;
        EXPECT_EQ(fixed.styleHint(), QFont::TypeWriter) << name;
        EXPECT_TRUE(fixed.fixedPitch()) << name;
        EXPECT_DOUBLE_EQ(fixed.pointSizeF(), 9) << name;
    }
    // The Windows sans faces are the installed face of their widths, really found by that name.
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Liberation Sans")))
        << "this desktop lacks the face scripts/setup installs";
    for (const char* name : {"MS Sans Serif", "ms sans serif", "MS Shell Dlg", "MS Shell Dlg 2", "System"}) {
        // QFontInfo reports the face actually matched, not the family that was asked for. The
        // third argument, true, makes the font bold.
        const QFont sans = ui::fontFor(name, 8, true);
        EXPECT_EQ(QFontInfo(sans).family(), QStringLiteral("Liberation Sans")) << name;
        EXPECT_DOUBLE_EQ(sans.pointSizeF(), 8) << name;
        EXPECT_TRUE(sans.bold()) << name;
    }
    // No name at all is the desktop's general font, as before.
    EXPECT_EQ(ui::fontFor("", 10).family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

TEST_F(ScreenTest, MsSerifIsTheDesktopsSerifFaceInEveryCase)
{
    // Asked for by the desktop's own name for its serif face, with the serif hint for a desktop
    // without that name: fontconfig here may know "MS Serif" itself, another desktop does not and
    // would fall back to its sans face.
    const QString serif = QFontInfo(QFont(QStringLiteral("serif"))).family();
    // If the serif lookup and the general font resolve to the same face, a serif mapping cannot be
    // told apart from a fallback, so the test stops.
    const QString sans = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    ASSERT_NE(serif, sans) << "this desktop has no serif face to tell apart";
    for (const char* name : {"MS Serif", "ms serif", "MS SERIF"}) {
        const QFont font = ui::fontFor(name, 13.5, true);
        EXPECT_EQ(font.styleHint(), QFont::Serif) << name;
        EXPECT_EQ(font.family(), QStringLiteral("serif")) << name;
        EXPECT_EQ(QFontInfo(font).family(), serif) << name;
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 13.5) << name;
        EXPECT_TRUE(font.bold()) << name;
    }
}

}  // namespace
