#pragma once
// Pictures as the original loads them (LoadPicture): a bitmap, icon or other image file read
// into a picture that a form, a picture box or an image control shows.

#include <string>

#include <QPixmap>

namespace ui {

// The picture in the file: an empty path gives an empty picture (a control shows none); a file
// that is missing raises 53, one that holds no picture Qt can read raises 481.
QPixmap LoadPicture(const std::string& path);

}  // namespace ui
