// The dialog-service client: creating the process's dialog service, showing a dialog with the
// program's timers held, and the two file tests that go through the service.

#include "toolkit/wincompact.h"

#include "toolkit/pclasscodedialog.h"

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/runtime/files.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/msgbox.h"

#include <QPointer>

#include <algorithm>
#include <cctype>
#include <functional>
#include <vector>

std::string HelpHint;

namespace {

constexpr const char* kServer32 = "DLGHOST32.ClassCodeDialog";
constexpr const char* kServer16 = "DLGHOST16.ClassCodeDialog";
constexpr int32_t kLoaderHelpContext = 106;
// What the registration step answers: this library never starts a program to register a server.
constexpr int32_t kPermissionDenied = 70;

// The library's one dialog-service reference.
vb::ObjectRef<vb::AutomationObject> g_service;

// The registration is part of starting the program, before any tool code runs.
[[maybe_unused]] const bool g_registered = [] {
    registerDialogServer();
    return true;
}();

// Runs one step; a run-time error it raises becomes the current error and the next step runs.
// Whether the step went through.
bool step(const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const vb::RuntimeError& error) {
        vb::Err().take(error);
        return false;
    }
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool fileThere(const std::string& path)
{
    try {
        return !vb::Dir(path, vb::vbHidden | vb::vbSystem).empty();
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

ui::Form* loadedForm(const std::string& name)
{
    for (ui::Form* form : ui::Forms()) {
        if (form->Name() == name)
            return form;
    }
    return nullptr;
}

// The window handle of the tool's main window; 91 when it is not loaded.
int32_t mainWindowHandle()
{
    ui::Form* main = loadedForm("frmMain");
    if (!main)
        vb::raiseError(91);
    return main->hWnd();
}

struct ServerNames {
    const char* progId;
    const char* executable;
    const char* bits;
    const char* because;  // how the registration failure joins its reason
};

// One attempt at a server: create it; else tell the user, and look for its program, which is
// never started. Leaves the current error set and the failure text filled when it failed.
void attemptServer(const ServerNames& server, const std::string& systemDir, std::string& failure)
{
    if (step([&] { g_service = vb::CreateObject(server.progId); }))
        return;
    ui::MsgBox(std::string("Cannot load ") + server.bits + " dialog server, attempting to initialize...",
               ui::vbCritical);
    if (!fileThere(systemDir + server.executable)) {
        failure = std::string("Required Dialog Server ") + server.executable + " not found in " + systemDir;
        vb::Err().take(vb::standardError(53));
        return;
    }
    vb::Err().Clear();
    // Registering would mean running a program from a folder anyone may point elsewhere.
    vb::Err().take(vb::standardError(kPermissionDenied));
    failure = std::string("Can't initialize required Dialog Server ") + server.executable + " " +
              server.because + " " + lowerCase(vb::Err().Description);
}

[[noreturn]] void giveUp(const std::string& failure)
{
    std::string message;
    if (!failure.empty()) {
        message = failure + ".";
    } else {
        message = "An '" + vb::Err().Description + "' error occured trying to load '" +
                  (IsOldWindows() ? "DLGHOST16.EXE" : "DLGHOST32.EXE") + "' OLE server.";
    }
    if (ui::Form* splash = loadedForm("frmSplash"))
        step([&] { splash->Unload(); });
    ui::MsgBox(message + " Program will now terminate." + HelpHint, ui::vbCritical,
               vb::App().ProductName, vb::App().HelpFile, kLoaderHelpContext);
    vb::End();
}

}  // namespace

void registerDialogServer()
{
    vb::registerClass(kServer32, [](const std::string& progId) {
        return std::make_shared<pClassCodeDialog>(progId);
    });
}

vb::ObjectRef<vb::AutomationObject>& DialogServiceObject()
{
    return g_service;
}

pClassCodeDialog& DialogService()
{
    auto* service = dynamic_cast<pClassCodeDialog*>(&g_service.get());
    if (!service)
        vb::raiseError(438);
    return *service;
}

void LoadDialogServer()
{
    // The steps tell failure by the current error: one the caller left must not count.
    vb::Err().Clear();
    const std::string systemDir = GetSystemDir();
    std::string failure;
    if (!IsOldWindows())
        attemptServer({kServer32, "DLGHOST32.EXE", "32-bit", "because"}, systemDir, failure);
    if (vb::Err().Number != 0 || IsOldWindows()) {
        vb::Err().Clear();
        attemptServer({kServer16, "DLGHOST16.EXE", "16-bit", "due to"}, systemDir, failure);
    }
    if (vb::Err().Number != 0)
        giveUp(failure);

    step([] { DialogService().setInitDir(vb::App().Path); });
    step([] { DialogService().setHiddenForm(mainWindowHandle()); });
    step([] { DialogService().setOwner(mainWindowHandle()); });
    step([] { DialogService().setUserInstance(vb::App().hInstance); });
    DialogServiceReady = true;
    // Leaving the routine clears what its ignored steps left, as leaving any trapped routine does.
    vb::Err().Clear();
}

void ReleaseDialogServer()
{
    g_service.reset();
    DialogServiceReady = false;
}

void ShowDialog(int16_t action)
{
    // Each timer is held by itself, not by its place among the forms: a form loaded or unloaded
    // while the dialog is up must not hand one timer's state to another.
    struct HeldTimer {
        QPointer<ui::Timer> timer;
        bool enabled = false;
    };
    std::vector<HeldTimer> held;
    for (ui::Form* form : ui::Forms()) {
        for (ui::Control* control : form->Controls()) {
            if (auto* timer = dynamic_cast<ui::Timer*>(control)) {
                held.push_back({timer, timer->Enabled()});
                timer->setEnabled(false);
            }
        }
    }

    step([&] { DialogService().setAction(action); });
    for (const HeldTimer& entry : held) {
        if (!entry.timer.isNull())
            step([&] { entry.timer->setEnabled(entry.enabled); });
    }
    step([] {
        const std::string chosen = DialogService().FileName();
        if (FileExists(chosen))
            DialogService().setInitDir(ExtractDir(chosen));
    });
    step([] { DialogService().setOwner(mainWindowHandle()); });
    vb::Err().Clear();
}

bool FileExists(const std::string& path)
{
    try {
        if (path.empty() || path.back() == '/')
            return false;
        if (!DialogServiceReady)
            LoadDialogServer();
        std::string name = path;
        if (DialogService().IsLongFileName(name)) {
            name = DialogService().LongToShort(name);
            if (name.empty())
                return false;
        }
        return !vb::Dir(name, vb::vbHidden | vb::vbSystem).empty();
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

bool IsLongName(const std::string& path)
{
    return DialogService().IsLongFileName(path);
}
