#pragma once
// The machine the file-version viewer tests look at: a Windows directory and its system directory
// holding a PE file with a version resource, an ELF shared object, a hidden file, an empty file,
// files of every type mask in upper and lower case, a folder named like a library, and names
// found in one or both directories.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime/format.h"
#include "tests/support/pe_builder.h"
#include "tests/support/windows_directory.h"

namespace viewertest {

namespace fs = std::filesystem;

inline void writeText(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Gives a file a last change at a local date and time.
inline void setModified(const std::string& path, const vb::DateTime& at)
{
    std::tm local{};
    local.tm_year = at.year - 1900;
    local.tm_mon = at.month - 1;
    local.tm_mday = at.day;
    local.tm_hour = at.hour;
    local.tm_min = at.minute;
    local.tm_sec = at.second;
    local.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A real ELF shared object: the C++ library this test runs with.
inline std::string sharedObjectOnThisMachine()
{
    Dl_info info{};
    ::dladdr(reinterpret_cast<void*>(&std::terminate), &info);
    return info.dli_fname != nullptr ? info.dli_fname : "";
}

struct ViewerTree {
    ViewerTree()
    {
        const std::string sys = windows.systemPath();
        fs::create_directories(sys);
        auto pe = testsupport::buildPe({.fixed = testsupport::fixedFileInfo(6, 0, 81, 69)});
        pe.bytes.resize(20480);  // data after the image, as an installer's files carry
        testsupport::writeBytes(sys + "/Alpha.ocx", pe.bytes);
        testsupport::writeBytes(sys + "/.hidden.ocx", pe.bytes);
        testsupport::writeBytes(sys + "/CONTROLS.VBX",
                                testsupport::buildPe({.fixed = testsupport::fixedFileInfo(
                                                          4, 0, 1381, 65535)}).bytes);
        fs::copy_file(sharedObjectOnThisMachine(), sys + "/libshared.dll");
        writeText(sys + "/empty.exe", "");
        writeText(sys + "/PROG.EXE", "MZ");
        writeText(sys + "/Mixed.Dll", "x");
        writeText(sys + "/serial.drv", "x");
        writeText(sys + "/sans.FON", "x");
        writeText(sys + "/notes.txt", "x");
        fs::create_directory(sys + "/folder.dll");
        fs::create_directory(sys + "/Sub");
        writeText(sys + "/both.dll", "system copy");
        writeText(windows.file("both.dll"), "the Windows directory's copy");
        writeText(windows.file("winonly.exe"), "x");
        writeText(windows.file(".secret.exe"), "x");
        ::mkfifo((sys + "/pipe.exe").c_str(), 0600);
        fs::resize_file(sys + "/PROG.EXE", 1234567);
    }

    std::string sys() const { return windows.systemPath(); }
    std::string win() const { return windows.path(); }

    testsupport::TempWindowsDirectory windows;
};

}  // namespace viewertest
