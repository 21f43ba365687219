/*
 * Tests reading the version resource of PE files. buildPe writes a PE32 or PE32+ image whose
 * resource section holds a version block, and reports that block, its file offset and the fixed
 * info it carries. The tests compare those against GetFileVersionInfoSize, GetFileVersionInfo,
 * VerQueryValue, versionInfoFromImage and fileVersionText. The calling order is: the size first,
 * then GetFileVersionInfo with that size, then VerQueryValue with "\\" on the returned bytes.
 * Damaged, truncated, random and non-PE inputs must all give zero, an empty optional or empty
 * text, and bare names are looked up along PATH and in a temporary Windows folder.
 */
#include "platform/kernel/version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/pe_builder.h"
#include "tests/support/windows_directory.h"

namespace {

using testsupport::PeLayout;
using testsupport::PeOptions;
using testsupport::buildPe;
using testsupport::fixedFileInfo;
using testsupport::putU16;
using testsupport::putU32;
using testsupport::writeBytes;

namespace fs = std::filesystem;

// Gives each test a fresh folder under the system temp directory, and TearDown removes it with
// everything written into it.
class VersionFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "bulwark-version-XXXXXX").string();
        // mkdtemp rewrites the trailing six X characters inside the string itself, which is why
        // the writable pattern.data() is passed, and it returns null on failure; a fatal failure
        // in SetUp stops the test before its body runs.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes the bytes to a file of that name inside the test folder and returns its full path;
    // writing the same name again replaces the earlier file.
    std::string write(const std::string& name, std::span<const uint8_t> bytes)
    {
        std::string path = (m_dir / name).string();
        writeBytes(path, bytes);
        return path;
    }

    fs::path m_dir;
};

// One parameter row: the header kind, the four 16-bit parts given to fixedFileInfo, and the dotted
// text fileVersionText must return for them.
struct VersionCase {
    bool pe32Plus;
    uint16_t a, b, c, d;
    const char* text;
};

// Lets gtest name a failing row, for example "PE32+ 4.0.1381.65535", instead of printing raw
// bytes.
std::ostream& operator<<(std::ostream& os, const VersionCase& v)
{
    return os << (v.pe32Plus ? "PE32+ " : "PE32 ") << v.text;
}

class FileVersion : public VersionFiles, public ::testing::WithParamInterface<VersionCase> {};

// Follows the full call order. The size must equal the builder's block length, GetFileVersionInfo
// with that size must return the block byte for byte, the root query must return the fixed info
// unchanged, and the text must join the four parts with dots.
TEST_P(FileVersion, ReadsTheFixedBlockOfAGeneratedImage)
{
    const VersionCase& v = GetParam();
    PeOptions options;
    options.pe32Plus = v.pe32Plus;
    options.fixed = fixedFileInfo(v.a, v.b, v.c, v.d);
    auto image = buildPe(options);
    std::string path = write("fixture.exe", image.bytes);

    uint32_t size = win::GetFileVersionInfoSize(path);
    ASSERT_EQ(size, image.versionBlock.size());
    auto data = win::GetFileVersionInfo(path, size);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, image.versionBlock);
    auto info = win::VerQueryValue(*data, "\\");
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, *options.fixed);
    EXPECT_EQ(win::fileVersionText(path), v.text);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, FileVersion,
    ::testing::Values(VersionCase{false, 4, 0, 1381, 65535, "4.0.1381.65535"},
                      VersionCase{true, 4, 0, 1381, 65535, "4.0.1381.65535"},
                      VersionCase{false, 65535, 65535, 65535, 65535, "65535.65535.65535.65535"},
                      VersionCase{true, 32768, 1, 0, 32767, "32768.1.0.32767"},
                      VersionCase{false, 0, 0, 0, 0, "0.0.0.0"}));

