/*
 * Builds the texts shared by the report dialog and the error log. Small formatters turn error
 * entries, line numbers and tab runs into text. callTreeRows first walks the trace snapshot up to
 * the level it records, then walks the remote error chain, numbering every row from 1. The
 * snapshot's text 0 holds that level, and texts 1 to level are the traced calls, each paired by
 * index with codePointers. errors[0] is the error being reported, and entries 1 to
 * lastEntry(hopCount) are the chain's links.
 */
#include "interceptor/report_texts.h"

#include <algorithm>
#include <string_view>

#include "interceptor/steps.h"
#include "interceptor/trace_entry.h"
#include "platform/errorchain/errorchain.h"
#include "platform/runtime/convert.h"

namespace bulwark {

namespace {

constexpr std::string_view kRuntimeError = "Runtime error ";

int16_t codePointersOf(const ClientState& c, int level)
{
    const size_t at = static_cast<size_t>(level);
    // A level past the end of the code-pointer table counts as having no pointers, so it gets no
    // Code row.
    return at < c.codePointers.size() ? c.codePointers[at] : int16_t{0};
}

}  // namespace

std::string beforeChain(const std::string& text)
{
    const size_t at = text.find(errorchain::kJoint);
    return at == std::string::npos ? text : text.substr(0, at);
}

std::string tabs(int count)
{
    return std::string(static_cast<size_t>(std::max(count, 0)), '\t');
}

int lastEntry(int16_t hopCount)
{
    // Example: a hop count of 0 gives 0, so callTreeRows adds no chain rows; a count beyond the
    // tables stops at kErrorEntries - 1.
    return std::clamp<int>(hopCount, 0, kErrorEntries - 1);
}

std::string errorText(const ErrorEntry& entry)
{
    return std::string(kRuntimeError) + vb::CStr(entry.number) + ", " + entry.description;
}

std::string onLine(int32_t line)
{
    return line > 0 ? " on line " + vb::CStr(line) : std::string();
}

int snapshotNumber(const ClientState& c, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= c.traceSnapshot.size()) return 0;
    const std::string& text = c.traceSnapshot[static_cast<size_t>(index)];
    int number = 0;
    // Val reads the leading number and CInt narrows it. A conversion that fails, such as one that
    // overflows, leaves 0.
    ignoringErrors([&] { number = vb::CInt(vb::Val(text)); });
    return number;
}

int snapshotLevel(const ClientState& c)
{
    if (c.traceSnapshot.empty()) return 0;
    // Example: a snapshot of four texts whose first reads "9" gives level 3, so only texts 1 to 3
    // are read as calls.
    return std::clamp<int>(snapshotNumber(c, 0), 0, static_cast<int>(c.traceSnapshot.size()) - 1);
}

std::vector<std::string> callTreeRows(const ClientState& c, CallTreeStyle style)
{
    const bool staircase = style == CallTreeStyle::Staircase;
    std::vector<std::string> rows;
    // Starts at -1 because each level raises it before its Call row, so the first Call row gets no
    // tabs.
    int indent = -1;
    const auto add = [&](std::string_view kind, const std::string& text) {
        rows.push_back(vb::Str(static_cast<int32_t>(rows.size() + 1)) + " : " + std::string(kind) +
                       "\t" + tabs(indent) + text);
    };

    const ErrorEntry& error = c.errors[0];
    // Any traced location that contains this "module : procedure" pair counts as a trap. Each such
    // location gets a Trap row, and trapIndex keeps the last one.
    const std::string reporting = beforeChain(error.module) + " : " + beforeChain(error.procedure);
    size_t trapIndex = 0;

    const int level = snapshotLevel(c);
    for (int k = 1; k <= level; ++k) {
        const std::string location =
            traceentry::location(c.traceSnapshot[static_cast<size_t>(k)]);
        ++indent;
        add("Call", location);
        const int16_t pointers = codePointersOf(c, k);
        if (pointers > 0) {
            if (staircase) ++indent;
            add("Code", "Code Pointer = " + vb::CStr(pointers));
        }
        if (location.find(reporting) != std::string::npos) {
            if (staircase && pointers <= 0) ++indent;
            // This is the index the Trap row is about to take. If later rows follow it, the error
            // arose deeper, and one Error row is added after the loop.
            trapIndex = rows.size();
            add("Trap", errorText(error) + onLine(error.line));
        }
    }
    // The innermost traced procedure, where the error arose, when it is not the reporting one.
    if (static_cast<int64_t>(trapIndex) < static_cast<int64_t>(rows.size()) - 1)
        add("Error", errorText(error));

    for (int j = 1; j <= lastEntry(c.hopCount); ++j) {
        const ErrorEntry& link = c.errors[static_cast<size_t>(j)];
        // Each chain link goes one tab deeper than the one before, continuing from the snapshot's
        // indent.
        ++indent;
        add("Call", beforeChain(link.source) + " : " + beforeChain(link.module) + " : " +
                        beforeChain(link.procedure));
        add("Error", errorText(link) + onLine(link.line));
    }
    return rows;
}

std::vector<std::string> callTreeRows()
{
    return callTreeRows(client(), CallTreeStyle::Dialog);
}

}  // namespace bulwark
