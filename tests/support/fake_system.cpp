/*
 * Puts fakes behind each kernel facility for a test: one small class per facility answers every
 * call by reading the owning FakeSystem's public fields at that moment, so a test can change facts
 * between calls without installing anything again. The FakeSystem constructor installs one fake of
 * each kind through the set*Backend functions and keeps what each returned. The destructor hands
 * those back, which also discards the fakes, so none is left pointing at a FakeSystem that has
 * gone.
 */
#include "tests/support/fake_system.h"

namespace win::fakes {

namespace {

class FakeModules final : public ModuleBackend {
public:
    explicit FakeModules(FakeSystem& system) : m_system(system) {}
    std::vector<LoadedModule> modules() override
    {
        // A fresh copy on each call, the executable first and the libraries after it in their
        // vector order.
        std::vector<LoadedModule> all{m_system.executable};
        all.insert(all.end(), m_system.libraries.begin(), m_system.libraries.end());
        return all;
    }

private:
    FakeSystem& m_system;
};

class FakeSystemInfo final : public SystemInfoBackend {
public:
    explicit FakeSystemInfo(FakeSystem& system) : m_system(system) {}
    std::string kernelRelease() override { return m_system.kernelRelease; }
    std::string machine() override { return m_system.machine; }
    uint32_t onlineProcessors() override { return m_system.processors; }
    uint32_t pageSize() override { return m_system.pageSize; }

private:
    FakeSystem& m_system;
};

class FakeMemory final : public MemoryBackend {
public:
    explicit FakeMemory(FakeSystem& system) : m_system(system) {}
    MemoryFigures figures() override { return m_system.memory; }

private:
    FakeSystem& m_system;
};

class FakeDrives final : public DriveBackend {
public:
    explicit FakeDrives(FakeSystem& system) : m_system(system) {}
    std::vector<MountEntry> mounts() override { return m_system.mounts; }
    std::optional<FileSystemSpace> space(const std::string& path) override
    {
        // The deepest root that holds the path, as a file system answers for every folder on it.
        const FileSystemSpace* best = nullptr;
        std::size_t bestLength = 0;
        for (const auto& [root, space] : m_system.space) {
            // Matches only at a path-component boundary: with roots "/" and "/home", the path
            // "/home/a" is held by both and "/home" wins at length 5 over 1, while "/homes" is not
            // held by "/home" because its next character is 's', so "/" answers. Root "/" holds
            // any path starting with a slash, never an empty one.
            bool holds = root == "/" ? !path.empty() && path.front() == '/'
                                     : path.rfind(root, 0) == 0 &&
                                           (path.size() == root.size() || path[root.size()] == '/');
            if (holds && (!best || root.size() > bestLength)) {
                best = &space;
                bestLength = root.size();
            }
        }
        // A copy of the chosen space; nullopt when no root holds the path, including when space
        // has no entries at all.
        return best ? std::optional{*best} : std::nullopt;
    }

private:
    FakeSystem& m_system;
};

class FakeClock final : public ClockBackend {
public:
    explicit FakeClock(FakeSystem& system) : m_system(system) {}
    uint64_t millisecondsSinceBoot() override { return m_system.millisecondsSinceBoot; }

private:
    FakeSystem& m_system;
};

class FakeWave final : public WaveBackend {
public:
    explicit FakeWave(FakeSystem& system) : m_system(system) {}
    std::vector<WaveDevice> outputDevices() override { return m_system.waveDevices; }

private:
    FakeSystem& m_system;
};

class FakeDevEnv final : public DevEnvBackend {
public:
    explicit FakeDevEnv(FakeSystem& system) : m_system(system) {}
    bool tracerAttached() override { return m_system.tracerAttached; }
    // Counts each call; tracerAttached is not read here.
    void raiseBreakpoint() override { ++m_system.breakpoints; }

private:
    FakeSystem& m_system;
};

}  // namespace

// Each set call returns the backend it displaced, kept here to put back later. The public fields
// are declared before these members, so they are initialised before any fake exists.
FakeSystem::FakeSystem()
    : m_oldModules(setModuleBackend(std::make_unique<FakeModules>(*this))),
      m_oldSystemInfo(setSystemInfoBackend(std::make_unique<FakeSystemInfo>(*this))),
      m_oldMemory(setMemoryBackend(std::make_unique<FakeMemory>(*this))),
      m_oldDrives(setDriveBackend(std::make_unique<FakeDrives>(*this))),
      m_oldClock(setClockBackend(std::make_unique<FakeClock>(*this))),
      m_oldWave(setWaveBackend(std::make_unique<FakeWave>(*this))),
      m_oldDevEnv(setDevEnvBackend(std::make_unique<FakeDevEnv>(*this))),
      m_oldErrorMode(SetErrorMode(0))
{
    resetTimerPeriods();
}

FakeSystem::~FakeSystem()
{
    // Restored in installation order; each call returns the fake it removes as a temporary, which
    // is destroyed at once.
    setModuleBackend(std::move(m_oldModules));
    setSystemInfoBackend(std::move(m_oldSystemInfo));
    setMemoryBackend(std::move(m_oldMemory));
    setDriveBackend(std::move(m_oldDrives));
    setClockBackend(std::move(m_oldClock));
    setWaveBackend(std::move(m_oldWave));
    setDevEnvBackend(std::move(m_oldDevEnv));
    SetErrorMode(m_oldErrorMode);
    resetTimerPeriods();
}

}  // namespace win::fakes
