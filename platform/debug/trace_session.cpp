#include "platform/debug/trace_session.h"

#include "platform/debug/elf_symbols.h"
#include "platform/debug/exception_codes.h"
#include "platform/debug/memory_map.h"
#include "platform/debug/proc_status.h"
#include "platform/debug/scoped_fd.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <link.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

extern char** environ;

namespace win {

namespace {

using Clock = std::chrono::steady_clock;

// The linker's debug hook and its list of namespaces, as named in its dynamic symbol table.
constexpr const char* debugHookSymbol = "_dl_debug_state";
constexpr const char* debugListSymbol = "_r_debug";

constexpr std::uint8_t int3 = 0xCC;
// The link maps live in the traced program's memory, where a bug (or intent) can bend them: a
// walk stops at a node it has already passed, and keeps no more modules than a process can map.
// Every module needs a mapping of its own and the kernel allows 65530 by default.
constexpr std::size_t maxModules = 65536;
// What one call of the hook may add, so that a made-up list costs a bounded time and memory per
// call; a real dlopen brings a few hundred libraries at most, and a list longer than this is
// taken up over the following calls.
constexpr std::size_t maxNewModulesPerCall = 4096;
// The linker keeps at most this many namespaces.
constexpr int maxNamespaces = 16;
// How many link maps a walk reads between looks at a stop request.
constexpr std::size_t stopCheckInterval = 256;
// How long a stop waits for every thread to halt before it gives up on the ones left.
constexpr auto haltDeadline = std::chrono::seconds(5);
// How long the caller of stop waits for the tracer thread; a thread not done by then finishes
// detaching on its own, so the user interface never hangs on a traced program.
constexpr auto stopWait = std::chrono::milliseconds(800);

// The signal that wakes the tracer thread out of waitpid when a stop is asked for.
int kickSignal()
{
    return SIGRTMIN + 2;
}

void ignoreKick(int) {}

void installKickHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action{};
        action.sa_handler = ignoreKick;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: waitpid must return EINTR
        sigaction(kickSignal(), &action, nullptr);
    });
}

struct Module {
    std::uint64_t linkMap = 0;
    std::uint64_t loadBias = 0;
    std::uint64_t dynamic = 0;
    std::uint32_t handle = 0;
    std::string path;

    bool sameAs(const Module& other) const
    {
        return linkMap == other.linkMap && loadBias == other.loadBias && dynamic == other.dynamic;
    }
};

struct Process {
    pid_t id = 0;
    // Set at an exec under trace: only such a process reports its end.
    bool started = false;
    std::string image;
    std::uint64_t debugList = 0;  // the linker's r_debug; 0 for a static program
    std::uint64_t hook = 0;       // where the int3 sits
    bool armed = false;
    std::uint64_t originalWord = 0;  // the word at hook before the int3 went in
    // The modules of each namespace, by the address of the namespace's r_debug, and what the
    // linker announced since they were last read.
    struct Namespace {
        std::vector<Module> modules;  // in list order
        // The position of each module in modules, by its link map.
        std::unordered_map<std::uint64_t, std::size_t> positions;
        bool read = false;      // modules holds the list of a consistent state
        bool deleting = false;  // a removal was announced: the whole list must be read again
    };
    std::map<std::uint64_t, Namespace> namespaces;
    // Opened on the first module of an image; each image (and each process) needs its own.
    std::shared_ptr<MapQuery> mapQuery;
};

// The public head of a link map.
struct LinkEntry {
    std::uint64_t address;  // l_addr: the load bias
    std::uint64_t name;
    std::uint64_t dynamic;
    std::uint64_t next;
    std::uint64_t previous;
};
static_assert(sizeof(LinkEntry) == offsetof(link_map, l_prev) + sizeof(link_map*));
// process_vm_readv takes at most this many ranges (IOV_MAX).
constexpr std::size_t maxRanges = 1024;

struct Task {
    pid_t process = 0;
    bool initialStopPending = false;  // a new task's first SIGSTOP, still to come
    bool stopSent = false;            // a stop sent its SIGSTOP
    bool halted = false;              // held for detaching
};

}  // namespace

