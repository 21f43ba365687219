#pragma once
// The running executable and the shared objects loaded beside it, as the original's module
// services saw them. A module handle is the address where the module's first segment is mapped:
// stable for the life of the process, never 0, and the same for every caller. Names compare
// case-insensitively, as module names do on the original's file systems.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// A module handle; 0 names no module (or, where a call says so, the running executable).
using HMODULE = std::uintptr_t;

struct LoadedModule {
    HMODULE handle = 0;
    std::string path;      // full path as the module was loaded
    std::string realPath;  // the file behind it once links are resolved; may equal path
};

// The full file name of a module, cut to bufferSize - 1 bytes as the original cuts it into a
// buffer of that size (never inside a UTF-8 character); its size is the count the original
// returns. Handle 0 is the running executable; a handle of no loaded module gives "".
std::string GetModuleFileName(HMODULE module, uint32_t bufferSize);

// The handle of a loaded module whose file name (or full path, when name holds a "/") matches
// name case-insensitively, under the name it was loaded by or the file it resolves to; 0 when
// no such module is loaded. An empty name is the running executable.
HMODULE GetModuleHandle(std::string_view name);

// Where the module list comes from; the default asks the dynamic loader and /proc/self/exe.
class ModuleBackend {
public:
    virtual ~ModuleBackend() = default;
    // Every module of this process, the running executable first.
    virtual std::vector<LoadedModule> modules() = 0;
};

// Installs a backend (nullptr restores the loader's) and returns the one in use before.
std::unique_ptr<ModuleBackend> setModuleBackend(std::unique_ptr<ModuleBackend> backend);

}  // namespace win
