/*
 * Checks what the form's drawing controls put on screen, and how pictures load, by grabbing the
 * form's control area and reading single pixels. The constructor paints that area white, so any
 * pixel a control leaves alone compares equal to white. Each test writes one-colour picture files
 * into its temporary folder through pictureFile, then loads them with LoadPicture. Positions are
 * set in twips and read back in pixels.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPixmap>

#include <fstream>
#include <string>

#include "platform/ui/colours.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/picture.h"
#include "tests/support/runtime_error_of.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_fixture.h"

namespace {

using testsupport::errorOf;

// The fixture's screen has 15 twips to the pixel.
constexpr double kTwips = 15;

class DrawingTest : public testsupport::UiTest {
protected:
    DrawingTest()
    {
        // Both the form's BackColor and the client widget's palette are set to white with
        // auto-fill on, so the grabbed background has a known colour instead of the style's window
        // colour.
        form->setBackColor(ui::vbWhite);
        form->client()->setAutoFillBackground(true);
        QPalette palette = form->client()->palette();
        palette.setColor(QPalette::Window, Qt::white);
        form->client()->setPalette(palette);
    }

    // What the form's control area shows now.
    QImage shown() const { return form->client()->grab().toImage(); }

    // A picture file of one colour.
    std::string pictureFile(const char* name, QColor colour, int width = 4, int height = 4) const
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = (folder / name).string();
        // Qt picks the file format from the extension. A failed save is recorded, but the path is
        // still returned, so the test's later load reports its own error.
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }

    ui::Form* form = new ui::Form("frmDrawing");
    testsupport::TempFolder folder{"bulwark-drawing"};
};

// Two lines share the name Line1 with indexes 0 and 1, so they form one control array: a grey line
// at row 5 and a red line at row 6 beneath it.
TEST_F(DrawingTest, AnEtchedRuleIsTwoOnePixelLinesInTheirColours)
{
    auto* dark = new ui::Line(form, "Line1", 0);
    auto* light = new ui::Line(form, "Line1", 1);
    dark->setX1(10 * kTwips);
    dark->setX2(100 * kTwips);
    dark->setY1(5 * kTwips);
    dark->setY2(5 * kTwips);
    dark->setBorderColor(ui::RGB(0x80, 0x80, 0x80));
    light->setX1(10 * kTwips);
    light->setX2(100 * kTwips);
    light->setY1(6 * kTwips);
    light->setY2(6 * kTwips);
    light->setBorderColor(ui::RGB(0xFF, 0x00, 0x00));

    // Both ends are drawn, so from pixel 10 to 100 the width is 100 - 10 + 1 = 91, and a level
    // line is one pixel high. X2 still reads back in twips as it was set.
    EXPECT_EQ(dark->geometry(), QRect(10, 5, 91, 1));
    EXPECT_DOUBLE_EQ(dark->X2(), 100 * kTwips);
    const QImage image = shown();
    EXPECT_EQ(image.pixelColor(10, 5), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(image.pixelColor(100, 5), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(image.pixelColor(50, 6), QColor(0xFF, 0x00, 0x00));
    // Rows 4 and 7 and column 101 lie just outside the two lines. White there shows each line is
    // exactly one pixel thick and stops at its end.
    EXPECT_EQ(image.pixelColor(50, 4), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(50, 7), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(101, 5), QColor(Qt::white));

    // The array's elements by index; a missing one is error 340.
    EXPECT_EQ(&ui::controlArrayItem(*form, "Line1", 0), static_cast<ui::Control*>(dark));
    EXPECT_EQ(&ui::controlArrayItem(*form, "Line1", 1), static_cast<ui::Control*>(light));
    // Index 2 is one past the last element and -1 is below the first, so both raise 340.
    EXPECT_EQ(errorOf([&] { ui::controlArrayItem(*form, "Line1", 2); }), 340);
    EXPECT_EQ(errorOf([&] { ui::controlArrayItem(*form, "Line1", -1); }), 340);
}

TEST_F(DrawingTest, ALineRunsEitherWayAndHidesNothingBesideIt)
{
    auto* button = new ui::CommandButton(form, "Command1");
    button->setGeometry(0, 0, 200, 40);
    auto* line = new ui::Line(form, "Line2");
    // From right to left and downwards: the ends may come in any order.
    line->setX1(60 * kTwips);
    line->setY1(30 * kTwips);
    line->setX2(20 * kTwips);
    line->setY2(10 * kTwips);
    line->setBorderColor(ui::RGB(0, 0, 0xFF));
    // The rectangle runs from the smaller to the larger end. x from 20 to 60 gives left 20 and
    // width 41, and y from 10 to 30 gives top 10 and height 21.
    EXPECT_EQ(line->geometry(), QRect(20, 10, 41, 21));
    const QImage image = line->grab().toImage();
    // In the line's own grab, (0,0) is the end at (20,10) and (40,20) is the end at (60,30). So
    // both ends are drawn although the line was set from its far corner.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 0, 0xFF));
    EXPECT_EQ(image.pixelColor(40, 20), QColor(0, 0, 0xFF));
    // A click on the line reaches what lies under it.
    EXPECT_EQ(form->client()->childAt(40, 20), button);

    line->hide();
    EXPECT_FALSE(line->Visible());
}

TEST_F(DrawingTest, LoadPictureReadsAFileOrRaisesTheOriginalsErrors)
{
    // The picture is 7 by 3 rather than square, so swapped width and height would fail the size
    // check; (6,2) is its last pixel.
    const std::string bmp = pictureFile("splash.bmp", Qt::red, 7, 3);
    const QPixmap picture = ui::LoadPicture(bmp);
    EXPECT_EQ(picture.size(), QSize(7, 3));
    EXPECT_EQ(picture.toImage().pixelColor(6, 2), QColor(Qt::red));

    // An empty name gives a null picture without raising. A missing file and a folder both raise
    // 53, and a file that exists but holds no picture raises 481.
    EXPECT_TRUE(ui::LoadPicture("").isNull());
    EXPECT_EQ(errorOf([&] { ui::LoadPicture((folder / "missing.bmp").string()); }), 53);
    EXPECT_EQ(errorOf([&] { ui::LoadPicture(folder.path().string()); }), 53);
    std::ofstream((folder / "notes.bmp").string()) << "no picture at all";
    EXPECT_EQ(errorOf([&] { ui::LoadPicture((folder / "notes.bmp").string()); }), 481);
}

TEST_F(DrawingTest, AFormsPictureLiesAtTheTopLeftUnderItsControls)
{
    // The 20 by 10 green picture is drawn at its own size from the top-left. So (19,9) is its last
    // pixel, and (20,9) shows the white form.
    form->setPicture(ui::LoadPicture(pictureFile("back.bmp", Qt::green, 20, 10)));
    auto* label = new ui::Label(form, "Label1");
    label->setGeometry(5, 5, 5, 3);
    // BackStyle 1 makes the label paint its blue background. Blue at (6,6) shows controls are
    // drawn above the form's picture.
    label->setBackStyle(1);
    label->setBackColor(ui::RGB(0, 0, 0xFF));
    const QImage image = shown();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(19, 9), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(20, 9), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(6, 6), QColor(0, 0, 0xFF));

    form->setPicture(QPixmap());
    EXPECT_EQ(shown().pixelColor(0, 0), QColor(Qt::white));
}

TEST_F(DrawingTest, AnImageStretchesItsPictureOnlyWhenAsked)
{
    auto* image = new ui::Image(form, "Picture1");
    image->setGeometry(0, 0, 40, 40);
    image->setPicture(ui::LoadPicture(pictureFile("icon.bmp", Qt::red, 8, 8)));

    // Unstretched, the 8 by 8 picture keeps its size at the control's top-left, so (7,7) is red
    // and (30,30) is white.
    QImage drawn = shown();
    EXPECT_EQ(drawn.pixelColor(7, 7), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(30, 30), QColor(Qt::white));

    // With Stretch, the picture is scaled to the 40 by 40 control, so (39,39) turns red while
    // (41,41), outside the control, stays white.
    image->setStretch(true);
    drawn = shown();
    EXPECT_EQ(drawn.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(39, 39), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(41, 41), QColor(Qt::white));
}

TEST_F(DrawingTest, APictureBoxShowsItsPictureInsideItsBorder)
{
    auto* box = new ui::PictureBox(form, "picOrientation");
    box->setGeometry(10, 10, 30, 30);
    box->setPicture(ui::LoadPicture(pictureFile("portrait.bmp", Qt::red, 5, 5)));
    // contentsRect is the area inside the border. The 5 by 5 picture starts at its top-left and
    // covers offsets 0 to 4, so offset 5 is past it.
    const QRect inside = box->contentsRect();
    const QImage drawn = box->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(inside.topLeft()), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(inside.topLeft() + QPoint(4, 4)), QColor(Qt::red));
    EXPECT_NE(drawn.pixelColor(inside.topLeft() + QPoint(5, 5)), QColor(Qt::red));
}

}  // namespace
