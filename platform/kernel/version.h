#pragma once
// Version resources: the fixed version block that a PE file (an .exe or .dll built for Windows)
// carries in its resources, read straight from the file. Files of any other kind (ELF programs
// and libraries included) have none and answer as a file without version information does.
// Outside files are untrusted: every offset and length is checked, so a truncated or hostile
// file answers "no version information" and is never read past its end.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// The fixed part of the version data: thirteen 32-bit words, 52 bytes as stored.
struct VS_FIXEDFILEINFO {
    uint32_t dwSignature = 0;
    uint32_t dwStrucVersion = 0;
    uint32_t dwFileVersionMS = 0;
    uint32_t dwFileVersionLS = 0;
    uint32_t dwProductVersionMS = 0;
    uint32_t dwProductVersionLS = 0;
    uint32_t dwFileFlagsMask = 0;
    uint32_t dwFileFlags = 0;
    uint32_t dwFileOS = 0;
    uint32_t dwFileType = 0;
    uint32_t dwFileSubtype = 0;
    uint32_t dwFileDateMS = 0;
    uint32_t dwFileDateLS = 0;

    bool operator==(const VS_FIXEDFILEINFO&) const = default;
};

// The first word of every genuine fixed block.
inline constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// The fixed block's size as stored.
inline constexpr uint32_t kFixedFileInfoSize = 52;

// Size in bytes of the file's version data; 0 when it has none or cannot be read. A bare name
// (no "/") is looked up in the program's folder, the system directory, the Windows directory,
// the current folder, then each folder of PATH.
uint32_t GetFileVersionInfoSize(const std::string& path);

// The file's version data (the whole version block as stored), cut to at most size bytes;
// nullopt when size is 0 or the file has no version data or cannot be read.
std::optional<std::vector<uint8_t>> GetFileVersionInfo(const std::string& path, uint32_t size);

// The fixed block of version data for the root block "\"; nullopt for any other block and when
// the data is cut short, is not a version block, or has no fixed block with the signature.
std::optional<VS_FIXEDFILEINFO> VerQueryValue(std::span<const uint8_t> data,
                                              std::string_view subBlock);

// The file version as four unsigned 16-bit parts joined by "." ("4.0.1381.65535"); empty when
// the file has no readable fixed version block.
std::string fileVersionText(const std::string& path);

// The version data of a PE image held in memory, as GetFileVersionInfo gives it for a file.
std::optional<std::vector<uint8_t>> versionInfoFromImage(std::span<const uint8_t> image);

}  // namespace win