// Gives each of the 13 words a different value with its top bit set, so a swapped or misplaced
// field shows. Word 0 gets 0x01020304 + 0x80000000 = 0x81020304, word 1 gets 0x82040608, and word
// 12 gets 0x8D1A2734; no byte carries, so no two words are equal.
TEST_F(VersionFiles, EveryWordOfTheFixedBlockComesBackInItsPlace)
{
    win::VS_FIXEDFILEINFO f;
    uint32_t* words[] = {&f.dwSignature,        &f.dwStrucVersion,     &f.dwFileVersionMS,
                         &f.dwFileVersionLS,    &f.dwProductVersionMS, &f.dwProductVersionLS,
                         &f.dwFileFlagsMask,    &f.dwFileFlags,        &f.dwFileOS,
                         &f.dwFileType,         &f.dwFileSubtype,      &f.dwFileDateMS,
                         &f.dwFileDateLS};
    for (size_t i = 0; i < std::size(words); ++i)
        *words[i] = 0x01020304u * static_cast<uint32_t>(i + 1) + 0x80000000u;
    // The signature is put back after the loop because VerQueryValue rejects a fixed block whose
    // signature word is wrong, as a later test shows.
    f.dwSignature = win::kFixedFileInfoSignature;
    PeOptions options;
    options.fixed = f;
    auto block = buildPe(options).versionBlock;
    auto info = win::VerQueryValue(block, "\\");
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, f);
}

// A 60-byte buffer gets exactly the first 60 bytes of the block, too few to hold its whole fixed
// part, so the root query fails; a zero-size request returns nothing at all.
TEST_F(VersionFiles, BufferSmallerThanTheDataGetsItsFirstBytesAndNoFixedBlock)
{
    auto image = buildPe();
    std::string path = write("fixture.dll", image.bytes);
    auto data = win::GetFileVersionInfo(path, 60);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, std::vector<uint8_t>(image.versionBlock.begin(), image.versionBlock.begin() + 60));
    EXPECT_FALSE(win::VerQueryValue(*data, "\\"));
    EXPECT_FALSE(win::GetFileVersionInfo(path, 0));
}

// 64 bytes of 0xCC after the block lie beyond the block's own length and are ignored, so a
// caller's oversized buffer still answers.
TEST_F(VersionFiles, BufferLargerThanTheDataStillAnswers)
{
    auto block = buildPe().versionBlock;
    block.resize(block.size() + 64, 0xCC);
    EXPECT_TRUE(win::VerQueryValue(block, "\\"));
}

// Every cut of the file before the end of the version block must answer "none", every cut
// after it (only the section's padding lost) must still find it.
TEST_F(VersionFiles, TruncatedCopiesAnswerNoVersionInformation)
{
    for (bool pe32Plus : {false, true}) {
        PeOptions options;
        options.pe32Plus = pe32Plus;
        auto image = buildPe(options);
        // One past the block's last byte in the file; any cut at or beyond it keeps the whole
        // block, any earlier cut loses part of it or the headers leading to it.
        const size_t blockEnd = image.versionOffset + image.versionBlock.size();
        std::string path = (m_dir / "cut.exe").string();
        for (size_t cut = 0; cut < image.bytes.size(); ++cut) {
            writeBytes(path, std::span(image.bytes).first(cut));
            // The size is all or nothing: the full block length once the cut reaches blockEnd,
            // zero before it.
            uint32_t expected = cut >= blockEnd ? static_cast<uint32_t>(image.versionBlock.size()) : 0;
            ASSERT_EQ(win::GetFileVersionInfoSize(path), expected)
                << (pe32Plus ? "PE32+" : "PE32") << " cut at " << cut;
            ASSERT_EQ(win::fileVersionText(path).empty(), cut < blockEnd) << "cut at " << cut;
        }
    }
}

// A named edit applied in place to a freshly built default image; the name becomes the parameter's
// printed form through the operator below.
struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>&);
};

std::ostream& operator<<(std::ostream& os, const Damage& d) { return os << d.what; }

// In the default PE32 image the section table directly follows the optional header, so these
// offsets hold only for images built with PE32 options; kRsrc is the file offset of the resource
// section and kBlock that of the version block inside it.
constexpr size_t kSectionTable = PeLayout::optionalHeader + PeLayout::optionalHeaderSize32;
constexpr size_t kRsrc = PeLayout::resourceFile;
constexpr size_t kBlock = kRsrc + PeLayout::versionBlock;
// Entry of the one-entry directory at offset dir: its name at +16, its target at +20.
constexpr size_t entryName(size_t dir) { return kRsrc + dir + 16; }
constexpr size_t entryTarget(size_t dir) { return kRsrc + dir + 20; }

class DamagedImage : public VersionFiles, public ::testing::WithParamInterface<Damage> {};

