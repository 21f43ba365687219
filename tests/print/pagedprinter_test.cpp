#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/msgbox.h"
#include "platform/ui/printer.h"
#include "tests/print/print_fixture.h"

namespace {

using printtest::numberedLines;
using printtest::PrintTest;
using Row = testsupport::RecordingPrinter::Row;

// The recording printer's page: 11 inches of 240-twip rows, 12240 twips across. The footer sits
// half an inch above the bottom (15120); the threshold is 15120 / 240 - 5 = 58 lines, and with
// the header's three a page holds 56 printed lines.
constexpr double kFooterTop = 15120;
constexpr double kRow = 240;
constexpr int kLinesPerPage = 58;
constexpr int kBodyLinesPerPage = kLinesPerPage - 2;

std::vector<const Row*> rowsOfPage(const testsupport::RecordingPrinter& printer, int page)
{
    std::vector<const Row*> rows;
    for (const Row& row : printer.rows)
        if (row.document == 0 && row.page == page) rows.push_back(&row);
    return rows;
}

TEST_F(PrintTest, AJobOf150LinesPrintsNumberedPagesWithHeaderRulesAndFooter)
{
    tool.jobs[0] = numberedLines(150);
    okAndLetJobsRun(1);
    boxes->answer(ui::vbOK);
    PrintManager(nullptr, "&Results", "", "", 1, 0, 0);

    EXPECT_EQ(printJob().LinesPerPage, kLinesPerPage);
    // A page ends right after its last line; the job's footer goes on the page after.
    const int pages = 150 / kBodyLinesPerPage + 1;
    ASSERT_EQ(pages, 3);
    EXPECT_EQ(printer->pageCount(), pages);
    EXPECT_EQ(printer->documentsEnded, 1);

    int body = 0;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const auto rows = rowsOfPage(*printer, page);
        ASSERT_GE(rows.size(), 3u);
        // Header: the ampersand of the box caption is printed as it stands.
        EXPECT_EQ(rows.front()->y, 0);
        ASSERT_EQ(rows.front()->pieces.size(), 1u);
        EXPECT_EQ(rows.front()->pieces[0].text, "Tarnwick Bulwark - &Results");
        // Body: after the rule and a blank row, the lines in order.
        const int onThisPage = std::min(kBodyLinesPerPage, 150 - body);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(onThisPage + 2));
        for (int i = 0; i < onThisPage; ++i) {
            const Row& row = *rows[static_cast<std::size_t>(i + 1)];
            EXPECT_EQ(row.y, (i + 2) * kRow);
            EXPECT_EQ(row.pieces.at(0).text, tool.jobs[0][static_cast<std::size_t>(body + i)]);
        }
        body += onThisPage;
        // Footer: page number in zone 1, date in zone 3, product name in zone 5 (zones 1680 apart).
        const Row& footer = *rows.back();
        EXPECT_EQ(footer.y, kFooterTop);
        ASSERT_EQ(footer.pieces.size(), 3u);
        EXPECT_EQ(footer.pieces[0].text, "Page - " + std::to_string(page));
        EXPECT_EQ(footer.pieces[0].x, 0);
        EXPECT_EQ(footer.pieces[1].text, "11-04-1997");
        EXPECT_EQ(footer.pieces[1].x, 2 * 1680);
        EXPECT_EQ(footer.pieces[2].text, "Tarnwick Bulwark");
        EXPECT_EQ(footer.pieces[2].x, 4 * 1680);

        // Two rules, black, 4 dots wide, across the page: under the header, over the footer.
        std::vector<testsupport::RecordingPrinter::Line> rules;
        for (const auto& line : printer->lines)
            if (line.page == page) rules.push_back(line);
        ASSERT_EQ(rules.size(), 2u);
        EXPECT_EQ(rules[0].y1, kRow);
        EXPECT_EQ(rules[1].y1, kFooterTop - kRow);
        for (const auto& rule : rules) {
            EXPECT_EQ(rule.x1, 0);
            EXPECT_EQ(rule.x2, 12240);
            EXPECT_EQ(rule.y2, rule.y1);
            EXPECT_EQ(rule.pen, (ui::PrinterPen{0, 4, ui::vbSolid, ui::vbBlackness}));
        }
    }
    EXPECT_EQ(body, 150);

    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].prompt,
              "The print job 'Results' has been sent to Recording Printer on Recording Port.");
    EXPECT_EQ(boxes->shown()[0].title, "Print Results");
    EXPECT_EQ(boxes->shown()[0].style, ui::vbInformation);
    EXPECT_EQ(tool.printed, std::vector<int16_t>{1});
    EXPECT_EQ(reports(), "");
}

// The line that raises the page's count above the threshold ends the page, whatever its rows.
TEST_F(PrintTest, APageEndsWithTheLineThatPassesTheThreshold)
{
    PrintBeginJob();
    for (const std::string& line : numberedLines(kBodyLinesPerPage - 1)) EXPECT_FALSE(PrintLine(line));
    EXPECT_EQ(printJob().PageNumber, 1);
    EXPECT_EQ(printJob().PageLine, kLinesPerPage);
    PrintLine("the last of page 1");
    EXPECT_EQ(printJob().PageNumber, 2);
    EXPECT_EQ(printJob().PageLine, 0);
    boxes->answer(ui::vbOK);
    PrintEndJob();
    // Page 2 has no line: its footer alone.
    const auto second = rowsOfPage(*printer, 2);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->pieces.at(0).text, "Page - 2");
}

struct CutCase {
    std::size_t length;
    std::vector<std::size_t> rowLengths;   // characters of each row, "_" included
    const char* what;
};

