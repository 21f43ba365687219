// The system text of the report dialog, collected from a fake machine.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "interceptor/sysinfo.h"
#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/ui/screen.h"
#include "tests/support/fake_locale.h"
#include "tests/support/fake_system.h"
#include "tests/support/pe_builder.h"
#include "tests/support/ui_fixture.h"
#include "tests/support/windows_directory.h"

namespace {

using bulwark::ClientEdition;
using win::fakes::kGiB;
using win::fakes::kMiB;

// Values passed as the development-environment argument of systemText: 0 for outside, -1 (True)
// for inside.
constexpr int16_t kOutside = 0;
constexpr int16_t kInside = -1;

// The [boot] section names the drivers whose names appear upper-cased in the text, and
// [boot.description] gives their descriptions. network.drv has a key with an empty value, so the
// network driver shows as empty rather than unknown.
constexpr std::string_view kSystemIni =
    "[boot]\r\n"
    "comm.drv=comm.drv\r\n"
    "network.drv=\r\n"
    "display.drv=vga.drv\r\n"
    "mouse.drv=mouse.drv\r\n"
    "keyboard.drv=keyboard.drv\r\n"
    "[boot.description]\r\n"
    "language.dll=English (American)\r\n"
    "display.drv=VGA display\r\n"
    "mouse.drv=Microsoft Mouse\r\n"
    "keyboard.typ=Enhanced 101 or 102 key US and Non US keyboards\r\n"
    "[drivers]\r\n"
    "Wave=wavdrv.drv\r\n"
    "[mci]\r\n"
    "CDAudio=mcicda.drv\r\n"
    "WaveAudio=mciwave.drv\r\n";

// [TrueType] gives the font flags, the device key gives the printer line, and [ports] gives COM1
// and COM2. COM3 and COM4 have no key and show <UNKNOWN>.
constexpr std::string_view kWinIni =
    "[TrueType]\r\n"
    "TTEnable=1\r\n"
    "TTOnly=0\r\n"
    "[windows]\r\n"
    "device=HP LaserJet 4,HPPCL5MS,LPT1:\r\n"
    "[ports]\r\n"
    "com1:=9600,n,8,1,x\r\n"
    "com2:=9600,n,8,1\r\n";

// Lines of the expected text, written out independently of the collector.
std::string heading(const std::string& text)
{
    return text + "\r\n";
}

std::string row(const std::string& label, const std::string& value)
{
    // Indents by three spaces and pads the label with dots to 22 characters, so values start at
    // column 26; "Title" gets 17 dots. A label longer than 22 characters must not be passed here.
    return "   " + label + std::string(22 - label.size(), '.') + value + "\r\n";
}

std::string plain(const std::string& text)
{
    return text + "\r\n";
}

// The time stamp, size and version rows of the running test program, from the file the kernel
// runs, written in the US settings' short date and long time ("M/d/yyyy h:mm:ss tt").
std::string runningProgramRows()
{
    struct stat file {};
    // The modification time and size of the running test binary come from /proc/self/exe, and the
    // test stops if that cannot be read.
    if (::stat("/proc/self/exe", &file) != 0) throw std::runtime_error("no running executable");
    std::tm local{};
    ::localtime_r(&file.st_mtime, &local);
    // Turns the 24-hour clock into 12-hour: hour 0 gives 12 AM, 12 gives 12 PM and 13 gives 1 PM.
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%d/%d/%d %d:%02d:%02d %s", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, hour12, local.tm_min, local.tm_sec,
                  local.tm_hour < 12 ? "AM" : "PM");
    // An ELF program has no version resource.
    return row("EXE time stamp", stamp) +
           row("EXE size", std::to_string(static_cast<long long>(file.st_size)) + " bytes") +
           row("EXE version", "");
}

// Splits on CRLF. A trailing CRLF yields no empty last line, because start then equals the size,
// and a final line without CRLF is still kept.
std::vector<std::string> reportLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The line that follows the first line starting with prefix; empty when there is none.
std::string lineAfter(const std::string& text, std::string_view prefix)
{
    const std::vector<std::string> lines = reportLines(text);
    // The bound i + 1 < size keeps the following line in range, so a match on the last line counts
    // as none.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].starts_with(prefix)) return lines[i + 1];
    }
    return {};
}

