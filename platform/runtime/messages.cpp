#include "platform/runtime/err.h"

namespace vb {

// The run time's table of standard messages. To be completed with every number the suite uses.
std::string ErrorText(int32_t number)
{
    switch (number) {
    case 0: return {};
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    default: return "Application-defined or object-defined error";
    }
}

ErrorHelp ErrorHelpFor(int32_t number)
{
    if (number == 0) return {};
    return {"VB.HLP", 1000000 + number};
}

}  // namespace vb
