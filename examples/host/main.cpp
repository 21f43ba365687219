// A host of the Tarnwick Bulwark client: one instrumented procedure whose second statement
// overflows. Silent run is on, so the client shows no dialog: it writes its report to the error
// log named on the command line, and the procedure leaves through its exit part.
//
//     example_host /tmp/example-errors.log

#include <cstdint>
#include <cstdio>
#include <string>

#include "interceptor/bulwark.h"
#include "interceptor/instrumented.h"
#include "platform/runtime/convert.h"

namespace {

// Converts a number to a 16-bit integer: 65535 does not fit, and the run time raises error 6.
void StoreCount(int32_t value)
{
    bulwark::Instrumented proc{"example", "Sub StoreCount",
                               [&] { return "(" + std::to_string(value) + ")"; }};
    proc.run({
        {10, nullptr},
        {20, [&] { [[maybe_unused]] int16_t count = vb::CInt(value); }},
        {30, [] { std::puts("example_host: not reached"); }},
    });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: example_host ERROR-LOG\n");
        return 2;
    }
    const int16_t True = -1;
    bwOPTION(21, True);                  // silent run: no report dialog
    bwOPTION(23, True);                  // write each error's report to disk...
    bwOPTION(16, std::string(argv[1]));  // ...in this file
    bwOPTION(14, True);                  // with the procedures' arguments

    StoreCount(65535);

    bwSTOP();
    std::puts("example_host: done");
    return 0;
}
