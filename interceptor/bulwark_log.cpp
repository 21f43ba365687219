// The error log: one report per intercepted error, appended to the log path. The file is opened
// for each report and closed after it, so a crash between errors loses nothing already written.

#include <string>
#include <string_view>

#include "interceptor/bulwark_state.h"
#include "interceptor/report_texts.h"
#include "interceptor/steps.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/files.h"
#include "platform/runtime/text.h"

namespace bulwark {

namespace {

constexpr std::string_view kDefaultLogName = "bwerror.log";

// A label as the log writes it: the text table's word without its padding, and one blank.
std::string label(int16_t textNumber)
{
    return vb::Trim(pfText(textNumber)) + " ";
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

    const int level = snapshotLevel(c);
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
            const int depth = i == 0 ? level : (i <= level ? snapshotNumber(c, i) : 0);
            if (depth >= 1)
                zoneText(tabs(depth - 1) + "Code Pointer : " + vb::CStr(c.codePointerAtError));
        }
        row({});
    }
    row({});

    row({pfText(28)});
    std::vector<std::string> rows;
    ignoringErrors([&] { rows = callTreeRows(c, CallTreeStyle::Staircase); });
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
        vb::OpenOwnFile(c.logFile, vb::OpenMode::Append, file);
    });
    // A log that can't be opened takes nothing: every row would fail, and the report is lost.
    if (failed) return;
    writeReport(file, c);
    ignoringErrors([&] { vb::Close(file); });
}

}  // namespace bulwark
