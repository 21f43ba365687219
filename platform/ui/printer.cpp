#include "platform/ui/printer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <cmath>
#include <optional>
#include <utility>

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/ui/fonts.h"

namespace ui {

namespace {

constexpr double kZoneColumns = 14;

std::vector<std::string> rowsOf(const std::string& text)
{
    std::vector<std::string> rows(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            rows.emplace_back();
        } else {
            rows.back() += c;
        }
    }
    return rows;
}

std::string& folderSetting()
{
    static std::string folder;
    return folder;
}

QString safeStem(const std::string& name)
{
    QString stem;
    for (const QChar c : QString::fromStdString(name)) {
        const bool plain = c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
        stem += plain ? c : QLatin1Char('_');
    }
    return stem.isEmpty() ? QStringLiteral("document") : stem;
}

// A new file for each document: the program's name and the time, never one that exists.
QString newPdfFile()
{
    const QDir folder(QString::fromStdString(pdfFolder()));
    if (!folder.mkpath(QStringLiteral("."))) vb::raiseError(482);
    const QString base = safeStem(vb::App().EXEName) + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString file = folder.filePath(base + QStringLiteral(".pdf"));
    for (int n = 2; QFile::exists(file); ++n)
        file = folder.filePath(base + QStringLiteral("-%1.pdf").arg(n));
    return file;
}

class QtPrinter final : public PrinterBackend {
public:
    // A system printer.
    explicit QtPrinter(const QPrinterInfo& info)
        : m_printer(std::make_unique<QPrinter>(info, QPrinter::HighResolution)),
          m_name(info.printerName().toStdString())
    {
    }
    // A PDF document: to a fixed file, or to a new file in the PDF folder for each document.
    explicit QtPrinter(std::optional<QString> file)
        : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)),
          m_name("PDF"),
          m_pdf(true),
          m_fixedFile(std::move(file))
    {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
    }

    ~QtPrinter() override
    {
        if (m_painter.isActive()) m_painter.end();
    }

    std::string deviceName() const override { return m_name; }
    double dotsPerInch() const override { return m_printer->resolution(); }
    double averageCharWidth() override { return metrics().averageCharWidth(); }
    double textWidth(const std::string& text) override
    {
        return metrics().horizontalAdvance(QString::fromStdString(text));
    }
    double lineHeight() override { return metrics().height(); }
    double pageHeight() override { return m_printer->height(); }

    void drawText(double x, double y, const std::string& text) override
    {
        begin();
        m_painter.drawText(QPointF(x, y + metrics().ascent()), QString::fromStdString(text));
    }

    void newPage() override
    {
        begin();
        if (!m_printer->newPage()) vb::raiseError(482);
    }

    void endDoc() override
    {
        if (m_painter.isActive()) m_painter.end();
    }

    void killDoc() override
    {
        if (!m_painter.isActive()) return;
        m_printer->abort();
        m_painter.end();
        if (m_pdf) QFile::remove(m_printer->outputFileName());
    }

private:
    QFontMetricsF metrics() const { return QFontMetricsF(m_font, m_printer.get()); }

    void begin()
    {
        if (m_painter.isActive()) return;
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
            vb::raiseError(482);
        if (m_pdf) m_printer->setOutputFileName(m_fixedFile ? *m_fixedFile : newPdfFile());
        if (!m_painter.begin(m_printer.get())) vb::raiseError(482);
        m_painter.setFont(m_font);
        m_painter.setPen(Qt::black);
    }

    std::unique_ptr<QPrinter> m_printer;
    std::string m_name;
    bool m_pdf = false;
    std::optional<QString> m_fixedFile;
    // No font is chosen by the suite: the printer's current one is the desktop's sans.
    QFont m_font = fontFor("MS Sans Serif", 10);
    QPainter m_painter;
};

}  // namespace

std::string pdfFolder()
{
    if (!folderSetting().empty()) return folderSetting();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    return documents.toStdString();
}

void setPdfFolder(const std::string& folder) { folderSetting() = folder; }

namespace {

std::string systemDefaultPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    return info.isNull() ? std::string() : info.printerName().toStdString();
}

DefaultPrinterQuery& defaultPrinterQuery()
{
    static DefaultPrinterQuery query = systemDefaultPrinter;
    return query;
}

}  // namespace

DefaultPrinterQuery setDefaultPrinterQuery(DefaultPrinterQuery query)
{
    if (!query) query = systemDefaultPrinter;
    return std::exchange(defaultPrinterQuery(), std::move(query));
}

std::unique_ptr<PrinterBackend> systemPrinter()
{
    const std::string name = defaultPrinterQuery()();
    if (!name.empty()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
        if (!info.isNull()) return std::make_unique<QtPrinter>(info);
    }
    return std::make_unique<QtPrinter>(std::nullopt);
}

std::unique_ptr<PrinterBackend> pdfPrinter(const std::string& file)
{
    return std::make_unique<QtPrinter>(std::optional<QString>(QString::fromStdString(file)));
}

PrinterObject& Printer()
{
    static PrinterObject printer;
    return printer;
}

std::unique_ptr<PrinterBackend> setPrinterBackend(std::unique_ptr<PrinterBackend> backend)
{
    PrinterObject& printer = Printer();
    printer.m_x = 0;
    printer.m_y = 0;
    return std::exchange(printer.m_backend, std::move(backend));
}

PrinterBackend& PrinterObject::device()
{
    if (!m_backend) m_backend = systemPrinter();
    return *m_backend;
}

void PrinterObject::printItems(const std::vector<PrintItem>& items)
{
    for (const PrintItem& item : items) {
        if (const auto* s = std::get_if<std::string>(&item)) {
            text(*s);
        } else if (std::get<PrintSeparator>(item).mark == ',') {
            const double zone = kZoneColumns * device().averageCharWidth();
            if (zone > 0) m_x = (std::floor(m_x / zone + 1e-9) + 1) * zone;
        }
    }
    if (items.empty() || !std::holds_alternative<PrintSeparator>(items.back())) endRow();
}

void PrinterObject::text(const std::string& text)
{
    const std::vector<std::string> rows = rowsOf(text);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) endRow();
        if (rows[i].empty()) continue;
        PrinterBackend& d = device();
        // The page break comes when a row would not fit, not when the last row was printed,
        // so a document never ends with an empty page.
        if (m_y > 0 && m_y + d.lineHeight() > d.pageHeight()) {
            d.newPage();
            m_y = 0;
        }
        d.drawText(m_x, m_y, rows[i]);
        m_x += d.textWidth(rows[i]);
    }
}

void PrinterObject::endRow()
{
    m_x = 0;
    m_y += device().lineHeight();
}

void PrinterObject::NewPage()
{
    device().newPage();
    m_x = 0;
    m_y = 0;
}

void PrinterObject::EndDoc()
{
    device().endDoc();
    m_x = 0;
    m_y = 0;
}

void PrinterObject::KillDoc()
{
    device().killDoc();
    m_x = 0;
    m_y = 0;
}

std::string PrinterObject::DeviceName() { return device().deviceName(); }

double PrinterObject::CurrentX() { return m_x * 1440.0 / device().dotsPerInch(); }
double PrinterObject::CurrentY() { return m_y * 1440.0 / device().dotsPerInch(); }
void PrinterObject::setCurrentX(double twips) { m_x = twips * device().dotsPerInch() / 1440.0; }
void PrinterObject::setCurrentY(double twips) { m_y = twips * device().dotsPerInch() / 1440.0; }

}  // namespace ui
