#pragma once
// What the machine is: the operating system's version, the processor, and the process's error
// mode. The version is the running Linux kernel's, reported as a member of the Windows NT
// family, so code that tells the original's two families apart takes the NT path.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace win {

inline constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

// The version record (148 bytes in the original, whose size field says so).
struct OSVERSIONINFO {
    uint32_t dwOSVersionInfoSize = 148;
    uint32_t dwMajorVersion = 0;
    uint32_t dwMinorVersion = 0;
    uint32_t dwBuildNumber = 0;
    uint32_t dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::string szCSDVersion;  // the kernel's release text, at most 127 bytes
};

// The kernel's version: major, minor and patch level as build number; platform id 2 (NT).
OSVERSIONINFO GetVersionEx();

// The version word that old programs are given: Windows NT 4.0 (major 4, minor 0, build 1381,
// bit 31 clear for the NT family), whatever the kernel. Those programs test for the versions
// they knew and take a newer number for an older system; Windows itself answers them the same.
// GetVersionEx keeps the kernel's own release for whoever prints it.
uint32_t GetVersion();

// The version GetVersion answers.
inline constexpr uint32_t kOldProgramsMajorVersion = 4;
inline constexpr uint32_t kOldProgramsMinorVersion = 0;
inline constexpr uint32_t kOldProgramsBuildNumber = 1381;

// The version a kernel release text such as "6.1.0-18-amd64" stands for; missing parts are 0.
OSVERSIONINFO versionFromRelease(std::string_view release);

// The version word packed from a version record.
uint32_t packVersion(const OSVERSIONINFO& version);

inline constexpr uint16_t PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr uint16_t PROCESSOR_ARCHITECTURE_ARM = 5;
inline constexpr uint16_t PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr uint16_t PROCESSOR_ARCHITECTURE_ARM64 = 12;
inline constexpr uint16_t PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

inline constexpr uint32_t PROCESSOR_INTEL_386 = 386;
inline constexpr uint32_t PROCESSOR_INTEL_486 = 486;
inline constexpr uint32_t PROCESSOR_INTEL_PENTIUM = 586;

struct SYSTEM_INFO {
    uint16_t wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
    uint32_t dwPageSize = 0;
    uint32_t dwNumberOfProcessors = 0;
    uint32_t dwProcessorType = 0;  // 386, 486 or 586 on x86; 0 where the original had no code
};

// The processor: its type code and the number of processors online.
SYSTEM_INFO GetSystemInfo();

// The type code the original gives a machine name from uname: 586 for every Pentium-class or
// later x86 (x86_64, i686, i586), 486 and 386 for those, 0 for any other architecture.
uint32_t processorTypeFor(std::string_view machine);

// The architecture code for a machine name from uname.
uint16_t processorArchitectureFor(std::string_view machine);

// Where the facts come from; the default asks uname and sysconf.
class SystemInfoBackend {
public:
    virtual ~SystemInfoBackend() = default;
    virtual std::string kernelRelease() = 0;  // "6.1.0-18-amd64"
    virtual std::string machine() = 0;        // "x86_64"
    virtual uint32_t onlineProcessors() = 0;
    virtual uint32_t pageSize() = 0;
};

// Installs a backend (nullptr restores the real one) and returns the one in use before.
std::unique_ptr<SystemInfoBackend> setSystemInfoBackend(std::unique_ptr<SystemInfoBackend> backend);

inline constexpr uint32_t SEM_FAILCRITICALERRORS = 0x0001;
inline constexpr uint32_t SEM_NOGPFAULTERRORBOX = 0x0002;
inline constexpr uint32_t SEM_NOALIGNMENTFAULTEXCEPT = 0x0004;
inline constexpr uint32_t SEM_NOOPENFILEERRORBOX = 0x8000;

// Sets the process's error mode and returns the one before. Linux shows no system error boxes
// of its own, so the mode only is recorded for whoever reads it back.
uint32_t SetErrorMode(uint32_t mode);

namespace detail {
inline std::atomic<uint32_t> errorMode{0};
}  // namespace detail

// The process's error mode as last set (0 at start). Read where it stands: the trace client
// reads it on every procedure entry.
inline uint32_t GetErrorMode()
{
    return detail::errorMode.load();
}

}  // namespace win
