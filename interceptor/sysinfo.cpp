/*
 * Gathers a plain-text system report through a SystemTextWriter. A Collector first probes some
 * values once in prepare: the Windows directory, screen capabilities, CPU and mouse. It then
 * writes headed sections in a fixed order, each line being a dot-padded label followed by its
 * value. Every probe and every write runs under ignoringErrors, so a failing step leaves a bare
 * label or drops one line while the rest goes on. pfSysInfo keeps the host's Err and Erl unchanged
 * around the run, and systemText gathers the same report into a string.
 */
#include "interceptor/sysinfo.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "interceptor/bulwark_state.h"
#include "interceptor/steps.h"
#include "platform/kernel/directories.h"
#include "platform/kernel/drives.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/sysinfo.h"
#include "platform/kernel/version.h"
#include "platform/kernel/wave.h"
#include "platform/runtime/app.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/files.h"
#include "platform/runtime/format.h"
#include "platform/runtime/text.h"
#include "platform/ui/form.h"
#include "platform/ui/screen.h"

namespace bulwark {

namespace {

// The demonstration program's second build carries the client made for Visual Basic 5.
#if BULWARK_VB5_BUILD
constexpr bool kVb5Build = true;
#else
constexpr bool kVb5Build = false;
#endif

// Width of every label after indenting; pfPadLabel pads with dots or cuts to reach it.
constexpr std::size_t kLabelWidth = 25;
constexpr std::string_view kLabelIndent = "   ";
constexpr uint32_t kDirectoryBuffer = 255;
constexpr uint32_t kProfileBuffer = 128;
// The default passed to profile lookups, so a missing file, section or key reads as this text,
// shown as "<UNKNOWN>" in upper-case lines.
constexpr std::string_view kUnknown = "<unknown>";
constexpr std::string_view kSystemIni = "system.INI";
constexpr std::string_view kWinIni = "win.INI";
constexpr std::string_view kNotLoaded = "DLL NOT LOADED";
constexpr std::string_view kLineEnd = "\r\n";
// The running program's own file, whatever its name.
constexpr std::string_view kRunningExecutable = "/proc/self/exe";
// The version line under each multimedia driver is indented within its label.
constexpr const char* kSubVersion = "   Version";

// Client texts of the system text.
constexpr int16_t kBytesText = 39;
constexpr int16_t kYesText = 40;
constexpr int16_t kNoText = 41;

std::string yesNo(bool yes)
{
    return pfText(yes ? kYesText : kNoText);
}

// A profile value as read, "<unknown>" when the file, section or key is missing.
std::string profileValue(std::string_view section, std::string_view key, std::string_view file)
{
    // A lookup that throws leaves the value empty rather than "<unknown>".
    std::string value;
    ignoringErrors([&] {
        value = win::GetPrivateProfileString(section, key, kUnknown, kProfileBuffer, file).text;
    });
    return value;
}

std::string cpuText(uint32_t processorType)
{
    // Any other processor type gives an empty CPU text.
    switch (processorType) {
    case win::PROCESSOR_INTEL_386: return "80386";
    case win::PROCESSOR_INTEL_486: return "80486";
    case win::PROCESSOR_INTEL_PENTIUM: return "Pentium";
    default: return {};
    }
}

std::string versionPart(uint32_t word, int shift)
{
    // Keeps the 16 bits at shift. Example: 0x00050002 gives "5" with shift 16 and "2" with shift
    // 0.
    return std::to_string(static_cast<uint16_t>(word >> shift));
}

// The sections read values that prepare fills in. An optional left empty throws in value(), and
// line catches that, so only the label is written.
class Collector {
public:
    Collector(SystemTextWriter& out, bool inDevelopmentEnvironment, ClientEdition edition)
        : m_out(out), m_inDevelopmentEnvironment(inDevelopmentEnvironment), m_edition(edition)
    {
    }

