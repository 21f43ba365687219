// The demonstration program has no main routine of its own in the original: it starts by loading
// its window, and ends in the window's unload handler.

#include <QApplication>

#include "demo/frmbwdemo.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    frmBWDEMO::instance();
    return QApplication::exec();
}
