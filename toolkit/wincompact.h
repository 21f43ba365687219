#pragma once
// WINCOMPACT: the helper module every tool carries. Plain functions called on the user-interface
// thread; none keeps state of its own.
//
// Paths are native: "/" separates folders, an absolute path starts with "/", and a drive is the
// mounted file system that holds a path (its mount point). The directories these helpers return
// end in "/"; appPath and the folder SplitPath gives do not.

#include <cstdint>
#include <string>

// ================================================================================================
// Windows version, directories and path helpers
// ================================================================================================

// ---- version tests ---------------------------------------------------------------------------
// Each test reads the system's version word (win::GetVersion): low byte the major version, next
// byte the minor, bit 31 set on the Windows 95 family. The forms taking a word answer for that
// word; the others for the running system.

// Always false in a 32-bit program.
bool IsWin31();
// Always false in a 32-bit program.
bool IsWFW();
// Major version 4 on the NT family.
bool IsWinNT4();
bool IsWinNT4(uint32_t versionWord);
// Major version 4 on either family (so also true on NT 4).
bool IsWin95();
bool IsWin95(uint32_t versionWord);
// False when IsWin95; otherwise not IsWinNT4.
bool IsWinNT3();
bool IsWinNT3(uint32_t versionWord);
// IsWinNT3 or IsWinNT4.
bool IsWinNT();
bool IsWinNT(uint32_t versionWord);
// Neither IsWin95 nor IsWinNT: the 16-bit dialog server and bold fonts.
bool IsOldWindows();
bool IsOldWindows(uint32_t versionWord);

// The version number of the first of IsWin31, IsWFW, IsWinNT3, IsWinNT4, IsWin95 that holds:
// 3.1, 3.11, 3.51, 4, 3.95; 0 when none does.
double WinVersion();
double WinVersion(uint32_t versionWord);
// The name in the same order: "Windows 3.1", "Windows for Workgroups 3.11", "Windows NT 3",
// "Windows NT 4", "Windows 95"; "Windows" when none holds.
std::string WinName();
std::string WinName(uint32_t versionWord);
// "32-bit Windows".
std::string WinType();

// ---- directories and application facts ------------------------------------------------------

// The system directory followed by "/"; "/" alone when the system reports no folder (one longer
// than 255 characters does not fit the buffer and is reported as none).
std::string GetSystemDir();
// The Windows directory followed by "/"; as GetSystemDir.
std::string GetWindowsDir();
// The executable's folder without a trailing "/" (the root folder gives "").
std::string appPath();
// Points App.HelpFile at the file of the same name in the executable's folder.
void FixHelpFile();
// What follows the product name in the about box: nothing in these programs.
std::string ProductSuffix();
// The program's file description.
std::string ProductDescription();

// ---- path text helpers ----------------------------------------------------------------------

// The text after the last "/"; the whole text when it holds none.
std::string ExtractFileName(const std::string& path);
// The text before the last "/"; "" when it holds none, "/" for a name in the root folder.
std::string ExtractDir(const std::string& path);
// Position (from 1) of the last occurrence of a one-character text; 0 when absent or when
// character is not exactly one character long.
int16_t LastInStr(const std::string& text, const std::string& character);
// Splits path for a program about to be started: drive becomes the mount point of the file's
// file system, dir its folder and path the file name alone. A relative path with folders is taken
// from the current folder; a bare name gets the current folder's drive and the executable's
// folder; a file in the root of a drive gets the current folder. Any run-time error ends it
// silently, the arguments keeping what they held then.
void SplitPath(std::string& path, std::string& drive, std::string& dir);
