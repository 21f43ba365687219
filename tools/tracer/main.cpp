// proctrace32, the process tracer.

#include "tools/tracer/frmmain.h"
#include "toolkit/toolframe.h"

int main(int argc, char** argv)
{
    return runTool(argc, argv, [] { return new proctrace::frmMain(); });
}
