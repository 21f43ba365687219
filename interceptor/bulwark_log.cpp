// The error log: one report per intercepted error, appended to the log path. The file is opened
// for each report and closed after it, so a crash between errors loses nothing already written.

#include <algorithm>
#include <string>
#include <string_view>

#include "interceptor/bulwark_state.h"
#include "interceptor/steps.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/files.h"
#include "platform/runtime/text.h"

namespace bulwark {

namespace {

constexpr std::string_view kDefaultLogName = "bwerror.log";
constexpr std::string_view kChainJoint = " << ";
constexpr std::string_view kRuntimeError = "Runtime error ";

std::string tabs(int count)
{
    return std::string(static_cast<size_t>(std::max(count, 0)), '\t');
}

// The caller's own part of a joined text, before the first " << ".
std::string beforeChain(const std::string& text)
{
    const size_t at = text.find(kChainJoint);
    return at == std::string::npos ? text : text.substr(0, at);
}

// A label as the log writes it: the text table's word without its padding, and one blank.
std::string label(int16_t textNumber)
{
    return vb::Trim(pfText(textNumber)) + " ";
}

// The last entry of the tables a hop count reaches; a longer chain is read as far as they go.
int lastEntry(int16_t hopCount)
{
    return std::clamp<int>(hopCount, 0, kErrorEntries - 1);
}

// The number a snapshot text begins with: the trace level it was taken at (0 for an empty text).
int leadingNumber(const ClientState& c, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= c.traceSnapshot.size()) return 0;
    int number = 0;
    ignoringErrors([&] { number = vb::CInt(vb::Val(c.traceSnapshot[static_cast<size_t>(index)])); });
    return number;
}

// The trace level at the error, no deeper than the snapshot holds.
int levelAtError(const ClientState& c)
{
    if (c.traceSnapshot.empty()) return 0;
    return std::clamp<int>(leadingNumber(c, 0), 0, static_cast<int>(c.traceSnapshot.size()) - 1);
}

// A snapshot text without its level number and indentation: module, procedure and arguments.
std::string tracedLocation(std::string text)
{
    std::replace(text.begin(), text.end(), '\t', ' ');
    const int32_t separator = vb::InStr(text, " : ");
    return vb::Trim(vb::Mid(text, separator + 2));
}

std::string errorText(const ErrorEntry& entry)
{
    return std::string(kRuntimeError) + vb::CStr(entry.number) + ", " + entry.description;
}

std::string onLine(int32_t line)
{
    return line > 0 ? " on line " + vb::CStr(line) : std::string();
}

int16_t codePointersOf(const ClientState& c, int level)
{
    const size_t at = static_cast<size_t>(level);
    return at < c.codePointers.size() ? c.codePointers[at] : int16_t{0};
}

// The log's call tree. Its rows are the dialog's, but every Code row, and every Trap row of a
// level without one, moves all later rows one tab deeper, so that the log reads as a staircase.
std::vector<std::string> logCallTreeRows(const ClientState& c)
{
    std::vector<std::string> rows;
    int indent = -1;
    const auto add = [&](std::string_view kind, const std::string& text) {
        rows.push_back(vb::Str(static_cast<int32_t>(rows.size() + 1)) + " : " + std::string(kind) +
                       "\t" + tabs(indent) + text);
    };

    const ErrorEntry& error = c.errors[0];
    const std::string reporting = beforeChain(error.module) + " : " + beforeChain(error.procedure);
    size_t lastTrap = 0;

    const int level = levelAtError(c);
    for (int k = 1; k <= level; ++k) {
        const std::string location = tracedLocation(c.traceSnapshot[static_cast<size_t>(k)]);
        ++indent;
        add("Call", location);
        const int16_t pointers = codePointersOf(c, k);
        if (pointers > 0) {
            ++indent;
            add("Code", "Code Pointer = " + vb::CStr(pointers));
        }
        if (location.find(reporting) != std::string::npos) {
            if (pointers <= 0) ++indent;
            lastTrap = rows.size();
            add("Trap", errorText(error) + onLine(error.line));
        }
    }
    // The innermost traced procedure, where the error arose, when it is not the reporting one.
    if (static_cast<int64_t>(lastTrap) < static_cast<int64_t>(rows.size()) - 1)
        add("Error", errorText(error));

    for (int j = 1; j <= lastEntry(c.hopCount); ++j) {
        const ErrorEntry& link = c.errors[static_cast<size_t>(j)];
        ++indent;
        add("Call", beforeChain(link.source) + " : " + beforeChain(link.module) + " : " +
                        beforeChain(link.procedure));
        add("Error", errorText(link) + onLine(link.line));
    }
    return rows;
}

// Writes the report into the open file; each row on its own, so that one failing row leaves
// the others in place.
void writeReport(int16_t file, const ClientState& c)
{
    const auto row = [file](std::initializer_list<vb::PrintItem> items) {
        ignoringErrors([&] { vb::Print(file, items); });
    };
    // A row in the print zones: the first zone left empty, then the label's zone and the value.
    const auto zoneRow = [file](const std::string& labelText, const std::string& value) {
        ignoringErrors([&] { vb::Print(file, {vb::comma, labelText, vb::comma, value}); });
    };
    const auto zoneText = [file](const std::string& text) {
        ignoringErrors([&] { vb::Print(file, {vb::comma, text}); });
    };

    row({pfText(20)});
    row({std::string(65, '*')});
    row({pfText(62)});
    row({pfText(27)});

    const int level = levelAtError(c);
    for (int i = 0; i <= lastEntry(c.hopCount); ++i) {
        const ErrorEntry& entry = c.errors[static_cast<size_t>(i)];
        row({"Error " + vb::CStr(i)});
        zoneRow(pfText(38), entry.category);
        zoneRow(label(61), entry.source);
        zoneRow(label(19), entry.module);
        zoneRow(label(30), entry.procedure);
        zoneRow(pfText(35), vb::CStr(entry.line));
        zoneRow(pfText(36), vb::CStr(entry.number));
        zoneRow(pfText(37), entry.description);
        if (c.codePointerAtError > 0) {
            // A remote entry beyond the level at the error has no snapshot text of this error to
            // place it by, so it gets no row, as an entry whose snapshot text is empty.
            const int depth = i == 0 ? level : (i <= level ? leadingNumber(c, i) : 0);
            if (depth >= 1)
                zoneText(tabs(depth - 1) + "Code Pointer : " + vb::CStr(c.codePointerAtError));
        }
        row({});
    }
    row({});

    row({pfText(28)});
    std::vector<std::string> rows;
    ignoringErrors([&] { rows = logCallTreeRows(c); });
    for (const std::string& text : rows) zoneText(text);
    row({});

    row({pfText(29)});
    row({c.keptSystemText});
    row({"User Said"});
    zoneText(c.keptUserText);
    row({pfText(31)});
}

}  // namespace

void pfLogError()
{
    KeepHostError keep;
    ClientState& c = client();
    // The default name stays for later reports and for the trace capture that shares the path.
    if (c.logFile.empty()) c.logFile = std::string(kDefaultLogName);

    int16_t file = 0;
    const auto failed = failureOf([&] {
        file = vb::FreeFile();
        vb::Open(c.logFile, vb::OpenMode::Append, file);
    });
    // A log that can't be opened takes nothing: every row would fail, and the report is lost.
    if (failed) return;
    writeReport(file, c);
    ignoringErrors([&] { vb::Close(file); });
}

}  // namespace bulwark
