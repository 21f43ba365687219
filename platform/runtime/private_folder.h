#pragma once
// A folder only this user can enter, made afresh under the temporary folder for one short job
// (a mail's attachment, say) and removed with what is left in it when the object goes. A file of a
// fixed name in it can be neither planted nor pointed elsewhere by another user, and nothing of
// an earlier job whose file could not be deleted is picked up again.

#include <string>
#include <string_view>

namespace vb {

class PrivateFolder {
public:
    // Makes "<prefix>-XXXXXX" (mode 0700) under the temporary folder; empty() when it can't.
    explicit PrivateFolder(std::string_view prefix = "bulwark-mail");
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool empty() const { return m_path.empty(); }
    const std::string& path() const { return m_path; }

    // The path of a file of that name inside the folder; the bare name when there is no folder.
    std::string file(std::string_view name) const;

private:
    std::string m_path;
};

}  // namespace vb
