#include "toolkit/toolframe.h"
#include "tools/gauge/frmmain.h"

int main(int argc, char** argv)
{
    // The gauge's help file keeps the path it was built with.
    return runTool(argc, argv, [] { return new GaugeMainForm(); }, ToolStart{.fixHelpFile = false});
}
