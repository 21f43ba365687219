#pragma once
// The Printer object: rows of text with print zones, lines, fonts, scales and pages, sent as
// one document; and the Printers collection it can be switched among.
//
//     Printer().Print("Category ", comma, category);   // caption, then the value in the next zone
//     Printer().Print(text);                           // one row
//     Printer().Line(0, y, Printer().Width(), y);      // a rule across the page
//     Printer().EndDoc();                              // the pages go out
//     setPrinterBackend(Printers().at(i));             // Set Printer = Printers(i)
//
// "comma" moves to the next print zone (zones begin every 14 average character widths of the
// current font), "semicolon" joins items directly; either one last keeps the row open for the
// next Print. Line breaks inside a text start a new row. A row that would not fit on the page
// starts a new one. The current printer is the system's default printer, or the PDF printer
// when the system has none. The device is a backend; tests use a recording one.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QPainter;

namespace ui {

struct PrintSeparator {
    char mark;
};
inline constexpr PrintSeparator comma{','};
inline constexpr PrintSeparator semicolon{';'};

using PrintItem = std::variant<std::string, PrintSeparator>;

// Scales the Printer measures in (ScaleMode); twips (1) and pixels (3) are the forms' too.
inline constexpr int16_t vbPoints = 2;
inline constexpr int16_t vbCharacters = 4;   // 120 twips across, 240 down
inline constexpr int16_t vbInches = 5;
inline constexpr int16_t vbMillimeters = 6;
inline constexpr int16_t vbCentimeters = 7;

// Orientation.
inline constexpr int16_t vbPRORPortrait = 1;
inline constexpr int16_t vbPRORLandscape = 2;
// ColorMode.
inline constexpr int16_t vbPRCMMonochrome = 1;
inline constexpr int16_t vbPRCMColor = 2;
// DrawMode: the ones with a meaning on paper; the other raster operations draw in the pen's
// colour.
inline constexpr int16_t vbBlackness = 1;
inline constexpr int16_t vbNop = 11;
inline constexpr int16_t vbCopyPen = 13;
inline constexpr int16_t vbWhiteness = 16;
// DrawStyle.
inline constexpr int16_t vbSolid = 0;
inline constexpr int16_t vbDash = 1;
inline constexpr int16_t vbDot = 2;
inline constexpr int16_t vbDashDot = 3;
inline constexpr int16_t vbDashDotDot = 4;
inline constexpr int16_t vbInvisible = 5;
inline constexpr int16_t vbInsideSolid = 6;

// The printer's font as the original's font members give it.
struct PrinterFont {
    std::string name = "Arial";
    double size = 10;   // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethru = false;
    bool operator==(const PrinterFont&) const = default;
};

// How a line is drawn: the colour (colours.h), the width in device dots, DrawStyle and
// DrawMode.
struct PrinterPen {
    int32_t colour = 0;
    double width = 1;
    int16_t style = vbSolid;
    int16_t mode = vbCopyPen;
    bool operator==(const PrinterPen&) const = default;
};

// A device that lays text and lines out: units are its dots, dotsPerInch() of them to the inch,
// measured from the top left of the printable area. Its settings (orientation, colour mode,
// font) are its own and stay with it when the Printer object moves to another device.
class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    virtual std::string deviceName() const = 0;
    // Where the pages go: the queue's location ("CUPS" when it has none), or the PDF file.
    virtual std::string port() const = 0;
    virtual double dotsPerInch() const = 0;
    // Measuring with the current font.
    virtual double averageCharWidth() = 0;
    virtual double textWidth(const std::string& text) = 0;
    virtual double lineHeight() = 0;
    // The printable area and the whole sheet, as the page is turned now.
    virtual double pageWidth() = 0;
    virtual double pageHeight() = 0;
    virtual double paperWidth() = 0;
    virtual double paperHeight() = 0;
    // vbPRORPortrait or vbPRORLandscape; a change takes effect from the next page on.
    virtual int16_t orientation() const = 0;
    virtual void setOrientation(int16_t orientation) = 0;
    virtual int16_t colorMode() const = 0;
    virtual void setColorMode(int16_t mode) = 0;
    virtual PrinterFont font() const = 0;
    virtual void setFont(const PrinterFont& font) = 0;
    // Draws text with its top left at (x, y) on the current page in a colour (colours.h); the
    // first drawing of a document starts it.
    virtual void drawText(double x, double y, const std::string& text, int32_t colour) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2, const PrinterPen& pen) = 0;
    virtual void newPage() = 0;
    // Finishes the document and sends it; nothing when nothing was drawn. A document that could
    // not be finished, written or named raises 482 with the system's reason as the description
    // and leaves no file behind; port() then names the file it was meant for.
    virtual void endDoc() = 0;
    // Throws the document away.
    virtual void killDoc() = 0;
};

