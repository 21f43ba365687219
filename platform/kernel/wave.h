#pragma once
// Wave-output devices, as ALSA's kernel part lists them in /proc/asound: every PCM device that
// can play is one wave-output device, in the order of that list; the driver version is ALSA's.
// Without ALSA (no /proc/asound, as in most containers) there are no devices. Nothing here
// links a sound library.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// The original's product-name field holds 31 characters and its terminator.
inline constexpr std::size_t MAXPNAMELEN = 32;

struct WAVEOUTCAPS {
    uint16_t wMid = 0;
    uint16_t wPid = 0;
    uint32_t vDriverVersion = 0;  // low word: high byte major, low byte minor
    std::string szPname;          // at most MAXPNAMELEN - 1 bytes
};

// One playback device as the backend sees it.
struct WaveDevice {
    std::string name;
    uint16_t driverVersion = 0;  // high byte major, low byte minor
};

// The number of wave-output devices.
uint32_t waveOutGetNumDevs();

// The capabilities of device deviceId (counted from 0); nullopt for no such device.
std::optional<WAVEOUTCAPS> waveOutGetDevCaps(uint32_t deviceId);

// The names of the playback devices that the text of /proc/asound/pcm lists.
std::vector<std::string> playbackDevicesFromPcm(std::string_view pcm);

// The version word of the text of /proc/asound/version ("... Driver Version k6.1.0." -> 0x0601);
// nullopt when it holds no version. A part above 255 reads 255.
std::optional<uint16_t> alsaVersionFrom(std::string_view versionText);

// Where the devices come from.
class WaveBackend {
public:
    virtual ~WaveBackend() = default;
    virtual std::vector<WaveDevice> outputDevices() = 0;
};

// The real backend over ALSA's folder in /proc (another folder of the same shape for tests).
std::unique_ptr<WaveBackend> makeAlsaWaveBackend(std::filesystem::path asound = "/proc/asound");

// Installs a backend (nullptr restores the real one) and returns the one in use before.
std::unique_ptr<WaveBackend> setWaveBackend(std::unique_ptr<WaveBackend> backend);

}  // namespace win
