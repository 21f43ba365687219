// The second half of the helper module: placing and showing forms, the library's font weight,
// the version text of a file, and the file and text helpers.

#include "toolkit/wincompact.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/version.h"
#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/runtime/files.h"
#include "platform/runtime/text.h"
#include "platform/runtime/trap.h"
#include "platform/ui/colours.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/screen.h"
#include "platform/ui/twips.h"
#include "reporter/reporter.h"

namespace {

// The first loaded form named frmMain: the tool's main window.
ui::Form* mainForm()
{
    // Scans the loaded forms in order and returns the first whose name matches "frmMain" exactly,
    // case included. Returns nullptr when none is loaded, so every caller must check.
    for (ui::Form* form : ui::Forms()) {
        if (form->Name() == "frmMain") return form;
    }
    return nullptr;
}

// A whole number of twips, halves to the even neighbour as the original's conversion rounds.
int32_t wholeTwips(double twips)
{
    // Clamping to the int32_t range first keeps the cast defined for any double. nearbyint then
    // rounds in the current rounding mode, which is to nearest with ties to even by default: 2.5
    // gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(std::clamp(twips, -2147483648.0, 2147483647.0)));
}

struct Place {
    int32_t left = 0;
    int32_t top = 0;
};

// Centred over the main window: half the difference of the sizes, made whole first.
Place overMain(const ui::Form& main, const ui::Form& frm)
{
    // The size differences are rounded before halving, and each half is rounded again after the
    // offset is added. With main.Left() 1000, main width 6000 and form width 3001, dx is 2999, and
    // 1000 + 1499.5 rounds to 2500.
    const int32_t dx = wholeTwips(main.Width() - frm.Width());
    const int32_t dy = wholeTwips(main.Height() - frm.Height());
    return {wholeTwips(main.Left() + dx / 2.0), wholeTwips(main.Top() + dy / 2.0)};
}

std::string filePartOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // Keeps the text after the last '/', or the whole path when there is none: "/tmp/a.exe" gives
    // "a.exe".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- forms ------------------------------------------------------------------------------------

void CenterForm(ui::Form& frm)
{
    Place place;
    double screenWidth = 0;
    double screenHeight = 0;
    ui::Form* main = nullptr;
    vb::TrapRunner trap;
    trap.onErrorResumeNext();
    // Each entry is its own step under resume-next trapping, so a failing step keeps the values
    // set so far. In that case main stays nullptr and the screen sizes stay 0.
    trap.run({
        // No form of this suite is an MDI child, so none is left where it is.
        {0, [&] { main = mainForm(); }},
        {0, [&] { screenWidth = ui::Screen().Width(); }},
        {0, [&] { screenHeight = ui::Screen().Height(); }},
        {0, [&] {
             // A hidden or missing main window falls back to centring on the screen: a
             // 3000-twip-wide form on a 9600-twip screen gets left 3300.
             if (main != nullptr && main->isVisible()) {
                 place = overMain(*main, frm);
             } else {
                 place.left = wholeTwips((screenWidth - frm.Width()) / 2);
                 place.top = wholeTwips((screenHeight - frm.Height()) / 2);
             }
         }},
        {0, [&] {
             if (place.left < 0) place.left = 10;
             if (place.top < 0) place.top = 10;
         }},
        {0, [&] {
             // This runs after the negative check, so a form wider than the screen ends at
             // screenWidth - width - 10, which can be negative again.
             if (place.left > screenWidth - frm.Width()) place.left = wholeTwips(screenWidth - frm.Width() - 10);
             if (place.top > screenHeight - frm.Height()) place.top = wholeTwips(screenHeight - frm.Height() - 10);
         }},
        {0, [&] { frm.Move(place.left, place.top); }},
    });
    vb::Err().Clear();
}

void CenterOverMain(ui::Form& frm)
{
    // Unlike CenterForm, this has no screen fallback and no edge clamping. Without a loaded main
    // window it raises runtime error 91 instead of moving the form.
    ui::Form* main = mainForm();
    if (main == nullptr) vb::raiseError(91);
    const Place place = overMain(*main, frm);
    frm.Move(place.left, place.top);
}

void ShowForm(ui::Form& frm, int16_t style) { frm.Show(style); }

void SetFormFontBold(ui::Form& frm)
{
    // Bold is used only on the systems IsOldWindows or IsWinNT3 report. Elsewhere every control
    // with a font is explicitly set to non-bold rather than left as it was.
    const bool bold = IsOldWindows() || IsWinNT3();
    for (ui::Control* control : frm.Controls()) {
        // Controls without a font (timers, menus, lines) have no widget font to set.
        if (control->widget() == nullptr || dynamic_cast<ui::Line*>(control) != nullptr) continue;
        control->setFontBold(bold);
    }
}

void Draw3DFrame(ui::Control& ctl)
{
    QWidget* widget = ctl.widget();
    if (widget == nullptr || widget->parentWidget() == nullptr) return;
    QWidget* parent = widget->parentWidget();
    const QRect r = widget->geometry();
    // Four lines on the parent, as the original draws them: shadow along the top and down the
    // right, highlight along the bottom and back up the left.
    const QPoint topLeft(r.left() - 10, r.top() - 5);
    // The corners are the widget's geometry shifted 10 left and 5 up in the parent's coordinates,
    // converted with twipsX and twipsY when set on each line.
    const QPoint topRight(r.left() + r.width() - 10, r.top() - 5);
    const QPoint bottomRight(r.left() + r.width() - 10, r.top() + r.height() - 5);
    const QPoint bottomLeft(r.left() - 10, r.top() + r.height() - 5);
    const std::string base = ctl.Name() + "_3d";
    auto line = [&](const QPoint& from, const QPoint& to, int32_t colour, int16_t index) {
        auto* drawn = new ui::Line(parent, base, index);
        drawn->setX1(ui::twipsX(from.x()));
        drawn->setY1(ui::twipsY(from.y()));
        drawn->setX2(ui::twipsX(to.x()));
        drawn->setY2(ui::twipsY(to.y()));
        drawn->setBorderColor(colour);
    };
    line(topLeft, topRight, ui::vbButtonShadow, 0);
    line(topRight, bottomRight, ui::vbButtonShadow, 1);
    line(bottomRight, bottomLeft, ui::vb3DHighlight, 2);
    line(bottomLeft, topLeft, ui::vb3DHighlight, 3);
}

bool IsLoaded(const std::string& name)
{
    bool loaded = false;
    vb::TrapRunner trap([] {
        bwcERROR("WINCOMPACT", "IsLoaded");
        return vb::Resume::ExitPart;
    });
    trap.run({
        {0, [&] {
             // Both sides are upper-cased, so "frmmain" finds frmMain. An error is reported
             // through bwcERROR and ends the part, returning whatever was found by then.
             const std::string wanted = vb::UCase(name);
             for (ui::Form* form : ui::Forms()) {
                 if (vb::UCase(form->Name()) == wanted) {
                     loaded = true;
                     return;
                 }
             }
         }},
    });
    return loaded;
}

// ---- files ------------------------------------------------------------------------------------

std::string GetFileVersion(const std::string& path)
{
    // Returns an empty string when the file has no version resource, the resource cannot be read,
    // or the root block has no fixed info.
    const uint32_t size = win::GetFileVersionInfoSize(path);
    if (size == 0) return {};
    const auto data = win::GetFileVersionInfo(path, size);
    if (!data) return {};
    const auto fixed = win::VerQueryValue(*data, "\\");
    if (!fixed) return {};
    return std::to_string(fixed->dwFileVersionMS >> 16) + "." +
           std::to_string(fixed->dwFileVersionMS & 0xFFFF) + "." +
           std::to_string(fixed->dwFileVersionLS >> 16) + "." +
           std::to_string(fixed->dwFileVersionLS & 0xFFFF);
}

bool IsTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened counts as text. An empty file does too, since the loop below
    // then sees no bytes.
    if (!in) return true;
    char bytes[1024];
    in.read(bytes, sizeof bytes);
    const std::streamsize count = in.gcount();
    for (std::streamsize i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Only the first 1024 bytes are checked. Backspace, tab, line feed and carriage return (8,
        // 9, 10, 13) pass, as do bytes of 128 and above.
        const bool control = b <= 7 || b == 11 || b == 12 || (b >= 14 && b <= 31) || b == 127;
        if (control) return false;
    }
    return true;
}

bool HasStartMode(const std::string& path)
{
    // Linux paths need no short form: the file is read under the name it was given.
    const int16_t number = vb::FreeFile();
    vb::Open(path, vb::OpenMode::Input, number);
    bool found = false;
    try {
        // Stops at the first line that, once upper-cased, begins with "STARTMODE=". A match
        // anywhere in the file counts, but a leading blank on the line prevents a match.
        while (!found && !vb::Eof(number)) {
            found = vb::UCase(vb::LineInput(number)).starts_with("STARTMODE=");
        }
    } catch (...) {
        vb::Close(number);
        throw;
    }
    vb::Close(number);
    return found;
}

bool NoStartMode(const std::string& path) { return !HasStartMode(path); }

void FillFileList(ui::ListBox& list, const std::string& pattern)
{
    vb::TrapRunner trap;
    trap.onErrorResumeNext();
    std::string name;
    // Under resume-next, a failed Clear still lets the search run, and a failed first Dir leaves
    // name empty so nothing is added.
    trap.run({
        {0, [&] { list.Clear(); }},
        {0, [&] { name = vb::Dir(pattern, vb::vbNormal); }},
        {0, [&] {
             // Dir with no arguments continues the search the pattern started, and an empty name
             // ends it. Each entry is cut to the part after the last '/'.
             while (!name.empty()) {
                 list.AddItem(filePartOf(name));
                 name = vb::Dir();
             }
         }},
    });
    vb::Err().Clear();
}

void RemoveFile(const std::string& path)
{
    try {
        // The very file named: Kill would read "*" and "?" in it as a pattern and take others.
        vb::KillFile(path);
    } catch (const vb::RuntimeError& error) {
        // Only runtime errors are caught; they are shown in a box titled with the product name,
        // and the function then returns normally. Other exceptions pass through.
        ui::MsgBox("Could not remove filename '" + path + "' due to " + error.description(),
                   ui::vbCritical, vb::App().ProductName);
    }
}

bool HasFaultWatch16()
{
    return QFileInfo(QString::fromStdString(appPath() + "/faultwatch16.exe")).isFile();
}

bool HasCodeGauge() { return QFileInfo(QString::fromStdString(appPath() + "/codegauge.exe")).isFile(); }

// ---- text ---------------------------------------------------------------------------------------

namespace {

void splitFields(const std::string& text, std::vector<std::string>& fields,
                 const std::string* separator)
{
    // The vector is reset to one empty element before fields are appended, so the first field sits
    // at index 1: "a=b c" with no separator gives "", "a", "b", "c".
    fields.assign(1, std::string{});
    auto ends = [&](char c) {
        // With no separator, '=', ' ' and ',' each end a field, so adjacent ones give empty
        // fields: "a, b" gives "", "a", "", "b".
        if (separator == nullptr) return c == '=' || c == ' ' || c == ',';
        return separator->size() == 1 && c == (*separator)[0];
    };
    std::string field;
    for (char c : text) {
        if (ends(c)) {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
}

}  // namespace

void SplitText(const std::string& text, std::vector<std::string>& fields)
{
    splitFields(text, fields, nullptr);
}

void SplitText(const std::string& text, std::vector<std::string>& fields, const std::string& separator)
{
    splitFields(text, fields, &separator);
}

std::string DS_GetField(const std::string& text, const std::string& separator, int16_t n)
{
    std::string result;
    vb::TrapRunner trap([] {
        bwcERROR("WINCOMPACT", "DS_GetField");
        return vb::Resume::ExitPart;
    });
    trap.run({
        {0, [&] {
             // An empty separator, or one that does not occur in the text, returns the text whole
             // and untrimmed.
             if (separator.empty() || text.find(separator) == std::string::npos) {
                 result = text;
                 return;
             }
             std::vector<std::string> parts;
             std::size_t from = 0;
             for (;;) {
                 const std::size_t at = text.find(separator, from);
                 if (at == std::string::npos) {
                     parts.push_back(text.substr(from));
                     break;
                 }
                 parts.push_back(text.substr(from, at - from));
                 from = at + separator.size();
             }
             const std::size_t count = parts.size();
             // A position below 1 or past the end picks the last field. For "a; b;c" with ";", n=2
             // gives "b" after Trim, and n=0 or n=9 gives "c".
             const std::size_t index =
                 n < 1 || static_cast<std::size_t>(n) > count ? count - 1 : static_cast<std::size_t>(n - 1);
             result = vb::Trim(parts[index]);
         }},
    });
    return result;
}
