/*
 * Turns a declared library name into candidate files and binds one routine from it on demand.
 * libraryFileNames gives the spellings to try. LazySymbol::resolve joins those spellings to the
 * executable's folder and the system directory, opens the first regular file that loads, falls
 * back to the loader's own search, then looks up the entry. Handle and address stay in the
 * LazySymbol, so later calls return at once, and the destructor closes what was opened.
 */
#include "platform/automation/declared.h"

#include "platform/kernel/directories.h"
#include "platform/runtime/app.h"
#include "platform/runtime/err.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace vb {

namespace {

std::string lower(std::string text)
{
    // Each char goes through unsigned char before tolower, because tolower is undefined for
    // negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void addOnce(std::vector<std::string>& names, std::string name)
{
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(std::move(name));
    }
}

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string joined(const std::string& folder, const std::string& name)
{
    // An empty folder gives an empty name, which addOnce drops, so an unknown folder adds no
    // candidate.
    if (folder.empty()) {
        return {};
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::vector<std::string> libraryFileNames(const std::string& library)
{
    std::vector<std::string> names;
    std::string base = library;
    const std::string lowered = lower(library);
    // For "Remote.DLL" the base becomes "Remote" and the names are "Remote.DLL", "libRemote.so",
    // "remote.dll" and "libremote.so". A name that is just ".dll" (four characters) is kept whole.
    if (lowered.size() > 4 && lowered.compare(lowered.size() - 4, 4, ".dll") == 0) {
        base.resize(base.size() - 4);
    }
    addOnce(names, library);
    addOnce(names, "lib" + base + ".so");
    addOnce(names, lower(library));
    addOnce(names, "lib" + lower(base) + ".so");
    return names;
}

LazySymbol::~LazySymbol()
{
    if (m_handle) {
        ::dlclose(m_handle);
    }
}

void* LazySymbol::resolve()
{
    if (m_address) {
        return m_address;
    }
    if (!m_handle) {
        std::vector<std::string> candidates;
        if (m_library.find('/') != std::string::npos) {
            candidates.push_back(m_library);
        } else {
            const std::vector<std::string> names = libraryFileNames(m_library);
            for (const std::string& folder : {App().Path, win::GetSystemDirectory()}) {
                for (const std::string& name : names) {
                    addOnce(candidates, joined(folder, name));
                }
            }
        }
        // Set when a file exists but dlopen refuses it, so that 48 is raised instead of 53 if
        // nothing loads.
        bool foundUnloadable = false;
        for (const std::string& path : candidates) {
            if (!isRegularFile(path)) {
                continue;
            }
            m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (m_handle) {
                break;
            }
            foundUnloadable = true;
        }
        if (!m_handle && m_library.find('/') == std::string::npos) {
            // The loader's own path (LD_LIBRARY_PATH, its cache, the standard folders): only a
            // bare file name, so the loader searches and nothing is taken from the working folder.
            for (const std::string& name : libraryFileNames(m_library)) {
                m_handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (m_handle) {
                    break;
                }
            }
        }
        if (!m_handle) {
            raiseError(foundUnloadable ? 48 : 53);
        }
    }
    // The handle may come from an earlier call whose dlsym failed; in that case the library is not
    // searched again, and only the lookup is retried.
    m_address = ::dlsym(m_handle, m_entry.c_str());
    if (!m_address) {
        raiseError(453);
    }
    return m_address;
}

}  // namespace vb
