/*
 * Tests the Printer's text layout, scales, pen and font settings, paging and device switching
 * against a recording backend reached as `printer` through the UiTest fixture; it keeps rows,
 * lines and pages with positions in twips. Other tests swap in PDF backends with
 * `setPrinterBackend`, which returns the previous backend so each test can put it back, and then
 * inspect files in temporary folders. PdfOutputTest runs its file tests twice, once with unnamed
 * files and once with hidden names. Each run checks that a PDF appears under its name only after a
 * successful EndDoc, and that a kill or a failed write leaves an older file untouched.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <string>
#include <vector>

#include "platform/ui/colours.h"
#include "platform/ui/form.h"
#include "platform/ui/printer.h"
#include "tests/support/failing_pdf_calls.h"
#include "tests/support/foreign_files.h"
#include "tests/support/runtime_error_of.h"
#include "tests/support/ui_fixture.h"

namespace {

using ui::comma;
using ui::Printer;
using ui::semicolon;
using Pieces = std::vector<std::pair<double, std::string>>;

// A zone is 14 characters of 120: 1680.
struct ZoneCase {
    // The items in the order they are handed to `printItems`: strings and the comma and semicolon
    // markers.
    std::vector<ui::PrintItem> items;
    // Each piece of the single expected row, as its x in twips and its text.
    Pieces expected;
    const char* what;
};

class PrinterTest : public testsupport::UiTest {
protected:
    // Reduces a recorded row to x and text so a whole row compares in one EXPECT; `at` throws if
    // the row does not exist.
    Pieces piecesOfRow(std::size_t row) const
    {
        Pieces pieces;
        for (const auto& piece : printer->rows.at(row).pieces) pieces.emplace_back(piece.x, piece.text);
        return pieces;
    }
};

TEST_F(PrinterTest, CommaMovesToTheNextPrintZoneAndSemicolonJoins)
{
    const std::string fourteen(14, 'x');
    const std::string twenty(20, 'y');
    // Each character is 120 twips wide, so a zone is 1680. Worked: twenty characters end at 2400,
    // past the zone start 1680, so the comma moves on to 3360. Fourteen characters end exactly on
    // 1680 and also move on to 3360.
    const ZoneCase cases[] = {
        {{"Category ", comma, "Division by zero"}, {{0, "Category "}, {1680, "Division by zero"}}, "caption, value"},
        {{"a", comma, comma, "b"}, {{0, "a"}, {3360, "b"}}, "two commas skip a zone"},
        {{twenty, comma, "v"}, {{0, twenty}, {3360, "v"}}, "a long text pushes to the zone after"},
        {{fourteen, comma, "v"}, {{0, fourteen}, {3360, "v"}}, "a text ending on a zone start"},
        {{comma, "v"}, {{1680, "v"}}, "a comma first"},
        {{"a", semicolon, "b"}, {{0, "a"}, {120, "b"}}, "semicolon joins"},
        {{"ab", "cd"}, {{0, "ab"}, {240, "cd"}}, "no separator joins too"},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so each case's output is row 0.
        printer->rows.clear();
        Printer().printItems(c.items);
        ASSERT_EQ(printer->rows.size(), 1u);
        EXPECT_EQ(piecesOfRow(0), c.expected);
    }
}

TEST_F(PrinterTest, EachPrintEndsItsRowUnlessItEndsWithASeparator)
{
    // Each row is 240 twips high.
    Printer().Print("one");
    Printer().Print();                 // an empty row
    Printer().Print("two", semicolon);  // the row stays open
    Printer().Print("three", comma);
    Printer().Print("four");
    Printer().Print("five");

    // The empty Print moves down 240 twips but records no row, so there are three rows: "one" at
    // 0, the joined row at 480 and "five" at 720.
    ASSERT_EQ(printer->rows.size(), 3u);
    EXPECT_EQ(printer->rows[0].y, 0);
    EXPECT_EQ(printer->rows[1].y, 480);
    // Worked: "two" at 0; the semicolon puts "three" right after it at 3 × 120 = 360; "three" ends
    // at 960, so the comma moves "four" to the next zone, 1680.
    EXPECT_EQ(piecesOfRow(1), (Pieces{{0, "two"}, {360, "three"}, {1680, "four"}}));
    EXPECT_EQ(printer->rows[2].y, 720);
}

TEST_F(PrinterTest, LineBreaksInsideATextStartNewRows)
{
    // Both \r\n and a lone \n start a new row, and zones are counted from the start of the last
    // row, so "64 MB" lands at 1680 on the third row.
    Printer().Print("Windows version 4.0\r\nProcessor 586\nMemory", comma, "64 MB");
    EXPECT_EQ(printer->rowTexts(), (std::vector<std::string>{"Windows version 4.0", "Processor 586",
                                                             "Memory|64 MB"}));
    EXPECT_EQ(printer->rows[2].y, 480);
    EXPECT_EQ(printer->rows[2].pieces[1].x, 1680);
}

TEST_F(PrinterTest, ARowThatDoesNotFitStartsANewPageAndNoEmptyPageEndsTheDocument)
{
    // 66 rows of 240 twips fill the 15840-twip sheet exactly, so a second page opens only for the
    // 67th row, which starts at the top.
    for (int i = 0; i < 66; ++i) Printer().Print("row " + std::to_string(i));
    EXPECT_EQ(printer->page, 1);  // exactly one full page
    Printer().Print("row 66");
    EXPECT_EQ(printer->page, 2);
    EXPECT_EQ(printer->rows.back().page, 2);
    EXPECT_EQ(printer->rows.back().y, 0);
}

TEST_F(PrinterTest, EndDocSendsTheDocumentAndTheNextStartsAtTheTop)
{
    Printer().Print("first");
    // After one row, CurrentY is the next row's top, 240.
    EXPECT_DOUBLE_EQ(Printer().CurrentY(), 240);
    Printer().EndDoc();
    EXPECT_EQ(printer->documentsEnded, 1);
    EXPECT_DOUBLE_EQ(Printer().CurrentY(), 0);
    Printer().Print("second");
    EXPECT_EQ(printer->rowTexts(0), std::vector<std::string>{"first"});
    EXPECT_EQ(printer->rowTexts(1), std::vector<std::string>{"second"});
    EXPECT_EQ(printer->rows.back().y, 0);
    // The recording backend reports this name.
    EXPECT_EQ(Printer().DeviceName(), "Recording Printer");
}

TEST_F(PrinterTest, KillDocThrowsTheDocumentAway)
{
    Printer().Print("cancelled");
    Printer().KillDoc();
    // KillDoc drops the recorded rows and counts a killed document, not an ended one.
    EXPECT_TRUE(printer->rows.empty());
    EXPECT_EQ(printer->documentsKilled, 1);
}

// Counts page objects in raw PDF bytes. It finds each "/Type /Page" and skips "/Type /Pages", the
// page tree node, by looking at the byte right after the 11-character match.
int pageCount(const QByteArray& pdf)
{
    int pages = 0;
    for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1)) {
        if (pdf.mid(at + 11, 1) != "s") ++pages;
    }
    return pages;
}

TEST_F(PrinterTest, APdfPrinterWritesTheDocumentWithItsPages)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string file = folder.filePath("report.pdf").toStdString();
    // `pdfPrinter` with a path writes that one file; the previous backend it returns is put back
    // after EndDoc.
    auto previous = ui::setPrinterBackend(ui::pdfPrinter(file));

    EXPECT_EQ(Printer().DeviceName(), "PDF");
    Printer().Print("Category ", comma, "Division by zero");
    Printer().NewPage();
    Printer().Print("second page");
    Printer().EndDoc();
    // Reinstalled before any ASSERT below can return early.
    ui::setPrinterBackend(std::move(previous));

    QFile pdf(QString::fromStdString(file));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // NewPage splits the document into two pages.
    EXPECT_EQ(pageCount(bytes), 2);
}

// While it lives the system's default printer is the one named (none when empty) and PDF
// documents go to the folder given; then both are as they were.
class PretendPrinterSetup {
public:
    // The lambda copies `defaultPrinter`, so the query gives the same name after the argument is
    // gone. Both previous settings are read in the initialiser list before `setPdfFolder` replaces
    // one of them.
    PretendPrinterSetup(std::string defaultPrinter, const std::string& pdfFolder)
        : m_query(ui::setDefaultPrinterQuery([defaultPrinter] { return defaultPrinter; })),
          m_pdfFolder(ui::pdfFolder())
    {
        ui::setPdfFolder(pdfFolder);
    }
    ~PretendPrinterSetup()
    {
        // Done in the destructor, so both settings come back even when an ASSERT leaves the test
        // early.
        ui::setDefaultPrinterQuery(std::move(m_query));
        ui::setPdfFolder(m_pdfFolder);
    }
    PretendPrinterSetup(const PretendPrinterSetup&) = delete;
    PretendPrinterSetup& operator=(const PretendPrinterSetup&) = delete;

private:
    ui::DefaultPrinterQuery m_query;
    std::string m_pdfFolder;
};

TEST_F(PrinterTest, WithoutASystemPrinterEachDocumentIsANewPdfInTheChosenFolder)
{
    // No default printer, or one named that is not there.
    for (const char* defaultPrinter : {"", "Printer That Went Away"}) {
        SCOPED_TRACE(std::string("default printer \"") + defaultPrinter + "\"");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        // Read before the setup, so the check after the block shows the destructor put the folder
        // back.
        const std::string before = ui::pdfFolder();
        {
            PretendPrinterSetup setup{defaultPrinter, folder.path().toStdString()};
            // With no usable default printer, `systemPrinter` falls back to PDF, as the device
            // name shows.
            auto previous = ui::setPrinterBackend(ui::systemPrinter());
            EXPECT_EQ(Printer().DeviceName(), "PDF");
            // Two documents, each ended, must give two separate files in the folder.
            for (const char* text : {"one", "two"}) {
                Printer().Print(text);
                Printer().EndDoc();
            }
            ui::setPrinterBackend(std::move(previous));
        }
        EXPECT_EQ(ui::pdfFolder(), before);

        const QStringList files = QDir(folder.path()).entryList({"*.pdf"}, QDir::Files);
        // Lists the file names in the failure message.
        EXPECT_EQ(files.size(), 2) << files.join(", ").toStdString();
    }
}

// ---- scales, lines, fonts and the device's settings ------------------------------------------

struct ScaleCase {
    // A scale mode and what one inch, set in twips, reads as in that scale.
    int16_t mode;
    double oneInchAcross;   // 1440 twips in that scale
    double oneInchDown;
    const char* what;
};

TEST_F(PrinterTest, PositionsAndSizesAreInTheCurrentScaleAndTheSheetAlwaysInTwips)
{
    // In characters one inch reads 12 across and 6 down, since a character cell is 120 by 240
    // twips. Pixels are the device's dots, and for the recording printer one inch reads 1440.
    const ScaleCase cases[] = {
        {ui::vbTwips, 1440, 1440, "twips"},
        {ui::vbPoints, 72, 72, "points"},
        {ui::vbPixels, 1440, 1440, "pixels are the device's dots"},
        {ui::vbCharacters, 12, 6, "characters: 120 twips across, 240 down"},
        {ui::vbInches, 1, 1, "inches"},
        {ui::vbMillimeters, 25.4, 25.4, "millimetres"},
        {ui::vbCentimeters, 2.54, 2.54, "centimetres"},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The position is set in twips for each case and then read back in the new scale, so
        // changing the scale converts the stored position instead of resetting it.
        Printer().setScaleMode(ui::vbTwips);
        Printer().setCurrentX(1440);
        Printer().setCurrentY(1440);
        Printer().setScaleMode(c.mode);
        EXPECT_NEAR(Printer().CurrentX(), c.oneInchAcross, 1e-9);
        EXPECT_NEAR(Printer().CurrentY(), c.oneInchDown, 1e-9);
        // The sheet is 8.5 by 11 inches; ScaleWidth and ScaleHeight give it in the scale, while
        // Width and Height stay at 12240 by 15840 twips.
        EXPECT_NEAR(Printer().ScaleWidth(), 8.5 * c.oneInchAcross, 1e-9);
        EXPECT_NEAR(Printer().ScaleHeight(), 11 * c.oneInchDown, 1e-9);
        // Text height is 240 twips per line, so two lines give 480; text width is 120 twips per
        // character.
        EXPECT_NEAR(Printer().TextHeight("I"), 240.0 / 1440 * c.oneInchDown, 1e-9);
        EXPECT_NEAR(Printer().TextHeight("I\r\nII"), 480.0 / 1440 * c.oneInchDown, 1e-9);
        EXPECT_NEAR(Printer().TextWidth("abc"), 360.0 / 1440 * c.oneInchAcross, 1e-9);
        EXPECT_DOUBLE_EQ(Printer().Width(), 12240);
        EXPECT_DOUBLE_EQ(Printer().Height(), 15840);
        // What is set in the scale is where the next text goes.
        Printer().setCurrentX(c.oneInchAcross / 2);
        Printer().setCurrentY(c.oneInchDown * 2);
        // Cleared so the single row printed below is row 0.
        printer->rows.clear();
        Printer().Print("here");
        ASSERT_EQ(printer->rows.size(), 1u);
        // Worked for inches: CurrentY 2 gives 2880 twips and CurrentX 0.5 gives 720; every scale
        // must land on the same spot.
        EXPECT_NEAR(printer->rows[0].y, 2880, 1e-6);
        EXPECT_NEAR(printer->rows[0].pieces[0].x, 720, 1e-6);
    }
    // Back to twips, the scale the later tests assume.
    Printer().setScaleMode(ui::vbTwips);
}

TEST_F(PrinterTest, LinesAreDrawnWithThePenInTheScaleAndMoveThePosition)
{
    // In inches, Line's coordinates are recorded multiplied by 1440.
    Printer().setScaleMode(ui::vbInches);
    Printer().setForeColor(ui::RGB(255, 0, 0));
    Printer().setDrawWidth(4);
    Printer().setDrawStyle(ui::vbDot);
    Printer().setDrawMode(ui::vbBlackness);
    // The line ends at 8.5 inches, 12240 twips, the full sheet width, and the current position
    // moves to its end.
    Printer().Line(0, 1, 8.5, 1);
    EXPECT_DOUBLE_EQ(Printer().CurrentX(), 8.5);
    EXPECT_DOUBLE_EQ(Printer().CurrentY(), 1);
    // An explicit colour applies to this line only; the fore colour stays red for the text printed
    // after.
    Printer().Line(1, 2, 3, 4, 0x00FF00);

    ASSERT_EQ(printer->lines.size(), 2u);
    const auto& rule = printer->lines[0];
    EXPECT_EQ((std::vector<double>{rule.x1, rule.y1, rule.x2, rule.y2}),
              (std::vector<double>{0, 1440, 12240, 1440}));
    EXPECT_EQ(rule.pen, (ui::PrinterPen{ui::RGB(255, 0, 0), 4, ui::vbDot, ui::vbBlackness}));
    EXPECT_EQ(printer->lines[1].pen.colour, 0x00FF00);
    EXPECT_DOUBLE_EQ(printer->lines[1].y2, 4 * 1440);
    // Text after a line starts where the line ended.
    Printer().Print("after");
    // The second line ended at x = 3 inches, so the text starts at 4320 twips.
    EXPECT_DOUBLE_EQ(printer->rows.back().pieces[0].x, 3 * 1440);
    EXPECT_EQ(printer->rows.back().pieces[0].colour, ui::RGB(255, 0, 0));
    // Each pen and colour setting goes back to the value the other tests print with.
    Printer().setScaleMode(ui::vbTwips);
    Printer().setForeColor(0);
    Printer().setDrawWidth(1);
    Printer().setDrawStyle(ui::vbSolid);
    Printer().setDrawMode(ui::vbCopyPen);
}

TEST_F(PrinterTest, SettingsOutOfRangeRaiseInvalidPropertyValue)
{
    struct Case {
        std::function<void()> set;
        const char* what;
    };
    // Each out-of-range value must raise error 380. The checks after the loop show that three of
    // these settings kept their earlier values.
    const Case cases[] = {
        {[] { Printer().setScaleMode(0); }, "scale mode 0 (user scale) is not offered"},
        {[] { Printer().setScaleMode(8); }, "scale mode 8"},
        {[] { Printer().setDrawWidth(0); }, "draw width 0"},
        {[] { Printer().setDrawStyle(7); }, "draw style 7"},
        {[] { Printer().setDrawMode(0); }, "draw mode 0"},
        {[] { Printer().setDrawMode(17); }, "draw mode 17"},
        {[] { Printer().setOrientation(3); }, "orientation 3"},
        {[] { Printer().setColorMode(0); }, "colour mode 0"},
        {[] { Printer().setFontSize(0); }, "font size 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `errorOf` runs the setter and gives the number of the run-time error it raised.
        EXPECT_EQ(testsupport::errorOf(c.set), 380);
    }
    EXPECT_EQ(Printer().ScaleMode(), ui::vbTwips);
    EXPECT_EQ(Printer().DrawWidth(), 1);
    EXPECT_EQ(Printer().Orientation(), ui::vbPRORPortrait);
}

TEST_F(PrinterTest, FontMembersChangeTheDevicesFontAndTheTextPrintedAfter)
{
    // Printed before any font change, so row 0 must keep the default font.
    Printer().Print("before");
    Printer().setFontName("Courier New");
    Printer().setFontSize(12);
    Printer().setFontBold(true);
    Printer().setFontItalic(true);
    Printer().setFontUnderline(true);
    Printer().setFontStrikethru(true);
    Printer().Print("after");

    // The backend's current font must equal this, so the setters must reach the device and not
    // just the Printer's getters.
    const ui::PrinterFont chosen{"Courier New", 12, true, true, true, true};
    EXPECT_EQ(printer->currentFont, chosen);
    EXPECT_EQ(Printer().FontName(), "Courier New");
    EXPECT_DOUBLE_EQ(Printer().FontSize(), 12);
    EXPECT_TRUE(Printer().FontBold() && Printer().FontItalic() && Printer().FontUnderline() &&
                Printer().FontStrikethru());
    ASSERT_EQ(printer->rows.size(), 2u);
    // Each piece carries the font that was in force when it was printed.
    EXPECT_EQ(printer->rows[0].pieces[0].font, ui::PrinterFont{});
    EXPECT_EQ(printer->rows[1].pieces[0].font, chosen);
}

TEST_F(PrinterTest, LandscapeTurnsTheSheetFromTheNextPageOn)
{
    Printer().Print("portrait page");
    // The reported sheet turns at once: Width becomes 15840 and ScaleHeight 12240.
    Printer().setOrientation(ui::vbPRORLandscape);
    EXPECT_DOUBLE_EQ(Printer().Width(), 15840);
    EXPECT_DOUBLE_EQ(Printer().ScaleHeight(), 12240);
    // The first page is still recorded as portrait; the new orientation applies to pages started
    // after the change.
    Printer().NewPage();
    Printer().Print("landscape page");
    Printer().EndDoc();

    ASSERT_EQ(printer->pageCount(), 2);
    EXPECT_EQ(printer->pages[0].orientation, ui::vbPRORPortrait);
    EXPECT_DOUBLE_EQ(printer->pages[0].width, 12240);
    EXPECT_EQ(printer->pages[1].orientation, ui::vbPRORLandscape);
    EXPECT_DOUBLE_EQ(printer->pages[1].width, 15840);
    EXPECT_DOUBLE_EQ(printer->pages[1].height, 12240);
}

TEST_F(PrinterTest, SetPrinterToAnInstalledOneKeepsEachDevicesOwnSettings)
{
    // A second recording device with its own port; the fixture's printer becomes the first entry.
    auto other = std::make_shared<testsupport::RecordingPrinter>("Other Printer");
    other->portName = "lp0";
    // Installs exactly these two devices as the printers collection; `printer.shared()` gives the
    // fixture's backend as a shared pointer.
    ui::setPrinters(std::vector<std::shared_ptr<ui::PrinterBackend>>{printer.shared(), other});
    ASSERT_EQ(ui::Printers().size(), 2u);

    // Set on the first device only.
    Printer().setOrientation(ui::vbPRORLandscape);
    ui::setPrinterBackend(ui::Printers().at(1));
    EXPECT_EQ(Printer().DeviceName(), "Other Printer");
    EXPECT_EQ(Printer().Port(), "lp0");
    // The other device keeps its own orientation, still portrait.
    EXPECT_EQ(Printer().Orientation(), ui::vbPRORPortrait);
    Printer().Print("on the other");
    Printer().EndDoc();

    ui::setPrinterBackend(ui::Printers().at(0));
    EXPECT_EQ(Printer().DeviceName(), "Recording Printer");
    // Switching back finds landscape still set, because each backend keeps its own settings.
    EXPECT_EQ(Printer().Orientation(), ui::vbPRORLandscape);
    EXPECT_EQ(other->rowTexts(), std::vector<std::string>{"on the other"});
    // Rows went only to the device that was current when they were printed.
    EXPECT_TRUE(printer->rows.empty());
}

TEST_F(PrinterTest, TheSystemsCollectionEndsWithThePdfPrinterAndHandsOutTheSameDevices)
{
    // nullopt puts back the system's own collection.
    ui::setPrinters(std::nullopt);
    const auto& printers = ui::Printers();
    ASSERT_FALSE(printers.empty());
    EXPECT_EQ(printers.back()->deviceName(), "PDF");
    // A second call must hand out the same device object, not a new one.
    EXPECT_EQ(ui::Printers().back().get(), printers.back().get());
    // Every entry except the final PDF one must report a non-empty port.
    for (std::size_t i = 0; i + 1 < printers.size(); ++i) EXPECT_FALSE(printers[i]->port().empty());
}

// Lists hidden and system files too, so a hidden partial PDF would show up.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Unnamed files where the file system has them; a hidden name where it has not.
class PdfOutputTest : public PrinterTest, public ::testing::WithParamInterface<bool> {
protected:
    // true selects unnamed files and false hidden names; the destructor sets true back.
    PdfOutputTest() { ui::setPdfUnnamedFiles(GetParam()); }
    ~PdfOutputTest() override { ui::setPdfUnnamedFiles(true); }
};

TEST_P(PdfOutputTest, APdfIsNamedOnlyAtEndDocAndAKilledOneLeavesNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string previousFolder = ui::pdfFolder();
    ui::setPdfFolder(folder.path().toStdString());
    // Without a path, `pdfPrinter` names each document in the folder at EndDoc.
    auto previous = ui::setPrinterBackend(ui::pdfPrinter());

    // Before any document is ended, Port reports the folder itself.
    EXPECT_EQ(Printer().Port(), folder.path().toStdString());
    Printer().Print("cancelled");
    // Nothing in the folder bears a document's name while it is written.
    for (const QString& entry : entriesOf(folder.path())) EXPECT_TRUE(entry.startsWith(".")) << entry.toStdString();
    // With unnamed files, not even a hidden entry exists while the document is being written.
    if (GetParam()) {
        EXPECT_EQ(entriesOf(folder.path()), QStringList{}) << "an unnamed file: a crash now leaves nothing";
    }
    Printer().KillDoc();
    // A killed document leaves the folder empty in both modes.
    EXPECT_EQ(entriesOf(folder.path()), QStringList{});

    Printer().Print("sent");
    Printer().EndDoc();
    QStringList files = entriesOf(folder.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(".pdf"));
    // After EndDoc, Port reports the file just written.
    EXPECT_EQ(Printer().Port(), QDir(folder.path()).filePath(files[0]).toStdString());

    // A second document in the same second gets a name of its own; the first stays.
    Printer().Print("again");
    Printer().EndDoc();
    files = entriesOf(folder.path());
    // Two EndDocs within the same second must still give two files, and neither may keep a hidden
    // name.
    EXPECT_EQ(files.size(), 2) << files.join(", ").toStdString();
    for (const QString& file : files) EXPECT_FALSE(file.startsWith("."));

    ui::setPrinterBackend(std::move(previous));
    ui::setPdfFolder(previousFolder);
}

TEST_P(PdfOutputTest, AFixedPdfFileIsReplacedOnlyByAFinishedDocument)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("report.pdf");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old report");
    }
    // Reads the file afresh on each call; a missing file gives empty bytes.
    const auto contents = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto previous = ui::setPrinterBackend(ui::pdfPrinter(file.toStdString()));
    EXPECT_EQ(Printer().Port(), file.toStdString());

    Printer().Print("killed");
    // Printing does not touch the fixed file, which keeps its old contents until EndDoc.
    EXPECT_EQ(contents(), "the old report");
    Printer().KillDoc();
    EXPECT_EQ(contents(), "the old report");
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"report.pdf"});

    Printer().Print("finished");
    Printer().EndDoc();
    // Only a finished document replaces the file, and nothing is left beside it.
    EXPECT_TRUE(contents().startsWith("%PDF"));
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"report.pdf"});
    ui::setPrinterBackend(std::move(previous));
}

TEST_P(PdfOutputTest, AFixedFileIsKeptAsItWasWhenTheNewDocumentCannotBeWritten)
{
    using Step = testsupport::FailingPdfCalls::Step;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("report.pdf");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old report");
    }
    const auto contents = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto previous = ui::setPrinterBackend(ui::pdfPrinter(file.toStdString()));

    struct Failure {
        Step step;
        int error;
    };
    // Each step of writing the PDF is made to fail in turn with an errno value, and each failure
    // must raise error 482 with that errno's text as its description.
    std::vector<Failure> failures = {{Step::Write, ENOSPC}, {Step::Fsync, EIO}, {Step::Rename, EACCES}};
    // Only an unnamed file is linked to a name.
    if (GetParam()) failures.push_back({Step::Link, EMLINK});
    for (const Failure& failure : failures) {
        SCOPED_TRACE(std::strerror(failure.error));
        // Makes the named step fail with the given error while `calls` lives, so only this pass is
        // affected.
        testsupport::FailingPdfCalls calls(failure.step, failure.error);
        Printer().Print("never seen");
        std::optional<vb::RuntimeError> raised;
        try {
            Printer().EndDoc();
        } catch (const vb::RuntimeError& error) {
            raised = error;
        }
        // `struck` shows the planted failure was actually reached, so the case tests that step and
        // not an earlier one.
        EXPECT_TRUE(calls.struck());
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->number(), 482);
        EXPECT_EQ(raised->description(), std::strerror(failure.error));
        // Port still names the fixed file, and the old contents and single entry show that no
        // partial file was left.
        EXPECT_EQ(Printer().Port(), file.toStdString());
        EXPECT_EQ(contents(), "the old report");
        EXPECT_EQ(entriesOf(folder.path()), QStringList{"report.pdf"});
    }
    ui::setPrinterBackend(std::move(previous));
}

TEST_P(PdfOutputTest, AFixedPdfFileNeverReplacesAnotherUsersFileWhereOthersWrite)
{
    // Planting files owned by another user needs root, so the test is skipped without it.
    if (!testsupport::canPlantForeignFiles())
        GTEST_SKIP() << "giving files to another user needs root";
    testsupport::TempFolder root("bulwark-pdf");
    const std::filesystem::path shared = root.path() / "shared";
    // 01777 is a world-writable folder with the sticky bit set, as shared temporary folders have.
    testsupport::makeFolder(shared, 01777);
    const std::filesystem::path victim = root.path() / "victim.pdf";
    testsupport::writeFileBytes(victim, "the user's own report");
    // A symbolic link owned by another user that points at the user's own file; writing through it
    // would overwrite `victim`.
    testsupport::plantForeignLink(shared / "linked.pdf", victim);
    // A regular file owned by another user.
    testsupport::plantForeignFile(shared / "theirs.pdf", "their report", 0644);

    for (const char* name : {"linked.pdf", "theirs.pdf"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path file = shared / name;
        auto previous = ui::setPrinterBackend(ui::pdfPrinter(file.string()));
        Printer().Print("finished");
        // EndDoc must raise some run-time error instead of replacing either file.
        EXPECT_NE(testsupport::errorOf([] { Printer().EndDoc(); }), 0);
        ui::setPrinterBackend(std::move(previous));
    }
    // The link must still be a link, not a regular file put in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(shared / "linked.pdf"));
    EXPECT_EQ(testsupport::readFileBytes(victim), "the user's own report");
    EXPECT_EQ(testsupport::readFileBytes(shared / "theirs.pdf"), "their report");
    // Only the two planted entries remain, so no temporary file was left in the shared folder.
    EXPECT_EQ(entriesOf(QString::fromStdString(shared.string())),
              (QStringList{"linked.pdf", "theirs.pdf"}));
}

// Names the two instances after the output mode instead of by number.
INSTANTIATE_TEST_SUITE_P(Output, PdfOutputTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnnamedFile" : "HiddenFile";
                         });

}  // namespace
