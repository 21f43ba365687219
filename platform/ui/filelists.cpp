/*
 * Implements three linked pickers: a combo of mounted drives, a list of a folder's ancestors and
 * subfolders, and a list of a folder's files filtered by masks. Both folder and file lists read
 * the disk through entriesOf, which sorts names case-insensitively. They keep the raw names beside
 * rows drawn from printable copies, so List returns bytes that reopen the entry. Each control
 * tracks its own chosen index and raises events only when that index changes: setters go through
 * raisedByCode and widget signals through raisedByUser. A QSignalBlocker or a Quiet guard on
 * m_quiet stops the widget's own selection signals while fill or a setter moves the highlight.
 */
#include "platform/ui/filelists.h"

#include <QApplication>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/kernel/drives.h"
#include "platform/runtime/err.h"
#include "platform/runtime/text.h"
#include "platform/runtime/trap.h"
#include "platform/ui/control_events.h"

namespace ui {

namespace fs = std::filesystem;
using events::Quiet;
using events::raisedByCode;
using events::raisedByUser;
using events::selectedRow;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A name as a row shows it. The row is only a picture of the name: a control character (legal in
// a Linux name) would break the row, and bytes that are no UTF-8 cannot be drawn, so the list
// keeps the name's own bytes beside its rows and hands out those.
QString rowText(const std::string& name) { return qs(vb::printableName(name)); }

QByteArray nameBytes(const std::string& name)
{
    // Copies exactly size bytes rather than stopping at a NUL, so the item data equals the name;
    // DriveListBox::List reads it back unchanged.
    return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
}

// An empty name counts as hidden too, so it is never listed.
bool hiddenName(const std::string& name) { return name.empty() || name.front() == '.'; }

// Names in the order the original's sorted lists give: letter case ignored, then as stored so
// that the order is the same on every run.
void sortNames(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Example: "b", "a", "A" sort as "A", "a", "b": folding ties "A" with "a", and the tie
        // falls to byte order, where an uppercase letter precedes its lowercase.
        const int folded = QString::compare(qs(a), qs(b), Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
}

enum class EntryKind { Folder, File };

// The visible entries of a folder of one kind: folders (links to folders too) or ordinary
// files (links to them too). An entry that cannot be asked about is left out.
std::vector<std::string> entriesOf(const std::string& folder, EntryKind kind)
{
    std::vector<std::string> names;
    std::error_code error;
    // Errors land in error_code instead of throwing: an unreadable folder or a failing step ends
    // the loop and yields what was collected so far, possibly nothing.
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (hiddenName(name)) continue;
        std::error_code statError;
        const fs::file_status status = it->status(statError);  // follows links
        if (statError) continue;
        // Because status follows links, a link is kept by its target's kind; a link whose target
        // is missing is never kept.
        const bool wanted = kind == EntryKind::Folder ? fs::is_directory(status)
                                                      : fs::is_regular_file(status);
        if (wanted) names.push_back(std::move(name));
    }
    sortNames(names);
    return names;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    // Avoids a doubled slash at the root: "/" and "usr" give "/usr", while "/home" and "me" give
    // "/home/me".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// One mask against one name, "*" and "?" as wildcards, over case-folded text.
bool maskMatches(const QString& name, const QString& mask)
{
    // Greedy matching with one backtrack point: starMask is the last "*" seen and starName the
    // name position it has absorbed up to. Only the latest star needs remembering, so work stays
    // bounded by name length times mask length.
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (starMask >= 0) {
            // On a mismatch the star swallows one more name character and matching resumes after
            // it. Example: "a*c" against "abbc": "*" absorbs each "b" in turn until "c" matches.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*') ++m;
    return m == mask.size();
}

// Indents each folder row by its depth in the tree the list shows.
class FolderDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A role past Qt::UserRole so it cannot clash with Qt's own roles; DirListBox::fill writes
    // each row's depth into it.
    static constexpr int kDepthRole = Qt::UserRole + 1;
    static constexpr int kIndent = 12;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented = option;
        // Shifts only the left edge, so a row at depth 3 starts 36 pixels in; rows without depth
        // data read 0 and are drawn unmoved.
        indented.rect.adjust(kIndent * index.data(kDepthRole).toInt(), 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Widens the hint by the same amount so indented text is not clipped when the view sizes
        // to its contents.
        size.rwidth() += kIndent * index.data(kDepthRole).toInt();
        return size;
    }
};

}  // namespace

bool matchesFilePattern(const std::string& name, const std::string& pattern)
{
    // Name and masks are both case-folded because maskMatches compares characters exactly.
    const QString folded = qs(name).toCaseFolded();
    bool anyMask = false;
    for (const QString& part : qs(pattern).split(u';')) {
        const QString mask = part.trimmed().toCaseFolded();
        if (mask.isEmpty()) continue;
        anyMask = true;
        // "*.*" is taken as every name, including names with no dot, which maskMatches alone would
        // reject.
        if (mask == u"*.*" || maskMatches(folded, mask)) return true;
    }
    // No non-empty mask means everything: "" or " ; " list every file, while real masks that all
    // miss give false.
    return !anyMask;
}

std::string folderPathOf(const std::string& path)
{
    if (path.empty()) vb::raiseError(76);
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) vb::raiseError(76);
    // lexically_normal resolves "." and ".." by name without following links; the loop below
    // strips what it leaves, so "/tmp/a/.." becomes "/tmp/" and then "/tmp".
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // A folder that cannot be inspected raises 76 just like one that does not exist.
    if (!fs::is_directory(text, error) || error) vb::raiseError(76);
    return text;
}

// ---- DriveListBox ----------------------------------------------------------------------------

DriveListBox::DriveListBox(QWidget* parent, const std::string& name, int16_t index)
    : QComboBox(containerFor(parent)), Control(*this, name, index)
{
    setEditable(false);
    Refresh();
    // activated fires on every user pick, even of the same row; choose drops the event when the
    // row has not changed.
    connect(this, &QComboBox::activated, this, [this](int row) { choose(row, true); });
    show();
}

std::string DriveListBox::Drive() const { return List(m_chosen); }

std::string DriveListBox::List(int32_t index) const
{
    if (index < 0 || index >= count()) return {};
    return itemData(index).toByteArray().toStdString();
}

void DriveListBox::Refresh()
{
    // Read before clear() wipes the rows, so the chosen mount point can be found again among the
    // new ones.
    const std::string chosen = Drive();
    const QSignalBlocker quiet(this);
    clear();
    for (const std::string& root : win::logicalDrives()) addItem(rowText(root), nameBytes(root));
    m_chosen = -1;
    for (int row = 0; row < count() && m_chosen < 0; ++row)
        if (List(row) == chosen) m_chosen = row;
    // When the old drive vanished or none was chosen, the first drive is taken silently: signals
    // are blocked and choose is not called, so no Change.
    if (m_chosen < 0 && count() > 0) m_chosen = 0;
    setCurrentIndex(m_chosen);
}

void DriveListBox::setDrive(const std::string& path)
{
    // The mounted file system that holds the path; when that is no drive (a tmpfs), the deepest
    // drive whose mount point holds it.
    const std::string root = win::driveRootOf(path);
    auto holds = [&](const std::string& drive) {
        if (drive == "/") return true;
        // A prefix must end at a path boundary: drive "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab".
        return root.compare(0, drive.size(), drive) == 0 &&
               (root.size() == drive.size() || root[drive.size()] == '/');
    };
    auto best = [&]() {
        int row = -1;
        for (int i = 0; i < count(); ++i) {
            const std::string drive = List(i);
            // The longest holding mount point wins: for root "/home/me" with drives "/" and
            // "/home", "/home" is chosen.
            if (holds(drive) && (row < 0 || drive.size() > List(row).size())) row = i;
        }
        return row;
    };
    int row = best();
    if (row < 0) {
        Refresh();  // a file system mounted since the list was read
        row = best();
    }
    if (row < 0) vb::raiseError(68);
    choose(row, false);
}

void DriveListBox::setListIndex(int32_t index)
{
    if (index < 0 || index >= count()) vb::raiseError(380);
    choose(index, false);
}

void DriveListBox::choose(int32_t row, bool byUser)
{
    {
        const QSignalBlocker quiet(this);
        // Blocked in its own scope so that only the event below, not QComboBox's own signals,
        // reports the change.
        setCurrentIndex(row);
    }
    if (row == m_chosen) return;
    m_chosen = row;
    if (byUser)
        raisedByUser(onChange);
    else
        raisedByCode(onChange);
}

// ---- DirListBox ------------------------------------------------------------------------------

DirListBox::DirListBox(QWidget* parent, const std::string& name, int16_t index)
    : QListWidget(containerFor(parent)), Control(*this, name, index)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The delegate is parented to the list, which owns it.
    setItemDelegate(new FolderDelegate(this));
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { selectionMoved(); });
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { opened(item); });
    std::error_code error;
    m_path = fs::current_path(error).string();
    // An unreadable current folder starts the list at the root instead of failing.
    if (error) m_path = "/";
    fill();
    show();
}

