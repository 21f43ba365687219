// The report dialog's driver: fills the dialog from the error tables, offers what fits where the
// program runs, shows it modally and hands back the user's choice.

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "interceptor/bulwark_state.h"
#include "interceptor/frmbulwark.h"
#include "interceptor/report_texts.h"
#include "interceptor/steps.h"
#include "platform/runtime/app.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"
#include "platform/runtime/text.h"
#include "platform/ui/twips.h"

namespace bulwark {

namespace {

// What marks the rows that tell of an error.
constexpr std::string_view kErrorRowMark = "Runtime error";
constexpr std::string_view kTypeHere = "Type in what you where doing here.";
constexpr std::string_view kHelpFile = "bulwark.hlp";

bool isFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- the window system the dialog needs ----

constexpr std::string_view kNoDialogLine =
    "Bulwark: no window system to show the report dialog in; errors are handled as in silent run\n";

bool isSocketOrFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Whether a local socket of that name listens here, as a file or in the abstract namespace
// (which X servers use beside the file, and alone where /tmp is not shared).
bool localSocketThere(const std::string& path)
{
    if (isSocketOrFile(path)) return true;
    std::ifstream sockets("/proc/net/unix");
    const std::string abstractName = "@" + path;
    for (std::string row; std::getline(sockets, row);) {
        const size_t at = row.rfind(' ');
        if (at != std::string::npos && row.compare(at + 1, std::string::npos, abstractName) == 0)
            return true;
    }
    return false;
}

// An X display named as local (":0", "unix:0.0") is there when its socket is; a display on
// another host is taken at its word.
bool xDisplayThere()
{
    const std::string display = environment("DISPLAY");
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix") return true;
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    return localSocketThere("/tmp/.X11-unix/X" + number);
}

bool waylandDisplayThere()
{
    const std::string display = environment("WAYLAND_DISPLAY");
    if (display.empty()) return false;
    if (display.front() == '/') return isSocketOrFile(display);
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    return !runtime.empty() && isSocketOrFile(runtime + "/" + display);
}

// Whether an application made now would find a window system: the platforms named in
// QT_QPA_PLATFORM ("wayland;xcb" tries one after the other), else an X or Wayland display. A
// window system that is not there would end the program, not only fail the dialog.
bool windowSystemThere()
{
    const std::string platforms = environment("QT_QPA_PLATFORM");
    if (platforms.empty()) return xDisplayThere() || waylandDisplayThere();
    size_t from = 0;
    while (from <= platforms.size()) {
        size_t end = platforms.find(';', from);
        if (end == std::string::npos) end = platforms.size();
        const std::string entry = platforms.substr(from, end - from);
        const std::string name = entry.substr(0, entry.find(':'));  // options follow a colon
        if (name == "xcb") {
            if (xDisplayThere()) return true;
        } else if (name.starts_with("wayland")) {
            if (waylandDisplayThere()) return true;
        } else if (!name.empty()) {
            return true;  // offscreen, vnc, linuxfb and the like need no display server
        }
        from = end + 1;
    }
    return false;
}

// The dialog is a widget: it needs a widget application. A host that has made none gets one
// when a window system is there; it lives as long as the program (the pointer keeps it
// reachable). Widgets belong to the thread that made the application, so it is made only on the
// program's main thread. A host with an application of another kind, an error on another thread
// of a host without one, or no window system: no dialog, and the host is told so once.
bool widgetApplicationReady()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) return true;
    const bool mainThread = ::gettid() == ::getpid();
    if (QCoreApplication::instance() == nullptr && mainThread && windowSystemThere()) {
        static std::string programName = vb::App().EXEName.empty() ? "bulwark" : vb::App().EXEName;
        static int argc = 1;
        static char* argv[] = {programName.data(), nullptr};
        static QApplication* made = new QApplication(argc, argv);
        return made != nullptr;
    }
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) {
        std::fwrite(kNoDialogLine.data(), 1, kNoDialogLine.size(), stderr);
        std::fflush(stderr);
    }
    return false;
}

// Offers the details first, with Help and Break to, inside the development environment.
void offerInside(frmBULWARK& dialog)
{
    dialog.Combo1->setListIndex(1);
    dialog.centreOnScreen();
    dialog.qvHelp->setCaption("Help");
    dialog.qvHelp->setVisible(true);
    vb::App().HelpFile = std::string(kHelpFile);
    dialog.cmdWWW->setVisible(isFile(dialog.knowledgeBaseIndex()));
}