// The limit is 95 % of 12240 twips (11628): 96 characters of 120 fit, so a cut row keeps 95 and
// its "_".
TEST_F(PrintTest, ALineTooWideIsCutWithAnUnderscoreAndItsRestCutAgain)
{
    const CutCase cases[] = {
        {96, {96}, "fits exactly"},
        {97, {96, 2}, "one too many: 95 and the cut mark, then the rest"},
        {191, {96, 96}, "the rest fits after one cut"},
        {330, {96, 96, 96, 45}, "a tracer's long line: the rest is cut again, no text lost"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        printer->rows.clear();
        PrintBeginJob();
        PrintLine("header");
        const int32_t before = printJob().PageLine;
        std::string text;
        for (std::size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        PrintLine(text);

        EXPECT_EQ(printJob().PageLine - before, static_cast<int32_t>(c.rowLengths.size()))
            << "each printed row counts a line";
        ASSERT_EQ(printer->rows.size(), 2 + c.rowLengths.size());
        std::string joined;
        for (std::size_t r = 0; r < c.rowLengths.size(); ++r) {
            const std::string& row = printer->rows[2 + r].pieces.at(0).text;
            EXPECT_EQ(row.size(), c.rowLengths[r]);
            EXPECT_LE(row.size() * 120.0, 11628);
            const bool last = r + 1 == c.rowLengths.size();
            EXPECT_EQ(row.back() == '_', !last);
            joined += last ? row : row.substr(0, row.size() - 1);
        }
        EXPECT_EQ(joined, text);
        printer->killDoc();
    }
}

TEST_F(PrintTest, APageWiderThanSixteenBitsOfTwipsStillPrintsWholeLines)
{
    printer->sheetWidth = 40000;   // the limit is 38000
    PrintBeginJob();
    const std::string wide(300, 'w');   // 36000 twips
    PrintLine(wide);
    ASSERT_EQ(printer->rows.size(), 2u);
    EXPECT_EQ(printer->rows[1].pieces.at(0).text, wide);
    boxes->answer(ui::vbOK);
    PrintEndJob();
}

TEST_F(PrintTest, CancelInTheMiddleThrowsTheJobAwayAndTellsTheUser)
{
    tool.jobs[0] = numberedLines(150);
    tool.cancelBeforeLine[0] = 74;
    okAndLetJobsRun(1);
    boxes->answer(ui::vbOK);
    PrintManager(nullptr, "Results", "", "", 1, 0, 0);

    // The click waits in the queue until the yield of the 75th line handles it.
    EXPECT_EQ(tool.linesPrinted, std::vector<int>{75});
    EXPECT_TRUE(printer->rows.empty());
    EXPECT_EQ(printer->documentsKilled, 1);
    EXPECT_EQ(printer->documentsEnded, 0);
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].prompt, "Print job canceled.");
    EXPECT_EQ(boxes->shown()[0].title, "Print Results");
    EXPECT_EQ(boxes->shown()[0].style, ui::vbCritical);
    EXPECT_FALSE(printingWindowLoaded());
    EXPECT_FALSE(printOptionsDialog().Visible());
}

TEST_F(PrintTest, TwoCheckedBoxesPrintTwoJobsAndACancelledFirstLeavesTheSecond)
{
    tool.jobs[0] = numberedLines(20);
    tool.jobs[2] = {"third box"};
    tool.cancelBeforeLine[0] = 5;
    okAndLetJobsRun(2);
    boxes->answer(ui::vbOK);
    boxes->answer(ui::vbOK);
    PrintManager(nullptr, "One", "Two", "Three", 1, 0, 1);

    EXPECT_EQ(tool.printed, (std::vector<int16_t>{1, 3}));
    EXPECT_EQ(tool.linesPrinted, (std::vector<int>{6, 1}));
    EXPECT_EQ(printer->documentsKilled, 1);
    EXPECT_EQ(printer->documentsEnded, 1);
    const auto rows = printer->rowTexts(1);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1], "third box");
    ASSERT_EQ(boxes->shown().size(), 2u);
    EXPECT_EQ(boxes->shown()[0].prompt, "Print job canceled.");
    // The job is named after the first checked box, whichever box printed.
    EXPECT_EQ(boxes->shown()[1].prompt, "The print job 'One' has been sent to Recording Printer on Recording Port.");
}

TEST_F(PrintTest, AJobWithoutLinesPrintsOnePageWithItsFooterAlone)
{
    tool.jobs[1] = {};
    okAndLetJobsRun(1);
    boxes->answer(ui::vbOK);
    PrintManager(nullptr, "", "Empty", "", 0, 1, 0);
    EXPECT_EQ(printer->pageCount(), 1);
    EXPECT_EQ(printer->rowTexts(), std::vector<std::string>{"Page - 1|11-04-1997|Tarnwick Bulwark"});
    // The job's name comes from the first checked box; its header title from box 1 regardless.
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].prompt, "The print job 'Empty' has been sent to Recording Printer on Recording Port.");
}

TEST_F(PrintTest, TheProgressWindowCountsThePages)
{
    frmPrinting& window = printingWindow();
    window.Timer1->setEnabled(false);   // no tool is called back here: the test prints itself
    EXPECT_EQ(window.Label1->Caption(), "Printing selection.\rPress Cancel to abort.");
    EXPECT_EQ(window.Command1->Caption(), "Cancel");
    PrintBeginJob();
    EXPECT_EQ(window.Label1->Caption(), "Printing selection.\rPress Cancel to abort.\r\n\r\nPrinting page 1");
    for (const std::string& line : numberedLines(kBodyLinesPerPage)) PrintLine(line);
    EXPECT_EQ(window.Label1->Caption(), "Printing selection.\rPress Cancel to abort.\r\n\r\nPrinting page 2");
    boxes->answer(ui::vbOK);
    PrintEndJob();
    EXPECT_FALSE(window.Visible());
}

}  // namespace
