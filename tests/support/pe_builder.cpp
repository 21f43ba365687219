/*
 * Builds minimal PE images in memory for tests that read version resources. buildVersionBlock
 * assembles the version tree bottom-up with node, each node a byte vector whose length is patched
 * in after its children are appended. resourceSection wraps that block in a three-level resource
 * directory, and buildPe lays out the MZ stub, the PE and optional headers, one .rsrc section
 * header and the section itself, throwing logic_error when a size disagrees with PeLayout.
 * writeBytes stores the result, and putU16 and putU32 patch little-endian values in place.
 */
#include "tests/support/pe_builder.h"

#include <fstream>
#include <stdexcept>

namespace testsupport {
namespace {

// Raw section sizes are rounded up to this: a 600-byte section takes (600 + 511) / 512 * 512 =
// 1024 bytes in the file.
constexpr size_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;

void pad4(std::vector<uint8_t>& bytes)
{
    // Alignment is counted from the start of this vector, that is, from the start of the node
    // being built.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

void appendU16(std::vector<uint8_t>& bytes, uint16_t value)
{
    // Little-endian: 0x1234 is written as 0x34, then 0x12.
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void appendU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    appendU16(bytes, static_cast<uint16_t>(value));
    appendU16(bytes, static_cast<uint16_t>(value >> 16));
}

// ASCII text as UTF-16LE with its NUL.
void appendWide(std::vector<uint8_t>& bytes, const std::string& text)
{
    for (char c : text)
        appendU16(bytes, static_cast<uint8_t>(c));
    appendU16(bytes, 0);
}

// One node of the version tree: length, value length, type (0 binary, 1 text), key, padding,
// value, then each child after padding. valueLength counts words for text values.
std::vector<uint8_t> node(const std::string& key, const std::vector<uint8_t>& value,
                          uint16_t valueLength, uint16_t type,
                          const std::vector<std::vector<uint8_t>>& children)
{
    std::vector<uint8_t> out;
    appendU16(out, 0);  // length, filled in below
    appendU16(out, valueLength);
    appendU16(out, type);
    appendWide(out, key);
    pad4(out);
    out.insert(out.end(), value.begin(), value.end());
    for (const auto& child : children) {
        pad4(out);
        out.insert(out.end(), child.begin(), child.end());
    }
    // The length counts everything appended, including the padding before each child but none
    // after the last part: "Translation" with a 4-byte value is 6 header bytes, 24 key bytes, 2
    // padding bytes and the value, 36 in all.
    putU16(out, 0, static_cast<uint16_t>(out.size()));
    return out;
}

std::vector<uint8_t> fixedBytes(const win::VS_FIXEDFILEINFO& f)
{
    std::vector<uint8_t> out;
    // Thirteen 32-bit words in declaration order, 52 bytes, which becomes the root's value length.
    for (uint32_t word : {f.dwSignature, f.dwStrucVersion, f.dwFileVersionMS, f.dwFileVersionLS,
                          f.dwProductVersionMS, f.dwProductVersionLS, f.dwFileFlagsMask,
                          f.dwFileFlags, f.dwFileOS, f.dwFileType, f.dwFileSubtype,
                          f.dwFileDateMS, f.dwFileDateLS})
        appendU32(out, word);
    return out;
}

// Resource directory with one numbered entry.
void appendDirectory(std::vector<uint8_t>& out, uint32_t id, uint32_t target)
{
    // Each directory is a 16-byte header plus one 8-byte entry, 24 bytes in all.
    appendU32(out, 0);  // characteristics
    appendU32(out, 0);  // time stamp
    appendU16(out, 4);  // major version
    appendU16(out, 0);  // minor version
    appendU16(out, 0);  // named entries
    appendU16(out, 1);  // numbered entries
    appendU32(out, id);
    appendU32(out, target);
}

std::vector<uint8_t> resourceSection(uint32_t type, const std::vector<uint8_t>& block)
{
    // The high bit marks an entry whose target is another directory; these targets are offsets
    // from the section's start.
    constexpr uint32_t subdirectory = 0x80000000u;
    std::vector<uint8_t> out;
    appendDirectory(out, type, subdirectory | PeLayout::nameDirectory);
    appendDirectory(out, 1, subdirectory | PeLayout::languageDirectory);
    appendDirectory(out, 0x0409, PeLayout::dataEntry);
    // Unlike the directory targets, the data entry holds an address in the image: the section's
    // RVA plus the block's offset.
    appendU32(out, PeLayout::resourceRva + PeLayout::versionBlock);
    appendU32(out, static_cast<uint32_t>(block.size()));
    appendU32(out, 0);  // code page
    appendU32(out, 0);  // reserved
    // Three directories and the 16-byte data entry make 88 bytes, which is where the block must
    // start.
    if (out.size() != PeLayout::versionBlock)
        throw std::logic_error("resource layout out of step with PeLayout");
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

}  // namespace

win::VS_FIXEDFILEINFO fixedFileInfo(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    win::VS_FIXEDFILEINFO f;
    f.dwSignature = win::kFixedFileInfoSignature;
    f.dwStrucVersion = 0x00010000;
    f.dwFileVersionMS = (uint32_t{a} << 16) | b;
    f.dwFileVersionLS = (uint32_t{c} << 16) | d;
    f.dwProductVersionMS = f.dwFileVersionMS;
    f.dwProductVersionLS = f.dwFileVersionLS;
    f.dwFileFlagsMask = 0x3F;
    f.dwFileOS = 0x00040004;  // 32-bit Windows on NT
    f.dwFileType = 1;         // an application
    return f;
}

std::vector<uint8_t> buildVersionBlock(
    const std::optional<win::VS_FIXEDFILEINFO>& fixed,
    const std::vector<std::pair<std::string, std::string>>& strings)
{
    std::vector<std::vector<uint8_t>> entries;
    for (const auto& [key, text] : strings) {
        std::vector<uint8_t> value;
        appendWide(value, text);
        // Text values count UTF-16 words including the NUL: "1.0" gives 4.
        entries.push_back(node(key, value, static_cast<uint16_t>(text.size() + 1), 1, {}));
    }
    std::vector<std::vector<uint8_t>> children;
    // StringFileInfo appears only when there are strings; VarFileInfo with its one Translation is
    // always added.
    if (!entries.empty()) {
        auto table = node("040904B0", {}, 0, 1, entries);
        children.push_back(node("StringFileInfo", {}, 0, 1, {table}));
    }
    std::vector<uint8_t> translation;
    appendU16(translation, 0x0409);
    appendU16(translation, 0x04B0);
    auto var = node("Translation", translation, 4, 0, {});
    children.push_back(node("VarFileInfo", {}, 0, 1, {var}));

    std::vector<uint8_t> value = fixed ? fixedBytes(*fixed) : std::vector<uint8_t>{};
    // With no fixed info, the root's value is empty and its value length is 0.
    return node("VS_VERSION_INFO", value, static_cast<uint16_t>(value.size()), 0, children);
}

PeImage buildPe(const PeOptions& options)
{
    PeImage image;
    std::vector<uint8_t>& out = image.bytes;
    std::vector<uint8_t> section;
    if (options.withResources) {
        image.versionBlock = buildVersionBlock(options.fixed, options.strings);
        section = resourceSection(options.resourceType, image.versionBlock);
        // File offset of the block: the section's file offset plus the block's place inside the
        // section.
        image.versionOffset = PeLayout::resourceFile + PeLayout::versionBlock;
    }
    const uint32_t rawSize =
        static_cast<uint32_t>((section.size() + kFileAlignment - 1) / kFileAlignment * kFileAlignment);
    const uint32_t virtualSize = static_cast<uint32_t>(section.size());

    // MZ header: only its signature and the pointer to the PE header matter.
    out.assign(PeLayout::peHeader, 0);
    out[0] = 'M';
    out[1] = 'Z';
    // Offset 0x3C of the stub holds the PE header's file offset.
    putU32(out, 0x3C, PeLayout::peHeader);

    out.insert(out.end(), {'P', 'E', 0, 0});
    const uint16_t optionalSize = static_cast<uint16_t>(
        options.pe32Plus ? PeLayout::optionalHeaderSize64 : PeLayout::optionalHeaderSize32);
    appendU16(out, options.pe32Plus ? 0x8664 : 0x014C);  // machine: x86-64 or i386
    // No section at all when resources are off; rawSize is then 0 and the file ends at
    // resourceFile.
    appendU16(out, options.withResources ? 1 : 0);       // sections
    appendU32(out, 0x35000000);                          // time stamp
    appendU32(out, 0);                                   // symbol table
    appendU32(out, 0);                                   // symbols
    appendU16(out, optionalSize);
    appendU16(out, options.pe32Plus ? 0x0022 : 0x0102);  // executable image, 32-bit or large

    const size_t optionalStart = out.size();
    appendU16(out, options.pe32Plus ? 0x20B : 0x10B);
    out.push_back(6);  // linker version
    out.push_back(0);
    appendU32(out, 0);          // size of code
    appendU32(out, rawSize);    // size of initialised data
    appendU32(out, 0);          // size of uninitialised data
    appendU32(out, 0);          // entry point (none: a resource-only image)
    appendU32(out, 0);          // base of code
    if (options.pe32Plus) {
        // Low word first, which gives an image base of 0x140000000.
        appendU32(out, 0x40000000);  // image base, 64 bits
        appendU32(out, 0x00000001);
    } else {
        appendU32(out, 0);           // base of data
        appendU32(out, 0x00400000);  // image base
    }
    appendU32(out, kSectionAlignment);
    appendU32(out, static_cast<uint32_t>(kFileAlignment));
    appendU16(out, 4);  // operating system version
    appendU16(out, 0);
    appendU16(out, 0);  // image version
    appendU16(out, 0);
    appendU16(out, 4);  // subsystem version
    appendU16(out, 0);
    appendU32(out, 0);  // reserved
    // Size of image: everything up to the section's RVA, plus one section alignment when there is
    // a section.
    appendU32(out, PeLayout::resourceRva + (section.empty() ? 0 : kSectionAlignment));
    appendU32(out, static_cast<uint32_t>(PeLayout::resourceFile));  // size of headers
    appendU32(out, 0);  // check sum
    appendU16(out, 2);  // subsystem: windows GUI
    appendU16(out, 0);  // DLL characteristics
    // PE32+ widens each of these four fields to 64 bits, so a zero high word follows each one.
    for (int i = 0; i < 4; ++i) {  // stack reserve/commit, heap reserve/commit
        appendU32(out, 0x00100000);
        if (options.pe32Plus)
            appendU32(out, 0);
    }
    appendU32(out, 0);   // loader flags
    appendU32(out, 16);  // data directories
    for (uint32_t i = 0; i < 16; ++i) {
        // Entry 2 of the data directories is the resource table.
        bool resources = i == 2 && !section.empty();
        appendU32(out, resources ? PeLayout::resourceRva : 0);
        appendU32(out, resources ? virtualSize : 0);
    }
    // Catches a field added or dropped above, which would shift every later header.
    if (out.size() - optionalStart != optionalSize)
        throw std::logic_error("optional header out of step with PeLayout");

    // The section header takes 40 bytes: the name, virtual size and address, raw size and file
    // offset, relocation and line-number pointers and counts, and characteristics.
    if (!section.empty()) {
        const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
        out.insert(out.end(), name, name + 8);
        appendU32(out, virtualSize);
        appendU32(out, PeLayout::resourceRva);
        appendU32(out, rawSize);
        appendU32(out, static_cast<uint32_t>(PeLayout::resourceFile));
        appendU32(out, 0);  // relocations
        appendU32(out, 0);  // line numbers
        appendU16(out, 0);
        appendU16(out, 0);
        appendU32(out, 0x40000040);  // initialised data, readable
    }
    // Zero-fills the headers up to the section's file offset, the same value written as size of
    // headers.
    out.resize(PeLayout::resourceFile, 0);
    out.insert(out.end(), section.begin(), section.end());
    // Pads the section with zeros to its rounded raw size.
    out.resize(PeLayout::resourceFile + rawSize, 0);
    return image;
}

void writeBytes(const std::string& path, std::span<const uint8_t> bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream; checking after it catches a failure to open, to write or to
    // flush.
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

void putU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value)
{
    // at() throws out_of_range for an offset past the end instead of writing beyond the vector.
    bytes.at(offset) = static_cast<uint8_t>(value);
    bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    putU16(bytes, offset, static_cast<uint16_t>(value));
    putU16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace testsupport
