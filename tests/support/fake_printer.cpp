#include "tests/support/fake_printer.h"

#include <algorithm>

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

double RecordingPrinter::textWidth(const std::string& text)
{
    // Characters, not bytes: a UTF-8 continuation byte starts no character.
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    return static_cast<double>(characters) * charWidth;
}

void RecordingPrinter::drawText(double x, double y, const std::string& text)
{
    const bool sameRow = !rows.empty() && rows.back().document == document() &&
                         rows.back().page == page && rows.back().y == y;
    if (!sameRow) rows.push_back(Row{document(), page, y, {}});
    rows.back().pieces.push_back(Piece{x, text});
}

void RecordingPrinter::endDoc()
{
    ++documentsEnded;
    page = 1;
}

void RecordingPrinter::killDoc()
{
    std::erase_if(rows, [this](const Row& row) { return row.document == document(); });
    ++documentsKilled;
    page = 1;
}

}  // namespace testsupport
