#pragma once
// File numbers and file statements of the original run time, on native paths.
//
// A program opens a file under a small number (1..511; FreeFile hands out 1..255) and names the
// file by that number in every later statement. Failures raise the run time's own errors
// (vb::RuntimeError) with the numbers the original gives: 52 bad file number, 53 file not found,
// 54 bad file mode, 55 file already open, 58 file already exists, 62 input past end of file,
// 67 too many files, 68 device unavailable, 75 path/file access error, 76 path not found.
//
// Paths are native and "/" separates folders. Drive letters do not exist: a path whose first
// component starts with letters or digits followed by ":" ("C:", "4:DOS/*.*") names a drive that
// isn't there and fails with 68 in every routine below. Write such a relative name as "./a:b".
//
// Text is bytes: what is written is exactly what is given, and what is read comes back unchanged.
// Like the original, these routines belong to the user-interface thread.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "platform/runtime/format.h"

namespace vb {

enum class OpenMode { Input, Output, Append, Binary };

// The Access clause of Open. Default is what the mode implies; Binary with Default tries read and
// write, then read only, then write only, as the original does.
enum class OpenAccess { Default, Read, Write, ReadWrite };

// File attributes for Dir. Read-only and archive never exclude a file; a hidden entry (a name
// starting with ".") needs vbHidden, a special file (device, pipe, socket, dangling link) needs
// vbSystem, a folder needs vbDirectory. vbVolume asks for the volume label, which Linux file
// systems here do not give: the answer is "".
inline constexpr int vbNormal = 0;
inline constexpr int vbReadOnly = 1;
inline constexpr int vbHidden = 2;
inline constexpr int vbSystem = 4;
inline constexpr int vbVolume = 8;
inline constexpr int vbDirectory = 16;
inline constexpr int vbArchive = 32;

// Lowest file number from 1 to 255 not in use; 67 when all are taken.
int16_t FreeFile();

// Opens path under number. Output creates or empties, Append creates and writes at the end,
// Input reads (53 when missing), Binary reads and writes at byte positions and creates.
void Open(const std::string& path, OpenMode mode, int16_t number,
          OpenAccess access = OpenAccess::Default);

// Open for a file the program writes on its own account (its logs and captures): the file is
// opened by openOwnFile (platform/runtime/own_file.h), so a link or another user's file under the
// name in a folder others can write, or anything but a regular file, fails with 75 as a path that
// can't be written does; the rest is as Open.
void OpenOwnFile(const std::string& path, OpenMode mode, int16_t number,
                 OpenAccess access = OpenAccess::Default);

// Closes the file open under number; a number with no file open is left alone (52 when out of range).
void Close(int16_t number);
// Closes every open file number.
void Close();
// Closes every open file number; End runs it (registered with addAtEnd at first use).
void closeAllFiles();

// One item of a Print # statement: a value, or one of the separators comma and semicolon.
enum class PrintSeparator { Comma, Semicolon };
// "," moves to the start of the next 14-character print zone.
inline constexpr PrintSeparator comma = PrintSeparator::Comma;
// ";" joins two items with nothing between them; at the end it keeps the line open.
inline constexpr PrintSeparator semicolon = PrintSeparator::Semicolon;

// A text item refers to the text it was given, which lives as long as the Print statement that
// lists it: a line is written without being copied first.
class PrintItem {
public:
    PrintItem(PrintSeparator separator) : m_value(separator) {}
    PrintItem(std::string_view text) : m_value(text) {}
    PrintItem(const std::string& text) : m_value(std::string_view(text)) {}
    PrintItem(const char* text) : m_value(std::string_view(text)) {}
    PrintItem(bool flag) : m_value(std::string_view(flag ? "True" : "False")) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    PrintItem(T number) : m_value(static_cast<int64_t>(number)) {}
    PrintItem(float number) : m_value(Single{number}) {}
    PrintItem(double number) : m_value(number) {}

    struct Single {
        float value;
    };
    using Value = std::variant<PrintSeparator, std::string_view, int64_t, Single, double>;
    const Value& value() const { return m_value; }

private:
    Value m_value;
};

// Print #number, items: texts as they are, numbers as a sign place (blank or "-"), the digits
// and one trailing blank; ends the line with CR LF unless the last item is a separator. The
// column carries over between statements, so zones line up across ";"-joined statements.
void Print(int16_t number, std::initializer_list<PrintItem> items);

// Line Input #number: the next line without its end (CR LF, LF or CR); 62 at the end of the file.
std::string LineInput(int16_t number);

// EOF(number): true when an Input file has nothing left to read, or when the last Get of a Binary
// file could not read all it asked for; always true for Output and Append files.
bool Eof(int16_t number);

// LOF(number): the length in bytes of the open file.
int64_t LOF(int16_t number);

// Put #number, position, bytes: writes the bytes at the 1-based byte position of a Binary file.
void Put(int16_t number, int64_t position, std::string_view bytes);

// Get #number, position: reads up to length bytes from the 1-based byte position of a Binary
// file; fewer come back at the end of the file (and Eof becomes true).
std::string Get(int16_t number, int64_t position, int64_t length);

// FileAttr(number, 1): the open mode (Input 1, Output 2, Append 8, Binary 32); with 2 the
// system's file handle.
int32_t FileAttr(int16_t number, int16_t returnType);

// Which file is open under number, as the system names it: its device and inode. The same as
// fstat of FileAttr(number, 2) gives, without asking the system again; 52 when nothing is open.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
};
FileId FileIdentity(int16_t number);

// Kill pattern: deletes every plain file that matches (wildcards on the last component; a
// wildcard does not match hidden names, an exact name does); 53 when nothing matches.
void Kill(const std::string& pattern);

// Deletes the one file named, "*" and "?" included: on Linux those are ordinary characters in a
// name, so nothing else may go with it. A folder is no file. Kill's numbers: 53 when there is no
// such file, 76 when its folder is missing, 75 when it is open under a file number.
void KillFile(const std::string& path);

// Name oldPath As newPath: renames a file or folder; 53 when the old one is missing, 58 when the
// new name is taken, 74 across file systems, 75 when the file is open under a file number.
void Name(const std::string& oldPath, const std::string& newPath);

// MkDir: creates one folder; 75 when it exists, 76 when its parent is missing.
void MkDir(const std::string& path);

// RmDir: removes an empty folder; 76 when it is missing, 75 when it is not empty.
void RmDir(const std::string& path);

// Dir(pattern, attributes): the first entry of pattern's folder that matches its last component
// ("*" and "?", case-sensitive; "*.*" matches every name) and the attributes, in name order;
// "" when none. Dir() gives the next match of the same search, "" after the last (5 when no
// search is under way).
std::string Dir(const std::string& pattern, int attributes = vbNormal);
std::string Dir();

// FileLen: the length in bytes of a file; 53 when missing.
int64_t FileLen(const std::string& path);

// FileDateTime: the local date and time of the file's last change; 53 when missing.
DateTime FileDateTime(const std::string& path);

// CurDir: the current directory.
std::string CurDir();

// ChDir: makes path the current directory; 76 when it is missing.
void ChDir(const std::string& path);

// ChDrive: a drive is a mounted file system named by its mount point ("/", "/home"). Changing to
// the drive that holds the current directory changes nothing; another drive makes its mount
// point the current directory; a text that names no mount point fails with 68 ("" does nothing).
void ChDrive(const std::string& drive);

}  // namespace vb