// Each edit must be caught by all three readers: the in-memory parser, the size taken from the
// written file, and the version text.
TEST_P(DamagedImage, AnswersNoVersionInformation)
{
    auto image = buildPe();
    GetParam().apply(image.bytes);
    EXPECT_EQ(win::versionInfoFromImage(image.bytes), std::nullopt);
    std::string path = write("damaged.exe", image.bytes);
    EXPECT_EQ(win::GetFileVersionInfoSize(path), 0u);
    EXPECT_EQ(win::fileVersionText(path), "");
}

// The edits walk the chain the reader follows. They touch the MZ stub, the PE header offset at
// 0x3C, the PE signature, the optional header magic, SizeOfOptionalHeader at COFF+16 and the
// section count at COFF+2. They also touch NumberOfRvaAndSizes at +92, the resource directory
// entry at +96+16, the raw size (+16) and raw offset (+20) of the section, the resource
// directories with their id count at +14 and the high bit marking a subdirectory, the data entry's
// address and size, and the block's length, value length and key.
INSTANTIATE_TEST_SUITE_P(
    Hostile, DamagedImage,
    ::testing::Values(
        Damage{"no MZ", [](auto& b) { b[1] = 'X'; }},
        Damage{"PE header past the end", [](auto& b) { putU32(b, 0x3C, 0xFFFFFFF0u); }},
        Damage{"PE header cut by the end", [](auto& b) { putU32(b, 0x3C, uint32_t(b.size() - 10)); }},
        Damage{"no PE signature", [](auto& b) { b[PeLayout::peHeader + 2] = 'X'; }},
        Damage{"unknown optional magic", [](auto& b) { putU16(b, PeLayout::optionalHeader, 0x107); }},
        Damage{"PE32+ magic on a PE32 header", [](auto& b) { putU16(b, PeLayout::optionalHeader, 0x20B); }},
        Damage{"optional header too short for the resources",
               [](auto& b) { putU16(b, PeLayout::coffHeader + 16, 96 + 16); }},
        Damage{"two data directories only", [](auto& b) { putU32(b, PeLayout::optionalHeader + 92, 2); }},
        Damage{"no resource directory", [](auto& b) { putU32(b, PeLayout::optionalHeader + 96 + 16, 0); }},
        Damage{"resources outside every section",
               [](auto& b) { putU32(b, PeLayout::optionalHeader + 96 + 16, 0x9000); }},
        Damage{"no sections", [](auto& b) { putU16(b, PeLayout::coffHeader + 2, 0); }},
        Damage{"65535 sections", [](auto& b) { putU16(b, PeLayout::coffHeader + 2, 0xFFFF); }},
        Damage{"section raw data past the end", [](auto& b) { putU32(b, kSectionTable + 20, 0x7FFFFFF0u); }},
        Damage{"section raw data wrapping", [](auto& b) { putU32(b, kSectionTable + 20, 0xFFFFFF00u); }},
        Damage{"section raw size 0", [](auto& b) { putU32(b, kSectionTable + 16, 0); }},
        Damage{"section raw data ending inside the block",
               [](auto& b) { putU32(b, kSectionTable + 16, PeLayout::versionBlock + 40); }},
        Damage{"no version type", [](auto& b) { putU32(b, entryName(PeLayout::typeDirectory), 3); }},
        Damage{"type entry not a directory",
               [](auto& b) { putU32(b, entryTarget(PeLayout::typeDirectory), PeLayout::nameDirectory); }},
        Damage{"type directory claims 65535 entries",
               [](auto& b) { putU16(b, kRsrc + 14, 0xFFFF); }},
        Damage{"type directory empty", [](auto& b) { putU16(b, kRsrc + 14, 0); }},
        Damage{"name directory past the section",
               [](auto& b) { putU32(b, entryTarget(PeLayout::typeDirectory), 0x80000000u | 0x7FFFFF00u); }},
        Damage{"name directory pointing back at the root",
               [](auto& b) { putU32(b, entryTarget(PeLayout::typeDirectory), 0x80000000u); }},
        Damage{"language directory pointing at itself",
               [](auto& b) { putU32(b, entryTarget(PeLayout::languageDirectory),
                                    0x80000000u | PeLayout::languageDirectory); }},
        Damage{"data entry past the section",
               [](auto& b) { putU32(b, entryTarget(PeLayout::languageDirectory), 0x7FFFFFF8u); }},
        Damage{"data outside every section",
               [](auto& b) { putU32(b, kRsrc + PeLayout::dataEntry, 0x50000); }},
        Damage{"data size smaller than the block",
               [](auto& b) { putU32(b, kRsrc + PeLayout::dataEntry + 4, 40); }},
        Damage{"data size zero", [](auto& b) { putU32(b, kRsrc + PeLayout::dataEntry + 4, 0); }},
        Damage{"block length past the section", [](auto& b) {
                   // The data entry's size is stretched together with the block's length, so the
                   // rejection cannot come from the block merely exceeding a small stated size.
                   putU32(b, kRsrc + PeLayout::dataEntry + 4, 0xFFFFFFFFu);
                   putU16(b, kBlock, 0xFFFF);
               }},
        Damage{"block length below its header", [](auto& b) { putU16(b, kBlock, 20); }},
        Damage{"wrong key", [](auto& b) { b[kBlock + 6] = 'W'; }},
        Damage{"value longer than the block", [](auto& b) { putU16(b, kBlock + 2, 0xFFF0); }}));