    // The calls below run in the same order as the sections appear in the report.
    void run()
    {
        prepare();
        application();
        visualBasic();
        operatingSystem();
        fonts();
        memory();
        processor();
        printerAndPorts();
        network();
        video();
        mouse();
        keyboard();
        drives();
        multimedia();
        // These two steps run even when sections failed, because each step catches its own
        // failure; the pointer set in prepare is reset here.
        ignoringErrors([&] { m_out.end(); });
        ignoringErrors([] { ui::Screen().setMousePointer(ui::vbDefault); });
    }

private:
    void prepare()
    {
        ignoringErrors([] { ui::Screen().setMousePointer(ui::vbHourglass); });
        ignoringErrors([&] { m_out.begin(); });
        ignoringErrors(
            [&] { m_windowsDirectory = win::GetWindowsDirectory(kDirectoryBuffer).text; });
        ignoringErrors([] { ui::DoEvents(); });
        ignoringErrors([&] {
            // Both capabilities come from one screen device context. If a call in this step fails,
            // the members after it stay unset and their lines show only the label.
            const int32_t dc = ui::GetDC(0);
            m_numColors = ui::GetDeviceCaps(dc, ui::NUMCOLORS);
            m_driverVersion = ui::GetDeviceCaps(dc, ui::DRIVERVERSION);
            ui::ReleaseDC(0, dc);
        });
        ignoringErrors([&] {
            const win::SYSTEM_INFO info = win::GetSystemInfo();
            m_cpu = cpuText(info.dwProcessorType);
            m_processors = info.dwNumberOfProcessors;
        });
        ignoringErrors([&] { m_mouse = yesNo(ui::GetSystemMetrics(ui::SM_MOUSEPRESENT) != 0); });
        // Runs last in prepare so that the writer holds nothing before the first heading.
        ignoringErrors([&] { m_out.clear(); });
    }

    void application()
    {
        heading("Application");
        line("Title", [] { return vb::App().Title; });
        line("Path", [] { return vb::App().Path; });
        line("Project version", [] {
            const vb::AppFacts& app = vb::App();
            return vb::CStr(app.Major) + "." + vb::CStr(app.Minor) + "." + vb::CStr(app.Revision);
        });
        // Only StartMode 1 shows as an OLE server.
        line("OLE Server", [] { return yesNo(vb::App().StartMode == 1); });
        line("Previous instance", [] { return vb::CStr(vb::App().PrevInstance); });
        line("Help file", [] { return vb::App().HelpFile; });
        // Within the development environment the four executable lines are left out.
        if (m_inDevelopmentEnvironment) return;

        // The program file's name as the original formed it. A Linux program has no ".exe" and
        // its path is not upper case, so no file goes by that name: its time stamp, size and
        // version are those of the running executable itself. The kernel's link to the running
        // image is read, not the name, so an executable replaced since the start still tells of
        // the program that runs. Its version stays empty unless it carries a version resource.
        std::string program;
        ignoringErrors([&] {
            program = vb::UCase(vb::App().Path + "/" + vb::App().EXEName + ".exe");
        });
        // The time stamp, size and version lines all read the running image, not the name in
        // program.
        const std::string running(kRunningExecutable);
        line("EXE name", [&] { return program; });
        line("EXE time stamp", [&] {
            const vb::DateTime changed = vb::FileDateTime(running);
            return vb::shortDateText(changed) + " " + vb::longTimeText(changed);
        });
        line("EXE size", [&] { return vb::CStr(vb::FileLen(running)) + pfText(kBytesText); });
        line("EXE version", [&] { return pfFileVersion(running); });
    }

    void visualBasic()
    {
        heading("Visual Basic");
        // The Vb5 edition looks for one runtime name and every other edition for the other.
        const std::string runtime =
            m_edition == ClientEdition::Vb5 ? "MSVBVM50.DLL" : "VB40032.DLL";
        bool loaded = false;
        // A lookup that fails counts as not loaded, and both DLL lines then show the not-loaded
        // text.
        ignoringErrors([&] { loaded = win::GetModuleHandle(runtime) != 0; });
        line("DLL Name", [&] { return loaded ? runtime : std::string(kNotLoaded); });
        line("DLL Version",
             [&] { return loaded ? pfFileVersion(runtime) : std::string(kNotLoaded); });
        line("EXE name", [] { return std::string("VB32.EXE"); });
        // The name is fixed, and its version is asked for by that bare name.
        line("EXE version", [] { return pfFileVersion("VB32.EXE"); });
    }

