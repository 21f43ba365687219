#pragma once
// WINCOMPACT: the helper module every tool carries. Plain functions called on the user-interface
// thread; apart from the dialog-service client, which holds the process's one dialog service,
// none keeps state of its own.
//
// Paths are native: "/" separates folders, an absolute path starts with "/", and a drive is the
// mounted file system that holds a path (its mount point). The directories these helpers return
// end in "/"; appPath and the folder SplitPath gives do not.

#include <cstdint>
#include <string>

#include "platform/automation/automation.h"

class pClassCodeDialog;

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

// ================================================================================================
// Form, file and text helpers
// ================================================================================================

#include <vector>

namespace ui {
class Control;
class Form;
class ListBox;
}  // namespace ui

// ---- forms ------------------------------------------------------------------------------------
// Positions are 32-bit twips throughout: a second monitor or a 4K screen passes 32767 twips, where
// a 16-bit position would overflow and leave the form unplaced.

// Places frm over the visible frmMain (centred on it), or in the middle of the screen when there
// is none; a place off the screen is pulled back 10 twips inside. Errors are ignored step by step.
void CenterForm(ui::Form& frm);
// CenterForm's placement over frmMain, without its visibility test and without ignoring errors
// (no loaded frmMain raises 91).
void CenterOverMain(ui::Form& frm);
// Shows frm modeless (0) or modally (1).
void ShowForm(ui::Form& frm, int16_t style);
// Every control of frm takes the library's font weight: bold where IsOldWindows or IsWinNT3.
void SetFormFontBold(ui::Form& frm);
// Draws a sunken frame round ctl on its container: shadow above and to the right, highlight
// below and to the left, in pixels.
void Draw3DFrame(ui::Control& ctl);
// True when a loaded form bears that name (the letter case counts not).
bool IsLoaded(const std::string& name);

// ---- files ------------------------------------------------------------------------------------

// The file version as four numbers joined by "." ("4.0.1381.65535"), read from the file's PE
// version resource; "" for a file without one (every ELF program and library).
std::string GetFileVersion(const std::string& path);
// False when one of the first 1024 bytes is a control character other than backspace, tab, line
// feed and carriage return (0-7, 11, 12, 14-31, 127); true otherwise, also for an empty, missing
// or unreadable file.
bool IsTextFile(const std::string& path);
// True when a line of the text file, upper-cased, begins with "STARTMODE="; a file that cannot
// be opened raises 53 (or the error the opening gives).
bool HasStartMode(const std::string& path);
bool NoStartMode(const std::string& path);
// Clears the list and adds the name of every plain file that matches pattern ("*" and "?" in its
// last part), in the order the folder lists them; errors are ignored.
void FillFileList(ui::ListBox& list, const std::string& pattern);
// Deletes the file; when that fails, says so in a message box (critical, titled with the
// product name).
void RemoveFile(const std::string& path);
// Whether the 16-bit fault watcher and the code gauge lie beside the executable.
bool HasFaultWatch16();
bool HasCodeGauge();

// ---- text ---------------------------------------------------------------------------------------

// fields[0] is "", fields[1..n] the fields of text: a field ends at separator (one character; a
// longer one never matches), or with no separator at any of "=", " " and ","; two separators in a
// row give an empty field; the last field is the rest of the text.
void SplitText(const std::string& text, std::vector<std::string>& fields);
void SplitText(const std::string& text, std::vector<std::string>& fields, const std::string& separator);
// The n-th field (from 1) of text between separators, blanks trimmed; n out of range gives the
// last field; a text without the separator comes back whole and untrimmed.
std::string DS_GetField(const std::string& text, const std::string& separator, int16_t n);
// The full path of file's name found in the Windows directory, the system directory, dir or (on
// the NT family) the system directory's "32" twin, tried in that order; a hit in dir gives dir as
// passed. file unchanged when it is in none. Goes through the dialog service (IsLongName, which
// raises 91 while there is no service, and FileExists).
std::string FindFile(const std::string& dir, const std::string& file);

// ================================================================================================
// Dialog-service client
// ================================================================================================
// One dialog service serves the whole process: the object "DLGHOST32.ClassCodeDialog", which
// the library registers with the automation registry when the program starts, or a
// pClassCodeDialog a tool makes itself.

// The text the splash window sets and the loader's last message ends with.
extern std::string HelpHint;

// Makes "DLGHOST32.ClassCodeDialog" creatable as the in-process dialog service. Done once when
// the program starts; call it again after unregistering the name.
void registerDialogServer();

// The reference to the dialog service; Nothing until a tool creates the service.
vb::ObjectRef<vb::AutomationObject>& DialogServiceObject();
// The dialog service's members: raises 91 while there is none, 438 when the object held offers
// no dialog-server interface.
pClassCodeDialog& DialogService();

// Creates and sets up the dialog service (DLGHOST32, else DLGHOST16), telling the user of each
// failure; when neither can be had, the program ends after a last message. Never starts a
// program to register a server: that step counts as failed.
void LoadDialogServer();
// Empties the reference to the dialog service.
void ReleaseDialogServer();
// Shows dialog action (1 open, 2 save, 4 font, 5 print) with every timer of the program held,
// then points the next open dialog at the chosen file's folder. The caller reads the results
// from the service.
void ShowDialog(int16_t action);
// Whether a plain, hidden or special file (not a folder) matches path; wildcards take part.
// False for "", a path ending in "/" and on any error. Loads the dialog service first when there
// is none. Never creates anything.
bool FileExists(const std::string& path);
// The dialog service's IsLongFileName of path; errors go to the caller.
bool IsLongName(const std::string& path);
