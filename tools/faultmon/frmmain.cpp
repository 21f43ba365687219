#include "tools/faultmon/frmmain.h"

#include <QIcon>

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/runtime/format.h"
#include "print/frmprintersetup.h"
#include "tools/traceframe/eventlines.h"
#include "toolkit/pclasscodedialog.h"
#include "toolkit/wincompact.h"

namespace faultwatch {

namespace {

traceframe::TraceWindowDesign design()
{
    traceframe::TraceWindowDesign d;
    d.openItem = "mnuLaunch";
    d.separatorAfterOpen = "mnuSep1";
    d.separatorBeforeExit = "mnuSpe";
    d.helpTopicsItem = "mnuHelpMe";
    d.stopCaption = "S&top";
    d.helpContext = kHelpContext;
    d.left = 1650;
    d.top = 2010;
    d.width = 8310;
    d.height = 5010;
    d.listLeft = 75;
    d.listTop = 90;
    d.listWidth = 2700;
    d.listHeight = 2400;
    return d;
}

}  // namespace

frmMain::frmMain() : TraceWindow(design())
{
    setIcon(QIcon(QStringLiteral(":/pictures/faultwatch32.svg")));
    Timer1->onTimer = [this] { Timer1_Timer(); };
    connect(ProcTap1, &win::ProcTap::UnhandledException, this,
            [this](int, quint32 code, const QString& module) {
                ProcTap1_UnhandledException(code, module.toStdString());
            });
}

void frmMain::Form_Load()
{
    mnuExit->setCaption("E&xit\tAlt+F4");
    mnuAbout->setCaption("&About " + vb::App().ProductName + "...");
    // The loader's own trap starts clean, as entering a trapped routine does; an error the
    // start-up passed over would read as a failed server.
    vb::Err().Clear();
    LoadDialogServer();
    loadRecentFiles();
    setListScrollRange();
    showEtchedRule();
    Timer1->setEnabled(true);
}

void frmMain::Timer1_Timer()
{
    mnuStop_Click();
    Timer1->setEnabled(false);
}

std::string frmMain::captionBase() const
{
    return vb::App().ProductName;
}

// The numbering goes on across programs: only Clear resets the counter.
void frmMain::openingProgram(const std::string& /*file*/) {}

void frmMain::prepareOpenDialog()
{
    pClassCodeDialog& service = DialogService();
    service.setflags(2054);
    service.setDialogTitle("Open Program");
    service.setCancelError(false);
    service.setDefaultExt("exe");
    service.setFileName("*.exe");
    service.setFilter("Programs (*.exe)|*.exe|");
    service.setOwner(hWnd());
}

void frmMain::mnuSetup_Click()
{
    ShowPrinterSetup();
    printerSetupDialog().Unload();
}

void frmMain::beforeEnd()
{
    ReleaseDialogServer();
}

void frmMain::ProcTap1_UnhandledException(uint32_t code, const std::string& module)
{
    if (!capturing()) return;
    // An access violation is left out altogether: no line and no number.
    if (code == traceframe::kAccessViolation) return;
    LineCounter = traceframe::nextLineNumber(LineCounter);
    addLine(traceframe::exceptionLine(LineCounter, vb::Now(), code, module));
}

}  // namespace faultwatch
