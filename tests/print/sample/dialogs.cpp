// Pictures of the print library's dialogs for the documentation: the print options dialog with
// one box, and the printer setup dialog over the PDF printer.
//
//     print_dialog_shots OUTPUT_FOLDER
//
// writes OUTPUT_FOLDER/print-options.png and print-setup.png. Run under a virtual X server by
// scripts/print-sample.

#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include "platform/runtime/app.h"
#include "platform/ui/form.h"
#include "platform/ui/printer.h"
#include "print/frmprintersetup.h"
#include "print/print.h"
#include "print/print_forms.h"

namespace {

// A tool that leaves the orientation pictures as the dialog draws them, as the tools do.
class PlainTool : public PrintCallbacks {
public:
    void PrintOption(int16_t) override {}
    void InitOrientationPicture(ui::PictureBox&) override {}
};

bool save(ui::Form& form, const QString& file)
{
    form.Show();
    ui::DoEvents();
    const bool saved = form.grab().save(file);
    if (!saved) std::fprintf(stderr, "print_dialog_shots: cannot write %s\n", qPrintable(file));
    form.Hide();
    return saved;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: print_dialog_shots OUTPUT_FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    vb::App().ProductName = "Tarnwick Bulwark";
    vb::App().Title = "Tarnwick Bulwark";
    const QDir out(QString::fromLocal8Bit(argv[1]));
    PlainTool tool;
    setPrintCallbacks(&tool);
    ui::setPrinters(std::vector<std::shared_ptr<ui::PrinterBackend>>{ui::pdfPrinter()});
    ui::setPrinterBackend(ui::Printers().front());

    Captions("Process Tracer Results", "", "");
    EnableOptions(1, 0, 0);
    SetOptions(1, 0, 0);
    bool saved = save(printOptionsDialog(), out.filePath("print-options.png"));
    saved = save(printerSetupDialog(), out.filePath("print-setup.png")) && saved;
    return saved ? 0 : 1;
}
