// Wave-output devices from ALSA's /proc folder.

#include "platform/kernel/wave.h"
#include "tests/support/fake_system.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace win;
using win::fakes::FakeSystem;
namespace fs = std::filesystem;

// Major goes in the high byte, minor in the low byte. "k5.10.0-28" gives 0x050A, "k6.18.44" gives
// 0x0612, and "1.0.25" without the k gives 0x0100. A missing minor, as in "k7", gives 0x0700, and
// parts too big for a byte, 300 and 400, give 0xFFFF. Text with no digits after the word Version,
// or no such text at all, gives nullopt.
TEST(WaveVersion, AlsaVersionTextGivesMajorAndMinorBytes)
{
    struct Row {
        const char* text;
        std::optional<uint16_t> version;
    } rows[] = {
        {"Advanced Linux Sound Architecture Driver Version k6.1.0.\n", 0x0601},
        {"Advanced Linux Sound Architecture Driver Version k5.10.0-28-amd64.\n", 0x050A},
        {"Advanced Linux Sound Architecture Driver Version 1.0.25.\n", 0x0100},
        {"Advanced Linux Sound Architecture Driver Version k6.18.44-fc-v2633.\n", 0x0612},
        {"Advanced Linux Sound Architecture Driver Version k7.\n", 0x0700},
        {"Advanced Linux Sound Architecture Driver Version k300.400.\n", 0xFFFF},
        {"Advanced Linux Sound Architecture Driver Version .\n", std::nullopt},
        {"no version here\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(alsaVersionFrom(row.text), row.version) << row.text;
}

// A line is listed only when its playback count is nonzero, so 00-02 (capture only) and 01-00
// (playback 0) are dropped. The name is the second field, which is why 02-00's empty first field
// still yields "Loopback PCM"; malformed lines and empty text give nothing.
TEST(WavePcm, PlaybackDevicesAreListedCaptureOnlyOnesNot)
{
    std::string pcm =
        "00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1\n"
        "00-02: ALC892 Alt Analog : ALC892 Alt Analog : capture 1\n"
        "00-03: HDMI 0 : HDMI 0 : playback 1\n"
        "01-00: USB Audio : USB Audio : playback 0 : capture 1\n"
        "02-00:  : Loopback PCM : playback 8 : capture 8\n"
        "not a device line\n";
    EXPECT_EQ(playbackDevicesFromPcm(pcm),
              (std::vector<std::string>{"ALC892 Analog", "HDMI 0", "Loopback PCM"}));
    EXPECT_TRUE(playbackDevicesFromPcm("").empty());
}

// Each test installs the ALSA backend over its own temp folder, and the destructor puts back the
// backend that was there before. temp must stay declared before folder, which is initialised from
// it.
class AsoundFolder : public ::testing::Test {
protected:
    void write(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }

    // Installs the real backend over the test's folder for the rest of the test.
    void useFolder(const fs::path& asound) { previous = setWaveBackend(makeAlsaWaveBackend(asound)); }

    testsupport::TempFolder temp{"sysfacts-asound"};
    const fs::path folder = temp.path();
    std::unique_ptr<WaveBackend> previous;
    ~AsoundFolder() override
    {
        if (previous)
            setWaveBackend(std::move(previous));
    }
};

TEST_F(AsoundFolder, WithoutAlsaThereAreNoDevices)
{
    useFolder(folder / "absent");
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    EXPECT_FALSE(waveOutGetDevCaps(0));
}

// Devices are numbered in pcm line order, each carries the version read from the version file, and
// the index equal to the count is rejected.
TEST_F(AsoundFolder, DevicesCarryNameAndAlsaVersion)
{
    write("version", "Advanced Linux Sound Architecture Driver Version k6.1.0.\n");
    write("pcm",
          "00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1\n"
          "00-03: HDMI 0 : HDMI 0 : playback 1\n");
    useFolder(folder);
    EXPECT_EQ(waveOutGetNumDevs(), 2u);
    auto caps = waveOutGetDevCaps(0);
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->szPname, "ALC892 Analog");
    EXPECT_EQ(caps->vDriverVersion, 0x0601u);
    EXPECT_EQ(waveOutGetDevCaps(1)->szPname, "HDMI 0");
    EXPECT_FALSE(waveOutGetDevCaps(2));
}

// A missing version file does not hide the devices; their version simply reads as zero.
TEST_F(AsoundFolder, MissingVersionFileGivesVersionZero)
{
    write("pcm", "00-00: X : Speaker : playback 1\n");
    useFolder(folder);
    auto caps = waveOutGetDevCaps(0);
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->vDriverVersion, 0u);
}

// Names are cut to 31 bytes without splitting a UTF-8 character. 40 n's give 31 n's, while 30 n's
// plus the two-byte é would need 32 bytes, so the é is dropped whole.
TEST(WaveCaps, ProductNameHoldsAtMost31Bytes)
{
    FakeSystem system;
    system.waveDevices = {{std::string(40, 'n'), 0x0601}, {std::string(30, 'n') + "\xc3\xa9", 0}};
    EXPECT_EQ(waveOutGetDevCaps(0)->szPname, std::string(31, 'n'));
    EXPECT_EQ(waveOutGetDevCaps(1)->szPname, std::string(30, 'n')) << "the é would end past 31";
    EXPECT_EQ(waveOutGetNumDevs(), 2u);
}

// Runs against the real machine. Without /proc/asound/pcm nothing is listed; otherwise index 0
// works whenever a device exists, and the index equal to the count always fails.
TEST(WaveReal, DevicesAgreeWithAlsaPresence)
{
    std::error_code ec;
    if (!fs::exists("/proc/asound/pcm", ec)) {
        EXPECT_EQ(waveOutGetNumDevs(), 0u);
        EXPECT_FALSE(waveOutGetDevCaps(0));
        return;
    }
    uint32_t count = waveOutGetNumDevs();
    if (count > 0) {
        EXPECT_TRUE(waveOutGetDevCaps(0));
    }
    EXPECT_FALSE(waveOutGetDevCaps(count));
}

}  // namespace