struct TraceSession::State {
    Launch launch;
    EventSink events;
    EndSink ended;
    DebugCalls& calls = debugCalls();

    std::thread thread;
    pthread_t threadHandle{};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> done{false};
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    pid_t root = 0;

    // Owned by the tracer thread alone.
    std::map<pid_t, Task> tasks;
    std::map<pid_t, Process> processes;
    std::map<std::string, std::map<std::string, std::uint64_t>> symbolCache;
    bool stopping = false;
    bool rootDetached = false;

    // Events wait here until the stop that raised them is over and the program runs again, so
    // handing them on never holds up the traced program.
    std::vector<DebugEvent> pending;

    void emit(DebugEvent event)
    {
        if (!stopping)
            pending.push_back(std::move(event));
    }

    void flush()
    {
        for (DebugEvent& event : pending)
            events(std::move(event));
        pending.clear();
    }

    std::variant<pid_t, DebugError> spawn();
    void run(std::promise<std::optional<DebugError>> started);
    void traceLoop();
    void handleStatus(pid_t tid, int status);
    void handleEvent(pid_t tid, int event);
    void handleSignal(pid_t tid, int signal);
    void resume(pid_t tid, int signal);
    Task& adopt(pid_t tid);
    void taskGone(pid_t tid);
    void execDone(pid_t pid);
    void arm(Process& process);
    bool onHook(pid_t tid, Process& process);
    // firstHeader: the main namespace's r_debug, read at the hook with the return address.
    void syncModules(pid_t tid, Process& process, const r_debug_extended& firstHeader);
    // Reads the nodes a load appended after the last known module. False when a node cannot
    // be read or a stop was asked for; the namespace is then left as it was.
    bool readAppended(pid_t tid, Process::Namespace& space, std::uint64_t head, bool first,
                      std::size_t& budget, std::size_t room, std::vector<Module>& added);
    // Reads the whole list from head; the modules known before are read in batches. False as
    // above.
    bool readWhole(pid_t tid, const Process::Namespace& space, std::uint64_t head, bool first,
                   std::size_t& budget, std::size_t room, std::vector<Module>& now);
    // Finds the file and the handle of a module new to the list.
    void identify(Process& process, Module& module, const std::function<const std::vector<MemoryRegion>&()>& wholeMap);
    void reportFault(pid_t tid, Process& process, int signal);
    // The head and the link maps seen last time, read in batches, by address.
    std::unordered_map<std::uint64_t, LinkEntry> prefetch(pid_t tid, const std::vector<Module>& known,
                                                          std::uint64_t head);
    void haltAndDetach();
    void detachProcess(Process& process);
    void finish();
};

namespace {

bool readWord(DebugCalls& calls, pid_t tid, std::uint64_t address, std::uint64_t& word)
{
    return calls.readMemory(tid, address, &word, sizeof word) == static_cast<ssize_t>(sizeof word);
}

std::string readLink(const std::string& path)
{
    char buffer[4096];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string{};
}

// Tgid and PPid of a task, from its status file; both stay as they were when it can't be read.
bool readTaskIds(pid_t tid, pid_t& tgid, pid_t& parent)
{
    auto text = readWholeFile("/proc/" + std::to_string(tid) + "/status");
    auto ids = text ? parseTaskIds(*text) : std::nullopt;
    if (!ids)
        return false;
    tgid = ids->process;
    parent = ids->parent;
    return true;
}

std::uint64_t auxvValue(pid_t pid, std::uint64_t type)
{
    auto text = readWholeFile("/proc/" + std::to_string(pid) + "/auxv");
    if (!text)
        return 0;
    for (std::size_t at = 0; at + sizeof(Elf64_auxv_t) <= text->size(); at += sizeof(Elf64_auxv_t)) {
        Elf64_auxv_t entry;
        std::memcpy(&entry, text->data() + at, sizeof entry);
        if (entry.a_type == AT_NULL)
            break;
        if (entry.a_type == type)
            return entry.a_un.a_val;
    }
    return 0;
}

}  // namespace

