// The common dialogs shown with Qt's own: QFileDialog (Qt's widgets, not the desktop's, so that
// the programs rule can filter the list), QFontDialog and QPrintDialog.

#include "platform/ui/commondialogs.h"
#include "platform/ui/commondialogs_qt.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QSortFilterProxyModel>

#include <cmath>

#include "platform/ui/form.h"

namespace ui {

namespace {

// Qt reads a filter's patterns from the parentheses at its end; every filter is handed over as
// its caption followed by "(*)" with the details hidden, so the list shows the caption exactly
// as given and the proxy below, not Qt, decides which files it lists.
QString qtFilterText(const FileFilter& filter)
{
    // With HideNameFilterDetails set in makeQtFileDialog, the list shows only the caption, so the
    // added "(*)" never appears to the user.
    return QString::fromStdString(filter.caption) + QStringLiteral(" (*)");
}

// Which of the request's filters a text of the dialog names: the dialog speaks of a filter by
// its text as handed over or as shown (the caption alone); -1 for none.
int filterIndexOf(const std::vector<FileFilter>& filters, const QString& text)
{
    // Both forms are tried for each filter in order, so two filters with the same caption both
    // resolve to the first of them.
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (text == qtFilterText(filters[i]) || text == QString::fromStdString(filters[i].caption))
            return static_cast<int>(i);
    }
    return -1;
}

// Lists folders, and the files that the selected filter shows.
class FilterProxy final : public QSortFilterProxyModel {
public:
    // Keeps its own copy of the filters; until select() is called the index is -1 and every row
    // passes.
    FilterProxy(std::vector<FileFilter> filters, QObject* parent)
        : QSortFilterProxyModel(parent), m_filters(std::move(filters))
    {
    }

    void select(int index)
    {
        // Re-filtering walks the model again, so selecting the filter already in force does
        // nothing.
        if (index == m_selected)
            return;
        m_selected = index;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        // Every row passes when the source is not a file system model or the index is out of
        // range, which is how an unknown filter text (-1 from filterIndexOf) lists everything.
        if (!files || m_selected < 0 || m_selected >= static_cast<int>(m_filters.size()))
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        // Folders always pass, so the user can move through them under any filter.
        if (files->isDir(index))
            return true;
        // The full path is passed, not just the name, because the programs rule stats the file.
        return filterShows(m_filters[static_cast<std::size_t>(m_selected)],
                           files->filePath(index).toStdString());
    }

private:
    std::vector<FileFilter> m_filters;
    int m_selected = -1;
};

QWidget* ownerWidget(int32_t owner)
{
    // Handle 0 means no owner; any other handle is looked up with formFromHwnd and the result
    // becomes the dialog's parent.
    return owner != 0 ? formFromHwnd(owner) : nullptr;
}

bool hasWildcard(const std::string& name)
{
    // A file name with "*" or "?" is a pattern, not a file to preselect, so makeQtFileDialog
    // leaves it out.
    return name.find_first_of("*?") != std::string::npos;
}

class QtCommonDialogs final : public CommonDialogBackend {
public:
    std::optional<FileDialogAnswer> fileDialog(const FileDialogRequest& request) override
    {
        // Qt's widget dialogs need a QApplication; without one the dialog counts as not shown and
        // nothing is answered.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return std::nullopt;
        std::unique_ptr<QFileDialog> dialog = makeQtFileDialog(request, ownerWidget(request.owner));
        if (dialog->exec() != QDialog::Accepted)
            return std::nullopt;
        return qtFileDialogAnswer(*dialog, request);
    }

