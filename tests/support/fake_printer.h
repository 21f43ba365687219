#pragma once
// A printer that records what is printed: rows of text with each piece's place, font and colour,
// lines with their pen, and each page's size and orientation. Its dots are twips (1440 to the
// inch); every character is 120 wide whatever the font, so a print zone (14 characters) is
// 1680; a row is 240 high; the sheet is 12240 x 15840 (Letter, portrait), all of it printable
// (66 rows), and turned by the orientation.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/printer.h"

namespace testsupport {

class RecordingPrinter : public ui::PrinterBackend {
public:
    struct Piece {
        double x = 0;
        std::string text;
        ui::PrinterFont font;
        int32_t colour = 0;
    };
    struct Row {
        int document = 0;   // 0 for the first document
        int page = 1;
        double y = 0;
        std::vector<Piece> pieces;
    };
    struct Line {
        int document = 0;
        int page = 1;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        ui::PrinterPen pen;
    };
    // A page something was printed on, as it was when it started.
    struct Page {
        int document = 0;
        int page = 1;
        int16_t orientation = ui::vbPRORPortrait;
        double width = 0;    // the sheet, as turned
        double height = 0;
    };

    explicit RecordingPrinter(std::string deviceName = "Recording Printer") : name(std::move(deviceName)) {}

    std::string name;
    std::string portName = "Recording Port";
    double charWidth = 120;
    double rowHeight = 240;
    double sheetWidth = 12240;     // portrait
    double printableHeight = 15840; // portrait
    int16_t currentOrientation = ui::vbPRORPortrait;
    int16_t currentColorMode = ui::vbPRCMMonochrome;
    ui::PrinterFont currentFont;

    std::vector<Row> rows;
    std::vector<Line> lines;
    std::vector<Page> pages;
    int documentsEnded = 0;
    int documentsKilled = 0;
    int page = 1;            // of the document being printed

    // The text of every row of a document, pieces joined with "|" between them.
    std::vector<std::string> rowTexts(int document = 0) const;
    // The pages a document has printed on.
    int pageCount(int document = 0) const;

    std::string deviceName() const override { return name; }
    std::string port() const override { return portName; }
    double dotsPerInch() const override { return 1440; }
    double averageCharWidth() override { return charWidth; }
    double textWidth(const std::string& text) override;
    double lineHeight() override { return rowHeight; }
    double pageWidth() override { return portrait() ? sheetWidth : printableHeight; }
    double pageHeight() override { return portrait() ? printableHeight : sheetWidth; }
    double paperWidth() override { return pageWidth(); }
    double paperHeight() override { return pageHeight(); }
    int16_t orientation() const override { return currentOrientation; }
    void setOrientation(int16_t orientation) override { currentOrientation = orientation; }
    int16_t colorMode() const override { return currentColorMode; }
    void setColorMode(int16_t mode) override { currentColorMode = mode; }
    ui::PrinterFont font() const override { return currentFont; }
    void setFont(const ui::PrinterFont& font) override { currentFont = font; }
    void drawText(double x, double y, const std::string& text, int32_t colour) override;
    void drawLine(double x1, double y1, double x2, double y2, const ui::PrinterPen& pen) override;
    void newPage() override;
    void endDoc() override;
    void killDoc() override;

private:
    bool portrait() const { return currentOrientation != ui::vbPRORLandscape; }
    int document() const { return documentsEnded + documentsKilled; }
    void touchPage();
};

// Puts a recording printer in place as the Printer and as the only installed printer for the
// life of a scope (a test), and the previous ones back afterwards.
class RecordingPrinterScope {
public:
    RecordingPrinterScope();
    ~RecordingPrinterScope();
    RecordingPrinterScope(const RecordingPrinterScope&) = delete;
    RecordingPrinterScope& operator=(const RecordingPrinterScope&) = delete;

    RecordingPrinter& operator*() const { return *m_fake; }
    RecordingPrinter* operator->() const { return m_fake.get(); }
    std::shared_ptr<RecordingPrinter> shared() const { return m_fake; }

private:
    std::shared_ptr<RecordingPrinter> m_fake;
    std::shared_ptr<ui::PrinterBackend> m_previous;
};

}  // namespace testsupport