// ---- Starting ----

std::variant<pid_t, DebugError> TraceSession::State::spawn()
{
    std::vector<std::string> strings;
    strings.push_back(launch.program);
    strings.insert(strings.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return DebugError{errno, "pipe"};
    ScopedFd reader{fds[0]};
    ScopedFd writer{fds[1]};

    pid_t pid = calls.fork();
    if (pid < 0)
        return DebugError{errno, "fork"};
    if (pid == 0) {
        // The child: only calls that are safe after a fork in a threaded program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int error = 0;
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            error = errno;
        } else {
            ::execve(argv[0], argv.data(), environ);
            error = errno;
        }
        [[maybe_unused]] ssize_t n = ::write(writer.get(), &error, sizeof error);
        ::_exit(127);
    }
    writer.reset();
    int childError = 0;
    ssize_t n;
    do {
        n = ::read(reader.get(), &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof childError)) {
        int status;
        while (calls.waitpid(pid, &status, __WALL) < 0 && errno == EINTR) {
        }
        return DebugError{childError, "exec " + launch.program};
    }
    // The exec went through: the child is stopped on its SIGTRAP after it.
    int status = 0;
    pid_t got;
    do {
        got = calls.waitpid(pid, &status, __WALL);
    } while (got < 0 && errno == EINTR);
    if (got != pid || !WIFSTOPPED(status)) {
        int error = got < 0 ? errno : ECHILD;
        if (got == pid && !WIFSTOPPED(status))
            return DebugError{ECHILD, "start " + launch.program};
        ::kill(pid, SIGKILL);
        return DebugError{error, "wait for " + launch.program};
    }
    long options = PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE |
                   PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    if (calls.ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(options)) != 0) {
        int error = errno;
        ::kill(pid, SIGKILL);
        while (calls.waitpid(pid, &status, __WALL) < 0 && errno == EINTR) {
        }
        return DebugError{error, "trace options"};
    }
    return pid;
}

void TraceSession::State::run(std::promise<std::optional<DebugError>> started)
{
    // Threads inherit their creator's mask; the kick must get through.
    sigset_t kick;
    sigemptyset(&kick);
    sigaddset(&kick, kickSignal());
    pthread_sigmask(SIG_UNBLOCK, &kick, nullptr);

    auto spawned = spawn();
    if (auto* error = std::get_if<DebugError>(&spawned)) {
        started.set_value(*error);
        finish();
        return;
    }
    root = std::get<pid_t>(spawned);
    tasks[root] = Task{root};
    processes[root].id = root;
    started.set_value(std::nullopt);
    execDone(root);
    resume(root, 0);
    flush();
    traceLoop();
    finish();
}

void TraceSession::State::finish()
{
    {
        std::lock_guard lock{doneMutex};
        done = true;
    }
    doneSignal.notify_all();
    if (ended)
        ended();
}

// ---- The loop ----

void TraceSession::State::traceLoop()
{
    while (!tasks.empty()) {
        if (stopRequested) {
            pending.clear();
            haltAndDetach();
            return;
        }
        int status = 0;
        pid_t tid = calls.waitpid(-1, &status, __WALL | __WNOTHREAD);
        if (tid < 0) {
            if (errno == EINTR)
                continue;
            return;  // no traced child left (ECHILD), or the wait itself broke
        }
        handleStatus(tid, status);
        flush();
    }
}

void TraceSession::State::handleStatus(pid_t tid, int status)
{
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
        taskGone(tid);
        return;
    }
    if (!WIFSTOPPED(status))
        return;
    int signal = WSTOPSIG(status);
    int event = status >> 16;
    if (signal == SIGTRAP && event != 0) {
        if (!tasks.count(tid))
            adopt(tid);
        handleEvent(tid, event);
        return;
    }
    handleSignal(tid, signal);
}

void TraceSession::State::resume(pid_t tid, int signal)
{
    calls.ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
}

