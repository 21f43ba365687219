#pragma once
// The common dialogs: open a file, save a file, choose a font, print. Each takes a request that
// says what the dialog starts with and answers with the user's choice, or nothing when the user
// cancelled (or the dialog could not be shown). The dialogs are shown by a backend: Qt's file,
// font and print dialogs by default, a fake in tests that answers from a queue.
//
// Filters are the original's texts: caption and patterns alternating, separated by "|"
// ("Programs (*.exe)|*.exe|Text (*.txt;*.log)"). Patterns match names without regard to case.
// A filter that offers programs (its patterns include "*.exe") also shows regular files marked
// executable, since Linux programs carry no extension.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// Open/save dialog flags of the original that the dialogs heed; others are accepted and ignored.
inline constexpr int32_t OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr int32_t OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr int32_t OFN_FILEMUSTEXIST = 0x00001000;

// One filter of a file dialog: what the list shows, and the patterns it stands for.
struct FileFilter {
    std::string caption;
    std::vector<std::string> patterns;
    bool operator==(const FileFilter&) const = default;
};

// Reads the original's filter text; a trailing "|" and an unpaired last caption are allowed (a
// caption without patterns matches every name).
std::vector<FileFilter> parseFileFilter(const std::string& text);

// Whether a filter offers programs, and so also shows executable files without an extension.
bool offersPrograms(const FileFilter& filter);

// Whether a file (a full path) belongs in the list under a filter: a pattern matches its name,
// or the filter offers programs and it is a regular file marked executable.
bool filterShows(const FileFilter& filter, const std::string& path);

// The name a file dialog gives back: path with "." and the default extension appended when its
// name has no extension, unless it names a program (a regular file marked executable) as it
// stands. An empty extension appends nothing.
std::string withDefaultExtension(const std::string& path, const std::string& defaultExt);

struct FileDialogRequest {
    bool save = false;
    std::string title;                // "" gives the dialog's own title
    std::string initialDir;
    std::string fileName;             // the name the dialog starts with; may be a pattern
    std::vector<FileFilter> filters;
    int32_t filterIndex = 0;          // 1-based filter selected at first; 0 selects the first
    std::string defaultExt;           // without the "."
    int32_t flags = 0;
    int32_t owner = 0;                // the owning form's window handle, 0 for none
};

struct FileDialogAnswer {
    std::string path;                 // as the dialog returned it, before the default extension
    int32_t filterIndex = 0;          // 1-based filter the user left selected
};

struct FontDialogRequest {
    std::string faceName;
    int32_t height = 0;               // character height in pixels (LOGFONT's lfHeight)
    int32_t pixelsPerInch = 96;       // of the device the height is measured on
    int32_t weight = 0;               // 400 normal, 700 bold; 0 the default
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int32_t colour = 0;               // RGB as the original writes it (0x00BBGGRR)
    int32_t flags = 0;
    int32_t owner = 0;
};

struct FontDialogAnswer {
    std::string faceName;             // the family as chosen, never cut short
    int32_t height = 0;               // pixels on the request's device; may be negative
    int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int32_t colour = 0;
};

inline constexpr int16_t DMORIENT_PORTRAIT = 1;
inline constexpr int16_t DMORIENT_LANDSCAPE = 2;

struct PrintDialogRequest {
    int16_t fromPage = 0;
    int16_t toPage = 0;
    int32_t flags = 0;
    int32_t owner = 0;
};

struct PrintDialogAnswer {
    std::string printerName;
    int16_t orientation = DMORIENT_PORTRAIT;
};

class CommonDialogBackend {
public:
    virtual ~CommonDialogBackend() = default;
    // Each shows its dialog modally; nothing when the user cancelled or it could not be shown.
    virtual std::optional<FileDialogAnswer> fileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<FontDialogAnswer> fontDialog(const FontDialogRequest& request) = 0;
    virtual std::optional<PrintDialogAnswer> printDialog(const PrintDialogRequest& request) = 0;
};

// Puts a backend in place and returns the previous one; an empty pointer restores Qt's.
std::unique_ptr<CommonDialogBackend> setCommonDialogBackend(std::unique_ptr<CommonDialogBackend> backend);

// The open or save dialog. The answer's path carries the default extension where the rule of
// withDefaultExtension asks for it.
std::optional<FileDialogAnswer> showFileDialog(const FileDialogRequest& request);
std::optional<FontDialogAnswer> showFontDialog(const FontDialogRequest& request);
std::optional<PrintDialogAnswer> showPrintDialog(const PrintDialogRequest& request);

}  // namespace ui
