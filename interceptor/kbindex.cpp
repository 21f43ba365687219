/*
 * Scans an index open under a file number line by line and collects each line whose title contains
 * the message or the error text. A failing Eof test ends the scan, and so does a failing read.
 * Each match is added to one text as a bulleted line.
 */
#include "interceptor/kbindex.h"

#include "interceptor/steps.h"
#include "platform/runtime/files.h"
#include "platform/runtime/text.h"

namespace bulwark {

std::string knowledgeBaseMatches(int16_t file, const std::string& message, const std::string& error)
{
    std::string found;
    while (true) {
        bool atEnd = true;
        ignoringErrors([&] { atEnd = vb::Eof(file); });
        if (atEnd) break;
        std::string line;
        if (failureOf([&] { line = vb::LineInput(file); })) break;
        const size_t blank = line.find(' ');
        // Example: "123 DISK FULL" has the title "DISK FULL", and a line with no blank, "NOSPACE",
        // is its own title.
        const std::string title = vb::UCase(blank == std::string::npos ? line : line.substr(blank + 1));
        // An empty search text would match every article; a number without a message has none.
        const bool matches = (!message.empty() && vb::InStr(title, message) > 0) ||
                             (!error.empty() && vb::InStr(title, error) > 0);
        if (matches) found += "\r\n - " + line;
    }
    return found;
}

}  // namespace bulwark
