#include "toolkit/rcnflmgr.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <vector>

#include "platform/runtime/app.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"
#include "platform/runtime/trap.h"
#include "platform/ui/controls.h"
#include "platform/ui/msgbox.h"
#include "reporter/reporter.h"
#include "toolkit/wincompact.h"

namespace {

constexpr int16_t kDefaultMax = 4;
constexpr int16_t kLimit = 8;
constexpr const char* kCountKey = "File Count";
constexpr const char* kMaxKey = "Max. File Count";
constexpr const char* kClassName = "RecentFileManager";
constexpr const char* kClassVersion = "1.00.00";
constexpr int16_t kMenuItems = 5;

vb::TrapRunner listReportingTrap(const char* member)
{
    return vb::TrapRunner([member] {
        bwcERROR("RCNFLMGR", member);
        return vb::Resume::ExitPart;
    });
}

vb::Variant key(int32_t number) { return vb::Variant(std::to_string(number)); }

ui::Menu& recentItem(ui::Form& frm, int16_t index)
{
    auto* menu = dynamic_cast<ui::Menu*>(&ui::controlArrayItem(frm, "mnuRecentFiles", index));
    if (menu == nullptr) vb::raiseError(13);
    return *menu;
}

// A flag as the original converts any value: non-zero numbers and "True" are on.
bool flagOf(const vb::Variant& value)
{
    if (const std::string* text = value.text()) {
        if (*text == "True") return true;
        if (*text == "False") return false;
    }
    return vb::CDbl(value) != 0;
}

}  // namespace

ClassRecentFileManager::ClassRecentFileManager()
    : FileName(vb::App().Path + "/recentsys.ini"),
      m_about(std::string("Recent File Manager ") + kClassVersion +
              "\r\n\r\n"
              "Keeps the files a tool opened last\r\n"
              "in a section of its settings file.\r\n"
              "Tarnwick Software Ltd.\r\n")
{
}

ClassRecentFileManager::~ClassRecentFileManager() = default;

ClassINImanager& ClassRecentFileManager::settings()
{
    if (!m_settings) {
        m_settings = std::make_unique<ClassINImanager>();
        // Room for any path the system can name (its limit counts the closing zero, as the
        // buffer does): a path cut on reading would be written back cut by the next AddItem.
        m_settings->MaxStringLength = PATH_MAX;
    }
    return *m_settings;
}

void ClassRecentFileManager::takeCurrent(const Arg& sSection, const Arg& sFileName)
{
    if (sFileName) {
        FileName = vb::CStr(*sFileName);
        settings().setFileName(FileName);
    }
    if (sSection) {
        Section = vb::CStr(*sSection);
        settings().setSection(Section);
    }
}

// A missing "File Count" or one below 0 counts as no entries.
int16_t ClassRecentFileManager::storedCount()
{
    const int16_t count = settings().GetInt(kCountKey, Section, FileName);
    return count < 0 ? 0 : count;
}

int16_t ClassRecentFileManager::Max()
{
    int16_t result = 0;
    vb::TrapRunner trap = listReportingTrap("Max");
    trap.run({
        {0, [&] {
             ClassINImanager& ini = settings();
             const int16_t saved = ini.DefaultInteger;
             ini.DefaultInteger = -1;
             const int16_t stored = ini.GetInt(kMaxKey, Section, FileName);
             ini.DefaultInteger = saved;
             // Absent, or a maximum no list can have (below 1 no list could be kept at all).
             result = stored >= 1 && stored <= kLimit ? stored : kDefaultMax;
         }},
    });
    return result;
}

void ClassRecentFileManager::setMax(int16_t value)
{
    vb::TrapRunner trap = listReportingTrap("Max");
    trap.run({
        {0, [&] {
             if (value < 1 || value > kLimit) {
                 vb::Err().Raise(65534, std::string(kClassName),
                                 "The new value to assign to the [object].Max property is out-of-bounds.\r\r"
                                 "[object].Max must be between 1 and " +
                                     std::to_string(kLimit) + ", and it was assigned " +
                                     std::to_string(value) + ".");
             }
             settings().PutInt(value, kMaxKey, Section, FileName);
         }},
    });
}

void ClassRecentFileManager::AddItem(std::string sNameFile, const Arg& sSection, const Arg& sFileName)
{
    std::vector<std::string> list;  // entries 1..n at 0..n-1
    int16_t n = 0;
    bool listRead = false;
    try {
        const int16_t m = Max();
        takeCurrent(sSection, sFileName);
        n = std::min(storedCount(), m);
        for (int16_t i = 1; i <= n; ++i) list.push_back(settings().GetStr(key(i), Section, FileName));
        listRead = true;
        // The very same path moves to the top, keeping its place in nothing else: paths that
        // differ only in letter case are different files here.
        auto moveToTop = [&](std::size_t at) {
            std::string entry = list[at];
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
            list.insert(list.begin(), entry);
        };
        bool found = false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == sNameFile) {
                moveToTop(i);
                found = true;
                break;
            }
        }
        if (!found) {
            if (n < m) {
                ++n;
                list.push_back(sNameFile);
                moveToTop(list.size() - 1);
            } else if (!list.empty()) {
                list.pop_back();
                list.insert(list.begin(), sNameFile);
            }
        }
    } catch (const vb::RuntimeError&) {
        // Not reported: before the list was read nothing is written, after it the list as far
        // as it got.
        vb::Err().Clear();
        if (!listRead) return;
    }
    settings().PutInt(n, kCountKey, Section, FileName);
    for (std::size_t i = 0; i < list.size(); ++i)
        settings().PutStr(list[i], key(static_cast<int32_t>(i + 1)), Section, FileName);
}

