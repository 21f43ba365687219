/*
 * The process tracer's window: it passes its menu names and help context to TraceWindow and
 * connects the debug-event control's four signals to its handlers. On load it turns the control on
 * with capture already running. Each load, unload, start or end becomes a numbered line through
 * the eventlines helpers and addLine, but only while capture is on. Opening a program restarts the
 * numbering and names the program in the caption. The one-shot timer writes the run caption once
 * after load.
 */
#include "tools/tracer/frmmain.h"

#include <QIcon>

#include <memory>

#include "platform/runtime/app.h"
#include "platform/runtime/format.h"
#include "tools/traceframe/eventlines.h"
#include "toolkit/pclasscodedialog.h"
#include "toolkit/splash.h"
#include "toolkit/wincompact.h"

namespace proctrace {

namespace {

traceframe::TraceWindowDesign design()
{
    traceframe::TraceWindowDesign d;
    d.openItem = "mnuChoose";
    d.separatorAfterOpen = "sep2";
    d.separatorBeforeExit = "mnuSep";
    d.helpTopicsItem = "mnuHelpOnHelp";
    d.stopCaption = "&Stop";
    d.helpContext = kHelpContext;
    return d;
}

}  // namespace

frmMain::frmMain() : TraceWindow(design())
{
    setIcon(QIcon(QStringLiteral(":/pictures/proctrace32.svg")));
    Timer1->onTimer = [this] { Timer1_Timer(); };
    connect(ProcTap1, &win::ProcTap::LoadModule, this,
            [this](int, quint32 module, const QString&) { ProcTap1_LoadModule(module); });
    connect(ProcTap1, &win::ProcTap::UnloadModule, this,
            [this](int, quint32 module, const QString&) { ProcTap1_UnloadModule(module); });
    connect(ProcTap1, &win::ProcTap::StartProcess, this,
            [this](quint32 task, const QString&) { ProcTap1_StartProcess(task); });
    connect(ProcTap1, &win::ProcTap::EndProcess, this,
            [this](quint32 task, const QString&) { ProcTap1_EndProcess(task); });
}

void frmMain::Form_Load()
{
    DialogServiceObject() = vb::ObjectRef<vb::AutomationObject>(
        std::shared_ptr<vb::AutomationObject>(std::make_shared<pClassCodeDialog>()));
    setCaption(vb::App().ProductName);
    showEtchedRule();
    HelpHint = "\r\rFor help on this topic press F1 now.";
    mnuAbout->setCaption("&About " + vb::App().ProductName + "...");
    mnuExit->setCaption("E&xit\tAlt+F4");
    // Only one tracer runs at a time: a second one ends before it touches anything.
    if (vb::App().PrevInstance) {
        vb::End();
        return;
    }
    setListScrollRange();
    loadRecentFiles();
    // Capture starts at once because Start is disabled, which capturing() reads as on. The timer
    // writes the run caption 500 ms later.
    ProcTap1->Enabled = true;
    mnuStart->setEnabled(false);
    Timer1->setEnabled(true);
    CurrentProgram = "All files";
}

void frmMain::Timer1_Timer()
{
    setCaption(CurrentProgram + " - " + vb::App().ProductName + " [run]");
    // Turning itself off makes the timer fire only once.
    Timer1->setEnabled(false);
}

std::string frmMain::captionBase() const
{
    return CurrentProgram + " - " + vb::App().ProductName;
}

void frmMain::openingProgram(const std::string& file)
{
    // Called from OpenFile right after the list is cleared, so each opened program's lines start
    // again at "0001".
    LineCounter = 0;
    CurrentProgram = file;
}

void frmMain::beforeEnd()
{
    ProcTap1->Stop();
}

void frmMain::moduleEvent(uint32_t module, std::string_view event, bool withTail)
{
    // An event that arrives while capture is off is dropped and takes no number.
    if (!capturing()) return;
    const std::string path = ProcTap1->moduleFileName(module);
    // A module whose file name comes back empty is skipped before a number is taken, unlike a
    // process event.
    if (path.empty()) return;
    LineCounter = traceframe::nextLineNumber(LineCounter);
    // An unload passes withTail false and keeps this empty tail, so its line ends at the path.
    // When a load's file cannot be read, the tail is nullopt: the number is used but no line is
    // added.
    std::optional<std::string> tail = std::string();
    if (withTail) tail = traceframe::fileTail(path);
    std::optional<std::string> line;
    if (tail) line = traceframe::eventLine(LineCounter, vb::Now(), event, path, *tail);
    // addLine also checks the list's room, so even a nullopt line can turn capture off when the
    // list is full.
    addLine(line);
}

void frmMain::processEvent(uint32_t task, std::string_view event)
{
    if (!capturing()) return;
    const std::string path = ProcTap1->processFileName(task);
    // The number is taken whether or not the program's file was found.
    LineCounter = traceframe::nextLineNumber(LineCounter);
    // fileTail gives nullopt for an empty path, so a process with no known file uses up a number
    // and adds no line.
    const std::optional<std::string> tail = traceframe::fileTail(path);
    std::optional<std::string> line;
    if (tail) line = traceframe::eventLine(LineCounter, vb::Now(), event, path, *tail);
    addLine(line);
}

void frmMain::ProcTap1_LoadModule(uint32_t module)
{
    moduleEvent(module, traceframe::kLoadModule, true);
}

void frmMain::ProcTap1_UnloadModule(uint32_t module)
{
    moduleEvent(module, traceframe::kUnloadModule, false);
}

void frmMain::ProcTap1_StartProcess(uint32_t task)
{
    processEvent(task, traceframe::kStartProcess);
}

void frmMain::ProcTap1_EndProcess(uint32_t task)
{
    processEvent(task, traceframe::kEndProcess);
}

}  // namespace proctrace
