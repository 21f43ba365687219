/*
 * Makes a fresh folder under the temporary folder, hands out paths inside it and removes it with
 * its contents on destruction. When there is no temporary folder or mkdtemp fails, m_path stays
 * empty and file() gives bare names.
 */
#include "platform/runtime/private_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace vb {

PrivateFolder::PrivateFolder(std::string_view prefix)
{
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) return;
    // mkdtemp replaces the trailing six X's in place, so the pattern must be a writable buffer.
    std::string pattern = (temp / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700 whatever the umask says.
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
}

PrivateFolder::~PrivateFolder()
{
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string PrivateFolder::file(std::string_view name) const
{
    return m_path.empty() ? std::string(name) : m_path + "/" + std::string(name);
}

}  // namespace vb
