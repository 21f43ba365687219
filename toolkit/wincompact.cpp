/*
 * Implements the helper module: Windows version tests derived from one version word, the system
 * folders and the executable's folder as text, the splitting of a path for a program about to
 * start, and a file search across the system folders. The forms that take a word hold the logic;
 * the forms without arguments pass them win::GetVersion. Folder results go through
 * withTrailingSlash and joined, so returned directories end in "/", while appPath strips it.
 */
#include "toolkit/wincompact.h"

#include "platform/kernel/directories.h"
#include "platform/kernel/drives.h"
#include "platform/kernel/sysinfo.h"
#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/runtime/files.h"
#include "platform/runtime/trap.h"
#include "reporter/reporter.h"
#include "toolkit/pclasscodedialog.h"

#include <limits>
#include <vector>

namespace {

constexpr uint32_t kWin95FamilyBit = 0x80000000u;

uint32_t majorOf(uint32_t versionWord)
{
    // Low byte only: both 0x00000004 and 0x80000004 give 4.
    return versionWord & 0xFF;
}

// A folder as the original's directory texts carry it: ending in the separator, and the
// separator alone for a folder the system did not report.
std::string withTrailingSlash(const win::DirectoryAnswer& answer)
{
    // A count of 0 means the system reported no folder, so the text is ignored and the result is
    // "/" alone.
    std::string folder = answer.count > 0 ? answer.text : std::string{};
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// The folder and a name inside it, with one "/" between them.
std::string joined(const std::string& folder, const std::string& name)
{
    // An empty folder still gets the separator: joined("", "a") gives "/a".
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

}  // namespace

// ---- version tests -------------------------------------------------------------------------

bool IsWin31()
{
    return false;
}

bool IsWFW()
{
    return false;
}

bool IsWinNT4(uint32_t versionWord)
{
    // 0x00000004 passes; 0x80000004 fails because bit 31 is set.
    return majorOf(versionWord) == 4 && (versionWord & kWin95FamilyBit) == 0;
}

bool IsWin95(uint32_t versionWord)
{
    // Bit 31 is not tested, so an NT 4 word passes too.
    return majorOf(versionWord) == 4;
}

bool IsWinNT3(uint32_t versionWord)
{
    // Every major version other than 4 lands in this branch: 3, and also 5 or higher, count as NT
    // 3.
    if (IsWin95(versionWord))
        return false;
    return !IsWinNT4(versionWord);
}

bool IsWinNT(uint32_t versionWord)
{
    return IsWinNT3(versionWord) || IsWinNT4(versionWord);
}

bool IsOldWindows(uint32_t versionWord)
{
    // Every word whose major is not 4 satisfies IsWinNT3, so this result is false for every word.
    return !IsWin95(versionWord) && !IsWinNT(versionWord);
}

bool IsWinNT4() { return IsWinNT4(win::GetVersion()); }
bool IsWin95() { return IsWin95(win::GetVersion()); }
bool IsWinNT3() { return IsWinNT3(win::GetVersion()); }
bool IsWinNT() { return IsWinNT(win::GetVersion()); }
bool IsOldWindows() { return IsOldWindows(win::GetVersion()); }

double WinVersion(uint32_t versionWord)
{
    // NT 4 is tested before Win95 because IsWin95 also holds on NT 4, which would otherwise read
    // as 3.95.
    if (IsWin31())
        return 3.1;
    if (IsWFW())
        return 3.11;
    if (IsWinNT3(versionWord))
        return 3.51;
    if (IsWinNT4(versionWord))
        return 4;
    if (IsWin95(versionWord))
        return 3.95;
    return 0;
}

std::string WinName(uint32_t versionWord)
{
    if (IsWin31())
        return "Windows 3.1";
    if (IsWFW())
        return "Windows for Workgroups 3.11";
    if (IsWinNT3(versionWord))
        return "Windows NT 3";
    if (IsWinNT4(versionWord))
        return "Windows NT 4";
    if (IsWin95(versionWord))
        return "Windows 95";
    return "Windows";
}

double WinVersion() { return WinVersion(win::GetVersion()); }
std::string WinName() { return WinName(win::GetVersion()); }

std::string WinType()
{
    return "32-bit Windows";
}

// ---- directories and application facts ----------------------------------------------------

std::string GetSystemDir()
{
    return withTrailingSlash(win::GetSystemDirectory(256));
}

std::string GetWindowsDir()
{
    return withTrailingSlash(win::GetWindowsDirectory(256));
}

std::string appPath()
{
    std::string result;
    // On a run-time error, the handler reports it under "WINFUNC" and "appPath", and result is
    // returned as far as the steps had set it.
    vb::TrapRunner trap([] {
        bwcERROR("WINFUNC", "appPath");
        return vb::Resume::ExitPart;
    });
    trap.run({
        {0, [&] { result = vb::App().Path; }},
        {0, [&] {
             // Strips one trailing "/": an executable folder of "/" gives "".
             if (!result.empty() && result.back() == '/')
                 result.pop_back();
         }},
    });
    return result;
}

void FixHelpFile()
{
    vb::AppFacts& app = vb::App();
    // Only the help file's own name is kept: Path "/opt/tool" with HelpFile "docs/tool.hlp" gives
    // "/opt/tool/tool.hlp".
    app.HelpFile = joined(app.Path, ExtractFileName(app.HelpFile));
}

std::string ProductSuffix()
{
    return {};
}

std::string ProductDescription()
{
    return vb::App().FileDescription;
}

// ---- path text helpers ----------------------------------------------------------------------

std::string ExtractFileName(const std::string& path)
{
    const auto slash = path.rfind('/');
    // "/a/b.txt" gives "b.txt"; a path ending in "/" gives "".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractDir(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // The root folder is a folder of its own; the text before its "/" would name none.
    if (slash == 0)
        return "/";
    // "/a/b.txt" gives "/a".
    return path.substr(0, slash);
}

int16_t LastInStr(const std::string& text, const std::string& character)
{
    // An empty character text also gives 0.
    if (character.size() != 1)
        return 0;
    const auto at = text.rfind(character[0]);
    if (at == std::string::npos)
        return 0;
    // A position of 32768 or more cannot be returned, so error 6 is raised instead of wrapping.
    if (at + 1 > static_cast<std::size_t>(std::numeric_limits<int16_t>::max()))
        vb::raiseError(6);  // the position does not fit the 16-bit result
    // rfind counts from 0, so 1 is added: "a/b/c" with "/" gives 4.
    return static_cast<int16_t>(at + 1);
}

void SplitPath(std::string& path, std::string& drive, std::string& dir)
{
    try {
        const bool hasSlash = path.find('/') != std::string::npos;
        bool absolute = !path.empty() && path.front() == '/';
        // A relative path is joined to the current folder first: "sub/p" under "/home/u" becomes
        // "/home/u/sub/p".
        if (hasSlash && !absolute) {
            path = joined(vb::CurDir(), path);
            absolute = true;
        }
        const auto last = path.rfind('/');
        std::string file;
        if (absolute) {
            drive = win::driveRootOf(path);
            file = path.substr(last + 1);
            // last == 0 means the file sits in the root, whose folder is "/" itself.
            dir = last == 0 ? std::string{"/"} : path.substr(0, last);
        } else {
            drive = win::driveRootOf(vb::CurDir());
            file = path;
        }
        if (!hasSlash)
            dir = appPath();
        // A file in the root of its drive: the program starts in the current folder.
        if (drive == dir)
            dir = vb::CurDir();
        // "/" itself is kept; only a longer dir loses its trailing "/".
        if (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        // path becomes the bare name only here. An earlier error leaves path whole, though a
        // relative path may already have been joined to the current folder.
        path = file;
    } catch (const vb::RuntimeError&) {
        // The arguments keep what they held when the error arose.
    }
}

std::string FindFile(const std::string& dir, const std::string& file)
{
    // The short form of a long folder name is what gets searched, yet a hit in that folder still
    // returns dir as passed.
    const std::string searched = IsLongName(dir) ? DialogService().LongToShort(dir) : dir;
    // The list order is the search order. joined(searched, "") gives searched with exactly one
    // trailing "/".
    std::vector<std::string> folders{GetWindowsDir(), GetSystemDir(), joined(searched, "")};
    if (IsWinNT()) {
        std::string system = GetSystemDir();
        // Drops the trailing "/" so "32/" attaches to the folder name: "/sys/" becomes "/sys32/".
        system.pop_back();
        folders.push_back(system + "32/");
    }
    const std::string name = ExtractFileName(file);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (FileExists(folders[i] + name))
            return i == 2 ? joined(dir, name) : folders[i] + name;
    }
    // When nothing is found, file comes back unchanged, including any folders it names.
    return file;
}
