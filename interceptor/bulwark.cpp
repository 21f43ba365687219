// The client's state, its start and stop, its options and its own texts.

#include "interceptor/bulwark_state.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>

#include <memory>
#include <string_view>

#include "interceptor/frmbulwark.h"
#include "interceptor/steps.h"
#include "platform/kernel/devenv.h"
#include "platform/kernel/mmtimer.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/sysinfo.h"
#include "platform/runtime/app.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"
#include "platform/runtime/files.h"
#include "platform/runtime/format.h"
#include "platform/runtime/text.h"
#include "platform/runtime/trap.h"
#include "platform/ui/msgbox.h"

int16_t bwDisabled = bulwark::False;

namespace bulwark {

namespace {

// The edition of the client is a build setting: the demonstration program's second build carries
// the client made for Visual Basic 5.
#if BULWARK_VB5_BUILD
constexpr std::string_view kClientVersion = "5.00.04 (for Visual Basic 5.0)";
#else
constexpr std::string_view kClientVersion = "5.00.03 (for Visual Basic 4.0)";
#endif

#ifndef BULWARK_COMPANY_LINE
#define BULWARK_COMPANY_LINE "Tarnwick Software Ltd."
#endif
constexpr std::string_view kCompanyLine = BULWARK_COMPANY_LINE;

constexpr std::string_view kClientDate = "970303";
constexpr std::string_view kRingFileName = "circ0001.log";


int16_t flagOf(bool on)
{
    return on ? True : False;
}

bool isFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The number a settings value starts with. A value too large to be a number (a typo such as
// "1e999") counts as no number rather than failing the whole start over one key.
double numberOf(const std::string& value)
{
    double number = 0;
    ignoringErrors([&] { number = vb::Val(value); });
    return number;
}

// Reads "BWCLIENT.INI"; every key is applied, missing ones with their defaults.
void readSettings(ClientState& c, const std::string& folder)
{
    const auto read = [&](std::string_view section, std::string_view key,
                          std::string_view defaultText, uint32_t buffer) {
        return win::GetPrivateProfileString(section, key, defaultText, buffer, c.settingsPath).text;
    };
    // One-character keys are stored as minus their number: "1" reads True.
    const auto negated = [&](std::string_view section, std::string_view key,
                             std::string_view defaultText) {
        return vb::CInt(-numberOf(read(section, key, defaultText, 2)));
    };

    c.forceSystemInfo = flagOf(numberOf(read("preferences", "Force System Info", "", 8)) > 0);
    c.address = read("email", "Address", "", 255);
    c.writeToDisk = flagOf(numberOf(read("log file", "Write To Disk", "", 8)) > 0);
    c.captureToDisk = flagOf(numberOf(read("log file", "Capture To Disk", "", 8)) > 0);
    if (c.writeToDisk != False) {
        std::string path = read("log file", "Log File", "", 128);
        if (path.empty()) path = "error.log";
        if (path.find('/') == std::string::npos) path = folder + "/" + path;
        c.logFile = path;
    }
    c.silentRun = negated("preferences", "Silent Run", "0");
    c.displayMode = negated("preferences", "Display Mode", "0");
    c.includeResources = negated("include", "Resources", "1");
    c.includeMemory = negated("include", "Memory", "1");
    c.includeArguments = negated("include", "Arguments", "1");
    c.includeUser = negated("include", "User", "1");
}

// Whether the host runs inside the development environment, asked while the report dialog is
// loaded, as the dialog's module is what tells. A host without a widget application has no
// dialog to load, and the answer is the same without it.
bool detectDevelopmentEnvironment()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return win::InDevelopmentEnvironment();
    std::unique_ptr<frmBULWARK> dialog{new frmBULWARK};
    dialog->Load();
    const bool inside = win::InDevelopmentEnvironment();
    // Unloading hands the widget to the event loop to delete.
    if (dialog->Unload()) dialog.release();
    return inside;
}

// The project name is the source that the run time gives the host's own errors.
void learnProjectName(ClientState& c)
{
    KeepHostError keep;
    try {
        vb::Err().Raise(5);
    } catch (const vb::RuntimeError& error) {
        c.projectName = error.source();
    }
}

// Sets a flag from a numeric value; anything else leaves it.
void setFlagIfNumeric(int16_t& flag, const vb::Variant& value, bool onWhenZero = false)
{
    if (!vb::IsNumeric(value)) return;
    ignoringErrors([&] {
        const bool zero = vb::CDbl(value) == 0;
        flag = flagOf(onWhenZero ? zero : !zero);
    });
}

void setIntegerIfNumeric(int16_t& target, const vb::Variant& value)
{
    if (!vb::IsNumeric(value)) return;
    ignoringErrors([&] { target = vb::CInt(value); });
}

// Option 16: a text becomes the log path, and a file that isn't there yet is created empty so
// that a path that can't be written shows at once, as an empty path. A folder is there already
// but no line can ever be appended to it: it counts as such a path.
void setLogFile(ClientState& c, const vb::Variant& value)
{
    const std::string* text = value.text();
    if (text == nullptr) return;
    c.logFile = *text;
    if (c.logFile.empty()) return;
    if (isFolder(c.logFile)) {
        c.logFile.clear();
        return;
    }
    if (exists(c.logFile)) return;
    int16_t number = 0;
    const auto failed = failureOf([&] {
        number = vb::FreeFile();
        vb::OpenOwnFile(c.logFile, vb::OpenMode::Binary, number, vb::OpenAccess::ReadWrite);
    });
    ignoringErrors([&] { vb::Close(number); });
    if (failed) c.logFile.clear();
}

}  // namespace

ClientState g_clientState;

void resetClient()
{
    closeClientFiles();
    g_clientState = ClientState{};
    bwDisabled = False;
}

std::string pfIniName()
{
    return "BWCLIENT.INI";
}

void pfErr(int16_t number, const std::string& place)
{
    KeepHostError keep;
    vb::TrapRunner trap;
    trap.onErrorGoTo([&] {
        ignoringErrors([&] {
            ui::MsgBox(pfText(25) + vb::CStr(vb::Err().Number) + pfText(26) + vb::CStr(vb::Erl()));
        });
        return vb::Resume::ExitPart;
    });
    std::string text;
    trap.run({
        {10, [&] {
             text = place + " " + pfText(23) + " " + vb::CStr(number) + ", '" +
                    vb::ErrorText(number) + "', inside BULWARK\r\n";
         }},
        {20, [&] { ui::MsgBox(text, ui::vbCritical, "Bulwark" + pfText(24)); }},
    });
}

std::string pfText(int16_t number)
{
    switch (number) {
    case 16: return " error";
    case 19: return "Module    ";
    case 20:
        return vb::DateStr() + " " + vb::TimeStr() + " - start Bulwark client v" +
               std::string(kClientVersion) + " data capture";
    case 23: return "generated error";
    case 24: return " - Internal Error Handler";
    case 25: return "An internal error ";
    case 26: return " has occured in module BULWARK, proceure pfErr(), line ";
    case 27: return "Error Information";
    case 28: return "Call Tree & Arguments";
    case 29: return "System State Information";
    case 30: return "Procedure";
    case 31:
        return vb::DateStr() + " " + vb::TimeStr() + " - stop Bulwark client v" +
               std::string(kClientVersion) + " data capture";
    case 34: return "Program Error Intercepted";
    case 35: return "Line Number ";
    case 36: return "Error No. ";
    case 37: return "Description ";
    case 38: return "Category ";
    case 39: return " bytes";
    case 40: return "YES";
    case 41: return "NO";
    case 42: return "&Continue";
    case 44: return "&Break to";
    case 48: return "Procedure is unbalanced or contains calls to unbalanced routines. ";
    case 49: return "'bwPOP()' was called without 'bwPUSH()'. ";
    case 50: return "Choose OK break to VB.";
    case 51: return "Choose CANCEL to continue with program.";
    case 53: return "BWVB100";
    case 61: return "Source ";
    case 62: {
        const vb::AppFacts& app = vb::App();
        return app.Path + "/" + app.EXEName + " ver " + vb::CStr(app.Major) + "." +
               vb::CStr(app.Minor) + "." + vb::CStr(app.Revision);
    }
    default: return {};
    }
}

}  // namespace bulwark