Task& TraceSession::State::adopt(pid_t tid)
{
    Task& task = tasks[tid];
    task.initialStopPending = true;
    pid_t tgid = tid;
    pid_t parent = 0;
    readTaskIds(tid, tgid, parent);
    task.process = tgid;
    if (tgid == tid && !processes.count(tgid)) {
        // A new process: it has its parent's memory, int3 and modules, but no image of its own
        // until it execs.
        Process child;
        auto from = processes.find(parent);
        if (from != processes.end()) {
            child = from->second;
            child.started = false;
            child.mapQuery.reset();
        }
        child.id = tgid;
        processes[tgid] = std::move(child);
    }
    return task;
}

void TraceSession::State::handleEvent(pid_t tid, int event)
{
    unsigned long message = 0;  // the new task's id
    switch (event) {
    case PTRACE_EVENT_FORK:
    case PTRACE_EVENT_VFORK:
    case PTRACE_EVENT_CLONE:
        if (calls.ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &message) == 0) {
            pid_t child = static_cast<pid_t>(message);
            if (!tasks.count(child))
                adopt(child);
            // A task adopted at its own first stop already had that stop.
        }
        break;
    case PTRACE_EVENT_EXEC:
        // After an exec the thread that made it carries the process id (a thread other than
        // the first takes it over), and every other thread is gone with the old image, the
        // former id of the exec'ing thread among them.
        for (auto it = tasks.begin(); it != tasks.end();) {
            if (it->second.process == tid && it->first != tid)
                it = tasks.erase(it);
            else
                ++it;
        }
        tasks[tid].process = tid;
        if (!processes.count(tid))
            processes[tid].id = tid;
        execDone(tid);
        break;
    default:
        break;
    }
    resume(tid, 0);
}

void TraceSession::State::handleSignal(pid_t tid, int signal)
{
    auto found = tasks.find(tid);
    if (found == tasks.end()) {
        // A new task's first stop can come before its creator's event.
        Task& task = adopt(tid);
        if (signal == SIGSTOP) {
            task.initialStopPending = false;
            if (stopping) {
                task.halted = true;
                return;
            }
            resume(tid, 0);
            return;
        }
        found = tasks.find(tid);
    }
    Task& task = found->second;
    if (signal == SIGSTOP && task.initialStopPending) {
        task.initialStopPending = false;
        if (stopping) {
            task.halted = true;
            return;
        }
        resume(tid, 0);
        return;
    }
    if (signal == SIGSTOP && stopping && task.stopSent) {
        task.halted = true;
        return;
    }
    Process& process = processes[task.process];
    if (signal == SIGTRAP && process.armed && onHook(tid, process))
        return;
    if (isFaultSignal(signal) && !stopping)
        reportFault(tid, process, signal);
    resume(tid, signal);
}

void TraceSession::State::taskGone(pid_t tid)
{
    auto found = tasks.find(tid);
    if (found == tasks.end())
        return;
    pid_t owner = found->second.process;
    tasks.erase(found);
    if (tid != owner)
        return;
    // The leader goes last: the whole process has ended.
    for (auto it = tasks.begin(); it != tasks.end();) {
        if (it->second.process == owner)
            it = tasks.erase(it);
        else
            ++it;
    }
    auto process = processes.find(owner);
    if (process == processes.end())
        return;
    if (process->second.started)
        emit(DebugEvent{DebugEvent::Kind::EndProcess, static_cast<std::uint32_t>(owner), 0,
                        process->second.image, owner});
    processes.erase(process);
}

// ---- Images and modules ----

void TraceSession::State::execDone(pid_t pid)
{
    Process& process = processes[pid];
    process.id = pid;
    process.started = true;
    process.armed = false;
    process.debugList = 0;
    process.hook = 0;
    process.namespaces.clear();
    process.mapQuery.reset();
    process.image = readLink("/proc/" + std::to_string(pid) + "/exe");
    emit(DebugEvent{DebugEvent::Kind::StartProcess, static_cast<std::uint32_t>(pid), 0,
                    process.image, pid});
    if (!stopping)
        arm(process);
}

