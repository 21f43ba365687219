/*
 * Answers the version, processor and error-mode queries from facts supplied by a replaceable
 * backend, which by default asks uname and sysconf anew on each call. The backend lives in one
 * function-local slot: GetVersionEx and GetSystemInfo read through it, and setSystemInfoBackend
 * swaps it. GetVersionEx parses the kernel release text, while GetVersion packs a fixed NT 4.0
 * record. SetErrorMode only swaps the atomic value that GetErrorMode reads.
 */
#include "platform/kernel/sysinfo.h"

#include "platform/kernel/textcut.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>

namespace win {

namespace {

class UnameSystemInfoBackend final : public SystemInfoBackend {
public:
    std::string kernelRelease() override
    {
        utsname names{};
        // A failed uname gives an empty string, which versionFromRelease turns into an all-zero
        // version.
        return uname(&names) == 0 ? std::string{names.release} : std::string{};
    }
    std::string machine() override
    {
        utsname names{};
        return uname(&names) == 0 ? std::string{names.machine} : std::string{};
    }
    uint32_t onlineProcessors() override
    {
        long count = sysconf(_SC_NPROCESSORS_ONLN);
        // sysconf gives -1 on failure, so any non-positive answer becomes 1 and callers never see
        // zero processors.
        return count > 0 ? static_cast<uint32_t>(count) : 1;
    }
    uint32_t pageSize() override
    {
        long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<uint32_t>(size) : 4096;
    }
};

// The static is built on first use, so a backend exists before any query or swap.
std::unique_ptr<SystemInfoBackend>& systemInfoSlot()
{
    static std::unique_ptr<SystemInfoBackend> backend = std::make_unique<UnameSystemInfoBackend>();
    return backend;
}

// Reads the decimal number at pos, saturating, and moves pos past it; 0 when there is none.
uint32_t readNumber(std::string_view text, std::size_t& pos)
{
    uint64_t value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        // Clamping at each step keeps value at most 2^32-1, so value * 10 cannot overflow 64 bits;
        // "99999999999" gives 4294967295.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[pos] - '0'),
                                   std::numeric_limits<uint32_t>::max());
        ++pos;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

OSVERSIONINFO versionFromRelease(std::string_view release)
{
    OSVERSIONINFO version;
    version.szCSDVersion = cutUtf8(release, 127);
    std::size_t pos = 0;
    uint32_t* parts[] = {&version.dwMajorVersion, &version.dwMinorVersion, &version.dwBuildNumber};
    // For "6.1.0-18-amd64" this reads 6, then 1, then 0, and the "-" stops the loop; "5" leaves
    // minor and build 0; a text not starting with a digit leaves all three 0.
    for (uint32_t* part : parts) {
        if (pos >= release.size() || !std::isdigit(static_cast<unsigned char>(release[pos])))
            break;
        *part = readNumber(release, pos);
        if (pos >= release.size() || release[pos] != '.')
            break;
        ++pos;
    }
    return version;
}

uint32_t packVersion(const OSVERSIONINFO& version)
{
    // Major and minor keep 8 bits and build keeps 15; 4.0.1381 packs to 0x05650004.
    uint32_t word = (version.dwMajorVersion & 0xFF) | (version.dwMinorVersion & 0xFF) << 8 |
                    (version.dwBuildNumber & 0x7FFF) << 16;
    // Bit 31 marks the Windows 95 family.
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT)
        word |= 0x80000000u;
    return word;
}

OSVERSIONINFO GetVersionEx()
{
    return versionFromRelease(systemInfoSlot()->kernelRelease());
}

uint32_t GetVersion()
{
    OSVERSIONINFO version;
    version.dwMajorVersion = kOldProgramsMajorVersion;
    version.dwMinorVersion = kOldProgramsMinorVersion;
    version.dwBuildNumber = kOldProgramsBuildNumber;
    version.dwPlatformId = VER_PLATFORM_WIN32_NT;
    return packVersion(version);
}

uint32_t processorTypeFor(std::string_view machine)
{
    if (machine == "i386")
        return PROCESSOR_INTEL_386;
    if (machine == "i486")
        return PROCESSOR_INTEL_486;
    if (machine == "x86_64" || machine == "amd64" || machine == "i586" || machine == "i686" ||
        machine == "x86")
        return PROCESSOR_INTEL_PENTIUM;
    return 0;
}

uint16_t processorArchitectureFor(std::string_view machine)
{
    if (machine == "x86_64" || machine == "amd64")
        return PROCESSOR_ARCHITECTURE_AMD64;
    // x86_64 and amd64 have already returned, so only the 32-bit x86 names reach this.
    if (processorTypeFor(machine) != 0)
        return PROCESSOR_ARCHITECTURE_INTEL;
    if (machine == "aarch64" || machine == "arm64")
        return PROCESSOR_ARCHITECTURE_ARM64;
    // "arm64" was caught above; names like "armv7l" land here.
    if (machine.substr(0, 3) == "arm")
        return PROCESSOR_ARCHITECTURE_ARM;
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

SYSTEM_INFO GetSystemInfo()
{
    SystemInfoBackend& backend = *systemInfoSlot();
    std::string machine = backend.machine();
    SYSTEM_INFO info;
    info.wProcessorArchitecture = processorArchitectureFor(machine);
    info.dwPageSize = backend.pageSize();
    info.dwNumberOfProcessors = backend.onlineProcessors();
    info.dwProcessorType = processorTypeFor(machine);
    return info;
}

std::unique_ptr<SystemInfoBackend> setSystemInfoBackend(std::unique_ptr<SystemInfoBackend> backend)
{
    if (!backend)
        backend = std::make_unique<UnameSystemInfoBackend>();
    // After the swap, the argument holds the previous backend, which is handed back to the caller.
    systemInfoSlot().swap(backend);
    return backend;
}

uint32_t SetErrorMode(uint32_t mode)
{
    return detail::errorMode.exchange(mode);
}


}  // namespace win