    std::optional<FontDialogAnswer> fontDialog(const FontDialogRequest& request) override
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return std::nullopt;
        // Example: height -16 at 96 pixels per inch gives 16 * 72 / 96 = 12 points. The sign of
        // the height is dropped, a zero height leaves the family's default size, and a
        // non-positive pixelsPerInch is taken as 96.
        const double perInch = request.pixelsPerInch > 0 ? request.pixelsPerInch : 96;
        QFont initial(QString::fromStdString(request.faceName));
        if (request.height != 0)
            initial.setPointSizeF(std::abs(request.height) * 72.0 / perInch);
        if (request.weight > 0)
            initial.setWeight(static_cast<QFont::Weight>(std::clamp(request.weight, 100, 900)));
        initial.setItalic(request.italic);
        initial.setUnderline(request.underline);
        initial.setStrikeOut(request.strikeOut);
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, initial, ownerWidget(request.owner), QString(),
                                                  QFontDialog::DontUseNativeDialog);
        if (!ok)
            return std::nullopt;
        FontDialogAnswer answer;
        answer.faceName = chosen.family().toStdString();
        // The answer goes back the other way and negative: 12 points at 96 per inch gives
        // -lround(12 * 96 / 72) = -16; fractional sizes round to the nearest pixel.
        answer.height = -static_cast<int32_t>(std::lround(chosen.pointSizeF() * perInch / 72.0));
        // The weight is taken as Qt reports it, on the same 100 to 900 scale the request's value
        // is clamped to above.
        answer.weight = chosen.weight();
        answer.italic = chosen.italic();
        answer.underline = chosen.underline();
        answer.strikeOut = chosen.strikeOut();
        answer.colour = request.colour;  // Qt's dialog offers no colour: the caller's stands
        return answer;
    }

    std::optional<PrintDialogAnswer> printDialog(const PrintDialogRequest& request) override
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return std::nullopt;
        QPrinter printer;
        QPrintDialog dialog(&printer, ownerWidget(request.owner));
        // A page range is offered only when it is well formed (from at least 1, to not before
        // from); the dialog's limits then run from page 1 to the request's last page.
        if (request.fromPage > 0 && request.toPage >= request.fromPage) {
            dialog.setMinMax(1, request.toPage);
            printer.setFromTo(request.fromPage, request.toPage);
            dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        }
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        PrintDialogAnswer answer;
        // Output to a PDF file has no printer name, so the fixed text "PDF" is answered instead.
        answer.printerName = printer.outputFormat() == QPrinter::PdfFormat
                                 ? std::string{"PDF"}
                                 : printer.printerName().toStdString();
        answer.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape
                                 ? DMORIENT_LANDSCAPE
                                 : DMORIENT_PORTRAIT;
        return answer;
    }
};

}  // namespace

std::unique_ptr<QFileDialog> makeQtFileDialog(const FileDialogRequest& request, QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    // Qt's own widget dialog is required because the proxy model set below works only with it.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    dialog->setWindowTitle(request.title.empty()
                               ? QString::fromLatin1(request.save ? "Save As" : "Open")
                               : QString::fromStdString(request.title));
    if (request.save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting unless told not to, so the question is switched off exactly
        // when the request lacks OFN_OVERWRITEPROMPT.
        dialog->setOption(QFileDialog::DontConfirmOverwrite,
                          (request.flags & OFN_OVERWRITEPROMPT) == 0);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // Without OFN_FILEMUSTEXIST an open dialog also accepts a name that does not exist yet.
        dialog->setFileMode((request.flags & OFN_FILEMUSTEXIST) != 0 ? QFileDialog::ExistingFile
                                                                     : QFileDialog::AnyFile);
    }

    // The proxy is a Qt child of the dialog and is deleted with it.
    auto* proxy = new FilterProxy(request.filters, dialog.get());
    dialog->setProxyModel(proxy);
    QStringList names;
    for (const FileFilter& filter : request.filters)
        names << qtFilterText(filter);
    if (!names.isEmpty()) {
        dialog->setNameFilters(names);
        // An index outside 1 to the number of filters, 0 included, selects the first. Example:
        // filterIndex 3 with two filters selects index 0.
        const int first = request.filterIndex >= 1 && request.filterIndex <= names.size()
                              ? request.filterIndex - 1
                              : 0;
        dialog->selectNameFilter(names.at(first));
        // filterSelected is connected only for the user's later choices, so the first filter
        // chosen here by code is passed to the proxy directly.
        proxy->select(first);
        QObject::connect(dialog.get(), &QFileDialog::filterSelected, proxy,
                         [proxy, filters = request.filters](const QString& chosen) {
                             proxy->select(filterIndexOf(filters, chosen));
                         });
    }

    if (!request.initialDir.empty())
        dialog->setDirectory(QString::fromStdString(request.initialDir));
    if (!request.fileName.empty() && !hasWildcard(request.fileName))
        dialog->selectFile(QString::fromStdString(request.fileName));
    return dialog;
}

FileDialogAnswer qtFileDialogAnswer(const QFileDialog& dialog, const FileDialogRequest& request)
{
    FileDialogAnswer answer;
    // With nothing selected the path stays ""; of several selected files only the first is kept.
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty())
        answer.path = files.first().toStdString();
    const int selected = filterIndexOf(request.filters, dialog.selectedNameFilter());
    // A filter text that names none of the request's filters answers 0.
    answer.filterIndex = selected >= 0 ? selected + 1 : 0;
    return answer;
}

std::unique_ptr<CommonDialogBackend> makeQtCommonDialogBackend()
{
    return std::make_unique<QtCommonDialogs>();
}

}  // namespace ui