class SystemTextTest : public testsupport::UiTest {
protected:
    // The application facts are global. The constructor saves them before filling in a known
    // program, and the destructor restores them, so tests that change Path, HelpFile or StartMode
    // leave nothing behind.
    SystemTextTest() : m_savedApp(vb::App())
    {
        vb::AppFacts& app = vb::App();
        app.Title = "bulwshow32";
        app.Path = "/opt/tarnwick/bin";
        app.EXEName = "bulwshow32";
        app.Major = 1;
        app.Minor = 2;
        app.Revision = 3;
        app.HelpFile = "/opt/tarnwick/help/bulwshow.hlp";
        app.StartMode = 0;
        app.PrevInstance = false;

        // The expected text shows 25 as the percent free, 3 GiB (3221225472) as total memory and
        // 2.5 GiB (2684354560) as free memory.
        system.memory = {25, 3 * kGiB, 2 * kGiB + 512 * kMiB, 4 * kGiB, 3 * kGiB,
                         win::kTotalVirtual32, win::kTotalVirtual32};
        // Mounts in report order: a removable vfat drive, local disks, tmpfs and proc that count
        // as no drive, a network share and a CD.
        system.mounts = {{"/", "ext4", false},          {"/media/usb", "vfat", true},
                         {"/home", "xfs", false},       {"/run", "tmpfs", false},
                         {"/net/share", "nfs4", false}, {"/proc", "proc", false},
                         {"/media/cdrom", "iso9660", false}};
        // Free space is the first figure times the second. 4096 × 5 MiB gives 21474836480 bytes
        // for /, 4096 × 1000 gives 4096000 for /home, and 512 × 3 gives 1536 for the share.
        system.space = {{"/", {4096, 5 * kMiB, 10 * kMiB}},
                        {"/home", {4096, 1000, 2000}},
                        {"/net/share", {512, 3, 9}}};
        // One wave device, whose version 0x0601 shows as 6.1.
        system.waveDevices = {{"HDA Intel PCH: ALC892 Analog", 0x0601}};

        windows.write("system.INI", kSystemIni);
        windows.write("win.INI", kWinIni);
        // Only vga.drv in the system folder and mciwave.drv in the Windows folder carry version
        // resources. Every other driver's version row is empty.
        writeVersioned(windows.systemPath() + "/vga.drv", 65535, 0, 1381, 32768);
        writeVersioned(windows.file("mciwave.drv"), 3, 10, 0, 103);
    }

    ~SystemTextTest() override { vb::App() = m_savedApp; }

    // Writes a PE image whose fixed file info holds the four version parts a.b.c.d.
    static void writeVersioned(const std::string& path, uint16_t a, uint16_t b, uint16_t c,
                               uint16_t d)
    {
        testsupport::PeOptions options;
        options.fixed = testsupport::fixedFileInfo(a, b, c, d);
        testsupport::writeBytes(path, testsupport::buildPe(options).bytes);
    }

    vb::fakes::ScopedLocale locale{vb::fakes::usLocale()};
    win::fakes::FakeSystem system;
    testsupport::TempWindowsDirectory windows;

private:
    vb::AppFacts m_savedApp;
};

