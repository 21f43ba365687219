#pragma once
// Builds small but valid PE images (PE32 or PE32+) whose one section, ".rsrc", holds a version
// resource, so tests can make fixture files with a chosen fixed version block. The layout is
// fixed and published below so that tests can damage a chosen field.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/version.h"

namespace testsupport {

// A fixed version block with the signature, the usual structure version and the given file
// and product version a.b.c.d (an application for 32-bit Windows NT).
win::VS_FIXEDFILEINFO fixedFileInfo(uint16_t a, uint16_t b, uint16_t c, uint16_t d);

struct PeOptions {
    bool pe32Plus = false;  // PE32+ (64-bit) instead of PE32
    bool withResources = true;  // false: no resource section at all
    uint32_t resourceType = 16;  // the resource's type; 16 is the version resource
    // The version block's fixed part; nullopt gives a version block without one.
    std::optional<win::VS_FIXEDFILEINFO> fixed = fixedFileInfo(1, 0, 0, 0);
    // Text entries of the block's string table (ASCII), language 0409, code page 04B0.
    std::vector<std::pair<std::string, std::string>> strings = {{"FileDescription", "Fixture"},
                                                                {"FileVersion", "1.0"}};
};

// Where the builder puts things. File offsets, except the resource ones, which are offsets
// into the resource section (as the resource tree's own offsets are).
struct PeLayout {
    static constexpr size_t peHeader = 0x40;  // "PE\0\0", then the COFF header
    static constexpr size_t coffHeader = peHeader + 4;
    static constexpr size_t optionalHeader = coffHeader + 20;
    static constexpr size_t optionalHeaderSize32 = 224;
    static constexpr size_t optionalHeaderSize64 = 240;
    static constexpr size_t resourceFile = 0x200;  // file offset of the resource section
    static constexpr uint32_t resourceRva = 0x1000;
    static constexpr size_t typeDirectory = 0;  // one entry each, 16 + 8 bytes
    static constexpr size_t nameDirectory = 24;
    static constexpr size_t languageDirectory = 48;
    static constexpr size_t dataEntry = 72;  // rva, size, code page, reserved
    static constexpr size_t versionBlock = 88;

    static size_t sectionTable(bool pe32Plus)
    {
        return optionalHeader + (pe32Plus ? optionalHeaderSize64 : optionalHeaderSize32);
    }
};

struct PeImage {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> versionBlock;  // exactly as stored in the file (empty without one)
    size_t versionOffset = 0;           // its file offset
};

// The version block (VS_VERSIONINFO with its string table and translation) as stored.
std::vector<uint8_t> buildVersionBlock(
    const std::optional<win::VS_FIXEDFILEINFO>& fixed,
    const std::vector<std::pair<std::string, std::string>>& strings);

PeImage buildPe(const PeOptions& options = {});

// Writes bytes to path, replacing the file; throws std::runtime_error when it can't.
void writeBytes(const std::string& path, std::span<const uint8_t> bytes);

// Little-endian stores for tests that damage an image.
void putU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

}  // namespace testsupport