void TraceSession::State::arm(Process& process)
{
    std::uint64_t base = auxvValue(process.id, AT_BASE);
    if (base == 0)
        return;  // a static program: no linker, no modules
    std::string linker = filePathAt(readMemoryMap(process.id), base);
    if (linker.empty())
        return;
    auto cached = symbolCache.find(linker);
    if (cached == symbolCache.end())
        cached = symbolCache.emplace(linker, findDynamicSymbols(linker, {debugHookSymbol, debugListSymbol}))
                     .first;
    auto hook = cached->second.find(debugHookSymbol);
    auto list = cached->second.find(debugListSymbol);
    if (hook == cached->second.end() || list == cached->second.end())
        return;
    std::uint64_t address = base + hook->second;
    std::uint64_t word = 0;
    if (!readWord(calls, process.id, address, word))
        return;
    std::uint64_t patched = (word & ~std::uint64_t{0xFF}) | int3;
    if (calls.ptrace(PTRACE_POKEDATA, process.id, reinterpret_cast<void*>(address),
                     reinterpret_cast<void*>(patched)) != 0)
        return;
    process.hook = address;
    process.originalWord = word;
    process.debugList = base + list->second;
    process.armed = true;
}

bool TraceSession::State::onHook(pid_t tid, Process& process)
{
    user_regs_struct regs{};
    if (calls.ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0 || regs.rip != process.hook + 1)
        return false;
    // The return address and the main namespace's r_debug come in one read.
    std::uint64_t returnAddress = 0;
    r_debug_extended header{};
    MemoryRange ranges[] = {{regs.rsp, &returnAddress, sizeof returnAddress},
                            {process.debugList, &header, sizeof header}};
    std::size_t whole = wholeRanges(ranges, 2, calls.readMemoryRanges(tid, ranges, 2));
    if (whole < 1)
        return false;
    // The hook is an empty function: returning from it is all it does, so its ret is done here
    // and the int3 never has to be lifted.
    regs.rip = returnAddress;
    regs.rsp += 8;
    if (calls.ptrace(PTRACE_SETREGS, tid, nullptr, &regs) != 0)
        return false;
    if (!stopping && whole == 2)
        syncModules(tid, process, header);
    resume(tid, 0);
    return true;
}

std::unordered_map<std::uint64_t, LinkEntry> TraceSession::State::prefetch(
    pid_t tid, const std::vector<Module>& known, std::uint64_t head)
{
    std::vector<std::uint64_t> nodes;
    nodes.reserve(known.size() + 1);
    nodes.push_back(head);
    for (const Module& m : known)
        nodes.push_back(m.linkMap);
    std::unordered_map<std::uint64_t, LinkEntry> read;
    read.reserve(nodes.size());
    std::vector<LinkEntry> entries(std::min(nodes.size(), maxRanges));
    std::vector<MemoryRange> ranges;
    std::size_t at = 0;
    while (at < nodes.size()) {
        std::size_t count = std::min(nodes.size() - at, maxRanges);
        ranges.clear();
        for (std::size_t i = 0; i < count; ++i)
            ranges.push_back({nodes[at + i], &entries[i], sizeof(LinkEntry)});
        ssize_t n = calls.readMemoryRanges(tid, ranges.data(), ranges.size());
        std::size_t whole = wholeRanges(ranges.data(), ranges.size(), n);
        for (std::size_t i = 0; i < whole; ++i)
            read.emplace(ranges[i].address, entries[i]);
        // The read stops at a node that is gone (its memory unmapped); the rest are read on.
        at += whole < count ? whole + 1 : count;
    }
    return read;
}

namespace {

bool readEntry(DebugCalls& calls, pid_t tid, std::uint64_t node, LinkEntry& entry)
{
    return calls.readMemory(tid, node, &entry, sizeof entry) == static_cast<ssize_t>(sizeof entry);
}

}  // namespace

