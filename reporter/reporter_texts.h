#pragma once
// The texts the reporter writes and the remote error chain it hands on: pure functions of the
// error and the location, shared by both revisions.

#include <cstdint>
#include <string>
#include <string_view>

namespace reporter {

// An error as the reporter took it from the current one.
struct Captured {
    int32_t number = 0;
    int32_t line = 0;
    std::string description;
    std::string source;
    std::string helpFile;
    int32_t helpContext = 0;
};

// ---- Texts ----

// A text for a one-line record: CR and LF become blanks, so a description (every remote one ends
// in CR LF) cannot split the line.
std::string oneLine(std::string_view text);

// A number as Print # writes it: a blank (or "-"), the digits, one blank.
std::string printedNumber(int32_t value);

// The error line to the trace viewer: "[program] ERROR n "description" at module : procedure :
// line", CR LF.
std::string errorLine(std::string_view program, const Captured& error, std::string_view module,
                      std::string_view procedure);

// The first revision's log record, CR LF included.
std::string logRecord(const Captured& error, std::string_view module, std::string_view procedure);

// The first revision's box prompt, remote hint included.
std::string boxPrompt(std::string_view program, const Captured& error, std::string_view module,
                      std::string_view procedure);

// The second revision's report text: the box prompt, the log record and the mail file's content
// (these two with CR LF after it). One line: CR and LF of its pieces become blanks.
std::string reportText(std::string_view programPath, const Captured& error,
                       std::string_view module, std::string_view procedure);

// The second revision's hint, from the error's source: "." when it carries no chain.
std::string componentHint(std::string_view source, std::string_view programPath);

// The mail's note text.
std::string mailNote(std::string_view program, const Captured& error);

// ---- Remote error chain ----

// A field as a chain may carry it: a "!" would split it, so it becomes "|".
std::string chainField(std::string_view text);

// The source an error is handed on with after this hop: the chain rule with the fields made safe.
// A start source that would read as more digits of the hop count (one that begins with "0", a
// blank or a "." after a source whose leading number is 0) gets a "~" in front.
std::string chainAfterHop(std::string_view source, std::string_view startSource,
                          std::string_view ownName, std::string_view module,
                          std::string_view procedure, int32_t line, int32_t number);

// CR LF and "(handled remotely by Tarnwick Bulwark)".
std::string remoteTail();

}  // namespace reporter
