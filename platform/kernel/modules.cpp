/*
 * Lists the process's loaded objects through a replaceable backend in a static slot, by default
 * walking the dynamic loader's list, and answers module queries from that list. Each query fetches
 * a fresh list, so nothing is kept between calls. GetModuleFileName looks a module up by handle
 * and cuts its path to the buffer. GetModuleHandle matches by file name, or by full path when the
 * name holds a slash, against both the loaded and the resolved path.
 */
#include "platform/kernel/modules.h"

#include "platform/kernel/textcut.h"

#include <link.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <system_error>

namespace win {

namespace {

std::string executablePath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty path on failure makes visit leave the main program out of the list.
    return ec ? std::string{} : path.string();
}

std::string resolved(const std::string& path)
{
    std::error_code ec;
    auto real = std::filesystem::canonical(path, ec);
    // A path that cannot be canonicalised stays as loaded, so realPath then equals path.
    return ec ? path : real.string();
}

// The loader knows every object it mapped, under the name it found it by (the link name, as
// the program asked for it), which /proc/self/maps would only show resolved.
class LoaderModuleBackend final : public ModuleBackend {
public:
    std::vector<LoadedModule> modules() override
    {
        std::vector<LoadedModule> found;
        // dl_iterate_phdr calls visit once per object; visit always returns 0, so the walk goes on
        // to the last object.
        dl_iterate_phdr(&LoaderModuleBackend::visit, &found);
        return found;
    }

private:
    static int visit(dl_phdr_info* info, size_t, void* data)
    {
        auto& found = *static_cast<std::vector<LoadedModule>*>(data);
        // The first segment's address, not the load bias: the bias is 0 for an executable
        // linked at a fixed address, and a handle must never be 0.
        ElfW(Addr) lowest = std::numeric_limits<ElfW(Addr)>::max();
        // Example: an executable with bias 0 whose first PT_LOAD is at 0x400000 gets handle
        // 0x400000, not 0.
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
            if (info->dlpi_phdr[i].p_type == PT_LOAD)
                lowest = std::min(lowest, info->dlpi_phdr[i].p_vaddr);
        }
        // An object with no loadable segment gets no entry.
        if (lowest == std::numeric_limits<ElfW(Addr)>::max())
            return 0;
        LoadedModule module;
        module.handle = static_cast<HMODULE>(info->dlpi_addr + lowest);
        // The loader reports the main program first and without a name.
        std::string name = info->dlpi_name ? info->dlpi_name : "";
        module.path = found.empty() && name.empty() ? executablePath() : name;
        if (module.path.empty())
            return 0;
        // Only absolute paths are canonicalised; a bare or relative name would otherwise resolve
        // against the current directory.
        module.realPath = module.path.front() == '/' ? resolved(module.path) : module.path;
        found.push_back(std::move(module));
        return 0;
    }
};

std::unique_ptr<ModuleBackend>& moduleSlot()
{
    static std::unique_ptr<ModuleBackend> backend = std::make_unique<LoaderModuleBackend>();
    return backend;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view fileNameOf(std::string_view path)
{
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool moduleNameMatches(const LoadedModule& module, std::string_view name)
{
    // Example: "libfoo.so" is compared with the last component of each path, "/usr/lib/libfoo.so"
    // with the whole path.
    bool byPath = name.find('/') != std::string_view::npos;
    for (const std::string& candidate : {module.path, module.realPath}) {
        std::string_view compared = byPath ? std::string_view{candidate} : fileNameOf(candidate);
        if (!candidate.empty() && equalsIgnoringCase(compared, name))
            return true;
    }
    return false;
}

}  // namespace

std::string GetModuleFileName(HMODULE module, uint32_t bufferSize)
{
    auto modules = moduleSlot()->modules();
    auto found = std::find_if(modules.begin(), modules.end(), [&](const LoadedModule& m) {
        return m.handle == module;
    });
    // Handle 0 selects the first module, which the backend lists as the running executable.
    if (module == 0 && !modules.empty())
        found = modules.begin();
    if (found == modules.end())
        return {};
    return cutToBuffer(found->path, bufferSize);
}

HMODULE GetModuleHandle(std::string_view name)
{
    auto modules = moduleSlot()->modules();
    // An empty name gives the first module's handle, or 0 when the list is empty.
    if (name.empty())
        return modules.empty() ? 0 : modules.front().handle;
    for (const auto& module : modules) {
        if (moduleNameMatches(module, name))
            return module.handle;
    }
    return 0;
}

std::unique_ptr<ModuleBackend> setModuleBackend(std::unique_ptr<ModuleBackend> backend)
{
    if (!backend)
        backend = std::make_unique<LoaderModuleBackend>();
    // After the swap, backend holds the one that was installed, which is handed back to the
    // caller.
    moduleSlot().swap(backend);
    return backend;
}

}  // namespace win