using namespace bulwark;

void bwSTART()
{
    ClientState& c = client();
    if (bwDisabled != False || c.started) return;

    c.ringOn = False;
    c.ringPath = "/" + std::string(kRingFileName);
    std::string folder = vb::App().Path;
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    c.settingsPath = folder + "/" + pfIniName();
    win::timeBeginPeriod(1);
    c.levelText.reset(kMaxLevel + 1);
    lasting::findSpans();
    c.codePointers.assign(kMaxLevel + 1, 0);
    c.traceSnapshot.assign(kMaxLevel + 1, std::string{});
    // Set before anything that can yield, so that the start is never entered twice.
    c.started = true;
    win::SetErrorMode(kClientErrorMode);

    const auto failed = failureOf([&] {
        if (isFile(win::profileFilePath(c.settingsPath))) readSettings(c, folder);
        c.inDevelopmentEnvironment = flagOf(detectDevelopmentEnvironment());
        c.prefix = "[" + vb::App().EXEName + "] ";
        c.startTick = win::timeGetTime();
        c.viewer = findTraceViewer();
        c.viewerOn = flagOf(c.viewer != 0);
        pfWriteLine(c.prefix + pfText(20) + "\r\n");
    });
    if (failed) {
        pfErr(static_cast<int16_t>(*failed), "bwSTART()");
        return;
    }
    learnProjectName(c);
}

