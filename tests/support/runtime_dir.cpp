/*
 * Makes a new folder under /tmp and points XDG_RUNTIME_DIR at it while the object lives. On
 * destruction it restores the earlier value (or unsets the variable) and deletes the folder with
 * everything in it.
 */
#include "tests/support/runtime_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

ScopedRuntimeDir::ScopedRuntimeDir()
{
    if (const char* previous = std::getenv("XDG_RUNTIME_DIR"))
        m_previous = previous;
    // Short, under /tmp: socket paths inside it must fit a sockaddr_un.
    char pattern[] = "/tmp/bulwark-rt-XXXXXX";
    // mkdtemp replaces the X's in place, so afterwards pattern holds the new folder's path.
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("cannot make a runtime folder under /tmp");
    m_path = pattern;
    setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
}

ScopedRuntimeDir::~ScopedRuntimeDir()
{
    if (m_previous)
        setenv("XDG_RUNTIME_DIR", m_previous->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace testsupport
