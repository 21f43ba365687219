#pragma once
// What the file-version viewer shows of a file, and how it looks files up.

#include <array>
#include <string>

namespace stampview {

// The masks of the type boxes, by index: controls, programs, libraries, drivers, fonts.
inline constexpr std::array<const char*, 5> kTypeMasks = {"*.ocx;*.vbx", "*.exe", "*.dll",
                                                          "*.drv", "*.fon"};
// The pattern of "&All".
inline constexpr const char* kAllMask = "*.*";

// The result block of a file, four lines joined by CR LF: "Filename: " and the name (control
// characters shown as "?"),
// "Version: " and its version (empty without a version resource), "Time stamp: " and its last
// change in the general date form, "Size: " and its length in digit groups (empty for 0 bytes).
// Raises the run-time error of the first fact that cannot be read (53 for a missing file).
std::string fileFacts(const std::string& path);

// A file's path from its folder and name, with one "/" between them also for the root folder.
std::string pathInFolder(const std::string& folder, const std::string& name);

// Whether an ordinary file matches path (the last component may hold "*" and "?"): hidden files
// (names starting with "."), folders and special files are not found. Raises what the lookup
// raises for a path it cannot search.
bool ordinaryFileFound(const std::string& path);

}  // namespace stampview
