// Feeds arbitrary bytes to Line Input and EOF as the text of a file, and to the knowledge-base
// index search over the same file. The input is: one byte choosing a filler line that puts the
// rest near the reader's 64 KiB buffer edge (or none), the search text up to the first 0x1E
// byte, and the file's text after it. The lines read must be exactly the file's lines, whatever
// their ends (CR LF, LF, CR, split across the buffer edge), reading past the end must fail with
// 62, and the search must give exactly the lines whose titles hold the search text.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "interceptor/kbindex.h"
#include "interceptor/steps.h"
#include "platform/runtime/files.h"
#include "platform/runtime/text.h"

namespace {

constexpr size_t kBufferEdge = 65536;

using fuzzing::require;

const std::string& indexPath()
{
    static const std::string path = fuzzing::scratchFolder("kbindex-fuzz") + "/allmskb.txt";
    return path;
}

using fuzzing::writeFile;

// The file's lines as a reader must give them: each ended by CR LF, LF or CR (or by the end of
// the file), a line end at the very end starting no further line.
std::vector<std::string> expectedLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

std::vector<std::string> readLines(int16_t file)
{
    std::vector<std::string> lines;
    while (!vb::Eof(file))
        lines.push_back(vb::LineInput(file));
    // Past the end: EOF stays true and Line Input fails with "Input past end of file".
    require(vb::Eof(file));
    require(bulwark::failureOf([&] { (void)vb::LineInput(file); }) == std::optional<int32_t>(62));
    return lines;
}

std::string expectedMatches(const std::vector<std::string>& lines, const std::string& message,
                            const std::string& error)
{
    std::string found;
    for (const std::string& line : lines) {
        const size_t blank = line.find(' ');
        const std::string title = vb::UCase(blank == std::string::npos ? line : line.substr(blank + 1));
        if ((!message.empty() && title.find(message) != std::string::npos) ||
            (!error.empty() && title.find(error) != std::string::npos))
            found += "\r\n - " + line;
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    // With the top four bits set (rarely, as it costs 64 KiB a run), a filler line ends 1 to 16
    // bytes before the buffer's edge.
    std::string text;
    const bool filled = (data[0] & 0xf0) == 0xf0;
    if (filled) {
        const size_t fill = kBufferEdge - 1 - (data[0] & 0x0f);
        text.assign(fill - 1, 'k');
        text += '\n';
    }
    const size_t cut = input.find('\x1e');
    const std::string message(cut == std::string_view::npos ? std::string_view() : input.substr(0, cut));
    text += cut == std::string_view::npos ? input : input.substr(cut + 1);
    writeFile(indexPath(), text);
    const std::vector<std::string> lines = expectedLines(text);

    const int16_t file = vb::FreeFile();
    vb::Open(indexPath(), vb::OpenMode::Input, file);
    require(readLines(file) == lines);
    vb::Close(file);

    // The search reads through the same Line Input; over 64 KiB of filler it would only slow
    // the run down.
    if (filled)
        return 0;
    const std::string error = "ERROR53";
    vb::Open(indexPath(), vb::OpenMode::Input, file);
    require(bulwark::knowledgeBaseMatches(file, message, error) ==
            expectedMatches(lines, message, error));
    vb::Close(file);
    return 0;
}
