#include "platform/ui/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace ui {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isWindowsSans(const std::string& name)
{
    constexpr std::array names = {"ms sans serif", "ms shell dlg", "ms shell dlg 2", "system"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The serif face of the original's desktop; its stand-in is the desktop's serif font.
bool isWindowsSerif(const std::string& name)
{
    constexpr std::array names = {"ms serif"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isWindowsFixed(const std::string& name)
{
    constexpr std::array names = {"fixedsys", "terminal", "courier", "courier new"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The forms were laid out in the Windows sans faces, which are narrow: the desktop's general
// font (DejaVu Sans and the like) is a good deal wider and cuts captions at the designed sizes.
// Liberation Sans runs as wide as they do; the general font stands in only where it is not
// installed, or where the desktop answers its name with some other face.
QFont windowsSansFont()
{
    const QString family = QStringLiteral("Liberation Sans");
    if (QFontDatabase::hasFamily(family)) {
        QFont font(family);
        font.setStyleHint(QFont::SansSerif);
        if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) == 0) return font;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

}  // namespace

QFont fontFor(std::string_view name, double points, bool bold)
{
    const std::string key = lower(name);
    QFont font;
    if (isWindowsFixed(key)) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
    } else if (isWindowsSerif(key)) {
        // "serif" is the desktop's (fontconfig's) own name for its serif face.
        font.setFamily(QStringLiteral("serif"));
        font.setStyleHint(QFont::Serif);
    } else if (isWindowsSans(key)) {
        font = windowsSansFont();
    } else if (key.empty()) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    } else {
        font.setFamily(QString::fromStdString(std::string(name)));
    }
    if (points > 0) font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

}  // namespace ui
