// Runs a program under the debug-event control and then waits to be killed, printing the traced
// program's process id on the first line: the tests kill this host and watch the program go.
#include "platform/debug/proctap.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    win::ProcTap tap;
    tap.ProgramPath = argv[1];
    for (int i = 2; i < argc; ++i)
        tap.Arguments.emplace_back(argv[i]);
    if (tap.Run())
        return 1;
    std::printf("%d\n", static_cast<int>(tap.programId()));
    std::fflush(stdout);
    for (;;)
        pause();
}