    void operatingSystem()
    {
        heading("Operating System");
        line("Windows version", [] {
            const win::OSVERSIONINFO version = win::GetVersionEx();
            // Any platform other than the NT one is labelled Windows 95.
            const bool nt = version.dwPlatformId == win::VER_PLATFORM_WIN32_NT;
            return std::string(nt ? "Windows NT " : "Windows 95 ") +
                   vb::CStr(version.dwMajorVersion) + "." + vb::CStr(version.dwMinorVersion);
        });
        // Only the Vb5 edition adds the debug kernel line.
        if (m_edition == ClientEdition::Vb5) {
            line("Debug KERNEL.EXE", [] { return yesNo(ui::GetSystemMetrics(ui::SM_DEBUG) != 0); });
        }
        upperCaseLine("Language", "boot.description", "language.dll", kSystemIni);
        line("Windows directory", [&] { return m_windowsDirectory; });
        line("Current path", [] { return vb::CurDir(); });
    }

    void fonts()
    {
        heading("Fonts");
        const auto enabled = [](std::string_view key) {
            // A key counts as enabled only when its value is above 0; a missing key reads as the
            // default 0.
            return yesNo(win::GetPrivateProfileInt("TrueType", key, 0, kWinIni) > 0);
        };
        line("TrueType enabled", [&] { return enabled("TTEnable"); });
        line("TrueType only", [&] { return enabled("TTOnly"); });
        upperCaseLine("Default", "fonts", "default", kWinIni);
    }

    void memory()
    {
        heading("Memory");
        std::optional<win::MEMORYSTATUS> status;
        // A status query that fails leaves status empty. value() then throws in each of the three
        // lines, and each shows its label only.
        ignoringErrors([&] { status = win::GlobalMemoryStatus(); });
        const std::string bytes = pfText(kBytesText);
        line("Total Memory", [&] { return vb::CStr(status.value().dwTotalPhys) + bytes; });
        line("Total Memory Free", [&] { return vb::CStr(status.value().dwAvailPhys) + bytes; });
        line("Pct. Memory Free", [&] { return vb::CStr(status.value().dwMemoryLoad) + "%"; });
    }

    void processor()
    {
        heading("Processor");
        line("CPU", [&] { return m_cpu; });
        line("No. Processors", [&] { return vb::CStr(m_processors.value()); });
    }

    void printerAndPorts()
    {
        heading("Printer");
        upperCaseLine("Description", "windows", "device", kWinIni);
        heading("Ports");
        driverLines("Serial driver", "boot", "comm.drv", "Driver version");
        // Covers COM1 to COM4, read from the ports keys "com1:" to "com4:".
        for (int port = 1; port <= 4; ++port) {
            const std::string n = vb::CStr(port);
            upperCaseLine("COM" + n + " configuration", "ports", "com" + n + ":", kWinIni);
        }
    }

    void network()
    {
        heading("Network");
        driverLines("Driver", "boot", "network.drv", "Version");
        descriptionLine("network.drv");
    }

    void video()
    {
        heading("Video");
        driverLines("Driver version", "boot", "display.drv", "Version");
        descriptionLine("display.drv");
        // Both values were read in prepare; if that step failed they are empty and only the label
        // appears.
        line("Mfrs. version #", [&] { return vb::CStr(m_driverVersion.value()); });
        line("Colors", [&] { return vb::CStr(m_numColors.value()); });
        line("Screen size", [] {
            const ui::ScreenObject& screen = ui::Screen();
            // Screen size in twips divided by twips per pixel, then rounded. Example: 15360 twips
            // at 15 per pixel gives 1024.
            const long width = std::lround(screen.Width() / screen.TwipsPerPixelX());
            const long height = std::lround(screen.Height() / screen.TwipsPerPixelY());
            return vb::CStr(width) + " X " + vb::CStr(height);
        });
    }

    void mouse()
    {
        heading("Mouse");
        line("Mouse present", [&] { return m_mouse; });
        driverLines("Driver version", "boot", "mouse.drv", "Version");
        descriptionLine("mouse.drv");
    }

