// stampview32, the file-version viewer.

#include <QApplication>

#include "tools/viewer/frmmain.h"

// Creates the Qt application first, since Main builds windows that need it, then runs the event
// loop and returns its exit code.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    stampview::Main();
    return QApplication::exec();
}
