// The lines the client writes and their four outputs: the rich-text capture file, the log file,
// the circular log and the trace viewer window.

#include "interceptor/bulwark_state.h"

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

#include "interceptor/steps.h"
#include "interceptor/trace_entry.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/mmtimer.h"
#include "platform/kernel/profile.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/decimal_point.h"
#include "platform/runtime/files.h"
#include "platform/runtime/format.h"
#include "platform/runtime/locale.h"
#include "platform/ui/form.h"
#include "platform/ui/msgbox.h"

namespace bulwark {

namespace {

// FileAttr's modes.
constexpr int32_t kOutputMode = 2;
constexpr int32_t kAppendMode = 8;
constexpr int32_t kBinaryMode = 32;

FileIdentity identityOf(int16_t number)
{
    const vb::FileId id = vb::FileIdentity(number);
    return {id.device, id.inode};
}

// Whether a file number still stands for the file the client opened under it: the host may
// close it and open a file of its own under the same number, which the client must not touch.
bool stillOurs(int16_t number, const FileIdentity& identity, bool binary)
{
    if (number == 0) return false;
    bool ours = false;
    ignoringErrors([&] {
        const int32_t mode = vb::FileAttr(number, 1);
        const bool rightMode = binary ? mode == kBinaryMode
                                      : (mode == kOutputMode || mode == kAppendMode);
        ours = rightMode && identityOf(number) == identity;
    });
    return ours;
}

// ---- Rich-text capture file ----

void writeCapture(const ClientState& c, const std::string& line)
{
    if (!stillOurs(c.rtfFile, c.rtfFileId, false)) return;
    ignoringErrors([&] { vb::Print(c.rtfFile, {line + "\\par"}); });
}

// ---- Circular log ----

// Opens the ring file and heads it; on failure the ring goes off, with a word to the developer
// when the host runs in the development environment.
bool openRing(ClientState& c)
{
    int16_t number = 0;
    const auto failed = failureOf([&] {
        number = vb::FreeFile();
        vb::OpenOwnFile(c.ringPath, vb::OpenMode::Binary, number, vb::OpenAccess::ReadWrite);
    });
    if (failed) {
        c.ringFile = 0;
        if (c.inDevelopmentEnvironment != False) {
            ignoringErrors(
                [&] { ui::MsgBox("Could not open circular log file " + c.ringPath, ui::vbCritical); });
        }
        c.ringOn = False;
        return false;
    }
    c.ringFile = number;
    ignoringErrors([&] { c.ringFileId = identityOf(number); });
    ignoringErrors([&] { vb::Put(number, 1, "HM100"); });
    return true;
}

void writeRing(ClientState& c, const std::string& line)
{
    if (!stillOurs(c.ringFile, c.ringFileId, true) && !openRing(c)) return;

    // A slot count below 1 sends every line to record 1.
    c.ringSlot = c.ringSlot >= c.ringSlots ? int16_t{1} : static_cast<int16_t>(c.ringSlot + 1);
    std::string record(static_cast<size_t>(kRingRecordBytes), '\0');
    line.copy(record.data(), std::min(line.size(), record.size()));
    const int64_t offset = kRingHeaderBytes + (c.ringSlot - 1) * kRingRecordBytes;
    ignoringErrors([&] { vb::Put(c.ringFile, offset + 1, record); });

    // Closed and opened again after each record, so that a crash loses nothing written and a
    // new path set meanwhile takes effect from the next record on.
    ignoringErrors([&] { vb::Close(c.ringFile); });
    ignoringErrors([&] {
        vb::OpenOwnFile(c.ringPath, vb::OpenMode::Binary, c.ringFile, vb::OpenAccess::ReadWrite);
        c.ringFileId = identityOf(c.ringFile);
    });
}

// ---- Trace viewer window ----

// While the viewer holds the program, the host's windows take no input; its events still run.
// Only the forms disabled here are enabled again: a form the host had disabled stays so.
void holdForViewer(win::Hwnd viewer)
{
    std::vector<QPointer<ui::Form>> disabled;
    for (ui::Form* form : ui::Forms()) {
        if (form->isVisible() && form->isEnabled()) {
            form->setEnabled(false);
            disabled.emplace_back(form);
        }
    }
    ignoringErrors([&] { waitForViewerRelease(viewer); });
    for (const QPointer<ui::Form>& form : disabled) {
        if (!form.isNull() && form->isLoaded()) form->setEnabled(true);
    }
}

void showOnViewer(const ClientState& c, const std::string& line)
{
    int32_t reply = 0;
    ignoringErrors([&] { reply = sendLineToViewer(c.viewer, line); });
    if (reply == kViewerHoldReply) holdForViewer(c.viewer);
}

// With include arguments not exactly True the line ends with the procedure text: it is cut
// before its second ":" and loses the blanks before that.
void cutArguments(std::string& line)
{
    const size_t first = line.find(':');
    if (first == std::string::npos) return;
    const size_t second = line.find(':', first + 1);
    if (second == std::string::npos) return;
    line.resize(second);
    while (!line.empty() && line.back() == ' ') line.pop_back();
}

}  // namespace

bool anyOutputOn()
{
    return anyOutputOn(client());
}

int64_t millisecondsSinceStart()
{
    return static_cast<uint32_t>(win::timeGetTime() - static_cast<uint32_t>(client().startTick));
}

namespace {

// The decimal separator win.ini names: kept once known; an empty answer is asked again next time.
const std::string& profileDecimalSeparator(ClientState& c)
{
    if (c.decimalSeparator.empty())
        c.decimalSeparator = win::GetProfileString("intl", "sDecimal", "", 2).text;
    return c.decimalSeparator;
}

// A number of at least `width` digits, zeros in front, as the picture "00000" lays it out.
void appendZeroPadded(std::string& out, uint64_t number, size_t width)
{
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    const size_t count = static_cast<size_t>(written.ptr - digits);
    if (count < width) out.append(width - count, '0');
    out.append(digits, count);
}

// Up to here a whole number of milliseconds divided by 1000 keeps all its digits within the
// fifteen the picture formatter takes, so it lays out as the milliseconds' own digits.
constexpr int64_t kExactMilliseconds = 1'000'000'000'000;

}  // namespace

std::string pfSeconds(double seconds)
{
    std::string text = vb::Format(seconds, "00000.000");
    return vb::withDecimalPoint(std::move(text), profileDecimalSeparator(client()));
}

void appendSeconds(std::string& out, int64_t milliseconds)
{
    if (milliseconds < 0 || milliseconds >= kExactMilliseconds) {
        out += pfSeconds(static_cast<double>(milliseconds) / 1000.0);
        return;
    }
    const size_t start = out.size();
    appendZeroPadded(out, static_cast<uint64_t>(milliseconds / 1000), 5);
    out += vb::currentLocale().decimalSeparator;
    const auto fraction = static_cast<int>(milliseconds % 1000);
    const char decimals[3] = {static_cast<char>('0' + fraction / 100),
                              static_cast<char>('0' + fraction / 10 % 10),
                              static_cast<char>('0' + fraction % 10)};
    out.append(decimals, sizeof decimals);
    // As pfSeconds: the first occurrence of the win.ini separator in the time becomes ".".
    const std::string& separator = profileDecimalSeparator(client());
    if (separator.empty()) return;
    const size_t at = std::string_view(out).substr(start).find(separator);
    if (at != std::string_view::npos) out.replace(start + at, separator.size(), ".");
}

void appendCount(std::string& out, int32_t count)
{
    if (count < 0) {
        out += vb::Format(count, "00000");
        return;
    }
    appendZeroPadded(out, static_cast<uint64_t>(count), 5);
}

std::string pfTraceLine(int64_t compensation, int16_t exitFlag)
{
    completeArguments();
    const ClientState& c = client();
    const int64_t milliseconds = millisecondsSinceStart() - compensation;
    const traceentry::StoredText& stored = c.levelText.at(static_cast<size_t>(c.level));

    std::string line;
    line.reserve(c.prefix.size() + stored.size() + 64);
    line += c.prefix;
    line += '[';
    appendCount(line, c.lineCount);
    line += "] [";
    appendSeconds(line, milliseconds);
    line += exitFlag == 0 ? "] ->" : "] <-";
    line += traceentry::afterLevel(stored);
    if (c.includeArguments != True) cutArguments(line);

    const bool resources = c.includeResources != False;
    const bool memory = c.includeMemory != False;
    if (resources || memory) {
        const win::MEMORYSTATUS status = win::GlobalMemoryStatus();
        if (resources) line += " : [res =" + vb::Str(static_cast<int32_t>(status.dwMemoryLoad)) + "%";
        if (memory) {
            line += resources ? ", mem = " : " : [mem = ";
            line += std::to_string(status.dwAvailPhys) + "]";
        } else {
            line += "]";
        }
    }
    if (c.includeUser != False) line += " : " + vb::CStr(bwUSERINFO());
    line += "\r\n";
    return line;
}

void pfLogLine(const std::string& line)
{
    const ClientState& c = client();
    if (c.writeToDisk == False) return;
    int16_t number = 0;
    const auto failed = failureOf([&] {
        number = vb::FreeFile();
        vb::OpenOwnFile(c.logFile, vb::OpenMode::Append, number);
    });
    if (failed) return;
    ignoringErrors([&] { vb::Print(number, {line}); });
    ignoringErrors([&] { vb::Close(number); });
}

void pfWriteLine(const std::string& line)
{
    KeepHostError keep;
    ClientState& c = client();
    if (c.rtfCapture != 0) writeCapture(c, line);
    if (c.captureToDisk != 0) pfLogLine(line);
    if (c.ringOn != False) writeRing(c, line);
    if (c.viewerOn != False) showOnViewer(c, line);
}

void closeClientFiles()
{
    ClientState& c = client();
    if (stillOurs(c.ringFile, c.ringFileId, true)) ignoringErrors([&] { vb::Close(c.ringFile); });
    if (stillOurs(c.rtfFile, c.rtfFileId, false)) ignoringErrors([&] { vb::Close(c.rtfFile); });
    c.ringFile = 0;
    c.rtfFile = 0;
}

}  // namespace bulwark

