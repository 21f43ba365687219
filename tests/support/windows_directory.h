#pragma once
// Points the Windows and system directories at folders of a test's choosing, so that profile
// files named bare, helper programs and knowledge-base files are looked for there.

#include <memory>
#include <string>
#include <string_view>

#include "platform/kernel/directories.h"

namespace testsupport {

// While it lives, GetWindowsDirectory and GetSystemDirectory answer the given folders.
class WindowsDirectoryGuard {
public:
    WindowsDirectoryGuard(std::string windows, std::string system);
    ~WindowsDirectoryGuard();
    WindowsDirectoryGuard(const WindowsDirectoryGuard&) = delete;
    WindowsDirectoryGuard& operator=(const WindowsDirectoryGuard&) = delete;

private:
    std::unique_ptr<win::DirectoryBackend> m_previous;
};

// A fresh temporary folder as the Windows directory, with "system32" in it as the system
// directory, while it lives; it is removed with everything in it afterwards.
class TempWindowsDirectory {
public:
    TempWindowsDirectory();
    ~TempWindowsDirectory();
    TempWindowsDirectory(const TempWindowsDirectory&) = delete;
    TempWindowsDirectory& operator=(const TempWindowsDirectory&) = delete;

    // The Windows directory.
    const std::string& path() const { return m_path; }
    // The system directory.
    std::string systemPath() const { return m_path + "/system32"; }
    // The path of a file in the Windows directory.
    std::string file(std::string_view name) const;
    // Creates or overwrites a file in the Windows directory with exactly these bytes.
    void write(std::string_view name, std::string_view content) const;
    // A file's bytes; empty when it cannot be read.
    std::string read(std::string_view name) const;

private:
    std::string m_path;
    std::unique_ptr<WindowsDirectoryGuard> m_guard;
};

}  // namespace testsupport
