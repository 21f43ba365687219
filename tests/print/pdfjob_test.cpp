#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "platform/ui/msgbox.h"
#include "platform/ui/printer.h"
#include "tests/print/print_fixture.h"
#include "tests/support/failing_pdf_calls.h"

namespace {

using printtest::numberedLines;
using printtest::PrintTest;
using testsupport::FailingPdfCalls;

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

// A small file system of the test's own on a folder, for as long as the object lives: one that
// fills up, or one that is read-only. Mounting needs a privilege not every test machine grants.
class MountedTmpfs {
public:
    MountedTmpfs(const QString& folder, unsigned long flags, const char* options)
        : m_folder(folder.toStdString())
    {
        m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", flags, options) == 0;
    }
    ~MountedTmpfs()
    {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    MountedTmpfs(const MountedTmpfs&) = delete;
    MountedTmpfs& operator=(const MountedTmpfs&) = delete;

    bool mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted = false;
};

class PdfJobFailureTest : public PdfJobTest {
protected:
    // The job of 150 lines in the box "Results", every box answered.
    void printResults()
    {
        tool.jobs[0] = numberedLines(150);
        okAndLetJobsRun(1);
        boxes->answer(ui::vbOK);
        PrintManager(nullptr, "Results", "", "", 1, 0, 0);
    }

    // The last box tells that the job could not be written to the file the PDF printer names,
    // for the system's reason.
    void expectNotWritten(int error, const QString& folderPath)
    {
        ASSERT_FALSE(boxes->shown().empty());
        const auto& box = boxes->shown().back();
        const std::string file = ui::Printer().Port();
        EXPECT_EQ(box.prompt, "The print job 'Results' could not be written to PDF on " + file + ": " +
                                  std::strerror(error) + ".");
        EXPECT_EQ(box.style, ui::vbCritical);
        EXPECT_EQ(box.title, "Print Results");
        EXPECT_TRUE(QString::fromStdString(file).startsWith(folderPath + "/")) << file;
        EXPECT_TRUE(file.ends_with(".pdf")) << file;
        const QStringList left = entriesOf(folderPath);
        EXPECT_TRUE(left.isEmpty()) << "nothing of the job may be left: " << left.join(", ").toStdString();
    }
};

struct EndFailure {
    const char* name;
    FailingPdfCalls::Step step;
    int error;
    bool unnamedFiles;
    std::size_t writtenFirst = 0;
};

// Failing cases print by name.
void PrintTo(const EndFailure& c, std::ostream* os) { *os << c.name; }

class PdfEndFailures : public PdfJobFailureTest, public ::testing::WithParamInterface<EndFailure> {
protected:
    PdfEndFailures() { ui::setPdfUnnamedFiles(GetParam().unnamedFiles); }
    ~PdfEndFailures() override { ui::setPdfUnnamedFiles(true); }
};

TEST_P(PdfEndFailures, AJobThatCouldNotBeWrittenIsToldSoAndLeavesNoFile)
{
    const EndFailure& c = GetParam();
    ASSERT_TRUE(folder.isValid());
    {
        FailingPdfCalls calls(c.step, c.error, c.writtenFirst);
        printResults();
        EXPECT_TRUE(calls.struck());
    }
    ASSERT_EQ(boxes->shown().size(), 1u);
    expectNotWritten(c.error, folder.path());

    // Nothing of the failure stays with the printer: the next job is written and sent.
    printResults();
    const QStringList files = entriesOf(folder.path());
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    ASSERT_EQ(boxes->shown().size(), 2u);
    EXPECT_EQ(boxes->shown()[1].prompt, "The print job 'Results' has been sent to PDF on " +
                                            QDir(folder.path()).filePath(files[0]).toStdString() + ".");
    EXPECT_EQ(boxes->shown()[1].style, ui::vbInformation);
}

INSTANTIATE_TEST_SUITE_P(
    Print, PdfEndFailures,
    ::testing::Values(EndFailure{"ThePainterCannotFinish", FailingPdfCalls::Step::Painting, EIO, true},
                      EndFailure{"TheDiskFillsOnTheWay", FailingPdfCalls::Step::Write, ENOSPC, true, 4096},
                      EndFailure{"TheDeviceFailsAWrite", FailingPdfCalls::Step::Write, EIO, false},
                      EndFailure{"TheSyncFails", FailingPdfCalls::Step::Fsync, EIO, true},
                      EndFailure{"TheNameCannotBeLinked", FailingPdfCalls::Step::Link, EDQUOT, true},
                      EndFailure{"TheHiddenFileCannotBeRenamed", FailingPdfCalls::Step::Rename, EACCES, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PdfJobFailureTest, AFullFileSystemIsToldAndLeavesNoFragment)
{
    ASSERT_TRUE(folder.isValid());
    MountedTmpfs disk(folder.path(), 0, "size=8k");
    if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    printResults();
    ASSERT_EQ(boxes->shown().size(), 1u);
    expectNotWritten(ENOSPC, folder.path());
}

TEST_F(PdfJobFailureTest, AReadOnlyFolderIsToldAndNothingIsWritten)
{
    ASSERT_TRUE(folder.isValid());
    MountedTmpfs disk(folder.path(), MS_RDONLY, "size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    printResults();
    ASSERT_EQ(boxes->shown().size(), 1u);
    expectNotWritten(EROFS, folder.path());
}

TEST_F(PdfJobFailureTest, AFolderThatCannotBeMadeIsTold)
{
    ASSERT_TRUE(folder.isValid());
    // A file stands where a folder of the path should be: no user, root neither, can make it.
    std::ofstream(QDir(folder.path()).filePath("file").toStdString()) << "x";
    const QString inside = QDir(folder.path()).filePath("file/documents");
    ui::setPdfFolder(inside.toStdString());
    printResults();
    ASSERT_EQ(boxes->shown().size(), 1u);
    expectNotWritten(ENOTDIR, inside);
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"file"});
}

}  // namespace