TEST_F(SystemTextTest, WholeTextOfAKnownMachine)
{
    // Built from the helpers, not the collector, so any change in padding, order or case shows up.
    // Driver names, language, printer and EXE name are upper-cased, while descriptions keep their
    // case. Floppies is 1 because only the vfat drive is removable. Disks is 4 because tmpfs and
    // proc are not counted.
    const std::string expected =
        heading("Application") +
        row("Title", "bulwshow32") +
        row("Path", "/opt/tarnwick/bin") +
        row("Project version", "1.2.3") +
        row("OLE Server", "NO") +
        row("Previous instance", "False") +
        row("Help file", "/opt/tarnwick/help/bulwshow.hlp") +
        row("EXE name", "/OPT/TARNWICK/BIN/BULWSHOW32.EXE") +
        runningProgramRows() +
        heading("Visual Basic") +
        row("DLL Name", "DLL NOT LOADED") +
        row("DLL Version", "DLL NOT LOADED") +
        row("EXE name", "VB32.EXE") +
        row("EXE version", "") +
        heading("Operating System") +
        row("Windows version", "Windows NT 6.1") +
        row("Language", "ENGLISH (AMERICAN)") +
        row("Windows directory", windows.path()) +
        row("Current path", std::filesystem::current_path().string()) +
        heading("Fonts") +
        row("TrueType enabled", "YES") +
        row("TrueType only", "NO") +
        row("Default", "<UNKNOWN>") +
        heading("Memory") +
        row("Total Memory", "3221225472 bytes") +
        row("Total Memory Free", "2684354560 bytes") +
        row("Pct. Memory Free", "25%") +
        heading("Processor") +
        row("CPU", "Pentium") +
        row("No. Processors", "4") +
        heading("Printer") +
        row("Description", "HP LASERJET 4,HPPCL5MS,LPT1:") +
        heading("Ports") +
        row("Serial driver", "COMM.DRV") +
        row("Driver version", "") +
        row("COM1 configuration", "9600,N,8,1,X") +
        row("COM2 configuration", "9600,N,8,1") +
        row("COM3 configuration", "<UNKNOWN>") +
        row("COM4 configuration", "<UNKNOWN>") +
        heading("Network") +
        row("Driver", "") +
        row("Version", "") +
        row("Description", "<unknown>") +
        heading("Video") +
        row("Driver version", "VGA.DRV") +
        row("Version", "65535.0.1381.32768") +
        row("Description", "VGA display") +
        row("Mfrs. version #", "1024") +
        row("Colors", "-1") +
        row("Screen size", "1024 X 768") +
        heading("Mouse") +
        row("Mouse present", "YES") +
        row("Driver version", "MOUSE.DRV") +
        row("Version", "") +
        row("Description", "Microsoft Mouse") +
        heading("Keyboard") +
        row("Driver version", "KEYBOARD.DRV") +
        row("Version", "") +
        row("Description", "Enhanced 101 or 102 key US and Non US keyboards") +
        heading("Drives") +
        row("Floppies", "1") +
        row("Disks", "4") +
        plain("   Drive / is fixed (local)") +
        row("   Free Space", "21474836480 bytes") +
        plain("   Drive /media/usb is removable ()") +
        plain("   Drive /home is fixed (local)") +
        row("   Free Space", "4096000 bytes") +
        plain("   Drive /net/share is remote (network)") +
        row("   Free Space", "1536 bytes") +
        plain("   Drive /media/cdrom is remote (read-only network or CD)") +
        heading("Multimedia") +
        row("WAV Devices", "1") +
        row("WAV Driver", "WAVDRV.DRV") +
        row("   Version", "") +
        row("WAV version", "6.1") +
        row("WAV Description", "HDA Intel PCH: ALC892 Analog") +
        row("CD Audio", "MCICDA.DRV") +
        row("   Version", "") +
        row("Sequencer", "<UNKNOWN>") +
        row("   Version", "") +
        row("Wave Audio", "MCIWAVE.DRV") +
        row("   Version", "3.10.0.103") +
        row("AVI Video", "<UNKNOWN>") +
        row("   Version", "");

    // Vb4 is named because the DLL rows and the line after Windows version depend on the edition.
    EXPECT_EQ(bulwark::systemText(kOutside, ClientEdition::Vb4), expected);
}

TEST_F(SystemTextTest, EveryLineEndsWithCrLfAndHoldsNoTabs)
{
    const std::string text = bulwark::systemText(kOutside);
    ASSERT_TRUE(text.ends_with("\r\n"));
    EXPECT_EQ(text.find('\t'), std::string::npos);
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        // A line feed at position 0 would have nothing before it to check.
        ASSERT_GT(at, 0u);
        EXPECT_EQ(text[at - 1], '\r') << "line feed without carriage return at " << at;
    }
    // Each carriage return must be followed by a line feed. The ends_with assertion above
    // guarantees the last one has a next character.
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
        EXPECT_EQ(text[at + 1], '\n') << "carriage return without line feed at " << at;
    }
}

