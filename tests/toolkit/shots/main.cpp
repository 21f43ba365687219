// Takes a picture of the sample tool's about box as a user sees it: the tool starts through its
// splash window, the About command opens the box, and the box is drawn into a file.
//
//     toolsample_shots OUTPUT_FOLDER
//
// writes OUTPUT_FOLDER/toolsample-about.png. It needs a display: a virtual X server of 96 dots
// per inch (see CMakeLists.txt). The box is drawn by itself rather than read off the screen: on
// a server without a window manager a window opened over one that fills the screen stays black
// there, whatever it draws.

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QTimer>

#include "platform/ui/form.h"
#include "toolkit/about.h"
#include "toolkit/sampletool/frmmain.h"
#include "toolkit/toolframe.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: toolsample_shots OUTPUT_FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "toolsample_shots: cannot make %s\n", argv[1]);
        return 1;
    }
    SampleMainForm* main = nullptr;
    startTool([&] { return main = new SampleMainForm(); });
    if (main == nullptr) return 1;

    bool saved = false;
    ui::onNextModal([&](ui::Form& about) {
        ui::DoEventsWaiting(std::chrono::milliseconds(300));
        ui::DoEvents();
        const QString file = QDir(folder).filePath(QStringLiteral("toolsample-about.png"));
        saved = about.grab().save(file);
        if (!saved) std::fprintf(stderr, "toolsample_shots: cannot write %s\n", qPrintable(file));
        about.Unload();
    });
    QTimer::singleShot(300, [&] {
        main->mnuAbout->trigger();
        QApplication::quit();
    });
    QApplication::exec();
    return saved ? 0 : 1;
}
