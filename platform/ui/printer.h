#pragma once
// The Printer object's simple use: rows of text with print zones, sent as one document.
//
//     Printer().Print("Category ", comma, category);   // caption, then the value in the next zone
//     Printer().Print(text);                           // one row
//     Printer().EndDoc();                              // the page goes out
//
// "comma" moves to the next print zone (zones begin every 14 average character widths of the
// current font), "semicolon" joins items directly; either one last keeps the row open for the
// next Print. Line breaks inside a text start a new row. A row that would not fit on the page
// starts a new one. The current printer is the system's default printer, or a PDF file when the
// system has none. The device is a backend; tests use a recording one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace ui {

struct PrintSeparator {
    char mark;
};
inline constexpr PrintSeparator comma{','};
inline constexpr PrintSeparator semicolon{';'};

using PrintItem = std::variant<std::string, PrintSeparator>;

// A device that lays text out: units are its dots, dotsPerInch() of them to the inch, measured
// from the top left of the printable area.
class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    virtual std::string deviceName() const = 0;
    virtual double dotsPerInch() const = 0;
    virtual double averageCharWidth() = 0;
    virtual double textWidth(const std::string& text) = 0;
    virtual double lineHeight() = 0;
    virtual double pageHeight() = 0;
    // Draws text with its top left at (x, y) on the current page; the first drawing of a
    // document starts it.
    virtual void drawText(double x, double y, const std::string& text) = 0;
    virtual void newPage() = 0;
    // Finishes the document and sends it; nothing when nothing was drawn.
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
    void NewPage();
    // Finishes the document: the pages go to the printer (or the PDF file is written).
    void EndDoc();
    void KillDoc();
    std::string DeviceName();
    // The print position in twips from the top left of the printable area.
    double CurrentX();
    double CurrentY();
    void setCurrentX(double twips);
    void setCurrentY(double twips);

private:
    friend std::unique_ptr<PrinterBackend> setPrinterBackend(std::unique_ptr<PrinterBackend>);

    PrinterBackend& device();
    void text(const std::string& text);
    void endRow();

    std::unique_ptr<PrinterBackend> m_backend;
    double m_x = 0;   // device dots
    double m_y = 0;
};

PrinterObject& Printer();

// Puts a device in place (the position goes back to the top left) and returns the previous
// one; an empty pointer chooses the system's again when next used.
std::unique_ptr<PrinterBackend> setPrinterBackend(std::unique_ptr<PrinterBackend> backend);

// The system's default printer, or a PDF file in pdfFolder() when the system has none (or the
// printer it names is not there).
std::unique_ptr<PrinterBackend> systemPrinter();

// The name of the system's default printer, empty when it has none.
using DefaultPrinterQuery = std::function<std::string()>;
// Puts another answer in place (tests pretend a machine with no printer); returns the query in
// use before. An empty function restores the system's own.
DefaultPrinterQuery setDefaultPrinterQuery(DefaultPrinterQuery query);
// A PDF document written to file at EndDoc.
std::unique_ptr<PrinterBackend> pdfPrinter(const std::string& file);

// Where PDF documents go when there is no printer: the user's documents folder unless set.
std::string pdfFolder();
void setPdfFolder(const std::string& folder);

}  // namespace ui