    void keyboard()
    {
        heading("Keyboard");
        driverLines("Driver version", "boot", "keyboard.drv", "Version");
        descriptionLine("keyboard.typ");
    }

    // Linux has no drive letters: the drives are the mounted file systems that hold files, each
    // named by its mount point, walked in the order of the mount table.
    void drives()
    {
        heading("Drives");
        std::vector<std::string> roots;
        // If the drive list cannot be had, the section shows 0 floppies, 0 disks and no drive
        // lines.
        ignoringErrors([&] { roots = win::logicalDrives(); });
        // A drive whose type cannot be asked stays DRIVE_UNKNOWN. It counts as a disk but gets no
        // line of its own.
        std::vector<uint32_t> types(roots.size(), win::DRIVE_UNKNOWN);
        for (std::size_t i = 0; i < roots.size(); ++i) {
            ignoringErrors([&] { types[i] = win::GetDriveType(roots[i]); });
        }
        std::size_t floppies = 0;
        for (uint32_t type : types) floppies += type == win::DRIVE_REMOVABLE ? 1 : 0;
        line("Floppies", [&] { return vb::CStr(floppies); });
        // Every drive that is not removable counts here, unknown ones included.
        line("Disks", [&] { return vb::CStr(roots.size() - floppies); });

        for (std::size_t i = 0; i < roots.size(); ++i) {
            const std::string drive = "   Drive " + roots[i] + " is ";
            // Only fixed and remote drives go through spaceLines; every other type gets at most
            // one line.
            switch (types[i]) {
            case win::DRIVE_REMOVABLE: write(drive + "removable (" + ")"); break;
            case win::DRIVE_FIXED: spaceLines(drive + "fixed (local)", roots[i]); break;
            case win::DRIVE_REMOTE: spaceLines(drive + "remote (network)", roots[i]); break;
            case win::DRIVE_CDROM: write(drive + "remote (read-only network or CD)"); break;
            default: break;
            }
        }
    }

    // A fixed or remote drive and its free space; a drive whose space cannot be asked gets no
    // free-space line, since any figure there would be another drive's or made up.
    void spaceLines(const std::string& driveLine, const std::string& root)
    {
        std::optional<uint64_t> freeBytes;
        ignoringErrors([&] {
            // A lookup that returns nothing leaves freeBytes empty, the same as one that fails.
            if (auto space = win::GetDiskFreeSpace(root)) freeBytes = space->freeBytes();
        });
        write(driveLine);
        if (freeBytes) {
            line("   Free Space", [&] { return vb::CStr(*freeBytes) + pfText(kBytesText); });
        }
    }

    void multimedia()
    {
        heading("Multimedia");
        line("WAV Devices", [] { return vb::CStr(win::waveOutGetNumDevs()); });
        // The Wave key of the drivers section, with its version under an indented label.
        driverLines("WAV Driver", "drivers", "Wave", kSubVersion);
        std::optional<win::WAVEOUTCAPS> caps;
        // Only device 0 is asked. When that fails, both WAV lines are left out, not shown as bare
        // labels.
        ignoringErrors([&] { caps = win::waveOutGetDevCaps(0); });
        if (caps) {
            line("WAV version", [&] {
                // The low word is split into its high and low bytes. Example: 0x0304 gives "3.4".
                const uint32_t version = caps->vDriverVersion & 0xFFFF;
                return vb::CStr(version >> 8) + "." + vb::CStr(version & 0xFF);
            });
            line("WAV Description", [&] {
                const std::string& name = caps->szPname;
                // Cut at the first NUL; when there is none, find gives npos and the whole text is
                // kept.
                return name.substr(0, name.find('\0'));
            });
        }
        driverLines("CD Audio", "mci", "CDAudio", kSubVersion);
        driverLines("Sequencer", "mci", "Sequencer", kSubVersion);
        driverLines("Wave Audio", "mci", "WaveAudio", kSubVersion);
        driverLines("AVI Video", "mci", "AVIVideo", kSubVersion);
    }

    // ---- Lines ----

    void write(const std::string& text)
    {
        // Every line ends in CR LF, and a write that fails drops only that line.
        ignoringErrors([&] { m_out.writeLine(text + std::string(kLineEnd)); });
    }