bool TraceSession::State::readAppended(pid_t tid, Process::Namespace& space, std::uint64_t head,
                                       bool first, std::size_t& budget, std::size_t room,
                                       std::vector<Module>& added)
{
    // Nothing went away: a load only appends to the list, so only the nodes after the last
    // known one are new.
    std::uint64_t tail = space.modules.empty() ? head : space.modules.back().linkMap;
    LinkEntry entry{};
    if (!readEntry(calls, tid, tail, entry))
        return false;
    std::unordered_map<std::uint64_t, std::size_t> taken;  // the new nodes, to see a cycle among them
    auto take = [&](std::uint64_t node, const LinkEntry& at) {
        taken.emplace(node, added.size());
        added.push_back(Module{node, at.address, at.dynamic, 0, {}});
        --budget;
    };
    if (space.modules.empty() && !first && budget > 0 && room > 0)
        take(head, entry);
    for (std::uint64_t node = entry.next; node != 0 && budget > 0 && added.size() < room;) {
        // A node already passed means the list was bent into a circle: it ends there.
        if (node == head || space.positions.count(node) || taken.count(node))
            break;
        if (taken.size() % stopCheckInterval == 0 && stopRequested)
            return false;
        if (!readEntry(calls, tid, node, entry))
            return false;
        take(node, entry);
        node = entry.next;
    }
    return true;
}

bool TraceSession::State::readWhole(pid_t tid, const Process::Namespace& space,
                                    std::uint64_t head, bool first, std::size_t& budget,
                                    std::size_t room, std::vector<Module>& now)
{
    auto known = prefetch(tid, space.modules, head);
    std::unordered_map<std::uint64_t, std::size_t> taken;
    std::uint64_t node = head;
    for (std::size_t count = 0; node != 0 && now.size() < room; ++count) {
        if (count > 0 && (node == head || taken.count(node)))
            break;  // bent into a circle
        if (count % stopCheckInterval == 0 && stopRequested)
            return false;
        LinkEntry entry{};
        if (auto found = known.find(node); found != known.end())
            entry = found->second;
        else if (!readEntry(calls, tid, node, entry))
            return false;
        // The main namespace's first node is the program itself, no module.
        if (!(first && count == 0)) {
            auto old = space.positions.find(node);
            bool isNew = old == space.positions.end() ||
                         !space.modules[old->second].sameAs(Module{node, entry.address, entry.dynamic, 0, {}});
            if (isNew) {
                if (budget == 0)
                    break;
                --budget;
            }
            taken.emplace(node, now.size());
            now.push_back(Module{node, entry.address, entry.dynamic, 0, {}});
        }
        node = entry.next;
    }
    return true;
}

void TraceSession::State::identify(Process& process, Module& m,
                                   const std::function<const std::vector<MemoryRegion>&()>& wholeMap)
{
    std::uint64_t inside = m.dynamic != 0 ? m.dynamic : m.loadBias;
    if (!process.mapQuery)
        process.mapQuery = std::make_shared<MapQuery>(process.id);
    if (auto path = process.mapQuery->filePathAt(inside))
        m.path = std::move(*path);
    else
        m.path = filePathAt(wholeMap(), inside);
    std::uint64_t base = m.loadBias;
    if (base == 0) {
        if (auto fileBase = fileBaseAt(wholeMap(), inside))
            base = *fileBase;
    }
    m.handle = static_cast<std::uint32_t>(base);
}

