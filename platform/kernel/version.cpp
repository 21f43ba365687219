#include "platform/kernel/version.h"

#include "platform/kernel/directories.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {
namespace {

// The parser reads the image through this seam so that a file is read in the few small ranges
// it needs (a large file is never loaded whole) and the fuzzer can hand it a buffer.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Copies [offset, offset + length) into out; false when any of it lies past the end.
    virtual bool read(uint64_t offset, size_t length, uint8_t* out) const = 0;
};

bool inside(uint64_t total, uint64_t offset, uint64_t length)
{
    return offset <= total && length <= total - offset;
}

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint64_t size() const override { return m_bytes.size(); }
    bool read(uint64_t offset, size_t length, uint8_t* out) const override
    {
        if (!inside(m_bytes.size(), offset, length))
            return false;
        if (length > 0)
            std::memcpy(out, m_bytes.data() + offset, length);
        return true;
    }

private:
    std::span<const uint8_t> m_bytes;
};

class FileSource final : public ByteSource {
public:
    // Only a regular file is read: a FIFO or a device would block or never end. O_NONBLOCK
    // keeps the open itself from waiting on a FIFO that has no writer.
    explicit FileSource(const std::string& path)
    {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return;
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_size = static_cast<uint64_t>(st.st_size);
    }
    ~FileSource() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    uint64_t size() const override { return m_size; }
    bool read(uint64_t offset, size_t length, uint8_t* out) const override
    {
        if (m_fd < 0 || !inside(m_size, offset, length))
            return false;
        size_t done = 0;
        while (done < length) {
            ssize_t got = ::pread(m_fd, out + done, length - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;  // an error, or the file shrank under us
            done += static_cast<size_t>(got);
        }
        return true;
    }

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

uint16_t u16At(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t u32At(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool readU16(const ByteSource& src, uint64_t offset, uint16_t& value)
{
    uint8_t b[2];
    if (!src.read(offset, sizeof b, b))
        return false;
    value = u16At(b);
    return true;
}

bool readU32(const ByteSource& src, uint64_t offset, uint32_t& value)
{
    uint8_t b[4];
    if (!src.read(offset, sizeof b, b))
        return false;
    value = u32At(b);
    return true;
}

// PE/COFF layout facts this reader relies on.
constexpr uint64_t kDosHeaderSize = 64;
constexpr uint64_t kNewHeaderPointer = 0x3C;  // where the MZ header keeps the PE header's offset
constexpr uint64_t kCoffHeaderSize = 20;
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint64_t kResourceDirectoryHeaderSize = 16;
constexpr uint64_t kResourceEntrySize = 8;
constexpr uint64_t kResourceDataEntrySize = 16;
constexpr uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr uint32_t kVersionResourceType = 16;
// Far more entries than any real directory holds; a claim above it is hostile or broken.
constexpr uint32_t kMaxDirectoryEntries = 4096;

// The version block's header: length, value length, type, then the key in UTF-16.
constexpr std::u16string_view kVersionKey = u"VS_VERSION_INFO";
constexpr size_t kBlockHeaderSize = 6;
constexpr size_t kKeyBytes = (kVersionKey.size() + 1) * 2;                  // with its NUL
constexpr size_t kVersionValueOffset = (kBlockHeaderSize + kKeyBytes + 3) & ~size_t{3};

struct Section {
    uint32_t virtualAddress = 0;
    uint32_t rawSize = 0;
    uint32_t rawPointer = 0;
};

// Where [rva, rva + length) lies in the file, and where the raw data of the section that holds
// it ends; nullopt when no section's raw data holds all of it. The range may still run past the
// end of a truncated file: every read checks that.
struct Mapped {
    uint64_t offset = 0;
    uint64_t sectionEnd = 0;
};

std::optional<Mapped> mapRva(const std::vector<Section>& sections, uint32_t rva, uint64_t length)
{
    for (const Section& s : sections) {
        if (rva < s.virtualAddress)
            continue;
        uint64_t into = uint64_t{rva} - s.virtualAddress;
        if (into < s.rawSize && length <= s.rawSize - into)
            return Mapped{uint64_t{s.rawPointer} + into, uint64_t{s.rawPointer} + s.rawSize};
    }
    return std::nullopt;
}

// The resource tree: a window of the file that every directory offset is relative to.
struct ResourceTree {
    const ByteSource& src;
    uint64_t base = 0;    // file offset of the root directory
    uint64_t length = 0;  // bytes of the window, within the file

    bool read(uint64_t offset, size_t count, uint8_t* out) const
    {
        return inside(length, offset, count) && src.read(base + offset, count, out);
    }
};

struct DirectoryEntry {
    uint32_t name = 0;
    uint32_t target = 0;
    bool isDirectory() const { return (target & kSubdirectoryFlag) != 0; }
    uint32_t targetOffset() const { return target & ~kSubdirectoryFlag; }
};

// The entries of the directory at offset (named ones first, then numbered), or nothing when the
// directory does not fit in the tree.
std::vector<DirectoryEntry> readDirectory(const ResourceTree& tree, uint32_t offset)
{
    uint8_t header[kResourceDirectoryHeaderSize];
    if (!tree.read(offset, sizeof header, header))
        return {};
    uint32_t count = uint32_t{u16At(header + 12)} + u16At(header + 14);
    if (count == 0 || count > kMaxDirectoryEntries)
        return {};
    std::vector<uint8_t> raw(count * kResourceEntrySize);
    if (!tree.read(uint64_t{offset} + kResourceDirectoryHeaderSize, raw.size(), raw.data()))
        return {};
    std::vector<DirectoryEntry> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        entries[i].name = u32At(raw.data() + i * kResourceEntrySize);
        entries[i].target = u32At(raw.data() + i * kResourceEntrySize + 4);
    }
    return entries;
}

// Checks the header of a version block that fills data exactly: its length, its key, and that
// its value lies inside it.
bool isVersionBlock(std::span<const uint8_t> data)
{
    if (data.size() < kVersionValueOffset)
        return false;
    uint16_t length = u16At(data.data());
    uint16_t valueLength = u16At(data.data() + 2);
    if (length != data.size())
        return false;
    for (size_t i = 0; i <= kVersionKey.size(); ++i) {
        char16_t expected = i < kVersionKey.size() ? kVersionKey[i] : u'\0';
        if (u16At(data.data() + kBlockHeaderSize + 2 * i) != expected)
            return false;
    }
    return kVersionValueOffset + valueLength <= length;
}

// Walks MZ header -> PE header -> resource directory -> type 16, its first name, its first
// language -> the data, and gives the version block. The walk is three levels deep by
// construction, so a tree whose offsets point back at itself cannot make it loop.
std::optional<std::vector<uint8_t>> readVersionBlock(const ByteSource& src)
{
    uint8_t dos[kDosHeaderSize];
    if (!src.read(0, sizeof dos, dos) || dos[0] != 'M' || dos[1] != 'Z')
        return std::nullopt;
    const uint64_t peOffset = u32At(dos + kNewHeaderPointer);

    uint8_t pe[4 + kCoffHeaderSize];
    if (!src.read(peOffset, sizeof pe, pe) || std::memcmp(pe, "PE\0\0", 4) != 0)
        return std::nullopt;
    const uint16_t sectionCount = u16At(pe + 4 + 2);
    const uint16_t optionalSize = u16At(pe + 4 + 16);
    const uint64_t optionalOffset = peOffset + sizeof pe;

    uint16_t magic = 0;
    if (!readU16(src, optionalOffset, magic))
        return std::nullopt;
    uint64_t countField = 0;  // where the number of data directories is kept
    if (magic == kMagicPe32)
        countField = 92;
    else if (magic == kMagicPe32Plus)
        countField = 108;
    else
        return std::nullopt;
    const uint64_t directoriesField = countField + 4;
    const uint64_t resourceField = directoriesField + kResourceDirectoryIndex * 8;
    uint32_t directoryCount = 0;
    if (optionalSize < resourceField + 8 ||
        !readU32(src, optionalOffset + countField, directoryCount) ||
        directoryCount <= kResourceDirectoryIndex)
        return std::nullopt;
    uint32_t resourceRva = 0;
    uint32_t resourceSize = 0;
    if (!readU32(src, optionalOffset + resourceField, resourceRva) ||
        !readU32(src, optionalOffset + resourceField + 4, resourceSize) || resourceRva == 0 ||
        resourceSize == 0)
        return std::nullopt;

    const uint64_t tableBytes = sectionCount * kSectionHeaderSize;
    if (sectionCount == 0 || !inside(src.size(), optionalOffset + optionalSize, tableBytes))
        return std::nullopt;
    std::vector<uint8_t> table(tableBytes);
    if (!src.read(optionalOffset + optionalSize, table.size(), table.data()))
        return std::nullopt;
    std::vector<Section> sections(sectionCount);
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint8_t* h = table.data() + i * kSectionHeaderSize;
        sections[i] = Section{u32At(h + 12), u32At(h + 16), u32At(h + 20)};
    }

    // The tree is confined to the rest of the section that holds its root, and to the file.
    auto root = mapRva(sections, resourceRva, kResourceDirectoryHeaderSize);
    if (!root || root->offset >= src.size())
        return std::nullopt;
    const uint64_t treeEnd = std::min(src.size(), root->sectionEnd);
    ResourceTree tree{src, root->offset, treeEnd - root->offset};

    std::vector<DirectoryEntry> types = readDirectory(tree, 0);
    const DirectoryEntry* versionType = nullptr;
    for (const DirectoryEntry& e : types) {
        if (e.name == kVersionResourceType && e.isDirectory()) {
            versionType = &e;
            break;
        }
    }
    if (!versionType)
        return std::nullopt;

    std::vector<DirectoryEntry> names = readDirectory(tree, versionType->targetOffset());
    if (names.empty() || !names.front().isDirectory())
        return std::nullopt;
    std::vector<DirectoryEntry> languages = readDirectory(tree, names.front().targetOffset());
    if (languages.empty() || languages.front().isDirectory())
        return std::nullopt;

    uint8_t dataEntry[kResourceDataEntrySize];
    if (!tree.read(languages.front().targetOffset(), sizeof dataEntry, dataEntry))
        return std::nullopt;
    const uint32_t dataRva = u32At(dataEntry);
    const uint32_t dataSize = u32At(dataEntry + 4);

    // The block's own length (16 bits) says how much of the resource is version data; it must
    // lie within the size the resource claims, and both within a section and the file.
    if (dataSize < kVersionValueOffset)
        return std::nullopt;
    auto header = mapRva(sections, dataRva, kBlockHeaderSize);
    uint16_t blockLength = 0;
    if (!header || !readU16(src, header->offset, blockLength) || blockLength < kVersionValueOffset ||
        blockLength > dataSize)
        return std::nullopt;
    auto blockAt = mapRva(sections, dataRva, blockLength);
    if (!blockAt)
        return std::nullopt;
    std::vector<uint8_t> block(blockLength);
    if (!src.read(blockAt->offset, block.size(), block.data()) || !isVersionBlock(block))
        return std::nullopt;
    return block;
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string programFolder()
{
    std::array<char, PATH_MAX> buffer{};
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    std::string exe(buffer.data(), static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string{} : exe.substr(0, slash);
}

// A bare file name is looked for where the original system's loader looks for a library:
// beside the program, in the system directory, the Windows directory, the current folder, then
// along PATH.
std::string resolve(const std::string& path)
{
    if (path.empty() || path.find('/') != std::string::npos)
        return path;
    std::vector<std::string> folders;
    if (std::string own = programFolder(); !own.empty())
        folders.push_back(own);
    folders.push_back(GetSystemDirectory());
    folders.push_back(GetWindowsDirectory());
    folders.push_back(".");
    if (const char* env = std::getenv("PATH")) {
        std::string_view rest(env);
        while (true) {
            auto colon = rest.find(':');
            std::string_view folder = rest.substr(0, colon);
            folders.emplace_back(folder.empty() ? std::string_view(".") : folder);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const std::string& folder : folders) {
        std::string candidate = folder + "/" + path;
        if (isRegularFile(candidate))
            return candidate;
    }
    return path;
}

std::optional<std::vector<uint8_t>> readFileVersionBlock(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    FileSource file(resolve(path));
    if (!file.isOpen())
        return std::nullopt;
    return readVersionBlock(file);
}

}  // namespace

uint32_t GetFileVersionInfoSize(const std::string& path)
{
    auto block = readFileVersionBlock(path);
    return block ? static_cast<uint32_t>(block->size()) : 0;
}

std::optional<std::vector<uint8_t>> GetFileVersionInfo(const std::string& path, uint32_t size)
{
    if (size == 0)
        return std::nullopt;
    auto block = readFileVersionBlock(path);
    if (!block)
        return std::nullopt;
    if (block->size() > size)
        block->resize(size);
    return block;
}

std::optional<VS_FIXEDFILEINFO> VerQueryValue(std::span<const uint8_t> data,
                                              std::string_view subBlock)
{
    if (subBlock != "\\" || data.size() < kBlockHeaderSize)
        return std::nullopt;
    // The block may be followed by slack in the caller's buffer, never cut short by it.
    uint16_t length = u16At(data.data());
    if (length > data.size() || !isVersionBlock(data.first(length)))
        return std::nullopt;
    uint16_t valueLength = u16At(data.data() + 2);
    if (valueLength < kFixedFileInfoSize)
        return std::nullopt;
    const uint8_t* v = data.data() + kVersionValueOffset;
    VS_FIXEDFILEINFO info;
    uint32_t* fields[] = {&info.dwSignature,        &info.dwStrucVersion,
                          &info.dwFileVersionMS,    &info.dwFileVersionLS,
                          &info.dwProductVersionMS, &info.dwProductVersionLS,
                          &info.dwFileFlagsMask,    &info.dwFileFlags,
                          &info.dwFileOS,           &info.dwFileType,
                          &info.dwFileSubtype,      &info.dwFileDateMS,
                          &info.dwFileDateLS};
    static_assert(sizeof fields / sizeof fields[0] * 4 == kFixedFileInfoSize);
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = u32At(v + 4 * i);
    if (info.dwSignature != kFixedFileInfoSignature)
        return std::nullopt;
    return info;
}

std::string fileVersionText(const std::string& path)
{
    uint32_t size = GetFileVersionInfoSize(path);
    if (size == 0)
        return {};
    auto data = GetFileVersionInfo(path, size);
    if (!data)
        return {};
    auto info = VerQueryValue(*data, "\\");
    if (!info)
        return {};
    return std::to_string(info->dwFileVersionMS >> 16) + "." +
           std::to_string(info->dwFileVersionMS & 0xFFFF) + "." +
           std::to_string(info->dwFileVersionLS >> 16) + "." +
           std::to_string(info->dwFileVersionLS & 0xFFFF);
}

std::optional<std::vector<uint8_t>> versionInfoFromImage(std::span<const uint8_t> image)
{
    MemorySource source(image);
    return readVersionBlock(source);
}

}  // namespace win
