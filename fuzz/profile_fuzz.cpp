// Feeds arbitrary bytes to the profile reader as the text of a settings file, reads a few keys
// and lists from it, and applies writes to it in memory, checking after each write that the file
// says what was asked and that the other keys looked at are as they were.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/profile.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameName(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

void checkRead(std::string_view text, std::string_view section, std::string_view key,
               const std::optional<std::string>& value)
{
    for (uint32_t size : {0u, 2u, 8u, 1024u}) {
        win::ProfileString read = win::readProfileString(text, section, key, "default ", size);
        require(read.count == read.text.size());
        require(size == 0 ? read.count == 0 : read.count <= size - 1);
        const std::string expected = value ? *value : std::string("default");
        require(expected.compare(0, read.text.size(), read.text) == 0);
    }
}

void checkLists(std::string_view text, std::string_view section)
{
    for (uint32_t size : {0u, 1u, 2u, 16u, 4096u}) {
        win::ProfileString sections =
            win::readProfileString(text, std::nullopt, std::nullopt, "", size);
        require(sections.count == sections.text.size() && sections.count + 1 <= std::max(size, 1u));
        win::ProfileString keys = win::readProfileString(text, section, std::nullopt, "", size);
        require(keys.count == keys.text.size() && keys.count + 1 <= std::max(size, 1u));
    }
}

struct Probe {
    std::string section;
    std::string key;
    std::optional<std::string> before;  // what the text as given holds
};

// Every probe other than (section, key) reads in the new text what it read before.
void checkOthersUnchanged(std::string_view after, const std::vector<Probe>& probes,
                          std::string_view section, std::optional<std::string_view> key)
{
    for (const Probe& probe : probes) {
        if (sameName(probe.section, section) && (!key || sameName(probe.key, *key)))
            continue;
        require(win::findProfileValue(after, probe.section, probe.key) == probe.before);
    }
}

std::string_view textAfter(std::string_view text, const win::ProfileEdit& edit)
{
    return edit.status == win::ProfileEditStatus::Changed ? std::string_view(edit.text) : text;
}

void checkWrites(std::string_view text, const std::vector<Probe>& probes, const Probe& target)
{
    constexpr std::string_view value = "fuzz value";

    win::ProfileEdit set = win::editProfileText(text, target.section, target.key, value);
    if (set.status != win::ProfileEditStatus::Refused) {
        std::string_view after = textAfter(text, set);
        require(win::findProfileValue(after, target.section, target.key) == std::string(value));
        checkOthersUnchanged(after, probes, target.section, target.key);
    }

    win::ProfileEdit removeKey =
        win::editProfileText(text, target.section, target.key, std::nullopt);
    if (removeKey.status != win::ProfileEditStatus::Refused) {
        std::string_view after = textAfter(text, removeKey);
        require(!win::findProfileValue(after, target.section, target.key));
        checkOthersUnchanged(after, probes, target.section, target.key);
    }

    win::ProfileEdit removeSection =
        win::editProfileText(text, target.section, std::nullopt, std::nullopt);
    if (removeSection.status != win::ProfileEditStatus::Refused) {
        std::string_view after = textAfter(text, removeSection);
        for (const std::string& name : win::profileSectionNames(after))
            require(!sameName(name, target.section));
        checkOthersUnchanged(after, probes, target.section, std::nullopt);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Names the text itself uses, so that the fuzzer reaches real keys, and a few of ours.
    std::vector<std::string> sections = {"preferences", "s"};
    std::vector<std::string> keys = {"k", "Address"};
    const std::vector<std::string> found = win::profileSectionNames(text);
    if (!found.empty()) {
        sections.push_back(found.front());
        sections.push_back(found.back());
        const std::vector<std::string> foundKeys = win::profileKeyNames(text, found.front());
        if (!foundKeys.empty()) {
            keys.push_back(foundKeys.front());
            keys.push_back(foundKeys.back());
        }
    }

    std::vector<Probe> probes;
    for (const std::string& section : sections)
        for (const std::string& key : keys)
            probes.push_back({section, key, win::findProfileValue(text, section, key)});

    for (const Probe& probe : probes)
        checkRead(text, probe.section, probe.key, probe.before);
    checkLists(text, sections.back());
    // Writes to our own names and to the text's first and last section.
    for (size_t i = 0; i < probes.size(); i += keys.size() + 1)
        checkWrites(text, probes, probes[i]);
    checkWrites(text, probes, probes.back());
    return 0;
}