using namespace bulwark;

void bwRTFOPEN(const std::string& path, int16_t newFile)
{
    ClientState& c = client();
    // A capture file that fails to open leaves no capture file; the one before stays open.
    c.rtfFile = 0;
    if (newFile == 0) {
        const int16_t number = vb::FreeFile();
        vb::OpenOwnFile(path, vb::OpenMode::Append, number);
        c.rtfFile = number;
        ignoringErrors([&] { c.rtfFileId = identityOf(number); });
        return;
    }

    KeepHostError keep;
    // The old file goes first; only the file named, never what a wildcard in the name matches.
    if (path.find_first_of("*?") == std::string::npos) ignoringErrors([&] { vb::Kill(path); });
    int16_t number = 0;
    const auto failed = failureOf([&] {
        number = vb::FreeFile();
        vb::OpenOwnFile(path, vb::OpenMode::Output, number);
    });
    if (failed) return;
    c.rtfFile = number;
    ignoringErrors([&] { c.rtfFileId = identityOf(number); });
    ignoringErrors([&] { vb::Print(number, {"{\\fonttbl"}); });
    ignoringErrors([&] { vb::Print(number, {"{\\f0\\fswiss\\fcharset0 ARIAL;}"}); });
    ignoringErrors([&] { vb::Print(number, {"}"}); });
    ignoringErrors([&] {
        vb::Print(number, {"\\paperw31995 \\margr0\\margl0 \\plain \\fs20 \\cf9", vb::semicolon});
    });
}

void bwRTFCAPTURE(int16_t flag)
{
    client().rtfCapture = flag;
}

void bwRTFCLOSE()
{
    ClientState& c = client();
    if (stillOurs(c.rtfFile, c.rtfFileId, false)) ignoringErrors([&] { vb::Close(c.rtfFile); });
    c.rtfFile = 0;
    c.rtfCapture = 0;
}