void DirListBox::setPath(const std::string& path)
{
    const std::string folder = folderPathOf(path);
    // Compared after normalising, so "/tmp/" or "/tmp/." on a list at "/tmp" neither re-reads nor
    // raises Change.
    if (folder == m_path) return;
    m_path = folder;
    fill();
    raisedByCode(onChange);
}

std::string DirListBox::List(int32_t index) const
{
    // Indexes from 0 address subfolders; negatives map through rowOfIndex into ancestors. With
    // Path "/home/me", ancestors are "/", "/home", "/home/me": -1 gives row 2, -3 row 0 ("/"), -4
    // row -1 and so "".
    if (index >= 0 && index < ListCount()) return m_folders[static_cast<size_t>(index)];
    const int row = rowOfIndex(index);
    if (index < 0 && row >= 0) return m_ancestors[static_cast<size_t>(row)];
    return {};
}

void DirListBox::setListIndex(int32_t index)
{
    // The lowest legal index is minus the ancestor count, whose row is 0, the root.
    if (rowOfIndex(index) < 0 || index >= ListCount()) vb::raiseError(380);
    if (index == m_listIndex) return;
    {
        // The guard on m_quiet makes selectionMoved ignore the selection signals this move causes,
        // so Click is raised once, by code.
        Quiet quiet(m_quiet);
        setCurrentRow(rowOfIndex(index), QItemSelectionModel::ClearAndSelect);
        scrollToItem(item(rowOfIndex(index)));
    }
    m_listIndex = index;
    raisedByCode(onClick);
}

