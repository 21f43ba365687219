/*
 * Builds the demo module's routines as instrumented procedures. Each routine constructs a
 * bulwark::Instrumented from the module text, its declared heading and a callable that formats its
 * arguments. It then hands run() an ordered list of numbered steps, where a null action stands for
 * a numbered line that holds no statement. Step numbers pass through line(), so each build reports
 * its own numbering. In the second build, Initialize and PositionFirst live here and reach the
 * window only through frmBWDEMO::instance().
 */
#include "demo/bulwshow.h"

#include "interceptor/instrumented.h"
#include "platform/automation/automation.h"
#include "platform/automation/declared.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"
#include "platform/runtime/files.h"
#include "platform/ui/form.h"
#include "platform/ui/screen.h"

#if BULWSHOW_VB5
#include "demo/frmbwdemo.h"
#endif

using bulwshow::kDemoModule;
using bulwshow::line;

namespace {

// Declare Function IsRemote Lib "remote.dll" () As Integer
vb::DeclaredRoutine<int16_t()> IsRemote{"remote.dll", "IsRemote"};

}  // namespace

void RemoteProc()
{
    // A routine without parameters reports "()" as its argument text.
    bulwark::Instrumented proc{kDemoModule, "Sub RemoteProc", [] { return std::string{"()"}; }};
    int16_t remote = 0;   // nothing reads it
    proc.run({
        {line(10, 30), nullptr},
        {line(20, 40), [&] { remote = IsRemote(); }},
    });
}

void SizeForm(int16_t FormWidth)
{
    // FormWidth is captured by reference. For the -10 that Command3_Click passes, the text reads
    // "(FormWidth%=" then CStr(-10) then ")".
    bulwark::Instrumented proc{kDemoModule, "Sub SizeForm",
                               [&] { return "(FormWidth%=" + vb::CStr(FormWidth) + ")"; }};
    proc.run({
        {line(0, 60), nullptr},
        {line(30, 70), [&] {
             // Screen.ActiveForm: the demo window; Nothing when no window of the program is active.
             ui::Form* active = ui::Screen().ActiveForm();
             // Raises 91 instead of dereferencing a null window, so this failure takes the
             // runtime's error path like the others.
             if (active == nullptr) vb::raiseError(91);
             active->setWidth(FormWidth);
         }},
    });
}

void Services_GetSpace(const std::string& sDrive)
{
    bulwark::Instrumented proc{kDemoModule, "Sub Services_GetSpace",
                               [&] { return "(sDrive$=" + sDrive + ")"; }};
    // Declared outside the steps so the object made at step 50/610 is still held when step 60/620
    // calls on it. If creation fails and running goes on, Server is still empty at the call.
    vb::ObjectRef<vb::AutomationObject> Server;
    proc.run({
        {line(40, 600), nullptr},
        {line(50, 610), [&] { Server = vb::CreateObject("BizSrvr.clsServer"); }},
        {line(60, 620), [&] { vb::CallByName(Server, "test"); }},
    });
}

void ConnectDLLServices(int16_t iService)
{
    bulwark::Instrumented proc{kDemoModule, "Sub ConnectDLLServices",
                               [&] { return "(iService=" + vb::CStr(iService) + ")"; }};
    // iService is reported but not used; the current directory is passed on as sDrive.
    proc.run({
        {line(70, 50), [&] { Services_GetSpace(vb::CurDir()); }},
    });
}

#if BULWSHOW_VB5
void Initialize(const std::string& Title, const std::string& Path)
{
    bulwark::Instrumented proc{kDemoModule, "Sub Initialize",
                               [&] { return "(Title$=" + Title + ", Path$=" + Path + ")"; }};
    proc.run({
        {10, nullptr},
        {20, [&] { PositionFirst(); }},
    });
}

void PositionFirst()
{
    bulwark::Instrumented proc{kDemoModule, "Sub PositionFirst", [] { return std::string{"()"}; }};
    // Step 120 joins the three strings into "4:DOS\*.*" inside GetFirstFile.
    std::string Drive;
    std::string Direc;
    std::string Pattern;
    int16_t found = 0;
    proc.run({
        {80, nullptr},
        {90, [&] { Drive = "4:"; }},
        {100, [&] { Direc = "DOS"; }},
        {110, [&] { Pattern = "\\*.*"; }},
        {120, [&] { found = frmBWDEMO::instance().GetFirstFile(Drive, Direc, Pattern); }},
    });
}
#endif
