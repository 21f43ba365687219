#pragma once
// Profile (INI) files: "[section]" header lines, each followed by "key=value" lines; a line whose
// first non-blank character is ";" is a comment. Reads and writes follow the original's rules:
// - section and key names compare without regard to case (ASCII letters) and without the blanks
//   around them; a value loses the blanks around it and one pair of matching quotes (" or ')
//   around the rest; a value ends at a NUL byte; bytes are not converted between encodings;
// - a section that occurs more than once is one section; the first key of a name wins;
// - lines before the first header, lines without "=" and junk belong to no key;
// - a file named without a "/" lives in the Windows directory; the last part of a path is
//   matched without regard to case when no file has that exact name;
// - a write keeps every other byte of the file, writes its lines in the file's own line ending
//   (CR LF for a new file) and replaces the file in one rename, so a failed or interrupted write
//   leaves the old file whole; writes to one file from several processes take turns, so none
//   loses another's change, but none waits more than a second for its turn;
// - a write goes where platform/runtime/own_file.h lets the suite's own files go: in a folder
//   others can write never through a link nor onto another user's file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace win {

// What a profile read gives: the text placed in the caller's buffer and the count reported.
// A list (of sections or of keys) holds each name followed by a NUL byte.
struct ProfileString {
    std::string text;
    uint32_t count = 0;
};

// ---- Profile files ----

// The value of key in section of file, cut to bufferSize - 1 bytes (never inside a UTF-8
// character); the default (without its trailing blanks, also cut) when the file, the section or
// the key is missing; an empty text for a key with an empty value. No section: the list of the
// file's sections; no key: the list of the section's keys (a list that does not fit is cut to
// bufferSize - 2 bytes).
ProfileString GetPrivateProfileString(std::optional<std::string_view> section,
                                      std::optional<std::string_view> key,
                                      std::string_view defaultText, uint32_t bufferSize,
                                      std::string_view file);

// GetPrivateProfileString on "win.ini" of the Windows directory (whatever the case of its name).
ProfileString GetProfileString(std::optional<std::string_view> section,
                               std::optional<std::string_view> key,
                               std::string_view defaultText, uint32_t bufferSize);

// The number at the start of a key's value (blanks skipped; no digits 0; negative 0; beyond
// 32 bits the largest); the default when the key is missing.
uint32_t GetPrivateProfileInt(std::string_view section, std::string_view key,
                              int32_t defaultValue, std::string_view file);

// Sets key in section of file to value, creating the section (at the end) and the file when
// missing. No value deletes the key; no key deletes the section. Names or values that would
// break the file's lines (line breaks, NUL, "=" or a leading "[" or ";" in a key, "]" in a
// section) are refused. True when the file now says what was asked.
bool WritePrivateProfileString(std::optional<std::string_view> section,
                               std::optional<std::string_view> key,
                               std::optional<std::string_view> value, std::string_view file);

// The path that the profile calls read and write for a file name.
std::string profileFilePath(std::string_view file);

// ---- Profile text in memory (what the file calls do between reading and writing) ----

// The value of key in section of profile text, as read (trimmed, unquoted); none when missing.
std::optional<std::string> findProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key);

// The names of the text's sections in order of first appearance, each once.
std::vector<std::string> profileSectionNames(std::string_view text);

// The names of a section's keys in order of first appearance, each once.
std::vector<std::string> profileKeyNames(std::string_view text, std::string_view section);

// GetPrivateProfileString on text in memory; no text stands for a missing file.
ProfileString readProfileString(std::optional<std::string_view> text,
                                std::optional<std::string_view> section,
                                std::optional<std::string_view> key, std::string_view defaultText,
                                uint32_t bufferSize);

enum class ProfileEditStatus { Changed, Unchanged, Refused };

struct ProfileEdit {
    ProfileEditStatus status = ProfileEditStatus::Unchanged;
    std::string text;  // the whole new text when Changed
};

// The text after a write of WritePrivateProfileString (no value deletes the key, no key deletes
// the section); every byte outside the lines touched stays as it was.
ProfileEdit editProfileText(std::string_view text, std::string_view section,
                            std::optional<std::string_view> key,
                            std::optional<std::string_view> value);

// ---- The system calls of a write, a seam for tests that make one of them fail ----

// Each call does what its POSIX namesake does; a test overrides the one it makes fail.
class ProfileFileCalls {
public:
    virtual ~ProfileFileCalls() = default;
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int fsync(int fd);
    virtual int rename(const char* from, const char* to);
};

// Installs the calls writes use (nullptr restores the real ones); returns those in use before.
std::unique_ptr<ProfileFileCalls> setProfileFileCalls(std::unique_ptr<ProfileFileCalls> calls);

}  // namespace win
