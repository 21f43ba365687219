#pragma once
// A folder of a test's own under the system's temporary folder: made with a unique name, so that
// two runs on one machine never share (or delete) each other's, and removed with everything in
// it when the object goes.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace testsupport {

class TempFolder {
public:
    // Makes "<prefix>-XXXXXX" under the temporary folder; throws std::runtime_error when it can't.
    explicit TempFolder(std::string_view prefix = "bulwark-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The path of an entry inside the folder.
    std::filesystem::path operator/(const std::filesystem::path& name) const
    {
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};

// Makes a folder the current folder for as long as the object lives.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder)
        : m_saved(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_saved, ignored);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path m_saved;
};

}  // namespace testsupport
