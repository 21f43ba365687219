// Takes a picture of stampview32 as a user sees it on opening, over a system directory of
// controls and libraries that carry version resources:
//
//     stampview32_shots OUTPUT_FOLDER
//
// writes OUTPUT_FOLDER/stampview32-window.png. It needs a display (scripts/screenshots runs it
// under a virtual X server of 96 dots per inch).

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

#include "platform/runtime/app.h"
#include "platform/ui/form.h"
#include "tests/support/pe_builder.h"
#include "tools/viewer/frmmain.h"

namespace {

// One sample file: its name and four version parts; make checks only a, so a zero there gives a
// file without resources whatever b, c and d hold.
struct Sample {
    const char* name;
    uint16_t a, b, c, d;  // 0.0.0.0: no version resource
};

// Builds an image with or without a fixed version block, pads it, writes it to folder/name and
// gives it a fixed time.
void make(const std::string& folder, const Sample& sample)
{
    const std::string path = folder + "/" + sample.name;
    testsupport::PeOptions options;
    if (sample.a == 0) options.withResources = false;
    else options.fixed = testsupport::fixedFileInfo(sample.a, sample.b, sample.c, sample.d);
    auto image = testsupport::buildPe(options);
    // Padding varies with c so the files differ in size: c = 4319 gives 4319 % 97 + 3 = 54, that
    // is 55,296 extra bytes, and c = 0 gives 3,072.
    image.bytes.resize(image.bytes.size() + 1024u * (sample.c % 97 + 3));
    testsupport::writeBytes(path, image.bytes);
    // A tm_isdst of -1 lets mktime decide whether daylight saving applies; access and modification
    // time get the same value.
    std::tm at{};
    at.tm_year = 97;
    at.tm_mon = 4;
    at.tm_mday = 12;
    at.tm_hour = 4;
    at.tm_min = 30;
    at.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&at), 0}, {std::mktime(&at), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

// Exits with 2 on bad usage, 1 when a folder, the window or the picture fails, and 0 after
// printing the window's size.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: stampview32_shots OUTPUT_FOLDER\n");
        return 2;
    }
    // QTemporaryDir removes the folder and everything in it when main returns; the system folder
    // is made inside it.
    QTemporaryDir windows;
    if (!windows.isValid()) return 1;
    const std::string windowsDir = windows.path().toStdString();
    const std::string systemDir = windowsDir + "/system32";
    QDir().mkpath(QString::fromStdString(systemDir));
    const Sample samples[] = {
        {"COMCTL32.OCX", 5, 1, 4319, 0}, {"comdlg32.ocx", 5, 1, 4319, 0},
        {"MSCOMM32.OCX", 5, 1, 4319, 0}, {"RICHTX32.OCX", 5, 1, 4319, 0},
        {"TABCTL32.OCX", 5, 1, 4319, 0}, {"GRID32.OCX", 5, 0, 3727, 0},
        {"THREED32.OCX", 1, 0, 41, 0},   {"MSCAL.OCX", 7, 0, 0, 8163},
        {"kernel32.dll", 4, 0, 1381, 4}, {"OLEPRO32.DLL", 4, 2, 1381, 0},
        {"notepad.exe", 4, 0, 1381, 1},  {"serial.drv", 0, 0, 0, 0},
    };
    for (const Sample& sample : samples) make(systemDir, sample);
    ::setenv("BULWARK_WINDIR", windowsDir.c_str(), 1);
    ::setenv("BULWARK_SYSDIR", systemDir.c_str(), 1);

    // QApplication must exist before any widget is made, and the two folders are already in the
    // environment, set above, before the viewer starts.
    QApplication app(argc, argv);
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(folder)) return 1;
    vb::App().ProductName = "Tarnwick Bulwark";
    vb::App().Title = "Tarnwick Bulwark";

    vb::App().Major = 5;
    // Main loads the forms; the main window is picked from them by name.
    stampview::Main();
    ui::Form* window = nullptr;
    for (ui::Form* loaded : ui::Forms()) {
        if (loaded->Name() == "frmMain") window = loaded;
    }
    if (window == nullptr) {
        std::fprintf(stderr, "stampview32_shots: the window did not open\n");
        return 1;
    }
    window->activateWindow();
    // Running events for 300 ms lets the window lay out and paint before it is grabbed.
    ui::DoEventsWaiting(std::chrono::milliseconds(300));
    const QString file = QDir(folder).filePath("stampview32-window.png");
    // grab renders the window into a pixmap, and save picks the format from the .png suffix.
    if (!window->grab().save(file)) {
        std::fprintf(stderr, "stampview32_shots: cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("stampview32 window: %d x %d pixels\n", window->width(), window->height());
    return 0;
}
