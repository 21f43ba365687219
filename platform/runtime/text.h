#pragma once
// The original's text functions on UTF-8 std::string. Positions and lengths count bytes and case
// is changed for ASCII letters only, which is all the suite's own texts need.

#include <cstdint>
#include <string>
#include <string_view>

namespace vb {

// Upper-cases (UCase$) or lower-cases (LCase$) the ASCII letters.
std::string UCase(std::string_view text);
std::string LCase(std::string_view text);

// Removes blanks (spaces only, as the original) from both ends, the left or the right.
std::string Trim(std::string_view text);
std::string LTrim(std::string_view text);
std::string RTrim(std::string_view text);

// 1-based position of the first occurrence of `find` at or after `start`, case-sensitive; 0 when
// there is none. An empty `find` gives `start` when it lies within the text. Error 5 for start < 1.
int32_t InStr(int32_t start, std::string_view text, std::string_view find);
int32_t InStr(std::string_view text, std::string_view find);

// The part from the 1-based `start` to the end, or at most `length` bytes of it; empty past the
// end. Error 5 for start < 1 or a negative length.
std::string Mid(std::string_view text, int32_t start);
std::string Mid(std::string_view text, int32_t start, int32_t length);

// The first or last `length` bytes (all of a shorter text); error 5 for a negative length.
std::string Left(std::string_view text, int32_t length);
std::string Right(std::string_view text, int32_t length);

// Length in bytes.
int32_t Len(std::string_view text);

// `count` copies of one character (String$); with a text, of its first character, error 5 when
// it is empty. Error 5 for a negative count.
std::string String(int32_t count, char character);
std::string String(int32_t count, std::string_view character);

// `count` blanks; error 5 for a negative count.
std::string Space(int32_t count);

// A name (of a file, a folder, a module) as a window or a list line shows it: its control
// characters (C0, DEL and C1, all legal in Linux file names) become "?", so that a name never
// splits a line, a row or the copied text. Other bytes are kept as they are, also where they are
// no UTF-8: the name stays the file system's wherever it is not a control character.
std::string printableName(std::string_view name);

}  // namespace vb
