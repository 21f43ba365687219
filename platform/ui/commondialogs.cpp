/*
 * Parses filter texts, decides which files a filter lists and what name a file dialog returns, and
 * routes the three dialogs through one replaceable backend kept in a function-local static slot.
 * The slot is filled with the Qt backend on first use; setCommonDialogBackend swaps another in and
 * returns the old one. showFileDialog applies the default-extension rule after the backend
 * answers, so a fake backend and the real one give the same final path.
 */
#include "platform/ui/commondialogs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace ui {

std::unique_ptr<CommonDialogBackend> makeQtCommonDialogBackend();

namespace {

std::unique_ptr<CommonDialogBackend>& commonDialogSlot()
{
    static std::unique_ptr<CommonDialogBackend> backend = makeQtCommonDialogBackend();
    return backend;
}

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// "*" any run of characters, "?" one character, the rest compared without regard to case.
bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    // A greedy match with one backtrack point: starP and starN remember the last "*" and the name
    // position it was tried at; on a mismatch the star takes one more character and matching
    // resumes just after it. Example: "*.txt" against "a.txt": the star first takes nothing, "."
    // fails against "a", so the star takes "a" and ".txt" then matches.
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars can match an empty rest, so "abc*" matches "abc"; any other pattern left over
    // means no match.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool patternMatches(const std::string& pattern, const std::string& name)
{
    // "*.*" is every name, with an extension or without, as in the original's dialogs.
    if (pattern == "*.*")
        return true;
    // Any other pattern goes through the wildcard match, so "*.txt" needs the dot in the name
    // while "*" alone takes every name.
    return wildcardMatch(pattern, name);
}

// The part after the last "/", or the whole path when it has none; a path ending in "/" gives "".
std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A regular file with any execute bit (owner, group or other); a failed stat, a directory or a
// missing file is no program.
bool isProgramFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// Strips only blanks, not tabs, from both ends; a text of blanks alone becomes "".
std::string trimmed(std::string text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

// Splits on every "|" first, keeping empty pieces, then pairs them as caption and patterns.
// Example: "Text (*.txt;*.log)|*.txt; *.log|" gives the pieces "Text (*.txt;*.log)", "*.txt;
// *.log" and ""; the first pair becomes one filter with patterns "*.txt" and "*.log", and the lone
// "" is dropped.
std::vector<FileFilter> parseFileFilter(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The "<=" lets an empty text or a trailing "|" add a final empty piece; the loop ends at the
    // break once no "|" remains.
    while (start <= text.size()) {
        const auto bar = text.find('|', start);
        const auto end = bar == std::string::npos ? text.size() : bar;
        parts.push_back(text.substr(start, end - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::vector<FileFilter> filters;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        const std::string& caption = parts[i];
        // A caption with no patterns after it becomes a filter with an empty pattern list, which
        // filterShows treats as showing every file.
        const std::string patterns = i + 1 < parts.size() ? parts[i + 1] : std::string{};
        if (caption.empty() && patterns.empty())
            continue;  // the end of the text
        FileFilter filter{caption, {}};
        std::size_t from = 0;
        while (from <= patterns.size()) {
            const auto semicolon = patterns.find(';', from);
            const auto to = semicolon == std::string::npos ? patterns.size() : semicolon;
            // Blank pieces between semicolons ("*.a;;*.b") are dropped.
            std::string pattern = trimmed(patterns.substr(from, to - from));
            if (!pattern.empty())
                filter.patterns.push_back(std::move(pattern));
            if (semicolon == std::string::npos)
                break;
            from = semicolon + 1;
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

bool offersPrograms(const FileFilter& filter)
{
    // The comparison folds case, so "*.EXE" counts, but "*.ex?" and "*.*" do not.
    return std::any_of(filter.patterns.begin(), filter.patterns.end(), [](const std::string& p) {
        std::string folded = p;
        std::transform(folded.begin(), folded.end(), folded.begin(), lower);
        return folded == "*.exe";
    });
}

bool filterShows(const FileFilter& filter, const std::string& path)
{
    // With an empty pattern list every file shows; otherwise the patterns are tried on the bare
    // name, and only when none matches is the file stat'ed for the programs rule.
    const std::string name = nameOf(path);
    if (filter.patterns.empty())
        return true;
    for (const std::string& pattern : filter.patterns) {
        if (patternMatches(pattern, name))
            return true;
    }
    return offersPrograms(filter) && isProgramFile(path);
}

std::string withDefaultExtension(const std::string& path, const std::string& defaultExt)
{
    const std::string name = nameOf(path);
    // Only the final name is searched for a dot, so a dot in a folder name ("/a.b/readme") does
    // not stop the extension; a name with a dot anywhere, even a leading one (".profile"), is
    // returned as it is.
    if (defaultExt.empty() || name.empty() || name.find('.') != std::string::npos)
        return path;
    // A Linux program has no extension: the name it has is its whole name.
    if (isProgramFile(path))
        return path;
    return path + "." + defaultExt;
}

std::unique_ptr<CommonDialogBackend> setCommonDialogBackend(std::unique_ptr<CommonDialogBackend> backend)
{
    if (!backend)
        backend = makeQtCommonDialogBackend();
    // The swap leaves the old backend in the parameter, which is returned. The slot's initialiser
    // runs on this first call, so the Qt backend is made even when a test installs its own before
    // any dialog is shown.
    std::swap(commonDialogSlot(), backend);
    return backend;
}

std::optional<FileDialogAnswer> showFileDialog(const FileDialogRequest& request)
{
    std::optional<FileDialogAnswer> answer = commonDialogSlot()->fileDialog(request);
    // A cancelled dialog's empty answer passes through untouched, and the backend's filter index
    // is kept as given.
    if (answer)
        answer->path = withDefaultExtension(answer->path, request.defaultExt);
    return answer;
}

std::optional<FontDialogAnswer> showFontDialog(const FontDialogRequest& request)
{
    return commonDialogSlot()->fontDialog(request);
}

std::optional<PrintDialogAnswer> showPrintDialog(const PrintDialogRequest& request)
{
    return commonDialogSlot()->printDialog(request);
}

}  // namespace ui
