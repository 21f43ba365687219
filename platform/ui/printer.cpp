#include "platform/ui/printer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/runtime/own_file.h"
#include "platform/ui/colours.h"
#include "platform/ui/fonts.h"
#include "platform/ui/form.h"

namespace ui {

namespace {

constexpr double kZoneColumns = 14;
constexpr double kTwipsPerInch = 1440;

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

// The n-th candidate name of a new document: the program's name and the time, then numbered.
QString pdfFileCandidate(const QString& stamp, int n)
{
    const QDir folder(QString::fromStdString(pdfFolder()));
    const QString base = safeStem(vb::App().EXEName) + QLatin1Char('-') + stamp;
    return folder.filePath(n < 2 ? base + QStringLiteral(".pdf") : base + QStringLiteral("-%1.pdf").arg(n));
}

bool& unnamedFilesAllowed()
{
    static bool allowed = true;
    return allowed;
}

std::unique_ptr<PdfFileCalls>& pdfFileCalls()
{
    static std::unique_ptr<PdfFileCalls> calls = std::make_unique<PdfFileCalls>();
    return calls;
}

// The error a document that could not be written ends with: the printer error, told by the
// system's own reason so the user learns what to mend (a full disk, a read-only folder).
[[noreturn]] void raisePdfWriteFailure(int error)
{
    const vb::RuntimeError standard = vb::standardError(482);
    throw vb::RuntimeError(482, std::strerror(error), standard.source(), standard.helpFile(),
                           standard.helpContext());
}

// The errno of a call that failed, never 0: a call that failed without saying why is an I/O error.
int pdfFailureReason()
{
    return errno != 0 ? errno : EIO;
}

// The document as the painter writes it: in memory, because the painter drops every write error
// on the floor. Only the finished document goes to the file, by writes whose every failure is seen.
class PaintedDocument {
public:
    PaintedDocument() = default;
    ~PaintedDocument() { close(); }
    PaintedDocument(const PaintedDocument&) = delete;
    PaintedDocument& operator=(const PaintedDocument&) = delete;

    bool open()
    {
        close();
        m_fd = ::memfd_create("pdf-document", MFD_CLOEXEC);
        return m_fd >= 0;
    }

    int fd() const { return m_fd; }

    // The name the painter opens it by.
    QString writerPath() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

    // Whether the painter got to the end: a PDF closes with its end-of-file marker, so a document
    // cut short anywhere lacks it.
    bool complete() const
    {
        struct stat st{};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return false;
        const off_t size = std::min<off_t>(st.st_size, 64);
        if (size < 5) return false;
        char tail[64];
        if (::pread(m_fd, tail, static_cast<size_t>(size), st.st_size - size) != size) return false;
        return std::string_view(tail, static_cast<size_t>(size)).find("%%EOF") != std::string_view::npos;
    }

    void close()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// A file written without a name in its folder and named only once it is complete, so that
// nobody ever sees half a document: an unnamed inode (O_TMPFILE) linked in at the end, or on a
// file system without those a hidden file renamed at the end. Dropping it unpublished removes
// what was written; after a crash an unnamed inode is gone by itself.
class UnpublishedFile {
public:
    UnpublishedFile() = default;
    ~UnpublishedFile() { discard(); }
    UnpublishedFile(const UnpublishedFile&) = delete;
    UnpublishedFile& operator=(const UnpublishedFile&) = delete;