TEST(PadLabel, LabelsAreIndentedAndDottedToColumn25)
{
    struct Case {
        std::string label;
        std::string padded;
    };
    // Labels are cut to 22 characters, so 22 letters fit with no dot and a 23rd is dropped.
    // Leading spaces count as part of the label, giving sub-rows their six-space indent.
    const Case cases[] = {
        {"Title", "   Title................."},
        {"", "   ......................"},
        {"   Free Space", "      Free Space........."},
        {"   Version", "      Version............"},
        {"Debug KERNEL.EXE", "   Debug KERNEL.EXE......"},
        {"ABCDEFGHIJKLMNOPQRSTUV", "   ABCDEFGHIJKLMNOPQRSTUV"},
        {"ABCDEFGHIJKLMNOPQRSTUVW", "   ABCDEFGHIJKLMNOPQRSTUV"},
        {"A label far longer than any column allows", "   A label far longer tha"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bulwark::pfPadLabel(c.label), c.padded) << "label \"" << c.label << "\"";
    }
}

// Inside the environment the program file's name, time stamp, size and version rows are left out,
// so the help file row runs straight into the Visual Basic heading.
TEST_F(SystemTextTest, InsideTheDevelopmentEnvironmentTheProgramFileLinesAreLeftOut)
{
    vb::App().HelpFile = "bulwark.hlp";
    const std::string text = bulwark::systemText(kInside);

    EXPECT_NE(text.find(row("Help file", "bulwark.hlp") + heading("Visual Basic")),
              std::string::npos);
    EXPECT_EQ(text.find("EXE time stamp"), std::string::npos);
    EXPECT_EQ(text.find("EXE size"), std::string::npos);
    EXPECT_EQ(text.find("BULWSHOW32.EXE"), std::string::npos);
    // The run time's own program lines stay.
    EXPECT_NE(text.find(row("EXE name", "VB32.EXE")), std::string::npos);
}

// The name is the one the original formed, which no file here carries; the three lines after it
// tell of the program that runs, wherever the host says it lives.
TEST_F(SystemTextTest, TheProgramFileLinesTellOfTheRunningExecutable)
{
    for (const std::string folder : {"/opt/tarnwick/bin", "/no/such/folder"}) {
        vb::App().Path = folder;
        const std::string text = bulwark::systemText(kOutside);
        // The EXE name is Path and EXEName joined, with .EXE added and all upper-cased, whether or
        // not the folder exists.
        const std::string name = row("EXE name", folder == "/no/such/folder"
                                                     ? "/NO/SUCH/FOLDER/BULWSHOW32.EXE"
                                                     : "/OPT/TARNWICK/BIN/BULWSHOW32.EXE");
        EXPECT_NE(text.find(name + runningProgramRows() + heading("Visual Basic")),
                  std::string::npos)
            << text;
    }
    struct stat file {};
    ASSERT_EQ(::stat("/proc/self/exe", &file), 0);
    EXPECT_GT(file.st_size, 0) << "a size of 0 would pass for a missing file";
}

TEST_F(SystemTextTest, ProgramStartedAsAutomationServerShowsYes)
{
    // StartMode 1 shows YES for OLE Server, and PrevInstance true shows True.
    vb::App().StartMode = 1;
    vb::App().PrevInstance = true;
    const std::string text = bulwark::systemText(kOutside);
    EXPECT_NE(text.find(row("OLE Server", "YES")), std::string::npos);
    EXPECT_NE(text.find(row("Previous instance", "True")), std::string::npos);
}

TEST_F(SystemTextTest, CpuTextNamesOnlyTheThreeIntelTypes)
{
    struct Case {
        const char* machine;
        const char* cpu;
    };
    // x86_64 counts as Pentium, like i686; any other machine type gets an empty CPU value.
    const Case cases[] = {
        {"i386", "80386"}, {"i486", "80486"}, {"i686", "Pentium"},
        {"x86_64", "Pentium"}, {"aarch64", ""}, {"riscv64", ""},
    };
    for (const Case& c : cases) {
        system.machine = c.machine;
        EXPECT_EQ(lineAfter(bulwark::systemText(kOutside), "Processor") + "\r\n", row("CPU", c.cpu))
            << "machine " << c.machine;
    }
}

