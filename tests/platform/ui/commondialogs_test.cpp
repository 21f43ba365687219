// The common dialogs: filter texts, the programs rule, the default extension, the test backend's
// answers and the real Qt file dialog a request makes.

#include "platform/ui/commondialogs.h"
#include "platform/ui/commondialogs_qt.h"

#include "tests/support/fake_dialogs.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>

namespace {

using testsupport::FakeDialogsScope;
using testsupport::TempFolder;
namespace fs = std::filesystem;

// Writes a one-byte file and then sets its permissions. The default has no execute bit, so such a
// file is not a program.
void makeFile(const fs::path& path, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write)
{
    std::ofstream(path) << "x";
    fs::permissions(path, perms);
}

// Owner read, write and execute, plus group read and execute. The execute bit is what makes "tool"
// count as a program.
constexpr fs::perms kProgram = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

// A folder with a Windows program, a Linux program, a text, a plain file without an extension
// and a sub-folder.
class ProgramFolder : public ::testing::Test {
protected:
    // "setup.EXE" has an upper-case extension and no execute bit. "tool" has no extension but does
    // have one.
    ProgramFolder()
    {
        makeFile(folder / "setup.EXE");
        makeFile(folder / "tool", kProgram);
        makeFile(folder / "notes.txt");
        makeFile(folder / "README");
        fs::create_directory(folder / "sub");
    }
    // Full path of a name inside the temporary folder; the file need not exist.
    std::string at(const char* name) const { return (folder / name).string(); }