// The fixed seed gives the same bytes on every run. Sizes 63, 64 and 65 straddle the 64-byte DOS
// header, whose field at 0x3C would point to the PE header.
TEST_F(VersionFiles, GarbageAnswersNoVersionInformation)
{
    std::mt19937 random(20240611);
    for (size_t size : {0u, 1u, 2u, 63u, 64u, 65u, 512u, 4096u, 65536u}) {
        std::vector<uint8_t> bytes(size);
        for (auto& byte : bytes)
            byte = static_cast<uint8_t>(random());
        EXPECT_FALSE(win::versionInfoFromImage(bytes)) << size << " random bytes";
        EXPECT_FALSE(win::VerQueryValue(bytes, "\\")) << size << " random bytes";
        if (size >= 2) {  // the same behind a genuine MZ signature
            bytes[0] = 'M';
            bytes[1] = 'Z';
            EXPECT_FALSE(win::versionInfoFromImage(bytes)) << size << " bytes after MZ";
        }
        // The same bytes also go through the file path, which must read them to the same answer.
        std::string path = write("garbage.bin", bytes);
        EXPECT_EQ(win::GetFileVersionInfoSize(path), 0u) << size << " bytes in a file";
    }
}

// One image has no resource section at all; the other has resources, but of type 3 in place of the
// version type. Both must give size zero.
TEST_F(VersionFiles, ImagesWithoutAVersionBlockAnswerNone)
{
    PeOptions noResources;
    noResources.withResources = false;
    PeOptions otherType;
    otherType.resourceType = 3;  // an icon, not a version resource
    for (const PeOptions& options : {noResources, otherType}) {
        auto image = buildPe(options);
        EXPECT_EQ(win::GetFileVersionInfoSize(write("plain.exe", image.bytes)), 0u)
            << "resources " << options.withResources << " type " << options.resourceType;
    }
}

// A version block without a fixed part still reports its full length and is returned, but the root
// query and the text both come back empty.
TEST_F(VersionFiles, VersionBlockWithoutFixedPartHasSizeButNoFixedBlock)
{
    PeOptions options;
    options.fixed = std::nullopt;
    auto image = buildPe(options);
    std::string path = write("nofixed.exe", image.bytes);
    uint32_t size = win::GetFileVersionInfoSize(path);
    ASSERT_EQ(size, image.versionBlock.size());
    auto data = win::GetFileVersionInfo(path, size);
    ASSERT_TRUE(data);
    EXPECT_FALSE(win::VerQueryValue(*data, "\\"));
    EXPECT_EQ(win::fileVersionText(path), "");
}

// Only the signature word differs from a valid block, so the signature check alone decides the
// answer.
TEST(VersionQuery, FixedBlockWithoutSignatureIsNoFixedBlock)
{
    auto f = fixedFileInfo(1, 2, 3, 4);
    f.dwSignature = 0xFEEF04BC;
    auto block = testsupport::buildVersionBlock(f, {});
    EXPECT_FALSE(win::VerQueryValue(block, "\\"));
}

