#pragma once
// The system text of the report dialog: one line per fact about the program, its run time, the
// operating system and the machine, grouped under section headings. The dialog hands the
// collector a writer that puts each line into its system-information box; the collector knows
// nothing of the dialog.

#include <cstdint>
#include <string>

namespace bulwark {

// Where the collector puts what it finds, in the order it happens.
class SystemTextWriter {
public:
    virtual ~SystemTextWriter() = default;
    // Collection has begun (the dialog raises its collected flag).
    virtual void begin() {}
    // The text so far is to be emptied.
    virtual void clear() {}
    // One line, CR LF included, to be added after the text so far.
    virtual void writeLine(const std::string& line) = 0;
    // Every line is written (the dialog puts its caret back at the start).
    virtual void end() {}
};

// The two editions of the client differ in the run-time module the system text looks for and in
// one line about the system's debugging build.
enum class ClientEdition { Vb4, Vb5 };

// The edition this library was built as (a build setting of the client).
ClientEdition builtEdition();

// Collects the whole system text into out, the hourglass shown meanwhile. The four lines about
// the program file are left out when inDevelopmentEnvironment is non-zero. Every fact that
// cannot be had leaves its value empty; nothing fails.
void pfSysInfo(SystemTextWriter& out, int16_t inDevelopmentEnvironment,
               ClientEdition edition = builtEdition());

// The whole system text as pfSysInfo writes it, as one string.
std::string systemText(int16_t inDevelopmentEnvironment, ClientEdition edition = builtEdition());

// The label of a value line: three blanks, the label and dots, exactly 25 characters (a longer
// label is cut).
std::string pfPadLabel(const std::string& label);

// The file version of a file (a path, or a bare name looked up where libraries are) as four
// unsigned parts joined by "."; empty when it has no version information or cannot be read.
std::string pfFileVersion(const std::string& file);

}  // namespace bulwark
