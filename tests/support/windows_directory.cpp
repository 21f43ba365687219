/*
 * Redirects the Windows and system directory lookups to test folders by installing a
 * FixedDirectories backend through win::setDirectoryBackend. WindowsDirectoryGuard keeps the
 * backend it replaced and reinstalls it when destroyed, so guards nest when destroyed in reverse
 * order. TempWindowsDirectory makes a unique folder with a system32 subfolder and guards both. On
 * destruction it restores the backend before deleting the tree; file, write and read all build
 * paths as folder, slash, name.
 */
#include "tests/support/windows_directory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace testsupport {
namespace {

// Answers the same two strings on every call, fixed at construction.
class FixedDirectories final : public win::DirectoryBackend {
public:
    FixedDirectories(std::string windows, std::string system)
        : m_windows(std::move(windows)), m_system(std::move(system))
    {
    }
    std::string windowsDirectory() const override { return m_windows; }
    std::string systemDirectory() const override { return m_system; }

private:
    std::string m_windows;
    std::string m_system;
};

// mkdtemp rewrites the trailing XXXXXX in place, so the pattern is copied into a writable
// NUL-terminated buffer, and the rewritten buffer is the returned path; failure throws.
std::string makeTempFolder()
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/bulwark-windows-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("cannot create a temporary Windows directory");
    return buffer.data();
}

}  // namespace

// setDirectoryBackend hands back the backend it replaced, kept so the destructor can put it back.
WindowsDirectoryGuard::WindowsDirectoryGuard(std::string windows, std::string system)
    : m_previous(win::setDirectoryBackend(
          std::make_unique<FixedDirectories>(std::move(windows), std::move(system))))
{
}

WindowsDirectoryGuard::~WindowsDirectoryGuard()
{
    win::setDirectoryBackend(std::move(m_previous));
}

TempWindowsDirectory::TempWindowsDirectory() : m_path(makeTempFolder())
{
    std::filesystem::create_directory(systemPath());
    m_guard = std::make_unique<WindowsDirectoryGuard>(m_path, systemPath());
}

TempWindowsDirectory::~TempWindowsDirectory()
{
    // The guard goes first, so the earlier backend is back before the folder it named disappears.
    m_guard.reset();
    // Removal errors are swallowed; the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempWindowsDirectory::file(std::string_view name) const
{
    return m_path + "/" + std::string(name);
}

void TempWindowsDirectory::write(std::string_view name, std::string_view content) const
{
    // Binary mode keeps the bytes unchanged and trunc drops longer earlier content; a failed open
    // or write leaves the stream bad, which throws.
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file(name));
}

std::string TempWindowsDirectory::read(std::string_view name) const
{
    std::ifstream in(file(name), std::ios::binary);
    // If the open failed the iterator range is empty, so the result is an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testsupport