TEST_F(SystemTextTest, TrueTypeIsOnOnlyForANumberAboveZero)
{
    struct Case {
        const char* value;  // nullptr: no such key
        const char* shown;
    };
    // TTEnable is read as a leading number, so "2 fonts" gives 2 and YES, while "yes", an empty
    // value and a missing key give NO.
    const Case cases[] = {
        {"1", "YES"}, {"2 fonts", "YES"}, {"0", "NO"}, {"-1", "NO"},
        {"yes", "NO"}, {"", "NO"}, {nullptr, "NO"},
    };
    for (const Case& c : cases) {
        // win.INI is rewritten each round with only the [TrueType] section.
        windows.write("win.INI", c.value ? std::string("[TrueType]\r\nTTEnable=") + c.value + "\r\n"
                                         : std::string("[TrueType]\r\n"));
        EXPECT_EQ(lineAfter(bulwark::systemText(kOutside), "Fonts") + "\r\n",
                  row("TrueType enabled", c.shown))
            << "TTEnable=" << (c.value ? c.value : "(missing)");
    }
}

// Without both profile files, driver names read <UNKNOWN> with empty versions, descriptions read
// <unknown>, TrueType only falls back to NO and COM4 stays <UNKNOWN>.
TEST_F(SystemTextTest, WithoutProfileFilesEveryProfileValueIsUnknown)
{
    std::filesystem::remove(windows.file("system.INI"));
    std::filesystem::remove(windows.file("win.INI"));
    const std::string text = bulwark::systemText(kOutside);

    EXPECT_NE(text.find(row("Language", "<UNKNOWN>")), std::string::npos);
    EXPECT_NE(text.find(heading("Network") + row("Driver", "<UNKNOWN>") + row("Version", "") +
                        row("Description", "<unknown>")),
              std::string::npos);
    EXPECT_NE(text.find(heading("Video") + row("Driver version", "<UNKNOWN>") +
                        row("Version", "") + row("Description", "<unknown>")),
              std::string::npos);
    EXPECT_NE(text.find(heading("Keyboard") + row("Driver version", "<UNKNOWN>") +
                        row("Version", "") + row("Description", "<unknown>")),
              std::string::npos);
    EXPECT_NE(text.find(row("TrueType only", "NO")), std::string::npos);
    EXPECT_NE(text.find(row("COM4 configuration", "<UNKNOWN>")), std::string::npos);
}

