// Feeds arbitrary bytes to the version-resource reader, both as a whole PE image and as version
// data handed straight to the root-block query. Any crash, over-read or hang is a fault.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/kernel/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    if (auto block = win::versionInfoFromImage(bytes)) {
        // What the reader gives is a version block that fits in the image it came from.
        if (block->empty() || block->size() > size)
            __builtin_trap();
        (void)win::VerQueryValue(*block, "\\");
    }
    (void)win::VerQueryValue(bytes, "\\");
    return 0;
}
