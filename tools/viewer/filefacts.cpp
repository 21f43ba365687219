#include "tools/viewer/filefacts.h"

#include "platform/runtime/files.h"
#include "platform/runtime/format.h"
#include "platform/runtime/text.h"
#include "toolkit/wincompact.h"

namespace stampview {

std::string fileFacts(const std::string& path)
{
    // Each fact is read before anything is joined, so that a fact that fails leaves no half
    // block behind.
    const std::string name = ExtractFileName(path);
    const std::string version = GetFileVersion(path);
    const std::string stamp = vb::generalDateText(vb::FileDateTime(path));
    const std::string size = vb::Format(vb::FileLen(path), "###,###,###");
    // A Linux name may hold line breaks, which would add lines of the file's choosing to the
    // block: it is shown with "?" for its control characters.
    return "Filename: " + vb::printableName(name) + "\r\nVersion: " + version + "\r\nTime stamp: " + stamp +
           "\r\nSize: " + size;
}

std::string pathInFolder(const std::string& folder, const std::string& name)
{
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

bool ordinaryFileFound(const std::string& path) { return !vb::Dir(path, vb::vbNormal).empty(); }

}  // namespace stampview