void DirListBox::Refresh() { fill(); }

void DirListBox::fill()
{
    Quiet quiet(m_quiet);
    clear();
    m_ancestors.clear();
    // Climbs until a path is its own parent, which happens only at the root: "/home/me" collects
    // "/home/me", "/home", "/".
    for (fs::path at = m_path;; at = at.parent_path()) {
        m_ancestors.push_back(at.string());
        if (at == at.parent_path()) break;
    }
    // Reversed so the root is row 0 and Path the last ancestor, as rowOfIndex expects.
    std::reverse(m_ancestors.begin(), m_ancestors.end());
    m_folders.clear();
    for (const std::string& name : entriesOf(m_path, EntryKind::Folder))
        m_folders.push_back(joinPath(m_path, name));

    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    int depth = 0;
    for (const std::string& folder : m_ancestors) {
        // The root's filename is empty, so it is shown as "/".
        const std::string shown = folder == "/" ? folder : fs::path(folder).filename().string();
        auto* row = new QListWidgetItem(open, rowText(shown), this);
        // Each ancestor sits one step deeper than the last; all subfolders share the depth just
        // below Path.
        row->setData(FolderDelegate::kDepthRole, depth++);
    }
    for (const std::string& folder : m_folders) {
        auto* row =
            new QListWidgetItem(closed, rowText(fs::path(folder).filename().string()), this);
        row->setData(FolderDelegate::kDepthRole, depth);
    }
    m_listIndex = -1;
    // Highlights Path's own row under the guard, so a fill leaves ListIndex at -1 without raising
    // Click.
    setCurrentRow(rowOfIndex(-1), QItemSelectionModel::ClearAndSelect);
}

