/*
 * Lists wave-output devices by reading ALSA's text files under a /proc-shaped folder, and answers
 * the waveOut queries from that list. A backend slot, made on first use, holds the backend that
 * every query asks. Each query calls outputDevices afresh, so the ALSA backend rereads its folder
 * every time and device ids follow the pcm list's current order. playbackDevicesFromPcm and
 * alsaVersionFrom only parse text the backend reads, and setWaveBackend swaps the slot.
 */
#include "platform/kernel/wave.h"

#include "platform/kernel/readfile.h"
#include "platform/kernel/textcut.h"

#include <algorithm>
#include <cctype>

namespace win {

namespace fs = std::filesystem;

namespace {

std::string_view trimmed(std::string_view text)
{
    // Only space, tab and carriage return are cut; newlines never reach here because the pcm text
    // is split at '\n' first.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The fields of a line, split at " : " (names themselves may hold a colon).
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (true) {
        std::size_t sep = line.find(" : ", pos);
        // With no separator left, a count of npos takes the rest of the line, so "a : b" gives the
        // fields "a" and "b".
        fields.push_back(trimmed(line.substr(pos, sep == std::string_view::npos ? sep : sep - pos)));
        if (sep == std::string_view::npos)
            return fields;
        pos = sep + 3;
    }
}

class AlsaWaveBackend final : public WaveBackend {
public:
    explicit AlsaWaveBackend(fs::path asound) : m_asound(std::move(asound)) {}

    std::vector<WaveDevice> outputDevices() override
    {
        std::vector<WaveDevice> devices;
        std::error_code ec;
        // The error_code form does not throw: a missing or unreadable folder simply yields zero
        // devices.
        if (!fs::is_directory(m_asound, ec))
            return devices;
        // Every device shares the one ALSA version; it is 0 when the version file holds none.
        uint16_t version = alsaVersionFrom(readWhole(m_asound / "version")).value_or(0);
        for (auto& name : playbackDevicesFromPcm(readWhole(m_asound / "pcm")))
            devices.push_back({std::move(name), version});
        return devices;
    }

private:
    fs::path m_asound;
};

std::unique_ptr<WaveBackend>& waveSlot()
{
    // Built once, on the first call, over the default /proc/asound.
    static std::unique_ptr<WaveBackend> backend = makeAlsaWaveBackend();
    return backend;
}

}  // namespace

std::vector<std::string> playbackDevicesFromPcm(std::string_view pcm)
{
    // "00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1"
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < pcm.size()) {
        std::size_t end = pcm.find('\n', pos);
        if (end == std::string_view::npos)
            end = pcm.size();
        std::string_view line = pcm.substr(pos, end - pos);
        pos = end + 1;
        // The first ": " ends the "00-00" id, and the rest holds the " : "-separated fields.
        std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos)
            continue;
        auto fields = fieldsOf(line.substr(colon + 2));
        // At least the short id and a name are needed.
        if (fields.size() < 2)
            continue;
        // The first field is skipped. "playback 1" plays, "playback 0" does not, and "playback 10"
        // still plays because only exactly "0" is rejected.
        bool plays = std::any_of(fields.begin() + 1, fields.end(), [](std::string_view field) {
            return field.substr(0, 9) == "playback " && field.substr(9) != "0";
        });
        if (!plays)
            continue;
        // The second field is the device's own name; the first is its short id.
        std::string_view name = fields[1].empty() ? fields[0] : fields[1];
        names.push_back(std::string{name});
    }
    return names;
}

std::optional<uint16_t> alsaVersionFrom(std::string_view versionText)
{
    std::size_t at = versionText.find("Version ");
    if (at == std::string_view::npos)
        return std::nullopt;
    // 8 is the length of "Version ".
    std::size_t pos = at + 8;
    // Drivers built into the kernel carry the kernel's version with a "k" before it.
    if (pos < versionText.size() && versionText[pos] == 'k')
        ++pos;
    auto readPart = [&](unsigned& part) {
        std::size_t start = pos;
        part = 0;
        while (pos < versionText.size() && std::isdigit(static_cast<unsigned char>(versionText[pos]))) {
            // Clamping at 1000 keeps part * 10 from overflowing on a long run of digits; the
            // result is clamped again to 255 below.
            part = std::min(part * 10 + static_cast<unsigned>(versionText[pos] - '0'), 1000u);
            ++pos;
        }
        return pos > start;
    };
    unsigned major = 0;
    unsigned minor = 0;
    if (!readPart(major))
        return std::nullopt;
    if (pos < versionText.size() && versionText[pos] == '.') {
        ++pos;
        // A '.' with no digits after it leaves minor at 0.
        readPart(minor);
    }
    // "Version k6.1.0." skips the 'k', reads major 6 and minor 1, and gives 0x0601; a major of 300
    // reads as 255.
    return static_cast<uint16_t>(std::min(major, 255u) << 8 | std::min(minor, 255u));
}

uint32_t waveOutGetNumDevs()
{
    return static_cast<uint32_t>(waveSlot()->outputDevices().size());
}

std::optional<WAVEOUTCAPS> waveOutGetDevCaps(uint32_t deviceId)
{
    auto devices = waveSlot()->outputDevices();
    if (deviceId >= devices.size())
        return std::nullopt;
    WAVEOUTCAPS caps;
    // wMid and wPid stay 0.
    caps.vDriverVersion = devices[deviceId].driverVersion;
    caps.szPname = cutUtf8(devices[deviceId].name, MAXPNAMELEN - 1);
    return caps;
}

std::unique_ptr<WaveBackend> makeAlsaWaveBackend(fs::path asound)
{
    return std::make_unique<AlsaWaveBackend>(std::move(asound));
}

std::unique_ptr<WaveBackend> setWaveBackend(std::unique_ptr<WaveBackend> backend)
{
    if (!backend)
        backend = makeAlsaWaveBackend();
    // After the swap, the slot holds the new backend and backend holds the previous one, which is
    // returned.
    waveSlot().swap(backend);
    return backend;
}

}  // namespace win