class PrinterObject {
public:
    template <class... Items>
    void Print(const Items&... items)
    {
        printItems(std::vector<PrintItem>{PrintItem(items)...});
    }
    void printItems(const std::vector<PrintItem>& items);
    // Line (x1, y1)-(x2, y2)[, colour] in the current scale, with the pen of DrawWidth,
    // DrawStyle and DrawMode; the colour defaults to ForeColor. CurrentX/Y end at (x2, y2).
    void Line(double x1, double y1, double x2, double y2, std::optional<int32_t> colour = {});
    void NewPage();
    // Finishes the document: the pages go to the printer (or the PDF file is written). When
    // that fails, 482 with the system's reason as its description (see PrinterBackend::endDoc).
    void EndDoc();
    void KillDoc();
    std::string DeviceName();
    std::string Port();

    // The print position in the current scale from the top left of the printable area.
    double CurrentX();
    double CurrentY();
    void setCurrentX(double value);
    void setCurrentY(double value);

    // vbTwips, vbPoints, vbPixels, vbCharacters, vbInches, vbMillimeters or vbCentimeters; any
    // other value raises error 380.
    int16_t ScaleMode() const { return m_scaleMode; }
    void setScaleMode(int16_t mode);
    // The printable area in the current scale.
    double ScaleWidth();
    double ScaleHeight();
    // The sheet in twips, whatever the scale.
    double Width();
    double Height();
    // A text's size in the current scale and font; each line of it counts a row.
    double TextWidth(const std::string& text);
    double TextHeight(const std::string& text);

    // The pen: width in device dots (1 .. 32767), DrawStyle 0 .. 6, DrawMode 1 .. 16; anything
    // else raises error 380.
    int16_t DrawWidth() const { return m_pen.width; }
    void setDrawWidth(int16_t width);
    int16_t DrawStyle() const { return m_pen.style; }
    void setDrawStyle(int16_t style);
    int16_t DrawMode() const { return m_pen.mode; }
    void setDrawMode(int16_t mode);
    int32_t ForeColor() const { return m_foreColor; }
    void setForeColor(int32_t colour) { m_foreColor = colour; }
    // Kept for the program's own reading: paper has no background to paint.
    int32_t BackColor() const { return m_backColor; }
    void setBackColor(int32_t colour) { m_backColor = colour; }

    // The device's settings. Orientation and ColorMode outside 1 .. 2 raise error 380; a font
    // size of 0 or less raises 380.
    int16_t ColorMode();
    void setColorMode(int16_t mode);
    int16_t Orientation();
    void setOrientation(int16_t orientation);
    std::string FontName();
    void setFontName(const std::string& name);
    double FontSize();
    void setFontSize(double points);
    bool FontBold();
    void setFontBold(bool on);
    bool FontItalic();
    void setFontItalic(bool on);
    bool FontUnderline();
    void setFontUnderline(bool on);
    bool FontStrikethru();
    void setFontStrikethru(bool on);

