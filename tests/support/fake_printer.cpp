/*
 * Records drawing into rows, lines and pages, each tagged with a document number counted as the
 * documents ended plus those killed, so every end or kill moves later output to a new number.
 * touchPage records a page the first time it is drawn on, with the orientation and size in force
 * at that moment.
 */
#include "tests/support/fake_printer.h"

#include <algorithm>
#include <set>
#include <utility>

namespace testsupport {

std::vector<std::string> RecordingPrinter::rowTexts(int document) const
{
    std::vector<std::string> texts;
    for (const Row& row : rows) {
        if (row.document != document) continue;
        std::string text;
        for (const Piece& piece : row.pieces) text += (text.empty() ? "" : "|") + piece.text;
        texts.push_back(text);
    }
    return texts;
}

int RecordingPrinter::pageCount(int document) const
{
    return static_cast<int>(std::count_if(pages.begin(), pages.end(),
                                          [&](const Page& p) { return p.document == document; }));
}

double RecordingPrinter::textWidth(const std::string& text)
{
    // Characters, not bytes: a UTF-8 continuation byte starts no character.
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
        // Example: "é" is the bytes 0xC3 0xA9; 0xA9 masks to 0x80, so only one character is
        // counted, and it is 120 wide.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    return static_cast<double>(characters) * charWidth;
}

void RecordingPrinter::touchPage()
{
    const bool known = std::any_of(pages.begin(), pages.end(), [&](const Page& p) {
        return p.document == document() && p.page == page;
    });
    if (!known) pages.push_back(Page{document(), page, currentOrientation, pageWidth(), pageHeight()});
}

void RecordingPrinter::drawText(double x, double y, const std::string& text, int32_t colour)
{
    touchPage();
    // A piece joins the last row only when the document, the page and y all match; going back to
    // an earlier y starts a new row.
    const bool sameRow = !rows.empty() && rows.back().document == document() &&
                         rows.back().page == page && rows.back().y == y;
    if (!sameRow) rows.push_back(Row{document(), page, y, {}});
    rows.back().pieces.push_back(Piece{x, text, currentFont, colour});
}

void RecordingPrinter::drawLine(double x1, double y1, double x2, double y2, const ui::PrinterPen& pen)
{
    touchPage();
    lines.push_back(Line{document(), page, x1, y1, x2, y2, pen});
}

void RecordingPrinter::newPage()
{
    // A new page follows the one before even when nothing was printed on that one.
    touchPage();
    // Example: newPage on page 1 records pages 1 and 2 even when nothing was drawn on either.
    ++page;
    touchPage();
}

void RecordingPrinter::endDoc()
{
    ++documentsEnded;
    // The next document starts again at page 1.
    page = 1;
}

void RecordingPrinter::killDoc()
{
    // Removes every record of the killed document; its number is then skipped by later output.
    std::erase_if(rows, [this](const Row& row) { return row.document == document(); });
    std::erase_if(lines, [this](const Line& line) { return line.document == document(); });
    std::erase_if(pages, [this](const Page& p) { return p.document == document(); });
    ++documentsKilled;
    page = 1;
}

RecordingPrinterScope::RecordingPrinterScope()
    : m_fake(std::make_shared<RecordingPrinter>())
{
    // The shared pointer lets the same fake serve both as the Printer and as the one entry in the
    // printer list.
    m_previous = ui::setPrinterBackend(m_fake);
    ui::setPrinters(std::vector<std::shared_ptr<ui::PrinterBackend>>{m_fake});
}

RecordingPrinterScope::~RecordingPrinterScope()
{
    // Undoes the constructor's two steps in reverse order.
    ui::setPrinters(std::nullopt);
    ui::setPrinterBackend(std::move(m_previous));
}

}  // namespace testsupport