void bwSTOP()
{
    if (bwDisabled != False) return;
    ClientState& c = client();
    ignoringErrors([&] { pfWriteLine(c.prefix + pfText(31) + "\r\n"); });
    c.viewerOn = False;
    win::timeEndPeriod(1);
}

void bwENABLE(const vb::Variant& value)
{
    bwDisabled = vb::CDbl(value) == 0 ? True : False;
}

vb::Variant bwOPTION(int16_t option, const vb::Variant& value)
{
    ClientState& c = client();
    const bool get = vb::UCase(vb::CStr(value)) == "GET";
    const auto flag = [&](int16_t& setting, bool onWhenZero = false) -> vb::Variant {
        if (get) return setting;
        setFlagIfNumeric(setting, value, onWhenZero);
        return {};
    };
    const auto integer = [&](int16_t& setting) -> vb::Variant {
        if (get) return setting;
        setIntegerIfNumeric(setting, value);
        return {};
    };

    switch (option) {
    case 0: return std::string(kClientVersion);
    case 1: return std::string(kClientDate);
    case 2: return std::string(kCompanyLine);
    case 3: return get ? vb::Variant(c.inDevelopmentEnvironment) : vb::Variant{};
    case 4:
        if (get) return c.address;
        c.address = vb::CStr(value);
        return {};
    case 11: return integer(c.captureToDisk);
    case 12: return flag(c.includeMemory);
    case 13: return flag(c.includeResources);
    case 14: return flag(c.includeArguments);
    case 15: return flag(c.includeUser);
    case 16:
        if (!get) setLogFile(c, value);
        return c.logFile;
    case 20: return flag(bwDisabled, true);
    case 21: return flag(c.silentRun);
    case 22: return flag(c.tracingOff, true);
    case 23: return flag(c.writeToDisk);
    case 24: return flag(c.forceSystemInfo);
    case 25: return integer(c.ringSlots);
    case 26:
        if (get) return c.ringPath;
        c.ringPath = vb::CStr(value);
        return {};
    case 27:
        if (get) return c.ringOn;
        // No test for a number: a value that can't be compared with 0 changes nothing.
        ignoringErrors([&] { c.ringOn = flagOf(vb::CDbl(value) != 0); });
        return {};
    case 30: return flag(c.reservedFlag);
    default: return {};
    }
}
