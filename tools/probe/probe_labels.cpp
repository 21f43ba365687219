/*
 * Turns one look at the window under the pointer into the eight label texts. Numeric facts go
 * through vb::Str and text facts are copied as they are.
 */
#include "tools/probe/probe_labels.h"

#include "platform/runtime/convert.h"

namespace probe {

ProbeLabels probeLabels(const win::PointerWindowFacts& facts)
{
    ProbeLabels labels;
    // The cast keeps the handle as a 32-bit signed number, so a handle with its top bit set shows
    // with "-".
    labels.handle = vb::Str(static_cast<int32_t>(facts.handle));
    labels.parent = vb::Str(static_cast<int32_t>(facts.parent));
    labels.ctrlid = vb::Str(facts.controlId);
    labels.cap = facts.parentText;
    labels.txt = facts.text;
    labels.progname = facts.moduleName;
    labels.modhwnd = vb::Str(facts.moduleHandle);
    labels.classname = facts.className;
    return labels;
}

ProbeLabels probeNow()
{
    return probeLabels(win::windowUnderPointer());
}

}  // namespace probe
