#pragma once
// A machine whose facts a test sets: modules, version, processor, memory, drives, clock, wave
// devices and debugger. Constructing a FakeSystem installs it behind every kernel facility of
// that kind; destroying it puts back what was there. Change its fields at any time: every call
// reads them afresh. It also starts from error mode 0 and no open timer periods; when it goes,
// the error mode returns to what it was and the periods it saw opened are forgotten.

#include "platform/kernel/devenv.h"
#include "platform/kernel/drives.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/mmtimer.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/sysinfo.h"
#include "platform/kernel/wave.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace win::fakes {

inline constexpr uint64_t kKiB = 1024;
inline constexpr uint64_t kMiB = 1024 * kKiB;
inline constexpr uint64_t kGiB = 1024 * kMiB;

class FakeSystem {
public:
    FakeSystem();
    ~FakeSystem();
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    // Modules: the executable, then the libraries, in that order.
    LoadedModule executable{0x400000, "/opt/tarnwick/bin/bulwark", "/opt/tarnwick/bin/bulwark"};
    std::vector<LoadedModule> libraries;

    // Version and processor.
    std::string kernelRelease = "6.1.0-18-amd64";
    std::string machine = "x86_64";
    uint32_t processors = 4;
    uint32_t pageSize = 4096;

    // Memory, before the 32-bit clamp.
    MemoryFigures memory{25, 16 * kGiB, 12 * kGiB, 20 * kGiB, 16 * kGiB, kTotalVirtual32,
                         kTotalVirtual32 - 300 * kMiB};

    // Drives: the mount table, and the space of each mount by its root (a path inside a mount
    // answers with its mount's space; a root without an entry cannot be asked).
    std::vector<MountEntry> mounts{{"/", "ext4", false}};
    std::map<std::string, FileSystemSpace> space;

    // The millisecond clock since boot.
    uint64_t millisecondsSinceBoot = 0;

    // Wave-output devices.
    std::vector<WaveDevice> waveDevices;

    // Debugger: whether one is attached, and the breakpoints raised while it was.
    bool tracerAttached = false;
    int breakpoints = 0;

private:
    std::unique_ptr<ModuleBackend> m_oldModules;
    std::unique_ptr<SystemInfoBackend> m_oldSystemInfo;
    std::unique_ptr<MemoryBackend> m_oldMemory;
    std::unique_ptr<DriveBackend> m_oldDrives;
    std::unique_ptr<ClockBackend> m_oldClock;
    std::unique_ptr<WaveBackend> m_oldWave;
    std::unique_ptr<DevEnvBackend> m_oldDevEnv;
    uint32_t m_oldErrorMode = 0;
};

}  // namespace win::fakes
