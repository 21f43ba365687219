// stampview32, the file-version viewer.

#include <QApplication>

#include "tools/viewer/frmmain.h"
#include "toolkit/wincompact.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    FixHelpFile();
    auto* window = new stampview::frmMain;
    window->Show();
    return QApplication::exec();
}
