// The second program of the tests that put windows on top on a real X server (run with
// QT_QPA_PLATFORM=xcb and DISPLAY set by the test). It answers on standard output, one line per
// step, and does nothing between the lines it reads from standard input, so that what the test
// sees on the server is what the step left there.
//
//     topmost_window form     a form with a teal picture; reads "top", "notop", "hide", "show",
//                             "quit" and answers "<what> <X id> <stays-on-top flag 0/1>"
//     topmost_window splash FOLDER
//                             the tools' start-up with FOLDER as the program's folder (for its
//                             bulwark.bmp); while the main window loads it says
//                             "splash <X id now> <how many X ids the splash had>" and waits for
//                             a line before it goes on

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPixmap>
#include <QWindow>

#include <cstdio>
#include <iostream>
#include <set>
#include <string>

#include "platform/runtime/app.h"
#include "platform/ui/form.h"
#include "toolkit/splash.h"
#include "toolkit/toolframe.h"

namespace {

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string idOf(const QWidget& window) { return std::to_string(window.winId()); }

std::string onTopFlag(const QWidget& window)
{
    const bool native = window.windowHandle() != nullptr &&
                        (window.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    return native && (window.windowFlags() & Qt::WindowStaysOnTopHint) ? "1" : "0";
}

// Shows the form and runs the event loop until its window is exposed and painted.
void showPainted(ui::Form& form)
{
    form.Show();
    QDeadlineTimer deadline(20000);
    while (!(form.windowHandle() != nullptr && form.windowHandle()->isExposed()) && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    form.repaint();
    QApplication::processEvents();
}

int runForm()
{
    ui::Form form("frmTop");
    form.setBorderStyle(ui::vbFixedDialog);
    form.setClientSize(3000, 1500);
    QImage teal(200, 100, QImage::Format_RGB32);
    teal.fill(QColor(0, 128, 128));
    form.setPicture(QPixmap::fromImage(teal));
    showPainted(form);
    say("shown " + idOf(form) + " " + onTopFlag(form));
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "top" || command == "notop") {
            ui::SetWindowPos(form.hWnd(), command == "top" ? ui::HWND_TOPMOST : ui::HWND_NOTOPMOST, 0, 0,
                             0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOREDRAW);
            say(command + " " + idOf(form) + " " + onTopFlag(form));
        } else if (command == "hide") {
            form.Hide();
            QApplication::processEvents();
            say("hidden " + idOf(form) + " " + onTopFlag(form));
        } else if (command == "show") {
            showPainted(form);
            say("shown " + idOf(form) + " " + onTopFlag(form));
        } else {
            break;
        }
    }
    return 0;
}

// Notes every X window the splash is given.
class SplashIds final : public QObject {
public:
    std::set<WId> ids;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) {
            auto* splash = dynamic_cast<frmSplash*>(watched);
            if (splash != nullptr && splash->internalWinId() != 0) ids.insert(splash->internalWinId());
        }
        return false;
    }
};

// A main window that reports the splash while it loads and waits for the test.
class WaitingMain : public ui::Form {
public:
    explicit WaitingMain(const SplashIds& seen) : ui::Form("frmMain"), m_seen(seen) { setClientSize(3000, 2000); }

protected:
    void Form_Load() override
    {
        for (ui::Form* form : ui::Forms()) {
            if (auto* splash = dynamic_cast<frmSplash*>(form))
                say("splash " + idOf(*splash) + " " + std::to_string(m_seen.ids.size()));
        }
        std::string line;
        std::getline(std::cin, line);
    }

private:
    const SplashIds& m_seen;
};

int runSplash(const std::string& folder)
{
    vb::App().Path = folder;
    SplashIds seen;
    qApp->installEventFilter(&seen);
    startTool([&] { return new WaitingMain(seen); }, ToolStart{.fixHelpFile = false});
    qApp->removeEventFilter(&seen);
    say("started");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "form") return runForm();
    if (mode == "splash" && argc > 2) return runSplash(argv[2]);
    std::fprintf(stderr, "usage: topmost_window form | splash FOLDER\n");
    return 2;
}