void ClassRecentFileManager::Load(ui::Form& frm, const Arg& sSection, const Arg& sFileName,
                                  const Arg& EnableDisable)
{
    try {
        takeCurrent(sSection, sFileName);
        int16_t n = storedCount();
        const int16_t most = Max();
        if (n > most) n = most;
        const bool enabled = EnableDisable ? flagOf(*EnableDisable) : true;
        for (int16_t i = 0; i < kMenuItems; ++i) recentItem(frm, i).setVisible(false);
        std::vector<std::string> list;
        for (int16_t i = 1; i <= n; ++i) list.push_back(settings().GetStr(key(i), Section, FileName));
        // The entries as they stay listed: a file the user was told is removed is removed,
        // wherever it stands, even when an error ends the showing early.
        std::vector<std::string> kept;
        std::size_t examined = 0;
        bool dropped = false;
        try {
            int16_t k = 0;
            for (; examined < list.size(); ++examined) {
                const std::string& path = list[examined];
                if (FileExists(path)) {
                    ++k;
                    // The menu shows the first four; the rest of the list is kept for later.
                    if (k < kMenuItems) {
                        ui::Menu& item = recentItem(frm, k);
                        item.setCaption("&" + std::to_string(k) + " " + path);
                        item.setVisible(true);
                        item.setEnabled(enabled);
                        recentItem(frm, 0).setVisible(true);
                    }
                    kept.push_back(path);
                } else {
                    dropped = true;
                    ui::MsgBox("The file '" + path +
                                   "' could not be found, it will be removed from your recent file list.",
                               ui::vbInformation | ui::vbOKOnly, std::string("Recent File Manager"));
                }
            }
        } catch (const vb::RuntimeError&) {
            // The entry being looked at when the error struck stays: it is there, or the user was
            // not told otherwise.
            vb::Err().Clear();
        }
        if (dropped) {
            kept.insert(kept.end(), list.begin() + static_cast<std::ptrdiff_t>(std::min(examined, list.size())),
                        list.end());
            settings().PutInt(static_cast<int32_t>(kept.size()), kCountKey, Section, FileName);
            for (std::size_t i = 0; i < kept.size(); ++i)
                settings().PutStr(kept[i], key(static_cast<int32_t>(i + 1)), Section, FileName);
        }
    } catch (const vb::RuntimeError&) {
        // The first error ends it silently; what was done stays done.
        vb::Err().Clear();
    }
}

std::string ClassRecentFileManager::List(int16_t Index, const Arg& sSection, const Arg& sFileName)
{
    std::string result;
    vb::TrapRunner trap = listReportingTrap("List");
    trap.run({
        {0, [&] { takeCurrent(sSection, sFileName); }},
        {0, [&] { result = settings().GetStr(key(Index), Section, FileName); }},
    });
    return result;
}

int16_t ClassRecentFileManager::ListCount(const Arg& sSection, const Arg& sFileName)
{
    int16_t result = 0;
    vb::TrapRunner trap = listReportingTrap("ListCount");
    trap.run({
        {0, [&] { takeCurrent(sSection, sFileName); }},
        {0, [&] { result = std::min<int16_t>(storedCount(), kDefaultMax); }},
    });
    return result;
}

void ClassRecentFileManager::RemoveItem(const std::string& sNameFile, const Arg& sSection,
                                        const Arg& sFileName)
{
    vb::TrapRunner trap = listReportingTrap("RemoveItem");
    trap.run({
        {0, [&] { takeCurrent(sSection, sFileName); }},
        {0, [&] {
             const int16_t n = std::min(storedCount(), Max());
             std::vector<std::string> kept;
             for (int16_t i = 1; i <= n; ++i) {
                 std::string entry = settings().GetStr(key(i), Section, FileName);
                 if (entry != sNameFile) kept.push_back(std::move(entry));
             }
             if (static_cast<int16_t>(kept.size()) == n) return;
             settings().PutInt(static_cast<int32_t>(kept.size()), kCountKey, Section, FileName);
             for (std::size_t i = 0; i < kept.size(); ++i)
                 settings().PutStr(kept[i], key(static_cast<int32_t>(i + 1)), Section, FileName);
             for (int32_t i = static_cast<int32_t>(kept.size()) + 1; i <= n; ++i)
                 settings().RemoveItem(key(i), Section, FileName);
         }},
    });
}

void ClassRecentFileManager::Clear(const Arg& sSection, const Arg& sFileName)
{
    vb::TrapRunner trap = listReportingTrap("Clear");
    trap.run({
        {0, [&] { takeCurrent(sSection, sFileName); }},
    });
}

void ClassRecentFileManager::About()
{
    vb::TrapRunner trap = listReportingTrap("About");
    trap.run({
        {0, [&] { ui::MsgBox(m_about, ui::vbOKOnly, std::string(kClassName)); }},
    });
}

std::string ClassRecentFileManager::ClassName() { return kClassName; }
std::string ClassRecentFileManager::ClassVersion() { return kClassVersion; }
