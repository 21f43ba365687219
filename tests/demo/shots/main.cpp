// Takes pictures of bulwshow32 as a user sees it: its window, with the help line of the button
// under the mouse, and the report dialog after a click on "File not found".
//
//     bulwshow_shots OUTPUT_FOLDER
//
// writes OUTPUT_FOLDER/bulwshow-window.png and OUTPUT_FOLDER/bulwshow-file-not-found.png, and
// prints the window's place and size in pixels. It needs a display (scripts/screenshots runs it
// under a virtual X server of 96 dots per inch).

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPixmap>
#include <QTemporaryDir>

#include "demo/frmbwdemo.h"
#include "interceptor/frmbulwark.h"
#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/ui/form.h"
#include "platform/ui/msgbox.h"

namespace {

// The introduction is read and closed with OK, as a user does.
class OkToEveryBox final : public ui::BoxBackend {
public:
    int16_t messageBox(const ui::MessageBoxRequest&) override { return ui::vbOK; }
    std::optional<std::string> inputBox(const ui::InputBoxRequest&) override { return std::nullopt; }
};

bool save(QWidget& widget, const QString& folder, const char* name)
{
    ui::DoEvents();
    ui::DoEvents();
    const QString file = QDir(folder).filePath(QString::fromLatin1(name));
    if (widget.grab().save(file)) return true;
    std::fprintf(stderr, "bulwshow_shots: cannot write %s\n", qPrintable(file));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bulwshow_shots OUTPUT_FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "bulwshow_shots: cannot make %s\n", argv[1]);
        return 1;
    }

    // The program as installed in a folder of its own, without settings; the error log the
    // client writes after the dialog lands there too.
    QTemporaryDir home;
    if (!home.isValid() || !QDir::setCurrent(home.path())) return 1;
    vb::App().Path = home.path().toStdString();
    vb::App().EXEName = "bulwshow32";
    vb::App().Title = "bulwshow32";
    vb::SetProjectName("bulwshow32");
    ui::setBoxBackend(std::make_unique<OkToEveryBox>());

    frmBWDEMO& window = frmBWDEMO::instance();
    window.activateWindow();
    ui::DoEventsWaiting(std::chrono::milliseconds(200));
    const QRect place = window.geometry();
    std::printf("bulwshow32 window: %d, %d, %d x %d pixels\n", place.x(), place.y(), place.width(),
                place.height());

    // The mouse rests on "File not found": its help line shows.
    const QPointF over(40, 15);
    QMouseEvent move(QEvent::MouseMove, over, window.Command4->mapToGlobal(over), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window.Command4, &move);
    bool saved = save(window, folder, "bulwshow-window.png");

    bool dialogSaved = false;
    ui::onNextModal([&](ui::Form& form) {
        auto& dialog = static_cast<frmBULWARK&>(form);
        dialogSaved = save(dialog, folder, "bulwshow-file-not-found.png");
        dialog.qvCtrlContinue->click();
    });
    window.Command4->click();
    return saved && dialogSaved ? 0 : 1;
}
