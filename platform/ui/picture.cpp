/*
 * Loads an image file into a QPixmap, turning a missing or unreadable file into run-time errors.
 */
#include "platform/ui/picture.h"

#include <QImageReader>
#include <QString>

#include <filesystem>
#include <system_error>

#include "platform/runtime/err.h"

namespace ui {

QPixmap LoadPicture(const std::string& path)
{
    if (path.empty()) return {};
    std::error_code error;
    // A directory or an unreachable path also fails this check.
    if (!std::filesystem::is_regular_file(path, error)) vb::raiseError(53);
    QImageReader reader(QString::fromStdString(path));
    const QImage image = reader.read();
    if (image.isNull()) vb::raiseError(481);
    return QPixmap::fromImage(image);
}

}  // namespace ui