    TempFolder folder{"bulwark-dialogs"};
};

// Texts alternate caption and pattern list, separated by "|". A trailing "|" adds nothing, and ";"
// splits patterns with spaces trimmed. A lone caption gives a filter with no patterns, and an
// empty text gives no filters.
TEST(FileFilterText, CaptionsAndPatternsAlternate)
{
    using ui::FileFilter;
    struct Row {
        const char* text;
        std::vector<FileFilter> filters;
    } rows[] = {
        {"Programs (*.exe)|*.exe|", {{"Programs (*.exe)", {"*.exe"}}}},
        {"Programs (*.exe)|*.exe", {{"Programs (*.exe)", {"*.exe"}}}},
        {"Logs|*.log; *.txt|All Files (*.*)|*.*",
         {{"Logs", {"*.log", "*.txt"}}, {"All Files (*.*)", {"*.*"}}}},
        {"Everything", {{"Everything", {}}}},
        {"", {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ui::parseFileFilter(row.text), row.filters) << "'" << row.text << "'";
}

// Under "*.exe" the executable "tool" shows as well as "setup.EXE", matched regardless of case.
// "README" does not, since it has no execute bit. "missing" does not exist, so only "*.*" shows
// it.
TEST_F(ProgramFolder, ProgramsFilterAlsoShowsExecutablesWithoutExtension)
{
    const auto programs = ui::parseFileFilter("Programs (*.exe)|*.exe").front();
    const auto texts = ui::parseFileFilter("Texts|*.TXT").front();
    const auto everything = ui::parseFileFilter("All|*.*").front();
    struct Row {
        const char* name;
        bool underPrograms, underTexts, underEverything;
    } rows[] = {
        {"setup.EXE", true, false, true},
        {"tool", true, false, true},
        {"notes.txt", false, true, true},
        {"README", false, false, true},
        {"missing", false, false, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ui::filterShows(programs, at(row.name)), row.underPrograms) << row.name;
        EXPECT_EQ(ui::filterShows(texts, at(row.name)), row.underTexts) << row.name;
        EXPECT_EQ(ui::filterShows(everything, at(row.name)), row.underEverything) << row.name;
    }
    // offersPrograms looks for an exact "*.exe" pattern in any case; "*.exe2" and "x.exe" don't
    // count.
    EXPECT_TRUE(ui::offersPrograms(ui::parseFileFilter("P|*.txt;*.EXE").front()));
    EXPECT_FALSE(ui::offersPrograms(ui::parseFileFilter("P|*.exe2;x.exe").front()));
}

// "tool" is executable, so it stays as it is, while "README" has no execute bit and gets ".exe".
// An existing extension is kept, and an empty extension or empty path adds nothing.
TEST_F(ProgramFolder, DefaultExtensionIsNeverAppendedToAProgram)
{
    struct Row {
        std::string path, ext, expected;
    } rows[] = {
        {at("tool"), "exe", at("tool")},
        {at("README"), "exe", at("README.exe")},
        {at("new"), "txt", at("new.txt")},
        {at("notes.txt"), "log", at("notes.txt")},
        {at("new"), "", at("new")},
        {"", "txt", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ui::withDefaultExtension(row.path, row.ext), row.expected) << row.path;
}

TEST_F(ProgramFolder, FileDialogAnswerCarriesTheDefaultExtensionRule)
{
    // Queues the answers the test backend gives. The three showFileDialog calls below take them in
    // the order queued.
    FakeDialogsScope dialogs;
    ui::FileDialogRequest request;
    request.defaultExt = "exe";
    request.filters = ui::parseFileFilter("Programs (*.exe)|*.exe|All|*.*");
    request.filterIndex = 2;

    // Given without a filter index, this answer keeps the request's filterIndex of 2.
    dialogs->chooseFile(at("tool"));
    // "setup" does not exist, so it is no program, and the default "exe" is appended, giving
    // "setup.exe" under filter 1.
    dialogs->chooseFile(at("setup"), 1);
    dialogs->cancel();
    auto program = ui::showFileDialog(request);
    auto windowsProgram = ui::showFileDialog(request);
    auto cancelled = ui::showFileDialog(request);

    ASSERT_TRUE(program && windowsProgram);
    EXPECT_EQ(program->path, at("tool"));
    EXPECT_EQ(program->filterIndex, 2) << "the filter the dialog started with stays selected";
    EXPECT_EQ(windowsProgram->path, at("setup.exe"));
    EXPECT_EQ(windowsProgram->filterIndex, 1);
    EXPECT_FALSE(cancelled);
    // The cancelled request is recorded too, so three requests were shown.
    EXPECT_EQ(dialogs->shown().size(), 3u);
    EXPECT_EQ(dialogs->lastFile().filters, request.filters);
}

// ---- the real Qt dialog ----

// The names the dialog's list shows for its folder, once the folder has been read.
std::set<std::string> listedNames(QFileDialog& dialog, const std::string& folder)
{
    // The dialog must list through a QSortFilterProxyModel over a QFileSystemModel. Otherwise the
    // test fails and no names are returned.
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(dialog.proxyModel());
    auto* files = proxy ? qobject_cast<QFileSystemModel*>(proxy->sourceModel()) : nullptr;
    if (!files) {
        ADD_FAILURE() << "the dialog lists its files through no filter";
        return {};
    }
    const QString path = QString::fromStdString(folder);
    QModelIndex root = files->index(path);
    // QFileSystemModel reads a folder in the background. If it is not loaded yet, wait for
    // directoryLoaded to report this exact path.
    if (files->canFetchMore(root) || files->rowCount(root) == 0) {
        QEventLoop loop;
        QObject::connect(files, &QFileSystemModel::directoryLoaded, &loop, [&](const QString& loaded) {
            if (loaded == path) loop.quit();
        });
        // The wait is bounded at ten seconds, so a folder that never loads ends the loop instead
        // of hanging the test.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a folder that never loads fails below
        files->fetchMore(root);
        loop.exec();
    }
    std::set<std::string> names;
    // Rows are read through the proxy, so only names the dialog's current filter lets through are
    // collected.
    const QModelIndex shownRoot = proxy->mapFromSource(files->index(path));
    for (int row = 0; row < proxy->rowCount(shownRoot); ++row)
        names.insert(proxy->index(row, 0, shownRoot).data().toString().toStdString());
    return names;
}

class QtFileDialog : public ProgramFolder {
protected:
    // Makes sure a QApplication exists before the dialog or any other widget is created.
    QtFileDialog() { testsupport::qtApplication(); }
};

TEST_F(QtFileDialog, ShowsTheCaptionsAsGivenInTheInitialFolderWithTheProgramsRule)
{
    ui::FileDialogRequest request;
    request.initialDir = folder.path().string();
    request.filters = ui::parseFileFilter("Programs (*.exe)|*.exe|Text files|*.txt|");
    request.filterIndex = 1;
    // makeQtFileDialog only builds the dialog without showing it, so the test can inspect the
    // dialog directly.
    std::unique_ptr<QFileDialog> dialog = ui::makeQtFileDialog(request, nullptr);

    EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), folder.path());
    // The combo shows captions only: the trailing "|" adds no third entry, and no pattern list is
    // shown.
    auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0).toStdString(), "Programs (*.exe)");
    EXPECT_EQ(combo->itemText(1).toStdString(), "Text files");

    // Under "*.exe" the executable "tool" is listed beside "setup.EXE". Folders are always listed,
    // while "notes.txt" and "README" are hidden.
    EXPECT_EQ(listedNames(*dialog, folder.path().string()),
              (std::set<std::string>{"setup.EXE", "sub", "tool"}));

    // The user picks the other filter.
    combo->setCurrentIndex(1);
    // setCurrentIndex alone does not emit the activated signals, so both are emitted here as a
    // user's pick would.
    emit combo->activated(1);
    emit combo->textActivated(combo->itemText(1));
    EXPECT_EQ(listedNames(*dialog, folder.path().string()),
              (std::set<std::string>{"notes.txt", "sub"}));
    // The answer counts filters from 1, so combo row 1 is filterIndex 2.
    EXPECT_EQ(ui::qtFileDialogAnswer(*dialog, request).filterIndex, 2);
}

