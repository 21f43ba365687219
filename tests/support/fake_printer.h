#pragma once
// A printer that records what is printed, row by row, with each piece's place. Its dots are
// twips (1440 to the inch); every character is 120 wide, so a print zone (14 characters) is
// 1680; a row is 240 high; the printable page is 15840 high (66 rows).

#include <string>
#include <vector>

#include "platform/ui/printer.h"
#include "tests/support/backend_scope.h"

namespace testsupport {

class RecordingPrinter : public ui::PrinterBackend {
public:
    struct Piece {
        double x = 0;
        std::string text;
    };
    struct Row {
        int document = 0;   // 0 for the first document
        int page = 1;
        double y = 0;
        std::vector<Piece> pieces;
    };

    std::string name = "Recording Printer";
    double charWidth = 120;
    double rowHeight = 240;
    double printableHeight = 15840;

    std::vector<Row> rows;
    int documentsEnded = 0;
    int documentsKilled = 0;
    int page = 1;            // of the document being printed

    // The text of every row of a document, pieces joined with "|" between them.
    std::vector<std::string> rowTexts(int document = 0) const;

    std::string deviceName() const override { return name; }
    double dotsPerInch() const override { return 1440; }
    double averageCharWidth() override { return charWidth; }
    double textWidth(const std::string& text) override;
    double lineHeight() override { return rowHeight; }
    double pageHeight() override { return printableHeight; }
    void drawText(double x, double y, const std::string& text) override;
    void newPage() override { ++page; }
    void endDoc() override;
    void killDoc() override;

private:
    int document() const { return documentsEnded + documentsKilled; }
};

using RecordingPrinterScope = BackendScope<RecordingPrinter, ui::PrinterBackend, &ui::setPrinterBackend>;

}  // namespace testsupport
