#include "platform/runtime/app.h"

#include <dirent.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/err.h"

namespace vb {

namespace {

// The running executable as Linux knows it: /proc/self/exe, and /proc for other processes.
class ProcAppBackend final : public AppBackend {
public:
    std::string executablePath() override
    {
        std::string path(4096, '\0');
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
        path.resize(static_cast<std::size_t>(n));
        return path;
    }

    // Another instance is a process of the same user whose image is the very same file (device
    // and inode, so a renamed or replaced file does not confuse it).
    bool otherInstanceRunning() override
    {
        struct stat self {};
        if (::stat("/proc/self/exe", &self) != 0) return false;
        const std::string ownPid = std::to_string(::getpid());
        const uid_t uid = ::getuid();

        DIR* proc = ::opendir("/proc");
        if (proc == nullptr) return false;
        bool found = false;
        while (dirent* entry = ::readdir(proc)) {
            const std::string_view name = entry->d_name;
            if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
            if (name == ownPid) continue;
            const std::string dir = "/proc/" + std::string(name);
            struct stat owner {};
            if (::stat(dir.c_str(), &owner) != 0 || owner.st_uid != uid) continue;
            struct stat image {};
            if (::stat((dir + "/exe").c_str(), &image) != 0) continue;
            if (image.st_dev == self.st_dev && image.st_ino == self.st_ino) {
                found = true;
                break;
            }
        }
        ::closedir(proc);
        return found;
    }

    // The lowest loadable segment of the main program, the first object the loader lists.
    std::uintptr_t imageBase() override
    {
        std::uintptr_t base = 0;
        ::dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void* data) -> int {
                auto* result = static_cast<std::uintptr_t*>(data);
                for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                    if (segment.p_type != PT_LOAD) continue;
                    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                    if (*result == 0 || start < *result) *result = start;
                }
                return 1;  // the main program only
            },
            &base);
        return base;
    }
};

struct AppState {
    std::unique_ptr<AppBackend> backend = std::make_unique<ProcAppBackend>();
    AppFacts facts;
    bool filled = false;
};

AppState& appState()
{
    static AppState s;
    return s;
}

// A replaced executable still runs; the kernel marks its old path, which is no part of the name.
std::string withoutDeletedMark(std::string path)
{
    constexpr std::string_view mark = " (deleted)";
    if (path.size() > mark.size() && path.ends_with(mark)) path.resize(path.size() - mark.size());
    return path;
}

AppFacts machineFacts(AppBackend& backend)
{
    AppFacts facts;
    const std::string path = withoutDeletedMark(backend.executablePath());
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        facts.Path = slash == 0 ? "/" : path.substr(0, slash);
        std::string name = path.substr(slash + 1);
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.resize(dot);
        facts.EXEName = name;
    }
    facts.Title = facts.EXEName;
    facts.PrevInstance = backend.otherInstanceRunning();
    // The original's handle is the 32-bit load address of the image.
    facts.hInstance = static_cast<int32_t>(static_cast<uint32_t>(backend.imageBase()));
    return facts;
}

struct EndState {
    std::vector<std::pair<int, std::function<void()>>> atEnd;
    int nextId = 1;
    EndHandler handler;
    bool ending = false;
};

EndState& endState()
{
    static EndState s;
    return s;
}

void flushOutput()
{
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
}

}  // namespace

AppFacts& App()
{
    AppState& s = appState();
    if (!s.filled) {
        s.facts = machineFacts(*s.backend);
        s.filled = true;
    }
    return s.facts;
}

void setAppFactsFromBuild(const BuildFacts& build)
{
    AppState& s = appState();
    AppFacts facts = machineFacts(*s.backend);
    if (!build.Title.empty()) facts.Title = build.Title;
    facts.ProductName = build.ProductName;
    facts.FileDescription = build.FileDescription;
    facts.LegalCopyright = build.LegalCopyright;
    facts.Major = build.Major;
    facts.Minor = build.Minor;
    facts.Revision = build.Revision;
    facts.HelpFile = build.HelpFile;
    s.facts = std::move(facts);
    s.filled = true;
    if (!build.ProjectName.empty()) SetProjectName(build.ProjectName);
}

std::unique_ptr<AppBackend> setAppBackend(std::unique_ptr<AppBackend> backend)
{
    if (!backend) backend = std::make_unique<ProcAppBackend>();
    return std::exchange(appState().backend, std::move(backend));
}

void End() { endProgram(0); }

void endProgram(int exitCode)
{
    EndState& s = endState();
    // End called from the at-end work itself finds that work already under way.
    const bool outermost = !s.ending;
    s.ending = true;
    // Only a test's end handler comes back out of here (by throwing); the next End must work.
    struct Reset {
        bool active;
        ~Reset()
        {
            if (active) endState().ending = false;
        }
    } reset{outermost};

    if (outermost) {
        const auto work = s.atEnd;  // a piece of work may remove itself
        for (auto it = work.rbegin(); it != work.rend(); ++it) {
            try {
                it->second();
            } catch (const std::exception&) {
                // One failing piece must not keep the others (closing files) from running.
            }
        }
    }
    flushOutput();
    if (const EndHandler handler = s.handler) handler(exitCode);
    ::_exit(exitCode);
}

int addAtEnd(std::function<void()> work)
{
    EndState& s = endState();
    const int id = s.nextId++;
    s.atEnd.emplace_back(id, std::move(work));
    return id;
}

void removeAtEnd(int id)
{
    std::erase_if(endState().atEnd, [id](const auto& entry) { return entry.first == id; });
}

EndHandler setEndHandler(EndHandler handler)
{
    return std::exchange(endState().handler, std::move(handler));
}

}  // namespace vb