TEST_F(QtFileDialog, ShownModallyAnswersTheFileTheUserAccepted)
{
    ui::FileDialogRequest request;
    request.initialDir = folder.path().string();
    request.filters = ui::parseFileFilter("Programs (*.exe)|*.exe");
    request.defaultExt = "exe";
    request.flags = ui::OFN_FILEMUSTEXIST;

    std::string seenFolder;
    // showFileDialog blocks in its modal loop, so the test's steps are queued on a zero timer that
    // runs inside that loop. If no file dialog is active, any top-level file dialog is rejected so
    // the call returns.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog is up";
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* other = qobject_cast<QFileDialog*>(window)) other->reject();
            return;
        }
        seenFolder = dialog->directory().absolutePath().toStdString();
        dialog->selectFile(QString::fromStdString(at("tool")));
        // accept is a slot, so it is called through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    auto answer = ui::showFileDialog(request);

    ASSERT_TRUE(answer);
    EXPECT_EQ(fs::path(seenFolder), folder.path());
    // "tool" exists, so OFN_FILEMUSTEXIST accepts it.
    EXPECT_EQ(answer->path, at("tool")) << "no extension is added to a Linux program";
    EXPECT_EQ(answer->filterIndex, 1);
}

}  // namespace

namespace {

// Accepts the modal dialog of type T as soon as it is up; fails the test (and closes it) when
// another window is up instead.
template <class T>
void acceptWhenUp(std::function<void(T&)> whileUp = {})
{
    // A zero-delay timer runs once the modal loop is going. whileUp is captured by value because
    // this function returns before the timer fires.
    QTimer::singleShot(0, [whileUp] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "the expected dialog is not up";
            // Rejecting whatever other dialog is up lets the modal call return, so the test fails
            // instead of blocking.
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
            return;
        }
        if (whileUp) whileUp(*dialog);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// A family installed with a bold italic face, "" when there is none.
std::string familyWithBoldItalic()
{
    // Returns the first family, in the order the database gives, that has a style both bold and
    // italic. The result depends on the fonts installed, hence the skip below.
    for (const QString& family : QFontDatabase::families()) {
        for (const QString& style : QFontDatabase::styles(family)) {
            if (QFontDatabase::bold(family, style) && QFontDatabase::italic(family, style))
                return family.toStdString();
        }
    }
    return {};
}

TEST(QtFontDialog, ConfirmedUnchangedAnswersTheFontItWasGiven)
{
    testsupport::qtApplication();
    ui::FontDialogRequest request;
    request.faceName = familyWithBoldItalic();
    if (request.faceName.empty()) GTEST_SKIP() << "no font with a bold italic face is installed";
    // 13 pixels at 96 per inch is 13 × 72 / 96 points.
    request.height = 13;  // 9.75 pt at 96 pixels per inch
    request.pixelsPerInch = 96;
    request.weight = 700;
    request.italic = true;
    request.colour = 0x00336699;
    std::string shownFamily;
    acceptWhenUp<QFontDialog>([&](QFontDialog& dialog) {
        shownFamily = dialog.currentFont().family().toStdString();
    });
    auto answer = ui::showFontDialog(request);

    ASSERT_TRUE(answer);
    EXPECT_EQ(shownFamily, request.faceName);
    EXPECT_EQ(answer->faceName, request.faceName);
    // Only the size is checked, so a height of either sign passes.
    EXPECT_EQ(std::abs(answer->height), 13);
    EXPECT_EQ(answer->weight, 700);
    EXPECT_TRUE(answer->italic);
    EXPECT_FALSE(answer->underline);
    EXPECT_EQ(answer->colour, 0x00336699) << "the dialog has no colour of its own to give";
}

TEST(QtFontDialog, CancelledAnswersNothing)
{
    testsupport::qtApplication();
    // Rejects whatever modal dialog is up; a default request then makes showFontDialog answer
    // nothing.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
        else ADD_FAILURE() << "no dialog is up";
    });
    EXPECT_FALSE(ui::showFontDialog(ui::FontDialogRequest{}));
}

}  // namespace

namespace {

TEST(QtPrintDialog, AcceptedAnswersThePrinterAndItsOrientation)
{
    testsupport::qtApplication();
    ui::PrintDialogRequest request;
    request.fromPage = 2;
    request.toPage = 4;
    int shownFrom = 0, shownTo = 0;
    // The page range from the request must reach the dialog's printer. The orientation the user
    // sets while the dialog is up must come back in the answer as DMORIENT_LANDSCAPE.
    acceptWhenUp<QPrintDialog>([&](QPrintDialog& dialog) {
        shownFrom = dialog.printer()->fromPage();
        shownTo = dialog.printer()->toPage();
        // The user turns the page.
        dialog.printer()->setPageOrientation(QPageLayout::Landscape);
    });
    auto answer = ui::showPrintDialog(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(shownFrom, 2);
    EXPECT_EQ(shownTo, 4);
    EXPECT_FALSE(answer->printerName.empty());
    EXPECT_EQ(answer->orientation, ui::DMORIENT_LANDSCAPE);
}

}  // namespace