    void heading(std::string_view text) { write(std::string(text)); }

    // A value line; a value that cannot be had leaves the label alone.
    void line(const std::string& label, const std::function<std::string()>& value)
    {
        std::string text;
        // The label and the value are separate steps, so a value that fails still leaves the
        // padded label to be written.
        ignoringErrors([&] { text = pfPadLabel(label); });
        ignoringErrors([&] { text += value(); });
        write(text);
    }

    // A profile value shown in capitals, "<UNKNOWN>" when missing; returns it as read.
    std::string upperCaseLine(const std::string& label, std::string_view section,
                              std::string_view key, std::string_view file)
    {
        const std::string value = profileValue(section, key, file);
        // Capitals appear only in the report. The caller gets the value as read, and driverLines
        // uses it as a file name.
        line(label, [&] { return vb::UCase(value); });
        return value;
    }

    // A driver named in system.INI, in capitals, then the version of the file it names.
    void driverLines(const std::string& label, std::string_view section, std::string_view key,
                     const std::string& versionLabel)
    {
        const std::string driver = upperCaseLine(label, section, key, kSystemIni);
        // Whatever text was read, "<unknown>" included, is asked for a version. pfFileVersion
        // gives an empty text when the file has none.
        line(versionLabel, [&] { return pfFileVersion(driver); });
    }

    // A device's description in system.INI, as read.
    void descriptionLine(std::string_view key)
    {
        const std::string value = profileValue("boot.description", key, kSystemIni);
        line("Description", [&] { return value; });
    }

    // The writer is borrowed for the length of one run.
    SystemTextWriter& m_out;
    bool m_inDevelopmentEnvironment;
    ClientEdition m_edition;

    std::string m_windowsDirectory;
    // These stay empty when their probe in prepare fails, and reading them later throws inside
    // line.
    std::optional<int32_t> m_numColors;
    std::optional<int32_t> m_driverVersion;
    std::string m_cpu;
    std::optional<uint32_t> m_processors;
    std::string m_mouse;
};

// Collects the report in memory. clear empties it, and writeLine appends each line as given, which
// already ends in CR LF; begin and end are not overridden here.
class StringWriter final : public SystemTextWriter {
public:
    void clear() override { text.clear(); }
    void writeLine(const std::string& line) override { text += line; }

    std::string text;
};

}  // namespace

ClientEdition builtEdition()
{
    return kVb5Build ? ClientEdition::Vb5 : ClientEdition::Vb4;
}

void pfSysInfo(SystemTextWriter& out, int16_t inDevelopmentEnvironment, ClientEdition edition)
{
    // Failures inside are the collector's own and ignored; the error being reported stays the
    // current one.
    KeepHostError keep;
    // Any non-zero value counts as running in the development environment.
    Collector(out, inDevelopmentEnvironment != 0, edition).run();
}

std::string systemText(int16_t inDevelopmentEnvironment, ClientEdition edition)
{
    StringWriter out;
    pfSysInfo(out, inDevelopmentEnvironment, edition);
    return out.text;
}

std::string pfPadLabel(const std::string& label)
{
    // Example: "Path" becomes "   Path" followed by dots up to 25 characters. A label longer than
    // 22 characters is cut to fit.
    std::string padded = std::string(kLabelIndent) + label;
    padded.resize(kLabelWidth, '.');
    return padded;
}

std::string pfFileVersion(const std::string& file)
{
    std::string version;
    ignoringErrors([&] {
        const uint32_t size = win::GetFileVersionInfoSize(file);
        // Each step that finds nothing ends the lambda with version left empty.
        if (size == 0) return;
        const auto data = win::GetFileVersionInfo(file, size);
        if (!data) return;
        // The root query gives the fixed file information block.
        const auto fixed = win::VerQueryValue(*data, "\\");
        if (!fixed) return;
        version = versionPart(fixed->dwFileVersionMS, 16) + "." +
                  versionPart(fixed->dwFileVersionMS, 0) + "." +
                  versionPart(fixed->dwFileVersionLS, 16) + "." +
                  versionPart(fixed->dwFileVersionLS, 0);
    });
    return version;
}

}  // namespace bulwark
