#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "platform/ui/msgbox.h"
#include "platform/ui/printer.h"
#include "tests/print/print_fixture.h"

namespace {

using printtest::numberedLines;
using printtest::PrintTest;

int pageCount(const QByteArray& pdf)
{
    int pages = 0;
    for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1)) {
        if (pdf.mid(at + 11, 1) != "s") ++pages;
    }
    return pages;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The PDF printer as the only installed printer, writing into a folder of the test's own.
class PdfJobTest : public PrintTest {
protected:
    PdfJobTest()
    {
        ui::setPdfFolder(folder.path().toStdString());
        ui::setPrinters(std::vector<std::shared_ptr<ui::PrinterBackend>>{pdf});
        ui::setPrinterBackend(pdf);
    }
    ~PdfJobTest() override { ui::setPdfFolder(m_previousFolder); }

    QTemporaryDir folder;
    std::shared_ptr<ui::PrinterBackend> pdf = ui::pdfPrinter();

private:
    std::string m_previousFolder = ui::pdfFolder();
};

TEST_F(PdfJobTest, A150LineJobBecomesAPdfWithOnePagePerPageOfLines)
{
    ASSERT_TRUE(folder.isValid());
    tool.jobs[0] = numberedLines(150);
    okAndLetJobsRun(1);
    boxes->answer(ui::vbOK);
    PrintManager(nullptr, "Results", "", "", 1, 0, 0);

    const QStringList files = entriesOf(folder.path());
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    QFile file(QDir(folder.path()).filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // A page holds LinesPerPage - 2 lines, whatever the paper and the font, and ends right after
    // its last one: the job's footer goes on the page after (alone, when the lines fill the last).
    const int perPage = printJob().LinesPerPage - 2;
    ASSERT_GT(perPage, 10);
    EXPECT_EQ(pageCount(bytes), 150 / perPage + 1);
    EXPECT_GT(pageCount(bytes), 1);

    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].prompt,
              "The print job 'Results' has been sent to PDF on " + file.fileName().toStdString() + ".");
}

TEST_F(PdfJobTest, CancelInTheMiddleLeavesNoFile)
{
    ASSERT_TRUE(folder.isValid());
    tool.jobs[0] = numberedLines(150);
    tool.cancelBeforeLine[0] = 90;
    okAndLetJobsRun(1);
    boxes->answer(ui::vbOK);
    PrintManager(nullptr, "Results", "", "", 1, 0, 0);

    EXPECT_EQ(tool.linesPrinted, std::vector<int>{91});
    EXPECT_EQ(entriesOf(folder.path()), QStringList{});
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].prompt, "Print job canceled.");
}

}  // namespace
