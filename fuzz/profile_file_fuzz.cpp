// Writes sections, keys and values the input chooses through the profile writer into a settings
// file whose first content the input also chooses, in a folder of its own, and reads the file
// back through the profile reader after each write.
// - a write the writer takes (it answers true) reads back as written: the value without the
//   blanks around it and one pair of matching quotes (what the file's format can carry), a
//   removed key as missing, a removed section as gone;
// - a write it refuses leaves the file byte for byte as it was;
// - nothing else is lost: every other key of the file reads as before, every other section is
//   still there in its order, every comment line stays, and a byte-order mark stays first;
// - the folder holds the settings file and nothing else: no temporary, no lock file.
// Any crash, hang or difference is a fault.

#include <fuzzer/FuzzedDataProvider.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/kernel/profile.h"

namespace {

using fuzzing::require;

constexpr std::string_view kFileName = "settings.ini";
constexpr std::string_view kBlanks = " \t\r\v\f\x1a";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

const std::string& filePath()
{
    static const std::string path = fuzzing::scratchFolder("profile-file") + "/" + std::string(kFileName);
    return path;
}

std::optional<std::string> fileBytes()
{
    const int fd = ::open(filePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    require(n == 0);
    return bytes;
}

std::vector<std::string> folderEntries()
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(fuzzing::scratchFolder("profile-file").c_str());
    require(dir != nullptr);
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// What a reader gets back for a written value.
std::string readBackOf(std::string_view value)
{
    value = trimmed(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    a = trimmed(a);
    b = trimmed(b);
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// The comment lines of a text (first non-blank character ";"), without their line endings.
std::vector<std::string> commentLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(kBlanks);
        if (first != std::string_view::npos && line[first] == ';')
            lines.emplace_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct Probe {
    std::string section;
    std::string key;
    std::optional<std::string> value;
};

// The keys of the text (as many as a check can afford) with what each reads as.
std::vector<Probe> probesOf(std::string_view text)
{
    std::vector<Probe> probes;
    for (const std::string& section : win::profileSectionNames(text)) {
        for (const std::string& key : win::profileKeyNames(text, section)) {
            if (probes.size() == 64)
                return probes;
            probes.push_back({section, key, win::findProfileValue(text, section, key)});
        }
    }
    return probes;
}

struct Write {
    std::optional<std::string> section;
    std::optional<std::string> key;
    std::optional<std::string> value;
};

// A name the input makes up, or (so that existing keys are reached) one the file already has.
std::optional<std::string> chooseName(FuzzedDataProvider& input,
                                      const std::vector<std::string>& present)
{
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return std::nullopt;
    case 1:
        if (!present.empty())
            return present[input.ConsumeIntegralInRange<std::size_t>(0, present.size() - 1)];
        [[fallthrough]];
    default:
        return input.ConsumeRandomLengthString(40);
    }
}

Write chooseWrite(FuzzedDataProvider& input, std::string_view text)
{
    Write write;
    write.section = chooseName(input, win::profileSectionNames(text));
    write.key = chooseName(input, write.section ? win::profileKeyNames(text, *write.section)
                                                : std::vector<std::string>{});
    if (input.ConsumeIntegralInRange<int>(0, 4) != 0)
        write.value = input.ConsumeRandomLengthString(300);
    return write;
}

// The sections of after include those of before (less one removed) in the same order.
void checkSectionsKept(std::string_view before, std::string_view after,
                       const std::optional<std::string>& removed)
{
    const std::vector<std::string> then = win::profileSectionNames(before);
    const std::vector<std::string> now = win::profileSectionNames(after);
    std::size_t at = 0;
    for (const std::string& name : then) {
        if (removed && sameName(name, *removed))
            continue;
        while (at < now.size() && !sameName(now[at], name))
            ++at;
        require(at < now.size());
        ++at;
    }
}

void checkWrite(const Write& write, const std::optional<std::string>& before, bool taken)
{
    const std::optional<std::string> after = fileBytes();

    const std::vector<std::string> entries = folderEntries();
    require(entries.size() <= 1);
    require(entries.empty() ? !after : entries.front() == kFileName && after);

    if (!taken || !write.section) {
        require(after == before);
        return;
    }
    // Removing from a file that is not there leaves no file.
    if (!after) {
        require(!before && !(write.key && write.value));
        return;
    }
    const std::string_view then = before ? std::string_view(*before) : std::string_view{};

    if (write.key && write.value) {
        const std::string expected = readBackOf(*write.value);
        const win::ProfileString read = win::GetPrivateProfileString(
            *write.section, *write.key, "\x01 missing", static_cast<uint32_t>(expected.size() + 1),
            filePath());
        require(read.text == expected && read.count == expected.size());
    } else if (write.key) {
        require(!win::findProfileValue(*after, *write.section, *write.key));
    } else {
        for (const std::string& name : win::profileSectionNames(*after))
            require(!sameName(name, *write.section));
    }

    for (const Probe& probe : probesOf(then)) {
        if (sameName(probe.section, *write.section) &&
            (!write.key || sameName(probe.key, *write.key)))
            continue;
        require(win::findProfileValue(*after, probe.section, probe.key) == probe.value);
    }
    checkSectionsKept(then, *after, write.key ? std::nullopt : write.section);
    if (write.key)
        require(commentLines(then) == commentLines(*after));
    if (then.starts_with(kByteOrderMark))
        require(after->starts_with(kByteOrderMark));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    ::unlink(filePath().c_str());
    if (input.ConsumeBool())
        fuzzing::writeFile(filePath(), input.ConsumeRandomLengthString(2000));

    for (int step = 0; step < 4 && input.remaining_bytes() > 0; ++step) {
        const std::optional<std::string> before = fileBytes();
        const Write write = chooseWrite(input, before ? std::string_view(*before) : "");
        std::optional<std::string_view> section, key, value;
        if (write.section)
            section = *write.section;
        if (write.key)
            key = *write.key;
        if (write.value)
            value = *write.value;
        const bool taken = win::WritePrivateProfileString(section, key, value, filePath());
        checkWrite(write, before, taken);
    }
    return 0;
}
