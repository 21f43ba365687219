/*
 * Makes a uniquely named folder under the system's temporary folder with mkdtemp, and removes it
 * recursively when the object goes.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

TempFolder::TempFolder(std::string_view prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder " + pattern + ": " +
                                 std::generic_category().message(errno));
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    // Removal errors are swallowed so that the destructor never throws; a folder that can't be
    // removed stays behind.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace testsupport
