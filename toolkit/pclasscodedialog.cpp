/*
 * Implements the dialog service object: the properties a caller sets are copied into a request for
 * the platform's open, save, font or print dialog, and the answer is copied back into the same
 * fields, with Error set from the outcome. Every step that talks to the platform runs through
 * ignoringErrors, so a failing step is skipped and the closing steps that hand the owner window
 * back still run. setAction picks a dialog by number and keeps the hourglass pointer up while it
 * runs. callMethod maps lower-cased member names to the members that take no argument, for late
 * binding. Constructing and destroying the object set and clear DialogServiceReady.
 */
#include "toolkit/pclasscodedialog.h"

#include "toolkit/wincompact.h"

#include "platform/runtime/app.h"
#include "platform/runtime/files.h"
#include "platform/ui/commondialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/screen.h"

#include <algorithm>
#include <cctype>
#include <cfenv>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>

// Every constructor sets this flag. The destructor clears it only when no other object has become
// the library's service, so a client can test it before asking for dialogs.
bool DialogServiceReady = false;

namespace {

// The longest name the open and save dialogs are offered to start with (their name buffer).
constexpr std::size_t kNameBufferSize = 255;

// Runs each step with its run-time errors ignored: a step that fails is skipped.
void ignoringErrors(std::initializer_list<std::function<void()>> steps)
{
    // Steps run in order, and each catches only vb::RuntimeError, so a failing step ends just
    // itself. In fileDialog, for example, the owner is still re-enabled and raised after the
    // dialog step fails. Any other exception leaves the loop.
    for (const auto& step : steps) {
        try {
            step();
        } catch (const vb::RuntimeError&) {
        }
    }
}

// Gives the owner window back the top of the stack and the focus.
void bringToTop(int32_t owner)
{
    // When the handle names no form, nothing is done.
    if (ui::Form* form = ui::formFromHwnd(owner)) {
        form->raise();
        form->activateWindow();
        form->setFocus();
    }
}

// Disabling the owner while the file dialog is up keeps the user from working in the form
// underneath; the same helper re-enables it afterwards.
void enableOwner(int32_t owner, bool enabled)
{
    if (ui::Form* form = ui::formFromHwnd(owner))
        form->setEnabled(enabled);
}

// Nearest whole number, halves to the even one.
int32_t roundHalfEven(double value)
{
    // std::nearbyint follows the current rounding mode, so the mode is set to nearest (ties to
    // even) and then restored, leaving the caller's mode untouched; for example, 2.5 gives 2 and
    // 3.5 gives 4.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(saved);
    return static_cast<int32_t>(rounded);
}

std::string lowerCaseName(std::string text)
{
    // Bytes are passed to tolower as unsigned char, because a negative char other than EOF is not
    // a valid argument.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

pClassCodeDialog::pClassCodeDialog(std::string progId) : vb::AutomationObject(std::move(progId))
{
    DialogServiceReady = true;
}

pClassCodeDialog::~pClassCodeDialog()
{
    // The flag tells whether the library's service exists: an object that is no longer the
    // service (one replaced by a newer) leaves the newer one ready.
    const auto& service = DialogServiceObject().shared();
    if (!service || service.get() == this) DialogServiceReady = false;
}

std::string pClassCodeDialog::FileName() const
{
    return Convert32to16(m_fileName);
}

void pClassCodeDialog::setUserInstance(int64_t instance)
{
    // For example, 40000 raises error 6 and leaves the stored instance as it was, while -32768 and
    // 32767 are stored.
    if (instance < std::numeric_limits<int16_t>::min() || instance > std::numeric_limits<int16_t>::max())
        vb::raiseError(6);
    m_userInstance = static_cast<int16_t>(instance);
}

void pClassCodeDialog::setAction(int16_t n)
{
    ui::ScreenObject& screen = ui::Screen();
    // The caller's pointer is saved so it can be put back after the dialog, whatever number was
    // given.
    const int16_t pointer = screen.MousePointer();
    screen.setMousePointer(ui::vbArrowHourglass);
    // Lets pending events run so the hourglass pointer can appear before a dialog takes over.
    ui::DoEvents();
    // Any other number, 3 included, shows no dialog.
    switch (n) {
    case kDialogOpen: ShowOpen(); break;
    case kDialogSave: ShowSave(); break;
    case kDialogFont: ShowFont(); break;
    case kDialogPrint: ShowPrint(); break;
    default: break;
    }
    screen.setMousePointer(pointer);
}

void pClassCodeDialog::ShowOpen()
{
    fileDialog(false);
}

void pClassCodeDialog::ShowSave()
{
    fileDialog(true);
}

void pClassCodeDialog::fileDialog(bool save)
{
    ui::FileDialogRequest request;
    std::optional<ui::FileDialogAnswer> answer;
    ignoringErrors({
        [&] {
            request.save = save;
            request.owner = m_owner;
            request.flags = m_flags;
            request.defaultExt = m_defaultExt;
        },
        [&] {
            // An empty InitDir is replaced by the current directory and kept, so InitDir() reads
            // that directory afterwards.
            if (m_initDir.empty())
                m_initDir = vb::CurDir();
        },
        [&] { request.initialDir = m_initDir; },
        // A name longer than the dialog's buffer is not offered to it.
        [&] { request.fileName = m_fileName.size() <= kNameBufferSize ? m_fileName : std::string{}; },
        [&] { request.filters = ui::parseFileFilter(m_filter); },
        [&] {
            request.title = m_dialogTitle;
            request.filterIndex = m_filterIndex;
        },
        [&] { m_fileName.clear(); },
        [&] { enableOwner(m_owner, false); },
        [&] { answer = ui::showFileDialog(request); },
        [&] {
            if (answer) {
                // The path is cut at its first NUL; when there is none, find gives npos and substr
                // keeps the whole path.
                m_fileName = answer->path.substr(0, answer->path.find('\0'));
                m_filterIndex = answer->filterIndex;
            }
        },
        [&] { enableOwner(m_owner, true); },
        [&] { bringToTop(m_owner); },
    });
    m_error = m_fileName.empty();
}

void pClassCodeDialog::ShowPrint()
{
    std::optional<ui::PrintDialogAnswer> answer;
    // This is set only once showPrintDialog returns without a run-time error, so a failing dialog
    // and an empty answer both end with Error true.
    bool shown = false;
    ignoringErrors({
        [&] {
            ui::PrintDialogRequest request;
            request.owner = m_owner;
            request.flags = m_flags;
            request.fromPage = m_fromPage;
            request.toPage = m_toPage;
            answer = ui::showPrintDialog(request);
            shown = true;
        },
    });
    m_error = !shown || !answer;
    // Without an answer, the orientation is reset to 0 rather than keeping the last one.
    m_orientation = answer ? answer->orientation : 0;
    ignoringErrors({[&] { bringToTop(m_owner); }});
}

void pClassCodeDialog::ShowFont()
{
    // hdc and perInch stay 0 when their steps fail, which makes the requested height 0.
    int32_t hdc = 0;
    double perInch = 0;
    std::optional<ui::FontDialogAnswer> answer;
    ignoringErrors({
        [&] { hdc = ui::GetDC(m_owner); },
        [&] { perInch = ui::GetDeviceCaps(hdc, ui::LOGPIXELSX); },
        [&] {
            // Converts points to device pixels: 12 pt at 96 pixels per inch gives 12 * 96 / 72 =
            // 16.
            m_logFont.height = roundHalfEven(static_cast<double>(m_fontSize) * perInch / 72.0);
            m_logFont.italic = m_fontItalic;
            m_logFont.underline = m_fontUnderline;
            m_logFont.strikeOut = m_fontStrikethru;
            // Only two weights are sent: 700 when bold, otherwise 0.
            m_logFont.weight = m_fontBold ? 700 : 0;
            // The whole family name: one cut short names no font on Linux.
            m_logFont.faceName = m_fontName;
        },
        [&] {
            ui::FontDialogRequest request;
            request.faceName = m_logFont.faceName;
            request.height = m_logFont.height;
            request.pixelsPerInch = static_cast<int32_t>(perInch);
            request.weight = m_logFont.weight;
            request.italic = m_logFont.italic;
            request.underline = m_logFont.underline;
            request.strikeOut = m_logFont.strikeOut;
            request.colour = m_color;
            request.flags = m_flags;
            request.owner = m_owner;
            answer = ui::showFontDialog(request);
        },
    });
    // Error here is true when the dialog returned a font, the reverse of the other dialogs; the
    // results are copied back only then.
    m_error = answer.has_value();
    if (m_error) {
        ignoringErrors({
            [&] {
                m_logFont.faceName = answer->faceName;
                m_logFont.height = answer->height;
                m_logFont.weight = answer->weight;
                m_logFont.italic = answer->italic;
                m_logFont.underline = answer->underline;
                m_logFont.strikeOut = answer->strikeOut;
            },
            [&] { m_fontName = m_logFont.faceName; },
            [&] {
                // The size is derived back from the returned height: -16 at 96 pixels per inch
                // gives 16 * 72 / 96 = 12 points; with perInch 0, the old size is kept.
                perInch = ui::GetDeviceCaps(hdc, ui::LOGPIXELSX);
                if (perInch > 0)
                    m_fontSize = static_cast<float>(std::abs(m_logFont.height) * 72.0 / perInch);
            },
            [&] {
                m_fontItalic = m_logFont.italic;
                m_fontStrikethru = m_logFont.strikeOut;
                m_fontUnderline = m_logFont.underline;
                m_color = answer->colour;
                // Weights above 500 count as bold, so 700 is bold and 400 is not.
                m_fontBold = m_logFont.weight > 500;
            },
        });
    }
    // The device context is released and the owner raised even when every earlier step failed.
    ignoringErrors({[&] { ui::ReleaseDC(m_owner, hdc); }, [&] { bringToTop(m_owner); }});
}

std::string pClassCodeDialog::VersionInfo() const
{
    const vb::AppFacts& app = vb::App();
    // For Major 2, Minor 1 and Revision 7 this gives "32-bit Dialog Server version 2.1.7".
    return "32-bit Dialog Server version " + std::to_string(app.Major) + "." +
           std::to_string(app.Minor) + "." + std::to_string(app.Revision);
}

std::string pClassCodeDialog::Server() const
{
    const vb::AppFacts& app = vb::App();
    // A separator is added only when Path lacks one: "/opt/app" and "/opt/app/" both give
    // "/opt/app/" followed by EXEName, and an empty Path gives EXEName alone.
    if (app.Path.empty() || app.Path.back() == '/')
        return app.Path + app.EXEName;
    return app.Path + "/" + app.EXEName;
}

vb::Variant pClassCodeDialog::callMethod(const std::string& method)
{
    using Member = std::function<vb::Variant(pClassCodeDialog&)>;
    // The map is built once, on the first call. Keys are lower case, and members that return
    // nothing answer with an empty Variant.
    static const std::map<std::string, Member> members = {
        {"showopen", [](pClassCodeDialog& d) { d.ShowOpen(); return vb::Variant{}; }},
        {"showsave", [](pClassCodeDialog& d) { d.ShowSave(); return vb::Variant{}; }},
        {"showfont", [](pClassCodeDialog& d) { d.ShowFont(); return vb::Variant{}; }},
        {"showprint", [](pClassCodeDialog& d) { d.ShowPrint(); return vb::Variant{}; }},
        {"quit", [](pClassCodeDialog& d) { d.Quit(); return vb::Variant{}; }},
        {"error", [](pClassCodeDialog& d) { return vb::Variant{d.Error()}; }},
        {"style", [](pClassCodeDialog& d) { return vb::Variant{d.Style()}; }},
        {"action", [](pClassCodeDialog& d) { return vb::Variant{d.Action()}; }},
        {"filename", [](pClassCodeDialog& d) { return vb::Variant{d.FileName()}; }},
        {"truefilename", [](pClassCodeDialog& d) { return vb::Variant{d.TrueFileName()}; }},
        {"filter", [](pClassCodeDialog& d) { return vb::Variant{d.Filter()}; }},
        {"flags", [](pClassCodeDialog& d) { return vb::Variant{d.flags()}; }},
        {"dialogtitle", [](pClassCodeDialog& d) { return vb::Variant{d.DialogTitle()}; }},
        {"initdir", [](pClassCodeDialog& d) { return vb::Variant{d.InitDir()}; }},
        {"defaultext", [](pClassCodeDialog& d) { return vb::Variant{d.DefaultExt()}; }},
        {"owner", [](pClassCodeDialog& d) { return vb::Variant{d.Owner()}; }},
        {"hiddenform", [](pClassCodeDialog& d) { return vb::Variant{d.HiddenForm()}; }},
        {"cancelerror", [](pClassCodeDialog& d) { return vb::Variant{d.CancelError()}; }},
        {"helpfile", [](pClassCodeDialog& d) { return vb::Variant{d.HelpFile()}; }},
        {"helpcontext", [](pClassCodeDialog& d) { return vb::Variant{d.HelpContext()}; }},
        {"helpcommand", [](pClassCodeDialog& d) { return vb::Variant{d.HelpCommand()}; }},
        {"frompage", [](pClassCodeDialog& d) { return vb::Variant{d.FromPage()}; }},
        {"topage", [](pClassCodeDialog& d) { return vb::Variant{d.ToPage()}; }},
        {"color", [](pClassCodeDialog& d) { return vb::Variant{d.Color()}; }},
        {"fontname", [](pClassCodeDialog& d) { return vb::Variant{d.FontName()}; }},
        {"fontbold", [](pClassCodeDialog& d) { return vb::Variant{d.FontBold()}; }},
        {"fontitalic", [](pClassCodeDialog& d) { return vb::Variant{d.FontItalic()}; }},
        {"fontunderline", [](pClassCodeDialog& d) { return vb::Variant{d.FontUnderline()}; }},
        {"fontstrikethru", [](pClassCodeDialog& d) { return vb::Variant{d.FontStrikethru()}; }},
        {"fontsize", [](pClassCodeDialog& d) { return vb::Variant{static_cast<double>(d.FontSize())}; }},
        {"hdc", [](pClassCodeDialog& d) { return vb::Variant{d.hDC()}; }},
        {"userinstance", [](pClassCodeDialog& d) { return vb::Variant{d.UserInstance()}; }},
        {"filterindex", [](pClassCodeDialog& d) { return vb::Variant{d.FilterIndex()}; }},
        {"orientation", [](pClassCodeDialog& d) { return vb::Variant{d.Orientation()}; }},
        {"choosedirectory", [](pClassCodeDialog& d) { return vb::Variant{d.ChooseDirectory()}; }},
        {"getdir", [](pClassCodeDialog& d) { return vb::Variant{d.GetDir()}; }},
        {"versioninfo", [](pClassCodeDialog& d) { return vb::Variant{d.VersionInfo()}; }},
        {"server", [](pClassCodeDialog& d) { return vb::Variant{d.Server()}; }},
    };
    // The name is lowered first, so "ShowOpen" and "SHOWOPEN" both match; names not in the map go
    // to the base class.
    const auto it = members.find(lowerCaseName(method));
    if (it == members.end())
        return vb::AutomationObject::callMethod(method);
    return it->second(*this);
}
