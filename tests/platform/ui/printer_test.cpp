#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "platform/ui/printer.h"
#include "tests/support/ui_fixture.h"

namespace {

using ui::comma;
using ui::Printer;
using ui::semicolon;
using Pieces = std::vector<std::pair<double, std::string>>;

// A zone is 14 characters of 120: 1680.
struct ZoneCase {
    std::vector<ui::PrintItem> items;
    Pieces expected;
    const char* what;
};

class PrinterTest : public testsupport::UiTest {
protected:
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
        printer->rows.clear();
        Printer().printItems(c.items);
        ASSERT_EQ(printer->rows.size(), 1u);
        EXPECT_EQ(piecesOfRow(0), c.expected);
    }
}

TEST_F(PrinterTest, EachPrintEndsItsRowUnlessItEndsWithASeparator)
{
    Printer().Print("one");
    Printer().Print();                 // an empty row
    Printer().Print("two", semicolon);  // the row stays open
    Printer().Print("three", comma);
    Printer().Print("four");
    Printer().Print("five");

    ASSERT_EQ(printer->rows.size(), 3u);
    EXPECT_EQ(printer->rows[0].y, 0);
    EXPECT_EQ(printer->rows[1].y, 480);
    EXPECT_EQ(piecesOfRow(1), (Pieces{{0, "two"}, {360, "three"}, {1680, "four"}}));
    EXPECT_EQ(printer->rows[2].y, 720);
}

TEST_F(PrinterTest, LineBreaksInsideATextStartNewRows)
{
    Printer().Print("Windows version 4.0\r\nProcessor 586\nMemory", comma, "64 MB");
    EXPECT_EQ(printer->rowTexts(), (std::vector<std::string>{"Windows version 4.0", "Processor 586",
                                                             "Memory|64 MB"}));
    EXPECT_EQ(printer->rows[2].y, 480);
    EXPECT_EQ(printer->rows[2].pieces[1].x, 1680);
}

TEST_F(PrinterTest, ARowThatDoesNotFitStartsANewPageAndNoEmptyPageEndsTheDocument)
{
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
    EXPECT_DOUBLE_EQ(Printer().CurrentY(), 240);
    Printer().EndDoc();
    EXPECT_EQ(printer->documentsEnded, 1);
    EXPECT_DOUBLE_EQ(Printer().CurrentY(), 0);
    Printer().Print("second");
    EXPECT_EQ(printer->rowTexts(0), std::vector<std::string>{"first"});
    EXPECT_EQ(printer->rowTexts(1), std::vector<std::string>{"second"});
    EXPECT_EQ(printer->rows.back().y, 0);
    EXPECT_EQ(Printer().DeviceName(), "Recording Printer");
}

TEST_F(PrinterTest, KillDocThrowsTheDocumentAway)
{
    Printer().Print("cancelled");
    Printer().KillDoc();
    EXPECT_TRUE(printer->rows.empty());
    EXPECT_EQ(printer->documentsKilled, 1);
}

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
    auto previous = ui::setPrinterBackend(ui::pdfPrinter(file));

    EXPECT_EQ(Printer().DeviceName(), "PDF");
    Printer().Print("Category ", comma, "Division by zero");
    Printer().NewPage();
    Printer().Print("second page");
    Printer().EndDoc();
    ui::setPrinterBackend(std::move(previous));

    QFile pdf(QString::fromStdString(file));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(pageCount(bytes), 2);
}

// While it lives the system's default printer is the one named (none when empty) and PDF
// documents go to the folder given; then both are as they were.
class PretendPrinterSetup {
public:
    PretendPrinterSetup(std::string defaultPrinter, const std::string& pdfFolder)
        : m_query(ui::setDefaultPrinterQuery([defaultPrinter] { return defaultPrinter; })),
          m_pdfFolder(ui::pdfFolder())
    {
        ui::setPdfFolder(pdfFolder);
    }
    ~PretendPrinterSetup()
    {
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
        const std::string before = ui::pdfFolder();
        {
            PretendPrinterSetup setup{defaultPrinter, folder.path().toStdString()};
            auto previous = ui::setPrinterBackend(ui::systemPrinter());
            EXPECT_EQ(Printer().DeviceName(), "PDF");
            for (const char* text : {"one", "two"}) {
                Printer().Print(text);
                Printer().EndDoc();
            }
            ui::setPrinterBackend(std::move(previous));
        }
        EXPECT_EQ(ui::pdfFolder(), before);

        const QStringList files = QDir(folder.path()).entryList({"*.pdf"}, QDir::Files);
        EXPECT_EQ(files.size(), 2) << files.join(", ").toStdString();
    }
}

}  // namespace