// Offers the user's text only (and the other panels when the system information is forced),
// with Continue beside Print.
void offerOutside(frmBULWARK& dialog, const ClientState& c)
{
    if (c.forceSystemInfo != True) {
        for (int removed = 0; removed < 3; ++removed) dialog.Combo1->RemoveItem(1);
    }
    dialog.Combo1->setListIndex(0);
    dialog.qvCtrlMore->setVisible(false);
    ui::CommandButton& go = *dialog.qvCtrlContinue;
    ui::setLeft(go, ui::Left(*dialog.bwPrint) - ui::Width(go) - 10);
    dialog.centreOnScreen();
    dialog.qvHelp->setVisible(false);
    dialog.cmdWWW->setVisible(false);
}

std::string headerSentence(const ClientState& c)
{
    const std::string& program = vb::App().EXEName;
    if (c.hopCount < 2) {
        return "An unexpected '" + vb::LCase(c.errors[0].description) + "' error occured in " +
               program + ".";
    }
    return "An unexpected '" + vb::LCase(c.errors[static_cast<size_t>(lastEntry(c.hopCount))].description) +
           "' error occured in a component used by " + program + ".";
}

void fillDetails(frmBULWARK& dialog, const ClientState& c)
{
    const ErrorEntry& error = c.errors[0];
    dialog.ErrModule->setCaption(" " + error.module);
    dialog.errProject->setText(error.source);
    dialog.ErrProcedure->setCaption(" " + error.procedure);
    dialog.ErrLine->setCaption(error.line == 0 ? " line numbers not used - Code Pointer = " +
                                                     vb::CStr(c.codePointerAtError)
                                               : " " + vb::CStr(error.line));
    dialog.ErrNo->setCaption(" " + vb::CStr(error.number));
}

// The chain, the received error first with the highest number, the origin last with number 1.
void fillErrorList(frmBULWARK& dialog, const ClientState& c)
{
    const int last = lastEntry(c.hopCount);
    dialog.errText->Clear();
    for (int i = 0; i <= last; ++i) {
        dialog.errText->AddItem("Error " + vb::CStr(last - i + 1) + " - " +
                                c.errors[static_cast<size_t>(i)].description);
    }
    dialog.errText->setListIndex(0);
}

void fillCallTree(frmBULWARK& dialog)
{
    for (const std::string& row : callTreeRows()) dialog.qvCtrlCalls->AddItem(row);
    for (int32_t row = 0; row < dialog.qvCtrlCalls->ListCount(); ++row) {
        if (vb::InStr(dialog.qvCtrlCalls->List(row), kErrorRowMark) > 0) {
            dialog.qvCtrlCalls->setListIndex(row);
            break;
        }
    }
}

// Shows the details of the last entry of the chain: the received error, or the origin of a chain.
void showDeepestError(frmBULWARK& dialog, ClientState& c)
{
    c.errors[0].helpFile = vb::Err().HelpFile;
    c.errors[0].helpContext = vb::Err().HelpContext;
    const int32_t last = dialog.errText->ListCount() - 1;
    if (dialog.errText->ListIndex() == last)
        dialog.errText_Click();  // chosen already: choosing it again shows it all the same
    else
        dialog.errText->setListIndex(last);
}

// Puts the program's help file back and gets rid of the dialog, however the showing ended.
class ShowingScope {
public:
    ShowingScope() : m_helpFile(vb::App().HelpFile) {}
    ~ShowingScope()
    {
        vb::App().HelpFile = m_helpFile;
        ignoringErrors([] {
            // A showing that failed half-way may have left it up; it can only go once hidden.
            if (reportDialog().isLoaded()) reportDialog()->Hide();
            reportDialog().reset();
        });
    }
    ShowingScope(const ShowingScope&) = delete;
    ShowingScope& operator=(const ShowingScope&) = delete;

private:
    std::string m_helpFile;
};

}  // namespace

int16_t pfShowDialog()
{
    ClientState& c = client();
    c.dialogChoice = 0;
    // Without a dialog the error goes on as in silent run: the procedure leaves.
    if (!widgetApplicationReady()) return c.dialogChoice;
    ShowingScope scope;

    frmBULWARK& dialog = *reportDialog();
    dialog.ErrType->setText(c.errors[0].category);
    dialog.qvCtrlCalls->Clear();
    if (c.inDevelopmentEnvironment != False)
        offerInside(dialog);
    else
        offerOutside(dialog, c);

    dialog.lblErrCnt->setCaption(headerSentence(c));
    dialog.Text1->setText(std::string(kTypeHere));
    fillDetails(dialog, c);
    fillErrorList(dialog, c);
    dialog.lblErrCnt->setCaption(dialog.lblErrCnt->Caption() + "\r\n" +
                                 vb::CStr(dialog.errText->ListCount()) + " error(s) are logged.");
    fillCallTree(dialog);
    showDeepestError(dialog, c);

    dialog.Show(1);

    const int16_t choice = c.dialogChoice;
    c.keptSystemText = dialog.qvCtrlArgs->Text();
    return choice;
}

}  // namespace bulwark