// Only exactly "\\" is answered. The empty name, a doubled backslash, a slash, and the
// StringFileInfo and VarFileInfo paths all give nothing, even though the block does hold a
// FileVersion string.
TEST(VersionQuery, OnlyTheRootBlockIsAnswered)
{
    auto block = testsupport::buildVersionBlock(fixedFileInfo(1, 2, 3, 4), {{"FileVersion", "1.2"}});
    ASSERT_TRUE(win::VerQueryValue(block, "\\"));
    for (const char* name : {"", "\\\\", "/", "\\StringFileInfo\\040904B0\\FileVersion",
                             "\\VarFileInfo\\Translation"})
        EXPECT_FALSE(win::VerQueryValue(block, name)) << '"' << name << '"';
}

// The value length at offset 2 is cut to 48, below the 52 bytes of the fixed structure (13 words
// of 4 bytes), so it no longer counts as a fixed block.
TEST(VersionQuery, FixedBlockShorterThan52BytesIsNoFixedBlock)
{
    auto block = testsupport::buildVersionBlock(fixedFileInfo(1, 2, 3, 4), {});
    putU16(block, 2, 48);
    EXPECT_FALSE(win::VerQueryValue(block, "\\"));
}

// /proc/self/exe is the running test program, an ELF file with no PE headers; even a 4096-byte
// request must fail.
TEST(VersionFilesOfOtherKinds, ElfProgramHasNoVersionInformation)
{
    EXPECT_EQ(win::GetFileVersionInfoSize("/proc/self/exe"), 0u);
    EXPECT_FALSE(win::GetFileVersionInfo("/proc/self/exe", 4096));
    EXPECT_EQ(win::fileVersionText("/proc/self/exe"), "");
}

// Covers a missing file, a folder, a FIFO, the empty path and /dev/zero, which never reaches end
// of file; each must give zero.
TEST_F(VersionFiles, MissingFilesFoldersAndPipesHaveNoVersionInformation)
{
    std::string fifo = (m_dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A pipe with no writer must not block the reader.
    for (const std::string& path : {(m_dir / "missing.exe").string(), m_dir.string(), fifo,
                                    std::string{}, std::string{"/dev/zero"}})
        EXPECT_EQ(win::GetFileVersionInfoSize(path), 0u) << '"' << path << '"';
}

// Restores PATH when the test ends.
class PathGuard {
public:
    // Remembers the earlier PATH, or that there was none, before replacing it.
    explicit PathGuard(const std::string& value)
    {
        if (const char* old = std::getenv("PATH"))
            m_old = old;
        ::setenv("PATH", value.c_str(), 1);
    }
    // Unsets PATH when none existed before, so the environment ends exactly as it began.
    ~PathGuard()
    {
        if (m_old)
            ::setenv("PATH", m_old->c_str(), 1);
        else
            ::unsetenv("PATH");
    }

private:
    std::optional<std::string> m_old;
};

// The PATH holds a missing folder and an empty element ("::") before the real folder, so the
// lookup must pass over both. Once the guard has restored PATH, the same bare name must find
// nothing.
TEST_F(VersionFiles, BareNameIsFoundAlongPath)
{
    fs::create_directory(m_dir / "bin");
    auto image = buildPe(PeOptions{.fixed = fixedFileInfo(5, 0, 2195, 1)});
    writeBytes((m_dir / "bin" / "bwtool-fixture.dll").string(), image.bytes);
    {
        PathGuard path("/nonexistent-folder::" + (m_dir / "bin").string());
        EXPECT_EQ(win::fileVersionText("bwtool-fixture.dll"), "5.0.2195.1");
    }
    EXPECT_EQ(win::fileVersionText("bwtool-fixture.dll"), "") << "found without PATH leading to it";
}

// The same name first exists only in the Windows folder, and its version is read; once a copy also
// sits in the system folder, that copy's version is the one returned.
TEST(VersionBareNames, SystemDirectoryComesBeforeTheWindowsDirectory)
{
    testsupport::TempWindowsDirectory windows;
    fs::create_directories(windows.systemPath());
    auto system = buildPe(PeOptions{.fixed = fixedFileInfo(4, 0, 1381, 1)});
    auto other = buildPe(PeOptions{.fixed = fixedFileInfo(4, 0, 950, 2)});
    writeBytes(windows.file("bwdriver-fixture.drv"), other.bytes);
    EXPECT_EQ(win::fileVersionText("bwdriver-fixture.drv"), "4.0.950.2");
    writeBytes(windows.systemPath() + "/bwdriver-fixture.drv", system.bytes);
    EXPECT_EQ(win::fileVersionText("bwdriver-fixture.drv"), "4.0.1381.1");
}

}  // namespace