void TraceSession::State::syncModules(pid_t tid, Process& process,
                                      const r_debug_extended& firstHeader)
{
    if (stopRequested)
        return;
    std::vector<MemoryRegion> map;
    bool mapRead = false;
    std::function<const std::vector<MemoryRegion>&()> wholeMap =
        [&]() -> const std::vector<MemoryRegion>& {
        if (!mapRead) {
            map = readMemoryMap(tid);
            mapRead = true;
        }
        return map;
    };
    std::size_t held = 0;
    for (const auto& [address, space] : process.namespaces)
        held += space.modules.size();
    std::size_t budget = maxNewModulesPerCall;
    std::set<std::uint64_t> visited;
    std::uint64_t listAddress = process.debugList;
    bool first = true;
    for (int space = 0; listAddress != 0 && space < maxNamespaces; ++space, first = false) {
        if (!visited.insert(listAddress).second)
            break;  // the namespaces' chain bent into a circle
        r_debug_extended list = firstHeader;
        std::size_t size = sizeof(r_debug_extended);
        if (!first && calls.readMemory(tid, listAddress, &list, size) != static_cast<ssize_t>(size))
            return;
        std::uint64_t current = listAddress;
        listAddress = list.base.r_version >= 2 ? reinterpret_cast<std::uint64_t>(list.r_next) : 0;
        Process::Namespace& space_ = process.namespaces[current];
        if (list.base.r_state == r_debug::RT_DELETE)
            space_.deleting = true;
        if (list.base.r_state != r_debug::RT_CONSISTENT)
            continue;  // mid-change: the list is read at the next consistent state
        std::uint64_t head = reinterpret_cast<std::uint64_t>(list.base.r_map);
        std::size_t mine = space_.modules.size();
        std::size_t room = maxModules > held - mine ? maxModules - (held - mine) : 0;
        if (space_.read && !space_.deleting && head != 0) {
            std::vector<Module> added;
            std::size_t left = budget;
            if (!readAppended(tid, space_, head, first, left, room > mine ? room - mine : 0, added))
                continue;
            budget = left;
            space_.read = true;
            for (Module& m : added) {
                identify(process, m, wholeMap);
                space_.positions.emplace(m.linkMap, space_.modules.size());
                emit(DebugEvent{DebugEvent::Kind::LoadModule, m.handle, 0, m.path, process.id});
                space_.modules.push_back(std::move(m));
            }
            held += added.size();
            continue;
        }
        std::vector<Module> now;
        std::size_t left = budget;
        if (!readWhole(tid, space_, head, first, left, room, now))
            continue;
        budget = left;
        space_.read = true;
        space_.deleting = false;
        std::unordered_map<std::uint64_t, std::size_t> positions;
        positions.reserve(now.size());
        for (std::size_t i = 0; i < now.size(); ++i)
            positions.emplace(now[i].linkMap, i);
        auto stays = [&](const Module& old) {
            auto found = positions.find(old.linkMap);
            return found != positions.end() && now[found->second].sameAs(old);
        };
        for (const Module& old : space_.modules)
            if (!stays(old))
                emit(DebugEvent{DebugEvent::Kind::UnloadModule, old.handle, 0, old.path, process.id});
        for (Module& m : now) {
            auto old = space_.positions.find(m.linkMap);
            if (old != space_.positions.end() && space_.modules[old->second].sameAs(m)) {
                m = std::move(space_.modules[old->second]);
                continue;
            }
            identify(process, m, wholeMap);
            emit(DebugEvent{DebugEvent::Kind::LoadModule, m.handle, 0, m.path, process.id});
        }
        held = held - mine + now.size();
        space_.modules = std::move(now);
        space_.positions = std::move(positions);
    }
}

void TraceSession::State::reportFault(pid_t tid, Process& process, int signal)
{
    siginfo_t info{};
    if (calls.ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info) != 0)
        return;
    pid_t sender = info.si_code <= 0 ? info.si_pid : 0;
    if (!causedByProgram(info.si_code, sender, process.id))
        return;
    auto status = readWholeFile("/proc/" + std::to_string(process.id) + "/status");
    if (!status)
        return;
    auto dispositions = parseSignalDispositions(*status);
    if (!dispositions || !takesDefaultAction(*dispositions, signal))
        return;
    user_regs_struct regs{};
    if (calls.ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0)
        return;
    auto map = readMemoryMap(process.id);
    std::uint64_t faultAddress = info.si_code > 0 ? reinterpret_cast<std::uint64_t>(info.si_addr) : 0;
    std::uint32_t code = exceptionCodeFor(signal, info.si_code, faultAddress, regs.rsp, map);
    emit(DebugEvent{DebugEvent::Kind::UnhandledException, static_cast<std::uint32_t>(process.id),
                    code, filePathAt(map, regs.rip), process.id});
}

// ---- Stopping ----

