// Prints a sample job through the print library to a PDF file: 150 lines of the kind the process
// tracer lists, among them lines too wide for the page, so that the header, the rules, the cut
// lines and the footer can be looked at.
//
//     print_sample OUTPUT.pdf
//
// Needs no display (it runs offscreen unless told otherwise); scripts/print-sample renders the
// first page to docs/images/.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>

#include "platform/runtime/app.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/printer.h"
#include "print/print.h"

namespace {

// The closing message goes to standard output instead of a box nobody would press.
class PrintedBoxes : public ui::BoxBackend {
public:
    int16_t messageBox(const ui::MessageBoxRequest& request) override
    {
        std::printf("%s: %s\n", request.title.c_str(), request.prompt.c_str());
        return ui::vbOK;
    }
    std::optional<std::string> inputBox(const ui::InputBoxRequest&) override { return std::nullopt; }
};

std::string sampleLine(int n)
{
    const std::string number = std::to_string(n);
    const std::string counter = std::string(5 - std::min<std::size_t>(5, number.size()), '0') + number;
    switch (n % 10) {
    case 0:
        return counter + " : Load module /usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6";
    case 3:
        // A command line as long as the tracer's longest: cut, and its rest cut again.
        return counter + " : Create process /opt/tarnwick/bin/bulwshow32 --trace --viewer \"Tarnwick Bulwark\" " +
               std::string("--option=") + std::string(240, 'x') + " end";
    default:
        return counter + " : Create thread " + std::to_string(4000 + n) + " at 0x00401" + std::to_string(100 + n);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: print_sample OUTPUT.pdf\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vb::App().ProductName = "Tarnwick Bulwark";
    vb::App().Title = "Tarnwick Bulwark";
    ui::setBoxBackend(std::make_unique<PrintedBoxes>());
    ui::setPrinterBackend(ui::pdfPrinter(argv[1]));

    Captions("Process Tracer Results", "", "");
    SetOptions(1, 0, 0);
    PrintBeginJob();
    for (int n = 1; n <= 150; ++n) PrintLine(sampleLine(n));
    PrintEndJob();
    return 0;
}
