#pragma once
// The Windows directory and the system directory: two folders of ours that stand in for the
// places where the original kept its settings files, its knowledge-base index and its helper
// programs. Asking for them never creates them.
//
// Windows directory: $BULWARK_WINDIR when set and not empty, else
//                    $XDG_CONFIG_HOME/tarnwick-bulwark/windows (~/.config/... when that is unset).
// System directory:  $BULWARK_SYSDIR when set and not empty, else <Windows directory>/system32.
// Answers carry no trailing "/" (except the root itself).

#include <cstdint>
#include <memory>
#include <string>

namespace win {

// The Windows directory, as a path without a trailing "/".
std::string GetWindowsDirectory();

// The system directory, as a path without a trailing "/".
std::string GetSystemDirectory();

// What a call with a caller's buffer gives: the folder and the count the original reports.
struct DirectoryAnswer {
    std::string text;     // the folder; empty when it did not fit
    uint32_t count = 0;   // characters copied, or the size needed (terminator included) when
                          // the folder did not fit
};

// The Windows directory read into a buffer of bufferSize characters: when the folder and its
// terminator fit, the folder and its length; otherwise nothing and the size needed, as the
// original does (a folder cut short would silently name another folder).
DirectoryAnswer GetWindowsDirectory(uint32_t bufferSize);

// The system directory read into a buffer of bufferSize characters; as GetWindowsDirectory.
DirectoryAnswer GetSystemDirectory(uint32_t bufferSize);

// Where the two folders come from; the default reads the environment at every call.
class DirectoryBackend {
public:
    virtual ~DirectoryBackend() = default;
    virtual std::string windowsDirectory() const = 0;
    virtual std::string systemDirectory() const = 0;
};

// Installs a backend (nullptr restores the environment's) and returns the one in use before.
std::unique_ptr<DirectoryBackend> setDirectoryBackend(std::unique_ptr<DirectoryBackend> backend);

}  // namespace win