void TraceSession::State::haltAndDetach()
{
    stopping = true;
    for (auto& [tid, task] : tasks) {
        if (task.initialStopPending || task.halted)
            continue;
        if (calls.tgkill(task.process, tid, SIGSTOP) == 0)
            task.stopSent = true;
    }
    auto deadline = Clock::now() + haltDeadline;
    for (;;) {
        // A process goes free as soon as all its threads are held: a vfork parent cannot halt
        // before its child has been let go.
        std::set<pid_t> unheld;
        for (auto& [tid, task] : tasks)
            if (!task.halted)
                unheld.insert(task.process);
        for (auto it = processes.begin(); it != processes.end();) {
            if (!unheld.count(it->first)) {
                detachProcess(it->second);
                it = processes.erase(it);
            } else {
                ++it;
            }
        }
        if (tasks.empty() || Clock::now() > deadline)
            break;
        int status = 0;
        pid_t tid = calls.waitpid(-1, &status, __WALL | __WNOTHREAD | WNOHANG);
        if (tid == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (tid < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        handleStatus(tid, status);
    }
    // What did not halt in time stays traced until this thread ends, and the kernel then kills
    // it: better than a program left stopped for good.
    if (rootDetached) {
        // The program is still this process's child: reap it when it ends, so no zombie of it
        // stays for the life of the tool.
        std::thread([pid = root] {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
}

void TraceSession::State::detachProcess(Process& process)
{
    if (process.armed) {
        for (auto& [tid, task] : tasks) {
            if (task.process != process.id)
                continue;
            std::uint64_t word = 0;
            if (readWord(calls, tid, process.hook, word)) {
                word = (word & ~std::uint64_t{0xFF}) | (process.originalWord & 0xFF);
                calls.ptrace(PTRACE_POKEDATA, tid, reinterpret_cast<void*>(process.hook),
                             reinterpret_cast<void*>(word));
            }
            break;
        }
        process.armed = false;
    }
    if (process.id == root)
        rootDetached = true;
    for (auto it = tasks.begin(); it != tasks.end();) {
        if (it->second.process == process.id) {
            calls.ptrace(PTRACE_DETACH, it->first, nullptr, nullptr);
            it = tasks.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- The session ----

TraceSession::TraceSession(std::shared_ptr<State> state) : m_state(std::move(state)) {}

TraceSession::~TraceSession()
{
    stop();
}

std::variant<std::unique_ptr<TraceSession>, DebugError> TraceSession::start(Launch launch,
                                                                            EventSink events,
                                                                            EndSink ended)
{
    installKickHandler();
    auto state = std::make_shared<State>();
    state->launch = std::move(launch);
    state->events = std::move(events);
    state->ended = std::move(ended);
    std::promise<std::optional<DebugError>> started;
    auto result = started.get_future();
    // The thread keeps the state alive: a stop that stops waiting leaves it to finish alone.
    state->thread = std::thread([keep = state, promise = std::move(started)]() mutable {
        keep->run(std::move(promise));
    });
    state->threadHandle = state->thread.native_handle();
    if (auto error = result.get()) {
        state->thread.join();
        return *error;
    }
    return std::unique_ptr<TraceSession>(new TraceSession(std::move(state)));
}

void TraceSession::stop()
{
    if (!m_state || !m_state->thread.joinable())
        return;
    m_state->stopRequested = true;
    auto deadline = Clock::now() + stopWait;
    std::unique_lock lock{m_state->doneMutex};
    while (!m_state->done && Clock::now() < deadline) {
        // The kick may land just before the thread enters waitpid; it is sent again until the
        // thread has seen the request.
        pthread_kill(m_state->threadHandle, kickSignal());
        m_state->doneSignal.wait_for(lock, std::chrono::milliseconds(5));
    }
    bool done = m_state->done;
    lock.unlock();
    if (done)
        m_state->thread.join();
    else
        m_state->thread.detach();
}

pid_t TraceSession::pid() const
{
    return m_state->root;
}

bool TraceSession::finished() const
{
    return m_state->done;
}

}  // namespace win