void DirListBox::selectionMoved()
{
    if (m_quiet) return;
    const int row = selectedRow(*this);
    if (row < 0) return;  // the list always highlights a folder
    const int32_t now = indexOfRow(row);
    if (now == m_listIndex) return;
    m_listIndex = now;
    raisedByUser(onClick);
}

void DirListBox::opened(QListWidgetItem* chosen)
{
    const int32_t index = indexOfRow(row(chosen));
    const std::string folder = List(index);
    // Runs as an event handler, so errors from setPath go where event errors go. Opening a listed
    // folder makes it Path and raises Change; opening Path itself changes nothing.
    vb::runEventHandler([&] {
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            fill();  // gone since it was listed: show what is there now
            return;
        }
        setPath(folder);
    });
}

// ---- FileListBox -----------------------------------------------------------------------------

FileListBox::FileListBox(QWidget* parent, const std::string& name, int16_t index)
    : QListWidget(containerFor(parent)), Control(*this, name, index)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { selectionMoved(); });
    // Activation, by double click or Enter, raises DblClick directly rather than through
    // selectionMoved.
    connect(this, &QListWidget::itemActivated, this, [this] { raisedByUser(onDblClick); });
    std::error_code error;
    m_path = fs::current_path(error).string();
    if (error) m_path = "/";
    fill();
    show();
}

void FileListBox::setPath(const std::string& path)
{
    const std::string folder = folderPathOf(path);
    if (folder == m_path) return;
    m_path = folder;
    fill();
    raisedByCode(onPathChange);
}

void FileListBox::setPattern(const std::string& pattern)
{
    if (pattern == m_pattern) return;
    m_pattern = pattern;
    fill();
    raisedByCode(onPatternChange);
}

std::string FileListBox::List(int32_t index) const
{
    return index >= 0 && index < ListCount() ? m_names[static_cast<size_t>(index)] : std::string();
}

void FileListBox::setListIndex(int32_t index)
{
    if (index < -1 || index >= count()) vb::raiseError(380);
    if (index == m_listIndex) return;
    {
        Quiet quiet(m_quiet);
        // Here -1 means no file, so the highlight is cleared rather than moved.
        if (index == -1) {
            clearSelection();
        } else {
            setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
            scrollToItem(item(index));
        }
    }
    m_listIndex = index;
    raisedByCode(onClick);
}

void FileListBox::Refresh() { fill(); }

void FileListBox::fill()
{
    Quiet quiet(m_quiet);
    clear();
    m_names.clear();
    for (std::string& name : entriesOf(m_path, EntryKind::File)) {
        // Filtering follows listing and sorting, so indexes count only matching names, in sorted
        // order.
        if (!matchesFilePattern(name, m_pattern)) continue;
        addItem(rowText(name));
        m_names.push_back(std::move(name));
    }
    // Rows and selection went with clear() under the guard, so ListIndex restarts at -1 without
    // raising Click.
    m_listIndex = -1;
}

void FileListBox::selectionMoved()
{
    if (m_quiet) return;
    // Rows and m_names share one order, so the selected row is the index itself.
    const int32_t now = selectedRow(*this);
    if (now == m_listIndex) return;
    m_listIndex = now;
    raisedByUser(onClick);
}

}  // namespace ui
