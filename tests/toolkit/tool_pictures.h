#pragma once
// The tools' pictures as tests see them: what the about box shows (the main window's icon), read
// while the box is up, and whether a picture has anything drawn on it.

#include <QImage>
#include <QPixmap>

#include "platform/ui/form.h"
#include "toolkit/about.h"

namespace toolkittest {

// The about box's picture; the box is then closed with OK.
inline QImage aboutBoxPicture()
{
    QImage seen;
    ui::onNextModal([&](ui::Form& form) {
        auto& about = dynamic_cast<frmClassAbout&>(form);
        seen = about.Picture1->Picture().toImage();
        about.Command1->click();
    });
    ShowAboutBox();
    return seen;
}

// A picture with something on it: a good part of it neither transparent nor one flat colour.
inline bool somethingDrawn(const QImage& image)
{
    if (image.isNull()) return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    bool coloursDiffer = false;
    const QRgb first = argb.pixel(argb.width() / 2, argb.height() / 2);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) > 128) ++opaque;
            coloursDiffer = coloursDiffer || pixel != first;
        }
    }
    return coloursDiffer && opaque * 8 > argb.width() * argb.height();
}

}  // namespace toolkittest
