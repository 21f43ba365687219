// faultwatch32, the fault monitor.

#include "tools/faultmon/frmmain.h"
#include "toolkit/toolframe.h"

int main(int argc, char** argv)
{
    return runTool(argc, argv, [] { return new faultwatch::frmMain(); });
}
