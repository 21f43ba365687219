// Takes a picture of the process tracer or the fault monitor at work, as a user sees it:
//
//     tools_shots proctrace32 OUTPUT.png PROGRAM [ARGUMENTS...]
//     tools_shots faultwatch32 OUTPUT.png PROGRAM [ARGUMENTS...]
//
// starts the tool's window as its program does, opens PROGRAM (with ARGUMENTS) answering Yes to
// "Start capturing now?", waits until the run is over and saves the window. Beside OUTPUT.png it
// saves the splash window as it was during the start-up (splash.png), and the tool's about box
// (TOOL-about.png); the process tracer adds its File menu open (proctrace32-file-menu.png) and
// the platform's box with Abort, Retry and Ignore (msgbox-abort-retry-ignore.png). It needs a
// display (run it under a virtual X server of 96 dots per inch). Windows are drawn by themselves
// rather than read off the screen, which a server without a window manager leaves black where a
// window overlaps another.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "platform/runtime/app.h"
#include "platform/ui/form.h"
#include "platform/ui/msgbox.h"
#include "toolkit/about.h"
#include "toolkit/splash.h"
#include "tools/faultmon/frmmain.h"
#include "tools/tracer/frmmain.h"
#include "toolkit/toolframe.h"

namespace {

// Yes to the question, OK to anything else.
class YesToEveryBox final : public ui::BoxBackend {
public:
    int16_t messageBox(const ui::MessageBoxRequest&) override { return ui::vbYes; }
    std::optional<std::string> inputBox(const ui::InputBoxRequest&) override { return std::nullopt; }
};

void pause(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool saved(const QPixmap& picture, const QString& file)
{
    if (picture.save(file)) return true;
    std::fprintf(stderr, "tools_shots: cannot write %s\n", qPrintable(file));
    return false;
}

// The splash as the start-up shows it, drawn while the main window is made.
void saveSplash(const QString& file)
{
    for (ui::Form* form : ui::Forms()) {
        if (dynamic_cast<frmSplash*>(form) != nullptr) saved(form->grab(), file);
    }
}

bool saveAboutBox(const QString& file)
{
    bool ok = false;
    ui::onNextModal([&](ui::Form& about) {
        pause(300);
        ok = saved(about.grab(), file);
        about.Unload();
    });
    ShowAboutBox();
    return ok;
}

bool saveFileMenu(traceframe::TraceWindow& window, const QString& file)
{
    QMenu* menu = window.mnuFile->menu();
    menu->popup(window.mapToGlobal(QPoint(0, window.menuBar()->height())));
    pause(300);
    const bool ok = saved(menu->grab(), file);
    menu->hide();
    return ok;
}

// The box the reporter shows for an unexpected error, through Qt's boxes as a user sees it.
bool saveAbortRetryIgnoreBox(const QString& file)
{
    auto answering = ui::setBoxBackend(nullptr);
    bool ok = false;
    QTimer::singleShot(300, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ok = saved(box->grab(), file);
            QMetaObject::invokeMethod(box, "done", Qt::QueuedConnection, Q_ARG(int, 0));
        }
    });
    ui::MsgBox("A sample of the boxes that offer Abort, Retry and Ignore.", ui::vbAbortRetryIgnore + ui::vbCritical,
               std::string("Unexpected Error"));
    ui::setBoxBackend(std::move(answering));
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: tools_shots proctrace32|faultwatch32 OUTPUT.png PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    QApplication app(argc, argv);
    const std::string tool = argv[1];
    // Opening the program makes its folder current: the picture's path is taken before.
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    vb::App().ProductName = "Tarnwick Bulwark";
    vb::App().Title = "Tarnwick Bulwark";
    vb::App().EXEName = tool;
    // The facts the tools' builds give them, for the splash and the about box.
    vb::App().Major = 4;
    vb::App().FileDescription = tool == "proctrace32" ? "Process tracer" : "Fault monitor";
    vb::App().LegalCopyright = "Copyright (c) 1997 Tarnwick Software Ltd.";
    vb::App().PrevInstance = false;
    ui::setBoxBackend(std::make_unique<YesToEveryBox>());

    const QDir folder = QFileInfo(output).absoluteDir();
    traceframe::TraceWindow* window = nullptr;
    if (tool == "proctrace32") {
        startTool([&] {
            saveSplash(folder.filePath("splash.png"));
            return window = new proctrace::frmMain();
        });
    } else if (tool == "faultwatch32") {
        startTool([&] { return window = new faultwatch::frmMain(); });
    } else {
        std::fprintf(stderr, "tools_shots: no tool named %s\n", tool.c_str());
        return 2;
    }
    if (window == nullptr) return 1;
    // The one-shot timer sets the caption, and in the fault monitor switches capture off: it is
    // to be done before the run, whatever the machine's load.
    const auto timerUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (window->Timer1->Enabled() && std::chrono::steady_clock::now() < timerUntil) pause(20);

    bool ended = false;
    QObject::connect(window->ProcTap1, &win::ProcTap::RunEnded, [&] { ended = true; });
    window->ProcTap1->Arguments.assign(argv + 4, argv + argc);
    window->OpenFile(argv[3]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended && std::chrono::steady_clock::now() < until) pause(20);
    pause(300);
    // A window of a reader's size rather than the screen's width.
    window->resize(1040, window->List1->ListCount() > 4 ? 330 : 150);
    window->List1->scrollToTop();
    pause(100);
    if (!window->grab().save(output)) {
        std::fprintf(stderr, "tools_shots: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %d lines\n", tool.c_str(), window->List1->ListCount());
    window->ProcTap1->Stop();
    bool all = saveAboutBox(folder.filePath(QString::fromStdString(tool + "-about.png")));
    if (tool == "proctrace32") {
        all = saveFileMenu(*window, folder.filePath("proctrace32-file-menu.png")) && all;
        all = saveAbortRetryIgnoreBox(folder.filePath("msgbox-abort-retry-ignore.png")) && all;
    }
    return ended && all ? 0 : 1;
}