TEST_F(SystemTextTest, DrivesAreTheMountedFileSystemsInMountOrder)
{
    // Two removable drives count as floppies; the RAM disk and the kernel's file systems are
    // not drives at all; a fixed drive whose space cannot be asked has no free-space line.
    system.mounts = {{"/media/a", "vfat", true},     {"/dev/shm", "tmpfs", false},
                     {"/srv", "ext4", false},        {"/media/b", "exfat", true},
                     {"/sys", "sysfs", false},       {"/mnt/nas", "cifs", false},
                     {"/mnt/dvd", "udf", false}};
    // Only /mnt/nas has a space entry: 4096 × (3 GiB / 4096) gives 3221225472 bytes. /srv is fixed
    // but gets no free-space line.
    system.space = {{"/mnt/nas", {4096, 3 * kGiB / 4096, 0}}};

    const std::string text = bulwark::systemText(kOutside);
    // Floppies 2 are the two removable mounts, and Disks 3 are /srv, /mnt/nas and /mnt/dvd.
    const std::string expected = heading("Drives") +
                                 row("Floppies", "2") +
                                 row("Disks", "3") +
                                 plain("   Drive /media/a is removable ()") +
                                 plain("   Drive /srv is fixed (local)") +
                                 plain("   Drive /media/b is removable ()") +
                                 plain("   Drive /mnt/nas is remote (network)") +
                                 row("   Free Space", "3221225472 bytes") +
                                 plain("   Drive /mnt/dvd is remote (read-only network or CD)") +
                                 heading("Multimedia");
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(SystemTextTest, NoDrivesGivesZeroCountsAndNoDriveLines)
{
    // Only a kernel file system is mounted, so nothing counts as a drive and the Multimedia
    // heading follows the two counts.
    system.mounts = {{"/proc", "proc", false}};
    EXPECT_NE(bulwark::systemText(kOutside).find(heading("Drives") + row("Floppies", "0") +
                                                 row("Disks", "0") + heading("Multimedia")),
              std::string::npos);
}

TEST_F(SystemTextTest, FailedWaveDeviceQueryLeavesOutVersionAndDescription)
{
    // With no wave devices the count is 0 and the WAV version and description rows are left out,
    // while the driver rows stay.
    system.waveDevices.clear();
    const std::string text = bulwark::systemText(kOutside);
    EXPECT_NE(text.find(heading("Multimedia") + row("WAV Devices", "0") +
                        row("WAV Driver", "WAVDRV.DRV") + row("   Version", "") +
                        row("CD Audio", "MCICDA.DRV")),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("WAV version"), std::string::npos);
    EXPECT_EQ(text.find("WAV Description"), std::string::npos);
}

TEST_F(SystemTextTest, WaveVersionIsHighAndLowByteOfTheDriverVersion)
{
    // 0x0A0F shows as high byte 10 and low byte 15, giving 10.15. Version and description come
    // from the first device, while the count covers both.
    system.waveDevices = {{"Card", 0x0A0F}, {"Other", 0x0101}};
    const std::string text = bulwark::systemText(kOutside);
    EXPECT_NE(text.find(row("WAV Devices", "2")), std::string::npos);
    EXPECT_NE(text.find(row("WAV version", "10.15") + row("WAV Description", "Card")),
              std::string::npos);
}

TEST_F(SystemTextTest, MemoryFiguresAboveTwoGigabytesArePositive)
{
    // 4 GiB - 1 and 2 GiB do not fit a signed 32-bit number; the rows must still show 4294967295
    // and 2147483648.
    system.memory.totalPhys = 4 * kGiB - 1;
    system.memory.availPhys = 2 * kGiB;
    const std::string text = bulwark::systemText(kOutside);
    EXPECT_NE(text.find(row("Total Memory", "4294967295 bytes") +
                        row("Total Memory Free", "2147483648 bytes")),
              std::string::npos);
}

TEST_F(SystemTextTest, EachEditionNamesItsOwnRunTimeModule)
{
    struct Case {
        ClientEdition edition;
        const char* module;
        bool debugLine;
    };
    // Vb4 looks for VB40032.DLL and Vb5 for MSVBVM50.DLL; only Vb5 adds a Debug KERNEL.EXE row
    // after Windows version.
    const Case cases[] = {{ClientEdition::Vb4, "VB40032.DLL", false},
                          {ClientEdition::Vb5, "MSVBVM50.DLL", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // Not loaded: both lines say so, whatever files lie about.
        writeVersioned(windows.systemPath() + "/" + c.module, 5, 0, 65535, 7);
        system.libraries.clear();
        std::string text = bulwark::systemText(kOutside, c.edition);
        EXPECT_NE(text.find(heading("Visual Basic") + row("DLL Name", "DLL NOT LOADED") +
                            row("DLL Version", "DLL NOT LOADED")),
                  std::string::npos);

        // With a library of that name in the loaded list, the DLL rows show its name and
        // 5.0.65535.7, the version of the file written above into the system folder.
        system.libraries = {{0x7f0000000000, std::string("/opt/vb/") + c.module,
                             std::string("/opt/vb/") + c.module}};
        text = bulwark::systemText(kOutside, c.edition);
        EXPECT_NE(text.find(heading("Visual Basic") + row("DLL Name", c.module) +
                            row("DLL Version", "5.0.65535.7")),
                  std::string::npos)
            << text;

        const std::string afterVersion = lineAfter(text, "   Windows version");
        if (c.debugLine) {
            EXPECT_EQ(afterVersion + "\r\n", row("Debug KERNEL.EXE", "NO"));
        } else {
            EXPECT_TRUE(afterVersion.starts_with("   Language")) << afterVersion;
        }
    }
}

TEST(ClientEditionBuild, ThisLibraryIsTheVisualBasic4Edition)
{
    EXPECT_EQ(bulwark::builtEdition(), ClientEdition::Vb4);
}

// Records what the collector does, and fails where a test asks it to.
class RecordingWriter : public bulwark::SystemTextWriter {
public:
    // Every call becomes an event, so a test can check the order begin, clear, lines, end.
    void begin() override { events.push_back("begin"); }
    void clear() override { events.push_back("clear"); }
    void writeLine(const std::string& line) override
    {
        // The screen's mouse pointer is noted at every line, to show the hourglass is on while
        // lines are written.
        pointers.push_back(ui::Screen().MousePointer());
        // A line starting with failOn throws once; failOn is then replaced so later lines are
        // written.
        if (line.starts_with(failOn)) {
            failOn = "\x01";  // once
            throw std::runtime_error("box full");
        }
        events.push_back(line);
    }
    void end() override { events.push_back("end"); }

    std::vector<std::string> events;
    std::vector<int16_t> pointers;
    std::string failOn = "\x01";
};

TEST_F(SystemTextTest, CollectorShowsTheHourglassAndTellsTheWriterWhereItIs)
{
    RecordingWriter writer;
    bulwark::pfSysInfo(writer, kOutside, ClientEdition::Vb4);

    // After begin and clear the first line is the Application heading, and the last before end is
    // the final multimedia Version row. The pointer must be back to default afterwards.
    ASSERT_GE(writer.events.size(), 5u);
    EXPECT_EQ(writer.events[0], "begin");
    EXPECT_EQ(writer.events[1], "clear");
    EXPECT_EQ(writer.events[2], "Application\r\n");
    EXPECT_EQ(writer.events.back(), "end");
    EXPECT_EQ(writer.events[writer.events.size() - 2], row("   Version", ""));
    for (int16_t pointer : writer.pointers) EXPECT_EQ(pointer, ui::vbHourglass);
    EXPECT_EQ(ui::Screen().MousePointer(), ui::vbDefault);
}

TEST_F(SystemTextTest, AFailingLineIsSkippedAndTheRestWritten)
{
    RecordingWriter writer;
    // Failing on the line that starts with "Memory" drops only the Memory heading. The Default and
    // Total Memory rows then follow each other, end is still called and the pointer is reset.
    writer.failOn = "Memory";
    vb::Err().Number = 53;
    bulwark::pfSysInfo(writer, kOutside, ClientEdition::Vb4);

    std::string text;
    for (const std::string& event : writer.events) text += event;
    EXPECT_EQ(text.find("Memory\r\n"), std::string::npos);
    EXPECT_NE(text.find(row("Default", "<UNKNOWN>") + row("Total Memory", "3221225472 bytes")),
              std::string::npos);
    EXPECT_EQ(writer.events.back(), "end");
    EXPECT_EQ(ui::Screen().MousePointer(), ui::vbDefault);
    // The error being reported is still the current one.
    EXPECT_EQ(vb::Err().Number, 53);
    // Err is global, so the error set above is cleared before the next test.
    vb::Err().Clear();
}

TEST_F(SystemTextTest, FileVersionPartsAreUnsignedAndMissingVersionsEmpty)
{
    const std::string folder = windows.path();
    // The parts 65535 and 32768 would read as negative if treated as signed 16-bit; they must
    // appear unsigned.
    writeVersioned(folder + "/max.dll", 65535, 32768, 65535, 0);

    testsupport::PeOptions noFixed;
    noFixed.fixed = std::nullopt;
    testsupport::writeBytes(folder + "/nofixed.dll", testsupport::buildPe(noFixed).bytes);
    testsupport::PeOptions noResources;
    noResources.withResources = false;
    testsupport::writeBytes(folder + "/plain.dll", testsupport::buildPe(noResources).bytes);
    // text.drv is plain text, not an executable image.
    windows.write("text.drv", "not a program\r\n");

    struct Case {
        std::string file;
        std::string version;
    };
    // A file with no fixed info, one with no resources, a non-image file, a missing file, an empty
    // name and <unknown> all give an empty version.
    const Case cases[] = {
        {folder + "/max.dll", "65535.32768.65535.0"},
        {"max.dll", "65535.32768.65535.0"},  // a bare name is found in the Windows directory
        {folder + "/nofixed.dll", ""},
        {folder + "/plain.dll", ""},
        {folder + "/text.drv", ""},
        {folder + "/missing.dll", ""},
        {"", ""},
        {"<unknown>", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bulwark::pfFileVersion(c.file), c.version) << "file \"" << c.file << "\"";
    }
}

}  // namespace