    // Opens a file in folder; false when none can be made there.
    bool open(const QString& folder)
    {
        discard();
        const QByteArray dir = QFile::encodeName(folder);
        if (unnamedFilesAllowed()) {
            m_fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
            if (m_fd >= 0) return true;
        }
        // The file system has no unnamed files: a hidden one with a name nobody asks for.
        QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".unfinished-XXXXXX")));
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0) return false;
        m_hidden = name;
        return true;
    }

    bool isOpen() const { return m_fd >= 0; }

    // Writes everything source holds, from its start; false with errno set when a write fails.
    bool fill(int source)
    {
        std::vector<char> buffer(64 * 1024);
        off_t at = 0;
        for (;;) {
            const ssize_t got = ::pread(source, buffer.data(), buffer.size(), at);
            if (got < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (got == 0) return true;
            at += got;
            for (ssize_t put = 0; put < got;) {
                const ssize_t n = pdfFileCalls()->write(m_fd, buffer.data() + put, static_cast<size_t>(got - put));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return false;
                if (n == 0) {
                    errno = EIO;
                    return false;
                }
                put += n;
            }
        }
    }

    // The name the writer opens the file by.
    QString writerPath() const
    {
        if (!m_hidden.isEmpty()) return QFile::decodeName(m_hidden);
        return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    }

    // Gives the file its name once it is safely on the disk. replace: an existing file of that
    // name is replaced; otherwise it is kept and false is returned with errno EEXIST, so the
    // caller can choose another. Any other failure: false with errno set.
    bool publish(const QString& target, bool replace)
    {
        if (m_fd < 0) {
            errno = EBADF;
            return false;
        }
        PdfFileCalls& calls = *pdfFileCalls();
        if (calls.fsync(m_fd) != 0) return false;
        const QByteArray to = QFile::encodeName(target);
        // A rename never follows a link, but where others can write the name it replaces must
        // still be the user's own document, not something another user put there.
        if (replace && !vb::resolveOwnName(to.toStdString()).ok()) {
            errno = EACCES;
            return false;
        }
        if (m_hidden.isEmpty()) {
            const QByteArray from = QFile::encodeName(writerPath());
            if (!replace) {
                if (calls.link(from.constData(), to.constData()) != 0) return false;
            } else {
                // Linked under a passing name first, then renamed over the target in one step.
                const QByteArray passing = to + ".part-" + QByteArray::number(::getpid());
                ::unlink(passing.constData());
                if (calls.link(from.constData(), passing.constData()) != 0) return false;
                if (calls.rename(passing.constData(), to.constData(), true) != 0) {
                    const int error = errno;
                    ::unlink(passing.constData());
                    errno = error;
                    return false;
                }
            }
        } else {
            if (calls.rename(m_hidden.constData(), to.constData(), replace) != 0) return false;
            m_hidden.clear();
        }
        ::close(m_fd);
        m_fd = -1;
        return true;
    }

    void discard()
    {
        if (!m_hidden.isEmpty()) ::unlink(m_hidden.constData());
        m_hidden.clear();
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    QByteArray m_hidden;
};

QColor penColour(const PrinterPen& pen)
{
    switch (pen.mode) {
    case vbBlackness: return Qt::black;
    case vbWhiteness: return Qt::white;
    default: return colourOf(pen.colour);
    }
}

Qt::PenStyle penStyle(int16_t style)
{
    switch (style) {
    case vbDash: return Qt::DashLine;
    case vbDot: return Qt::DotLine;
    case vbDashDot: return Qt::DashDotLine;
    case vbDashDotDot: return Qt::DashDotDotLine;
    case vbInvisible: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

class QtPrinter final : public PrinterBackend {
public:
    // A system printer.
    explicit QtPrinter(const QPrinterInfo& info)
        : m_printer(std::make_unique<QPrinter>(info, QPrinter::HighResolution)),
          m_name(info.printerName().toStdString()),
          m_port(info.location().isEmpty() ? std::string("CUPS") : info.location().toStdString())
    {
        applyFont();
    }
    // The PDF printer: to a fixed file, or to a new file in the PDF folder for each document.
    explicit QtPrinter(std::optional<QString> file)
        : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)),
          m_name(kPdfPrinterName),
          m_pdf(true),
          m_fixedFile(std::move(file))
    {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        applyFont();
    }

    ~QtPrinter() override
    {
        // A document still open when its printer goes was never finished: it is not sent.
        if (m_painter.isActive()) killDoc();
    }

    std::string deviceName() const override { return m_name; }
    std::string port() const override
    {
        if (!m_pdf) return m_port;
        if (m_fixedFile) return m_fixedFile->toStdString();
        return m_lastFile.isEmpty() ? pdfFolder() : m_lastFile.toStdString();
    }
    double dotsPerInch() const override { return m_printer->resolution(); }
    double averageCharWidth() override { return metrics().averageCharWidth(); }
    double textWidth(const std::string& text) override
    {
        return metrics().horizontalAdvance(QString::fromStdString(text));
    }
    double lineHeight() override { return metrics().height(); }
    double pageWidth() override { return layout().paintRectPixels(resolution()).width(); }
    double pageHeight() override { return layout().paintRectPixels(resolution()).height(); }
    double paperWidth() override { return layout().fullRectPixels(resolution()).width(); }
    double paperHeight() override { return layout().fullRectPixels(resolution()).height(); }

    int16_t orientation() const override
    {
        return m_printer->pageLayout().orientation() == QPageLayout::Landscape ? vbPRORLandscape
                                                                                : vbPRORPortrait;
    }
    void setOrientation(int16_t orientation) override
    {
        m_printer->setPageOrientation(orientation == vbPRORLandscape ? QPageLayout::Landscape
                                                                    : QPageLayout::Portrait);
    }
    int16_t colorMode() const override
    {
        return m_printer->colorMode() == QPrinter::Color ? vbPRCMColor : vbPRCMMonochrome;
    }
    void setColorMode(int16_t mode) override
    {
        m_printer->setColorMode(mode == vbPRCMColor ? QPrinter::Color : QPrinter::GrayScale);
    }
    PrinterFont font() const override { return m_fontSpec; }
    void setFont(const PrinterFont& font) override
    {
        m_fontSpec = font;
        applyFont();
    }

    void drawText(double x, double y, const std::string& text, int32_t colour) override
    {
        begin();
        m_painter.setPen(colourOf(colour));
        m_painter.drawText(QPointF(x, y + metrics().ascent()), QString::fromStdString(text));
    }

    void drawLine(double x1, double y1, double x2, double y2, const PrinterPen& pen) override
    {
        if (pen.mode == vbNop) return;
        begin();
        QPen qpen(penColour(pen));
        qpen.setWidthF(pen.width);
        qpen.setStyle(penStyle(pen.style));
        m_painter.setPen(qpen);
        m_painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }

    void newPage() override
    {
        begin();
        if (!m_printer->newPage()) vb::raiseError(482);
    }

    void endDoc() override
    {
        if (!m_painter.isActive()) {
            // A document that could not even be started is told of here, where its sending is.
            if (m_startFailure == 0) return;
            const int error = std::exchange(m_startFailure, 0);
            m_lastFile = intendedFile();
            raisePdfWriteFailure(error);
        }
        const bool painted = pdfFileCalls()->endPainting(m_painter);
        if (m_painter.isActive()) m_painter.end();
        if (!m_pdf) {
            if (!painted) vb::raiseError(482);
            return;
        }
        int error = 0;
        if (!painted || !m_painted.complete())
            error = EIO;
        else if (!m_output.fill(m_painted.fd()))
            error = pdfFailureReason();
        m_painted.close();
        if (error == 0) error = publishPdf();
        if (error != 0) {
            // Nothing half written stays behind, and an older file of the name stays as it was.
            m_output.discard();
            if (m_lastFileOfThisDocument.isEmpty()) m_lastFileOfThisDocument = intendedFile();
            m_lastFile = m_lastFileOfThisDocument;
            raisePdfWriteFailure(error);
        }
    }

    void killDoc() override
    {
        m_startFailure = 0;
        if (!m_painter.isActive()) return;
        if (!m_pdf) m_printer->abort();
        m_painter.end();
        m_output.discard();
        m_painted.close();
    }

private:
    double resolution() const { return m_printer->resolution(); }
    QPageLayout layout() const { return m_printer->pageLayout(); }
    QFontMetricsF metrics() const { return QFontMetricsF(m_font, m_printer.get()); }

    void applyFont()
    {
        m_font = fontFor(m_fontSpec.name, m_fontSpec.size, m_fontSpec.bold);
        m_font.setItalic(m_fontSpec.italic);
        m_font.setUnderline(m_fontSpec.underline);
        m_font.setStrikeOut(m_fontSpec.strikethru);
        if (m_painter.isActive()) m_painter.setFont(m_font);
    }

    void begin()
    {
        if (m_painter.isActive()) return;
        // Once a document could not be started, its drawing goes nowhere until EndDoc says so.
        if (m_startFailure != 0) vb::raiseError(482);
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
            vb::raiseError(482);
        m_lastFileOfThisDocument.clear();
        if (m_pdf) {
            const QString folder = m_fixedFile ? QFileInfo(*m_fixedFile).absolutePath()
                                               : QString::fromStdString(pdfFolder());
            errno = 0;
            if (!QDir(folder).mkpath(QStringLiteral(".")) || !m_output.open(folder) || !m_painted.open()) {
                m_startFailure = pdfFailureReason();
                m_output.discard();
                vb::raiseError(482);
            }
            m_printer->setOutputFileName(m_painted.writerPath());
        }
        if (!m_painter.begin(m_printer.get())) {
            m_output.discard();
            m_painted.close();
            if (m_pdf) m_startFailure = EIO;
            vb::raiseError(482);
        }
        m_painter.setFont(m_font);
        m_painter.setPen(Qt::black);
    }

    // The file a document goes to: the fixed file, or the first new name of the folder now.
    QString intendedFile() const
    {
        if (m_fixedFile) return *m_fixedFile;
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString file;
        for (int n = 1; n < 10000; ++n) {
            file = pdfFileCandidate(stamp, n);
            if (!QFileInfo::exists(file)) break;
        }
        return file;
    }

    // The finished document gets its name: the fixed file, or a new file never one that exists.
    // 0 when it has one, else the system's reason.
    int publishPdf()
    {
        if (m_fixedFile) {
            m_lastFileOfThisDocument = *m_fixedFile;
            if (!m_output.publish(*m_fixedFile, true)) return pdfFailureReason();
            m_lastFile = *m_fixedFile;
            return 0;
        }
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (int n = 1; n < 10000; ++n) {
            const QString file = pdfFileCandidate(stamp, n);
            m_lastFileOfThisDocument = file;
            if (m_output.publish(file, false)) {
                m_lastFile = file;
                return 0;
            }
            if (errno != EEXIST) return pdfFailureReason();
        }
        return EEXIST;
    }

    std::unique_ptr<QPrinter> m_printer;
    std::string m_name;
    std::string m_port;
    bool m_pdf = false;
    std::optional<QString> m_fixedFile;
    QString m_lastFile;
    QString m_lastFileOfThisDocument;   // the name tried last for the document being ended
    int m_startFailure = 0;             // errno of a document that could not be started
    UnpublishedFile m_output;
    PaintedDocument m_painted;
    PrinterFont m_fontSpec;
    QFont m_font;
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

void setPdfUnnamedFiles(bool on) { unnamedFilesAllowed() = on; }

bool PdfFileCalls::endPainting(QPainter& painter) { return painter.end(); }

ssize_t PdfFileCalls::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

int PdfFileCalls::fsync(int fd) { return ::fsync(fd); }

int PdfFileCalls::link(const char* from, const char* to)
{
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

int PdfFileCalls::rename(const char* from, const char* to, bool replace)
{
    if (replace) return ::rename(from, to);
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

std::unique_ptr<PdfFileCalls> setPdfFileCalls(std::unique_ptr<PdfFileCalls> calls)
{
    if (!calls) calls = std::make_unique<PdfFileCalls>();
    return std::exchange(pdfFileCalls(), std::move(calls));
}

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

std::optional<std::vector<std::shared_ptr<PrinterBackend>>>& printerCollection()
{
    static std::optional<std::vector<std::shared_ptr<PrinterBackend>>> printers;
    return printers;
}

// The device the Printer object starts on: the collection's entry of the system's default
// printer, else the PDF printer.
std::shared_ptr<PrinterBackend> defaultDevice()
{
    const std::vector<std::shared_ptr<PrinterBackend>>& printers = Printers();
    const std::string name = defaultPrinterQuery()();
    for (const auto& printer : printers) {
        if (!name.empty() && printer->deviceName() == name) return printer;
    }
    for (const auto& printer : printers) {
        if (printer->deviceName() == kPdfPrinterName) return printer;
    }
    if (!printers.empty()) return printers.front();
    return pdfPrinter();
}

}  // namespace

DefaultPrinterQuery setDefaultPrinterQuery(DefaultPrinterQuery query)
{
    if (!query) query = systemDefaultPrinter;
    return std::exchange(defaultPrinterQuery(), std::move(query));
}

const std::vector<std::shared_ptr<PrinterBackend>>& Printers()
{
    auto& printers = printerCollection();
    if (!printers) {
        std::vector<std::shared_ptr<PrinterBackend>> list;
        for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
            list.push_back(std::make_shared<QtPrinter>(info));
        list.push_back(pdfPrinter());
        printers = std::move(list);
    }
    return *printers;
}

void setPrinters(std::optional<std::vector<std::shared_ptr<PrinterBackend>>> printers)
{
    printerCollection() = std::move(printers);
}

std::unique_ptr<PrinterBackend> systemPrinter()
{
    const std::string name = defaultPrinterQuery()();
    if (!name.empty()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
        if (!info.isNull()) return std::make_unique<QtPrinter>(info);
    }
    return pdfPrinter();
}

std::unique_ptr<PrinterBackend> pdfPrinter() { return std::make_unique<QtPrinter>(std::nullopt); }

std::unique_ptr<PrinterBackend> pdfPrinter(const std::string& file)
{
    return std::make_unique<QtPrinter>(std::optional<QString>(QString::fromStdString(file)));
}

PrinterObject& Printer()
{
    static PrinterObject printer;
    return printer;
}

std::shared_ptr<PrinterBackend> setPrinterBackend(std::shared_ptr<PrinterBackend> backend)
{
    PrinterObject& printer = Printer();
    printer.m_x = 0;
    printer.m_y = 0;
    return std::exchange(printer.m_backend, std::move(backend));
}

std::shared_ptr<PrinterBackend> PrinterObject::device()
{
    if (!m_backend) m_backend = defaultDevice();
    return m_backend;
}

void PrinterObject::printItems(const std::vector<PrintItem>& items)
{
    for (const PrintItem& item : items) {
        if (const auto* s = std::get_if<std::string>(&item)) {
            text(*s);
        } else if (std::get<PrintSeparator>(item).mark == ',') {
            const double zone = kZoneColumns * device()->averageCharWidth();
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
        PrinterBackend& d = *device();
        // The page break comes when a row would not fit, not when the last row was printed,
        // so a document never ends with an empty page.
        if (m_y > 0 && m_y + d.lineHeight() > d.pageHeight()) {
            d.newPage();
            m_y = 0;
        }
        d.drawText(m_x, m_y, rows[i], m_foreColor);
        m_x += d.textWidth(rows[i]);
    }
}

void PrinterObject::endRow()
{
    m_x = 0;
    m_y += device()->lineHeight();
}

void PrinterObject::Line(double x1, double y1, double x2, double y2, std::optional<int32_t> colour)
{
    PrinterBackend& d = *device();
    const PrinterPen pen{colour.value_or(m_foreColor), static_cast<double>(m_pen.width), m_pen.style,
                         m_pen.mode};
    d.drawLine(fromScaleX(x1), fromScaleY(y1), fromScaleX(x2), fromScaleY(y2), pen);
    m_x = fromScaleX(x2);
    m_y = fromScaleY(y2);
}

void PrinterObject::NewPage()
{
    device()->newPage();
    m_x = 0;
    m_y = 0;
}

void PrinterObject::EndDoc()
{
    // The position is back at the top whether or not the document could be sent.
    m_x = 0;
    m_y = 0;
    device()->endDoc();
}

void PrinterObject::KillDoc()
{
    m_x = 0;
    m_y = 0;
    device()->killDoc();
}

std::string PrinterObject::DeviceName() { return device()->deviceName(); }
std::string PrinterObject::Port() { return device()->port(); }

// ---- scales -----------------------------------------------------------------------------------

namespace {

// Twips per unit of a scale across (x) and down.
double twipsPerUnit(int16_t mode, bool across, double dotsPerInch)
{
    switch (mode) {
    case vbPoints: return 20;
    case vbPixels: return kTwipsPerInch / dotsPerInch;
    case vbCharacters: return across ? 120 : 240;
    case vbInches: return kTwipsPerInch;
    case vbMillimeters: return kTwipsPerInch / 25.4;
    case vbCentimeters: return kTwipsPerInch / 2.54;
    default: return 1;
    }
}

}  // namespace

void PrinterObject::setScaleMode(int16_t mode)
{
    if (mode < 1 || mode > vbCentimeters) vb::raiseError(380);
    m_scaleMode = mode;
}

double PrinterObject::toScaleX(double dots)
{
    const double dpi = device()->dotsPerInch();
    return dots * kTwipsPerInch / dpi / twipsPerUnit(m_scaleMode, true, dpi);
}

double PrinterObject::toScaleY(double dots)
{
    const double dpi = device()->dotsPerInch();
    return dots * kTwipsPerInch / dpi / twipsPerUnit(m_scaleMode, false, dpi);
}

double PrinterObject::fromScaleX(double value)
{
    const double dpi = device()->dotsPerInch();
    return value * twipsPerUnit(m_scaleMode, true, dpi) * dpi / kTwipsPerInch;
}

double PrinterObject::fromScaleY(double value)
{
    const double dpi = device()->dotsPerInch();
    return value * twipsPerUnit(m_scaleMode, false, dpi) * dpi / kTwipsPerInch;
}

double PrinterObject::CurrentX() { return toScaleX(m_x); }
double PrinterObject::CurrentY() { return toScaleY(m_y); }
void PrinterObject::setCurrentX(double value) { m_x = fromScaleX(value); }
void PrinterObject::setCurrentY(double value) { m_y = fromScaleY(value); }

double PrinterObject::ScaleWidth() { return toScaleX(device()->pageWidth()); }
double PrinterObject::ScaleHeight() { return toScaleY(device()->pageHeight()); }
double PrinterObject::Width() { return device()->paperWidth() * kTwipsPerInch / device()->dotsPerInch(); }
double PrinterObject::Height() { return device()->paperHeight() * kTwipsPerInch / device()->dotsPerInch(); }

double PrinterObject::TextWidth(const std::string& text)
{
    double widest = 0;
    for (const std::string& row : rowsOf(text)) widest = std::max(widest, device()->textWidth(row));
    return toScaleX(widest);
}

double PrinterObject::TextHeight(const std::string& text)
{
    return toScaleY(static_cast<double>(rowsOf(text).size()) * device()->lineHeight());
}

// ---- pen ----------------------------------------------------------------------------------------

void PrinterObject::setDrawWidth(int16_t width)
{
    if (width < 1) vb::raiseError(380);
    m_pen.width = width;
}

void PrinterObject::setDrawStyle(int16_t style)
{
    if (style < vbSolid || style > vbInsideSolid) vb::raiseError(380);
    m_pen.style = style;
}

void PrinterObject::setDrawMode(int16_t mode)
{
    if (mode < vbBlackness || mode > vbWhiteness) vb::raiseError(380);
    m_pen.mode = mode;
}

// ---- device settings ---------------------------------------------------------------------------

int16_t PrinterObject::ColorMode() { return device()->colorMode(); }

void PrinterObject::setColorMode(int16_t mode)
{
    if (mode != vbPRCMMonochrome && mode != vbPRCMColor) vb::raiseError(380);
    device()->setColorMode(mode);
}

int16_t PrinterObject::Orientation() { return device()->orientation(); }

void PrinterObject::setOrientation(int16_t orientation)
{
    if (orientation != vbPRORPortrait && orientation != vbPRORLandscape) vb::raiseError(380);
    device()->setOrientation(orientation);
}

void PrinterObject::changeFont(const std::function<void(PrinterFont&)>& change)
{
    PrinterFont font = device()->font();
    change(font);
    device()->setFont(font);
}

std::string PrinterObject::FontName() { return device()->font().name; }
void PrinterObject::setFontName(const std::string& name)
{
    changeFont([&](PrinterFont& f) { f.name = name; });
}
double PrinterObject::FontSize() { return device()->font().size; }
void PrinterObject::setFontSize(double points)
{
    if (!(points > 0) || points > 2160) vb::raiseError(380);
    changeFont([&](PrinterFont& f) { f.size = points; });
}
bool PrinterObject::FontBold() { return device()->font().bold; }
void PrinterObject::setFontBold(bool on)
{
    changeFont([&](PrinterFont& f) { f.bold = on; });
}
bool PrinterObject::FontItalic() { return device()->font().italic; }
void PrinterObject::setFontItalic(bool on)
{
    changeFont([&](PrinterFont& f) { f.italic = on; });
}
bool PrinterObject::FontUnderline() { return device()->font().underline; }
void PrinterObject::setFontUnderline(bool on)
{
    changeFont([&](PrinterFont& f) { f.underline = on; });
}
bool PrinterObject::FontStrikethru() { return device()->font().strikethru; }
void PrinterObject::setFontStrikethru(bool on)
{
    changeFont([&](PrinterFont& f) { f.strikethru = on; });
}

}  // namespace ui
