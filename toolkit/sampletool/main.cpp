/*
 * The sample tool's program: the shared runTool, given its main-window factory.
 */
#include "toolkit/sampletool/frmmain.h"
#include "toolkit/toolframe.h"

int main(int argc, char** argv)
{
    return runTool(argc, argv, [] { return new SampleMainForm(); });
}
