#pragma once
// A private runtime folder for one test: XDG_RUNTIME_DIR points at a new folder (mode 0700)
// while the object lives, so the windows a test registers, and the processes it starts, meet in
// a registry of their own. The old value comes back and the folder goes at the end.

#include <optional>
#include <string>

namespace testsupport {

class ScopedRuntimeDir {
public:
    ScopedRuntimeDir();
    ~ScopedRuntimeDir();
    ScopedRuntimeDir(const ScopedRuntimeDir&) = delete;
    ScopedRuntimeDir& operator=(const ScopedRuntimeDir&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::optional<std::string> m_previous;
};

}  // namespace testsupport
