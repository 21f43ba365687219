// Takes a picture of each of the report dialog's four panels, as the client shows them inside the
// development environment for a sample error: "File not found" in the demonstration program,
// raised in a routine without a trap and reported by its caller's, three levels down.
//
//     bulwark_dialog_shots OUTPUT_FOLDER
//
// writes OUTPUT_FOLDER/frmbulwark-panel-0.png ... -3.png. It needs a display (scripts/screenshots
// runs it under a virtual X server).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

#include "interceptor/bulwark_state.h"
#include "interceptor/errcategory.h"
#include "interceptor/frmbulwark.h"
#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/ui/form.h"

namespace {

// A few lines of the knowledge-base index, so that Check is offered.
constexpr const char* kKnowledgeBase =
    "Q105532 PRB: Error 53 File Not Found When Calling a DLL Function\r\n"
    "Q110219 HOWTO: Trap Run-Time Errors in Visual Basic\r\n"
    "Q129796 FIX: File Not Found Error Using Declare With Long Path\r\n";

void fillSampleError()
{
    vb::App().EXEName = "bulwshow32";
    vb::App().Title = "bulwshow32";
    vb::App().Path = "/opt/tarnwick/bin";
    vb::App().Major = 5;
    vb::App().Revision = 3;
    vb::App().HelpFile = "bulwshow.hlp";
    vb::SetProjectName("bulwshow32");

    bulwark::ClientState& c = bulwark::client();
    c.inDevelopmentEnvironment = bulwark::True;
    c.traceSnapshot.assign(bulwark::kMaxLevel + 1, std::string());
    c.codePointers.assign(bulwark::kMaxLevel + 1, 0);
    c.traceSnapshot[0] = " 3";
    c.traceSnapshot[1] = " 1 : bulwshow : Sub Command4_Click : ()";
    c.traceSnapshot[2] = " 2 : \tBULWSHOW : Sub RemoteProc : ()";
    c.traceSnapshot[3] = " 3 : \t\tBULWSHOW : Function IsRemote : ()";
    c.codePointers[1] = 2;

    const vb::ErrorHelp help = vb::ErrorHelpFor(53);
    bulwark::ErrorEntry& error = c.errors[0];
    error.source = "bulwshow32 (local)";
    error.module = "BULWSHOW";
    error.procedure = "Sub RemoteProc << Function IsRemote";
    error.line = 20;
    error.number = 53;
    error.description = vb::ErrorText(53);
    error.category = bulwark::pfCategoryName(bulwark::pfErrCategory(53)) + bulwark::pfText(16);
    error.helpFile = help.file;
    error.helpContext = help.context;
    c.hopCount = 0;

    vb::Err().Number = 53;
    vb::Err().Description = error.description;
    vb::Err().Source = "bulwshow32";
    vb::Err().HelpFile = help.file;
    vb::Err().HelpContext = help.context;
}

bool savePanels(frmBULWARK& dialog, const QString& folder)
{
    bool saved = true;
    for (int32_t panel = 0; panel < 4; ++panel) {
        dialog.Combo1->setListIndex(panel);
        // The boxes decide on their scroll bars once the new text is laid out, a round later.
        ui::DoEvents();
        ui::DoEvents();
        const QString file = QDir(folder).filePath(QStringLiteral("frmbulwark-panel-%1.png").arg(panel));
        if (!dialog.grab().save(file)) {
            std::fprintf(stderr, "bulwark_dialog_shots: cannot write %s\n", qPrintable(file));
            saved = false;
        }
    }
    return saved;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bulwark_dialog_shots OUTPUT_FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "bulwark_dialog_shots: cannot make %s\n", argv[1]);
        return 1;
    }

    // A Windows directory of its own, holding the knowledge-base index.
    QTemporaryDir windows;
    if (!windows.isValid()) return 1;
    std::ofstream(windows.filePath(QStringLiteral("allmskb.txt")).toStdString(), std::ios::binary)
        << kKnowledgeBase;
    qputenv("BULWARK_WINDIR", windows.path().toLocal8Bit());

    fillSampleError();
    bool saved = false;
    ui::onNextModal([&](ui::Form& form) {
        auto& dialog = static_cast<frmBULWARK&>(form);
        saved = savePanels(dialog, folder);
        dialog.qvCtrlContinue->click();
    });
    bulwark::pfShowDialog();
    return saved ? 0 : 1;
}