    // The device the Printer object prints on (the system's default until one is set).
    std::shared_ptr<PrinterBackend> device();

private:
    friend std::shared_ptr<PrinterBackend> setPrinterBackend(std::shared_ptr<PrinterBackend>);

    void text(const std::string& text);
    void endRow();
    double toScaleX(double dots);
    double toScaleY(double dots);
    double fromScaleX(double value);
    double fromScaleY(double value);
    void changeFont(const std::function<void(PrinterFont&)>& change);

    std::shared_ptr<PrinterBackend> m_backend;
    double m_x = 0;   // device dots
    double m_y = 0;
    int16_t m_scaleMode = 1;
    struct Pen {
        int16_t width = 1;
        int16_t style = vbSolid;
        int16_t mode = vbCopyPen;
    } m_pen;
    int32_t m_foreColor = 0;
    int32_t m_backColor = 0xFFFFFF;
};

PrinterObject& Printer();

// Set Printer = p: the Printer object prints on that device from now on (the position goes back
// to the top left); returns the previous one. An empty pointer chooses the system's default
// again when next used.
std::shared_ptr<PrinterBackend> setPrinterBackend(std::shared_ptr<PrinterBackend> backend);

// The installed printers: the system's queues (CUPS) in the system's order, then the PDF
// printer. Read once; the same devices (with their settings) are handed out on every call.
const std::vector<std::shared_ptr<PrinterBackend>>& Printers();
// Puts another collection in place (tests); nullopt reads the system's again at the next use.
void setPrinters(std::optional<std::vector<std::shared_ptr<PrinterBackend>>> printers);

// A fresh device for the system's default printer, or for the PDF printer when the system has
// none (or the printer it names is not there).
std::unique_ptr<PrinterBackend> systemPrinter();

// The name of the system's default printer, empty when it has none.
using DefaultPrinterQuery = std::function<std::string()>;
// Puts another answer in place (tests pretend a machine with no printer); returns the query in
// use before. An empty function restores the system's own.
DefaultPrinterQuery setDefaultPrinterQuery(DefaultPrinterQuery query);

// The PDF printer: each document is a new file in pdfFolder(), named after the program and the
// time. A document is written under a name nobody sees and given its own name only at EndDoc,
// once the painter has finished it and every write and the sync of the file succeeded, so a
// killed, crashed or failed document leaves no file.
std::unique_ptr<PrinterBackend> pdfPrinter();
// A PDF printer whose every document is written to one file (replacing it at EndDoc).
std::unique_ptr<PrinterBackend> pdfPrinter(const std::string& file);
// The device name of the PDF printer.
inline constexpr const char* kPdfPrinterName = "PDF";

// Test seam: false writes PDF documents under a hidden name renamed at EndDoc, as on a file
// system without unnamed files (O_TMPFILE); true (the default) uses unnamed files where it can.
void setPdfUnnamedFiles(bool on);

// The steps that end a PDF document and can fail: the painter's end, the writes and the sync of
// the file, and the naming of it (link: the unnamed file gets a name; rename: a name is moved
// onto the target, over an existing file only when replace). The calls return as the system's
// do, failing with errno set. Tests put failing ones in place.
class PdfFileCalls {
public:
    virtual ~PdfFileCalls() = default;
    // False when the painter could not finish the document.
    virtual bool endPainting(QPainter& painter);
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int fsync(int fd);
    virtual int link(const char* from, const char* to);
    virtual int rename(const char* from, const char* to, bool replace);
};

// Installs the calls PDF documents are ended with (nullptr restores the real ones); returns those
// in use before.
std::unique_ptr<PdfFileCalls> setPdfFileCalls(std::unique_ptr<PdfFileCalls> calls);

// Where PDF documents go: the user's documents folder unless set.
std::string pdfFolder();
void setPdfFolder(const std::string& folder);

}  // namespace ui
