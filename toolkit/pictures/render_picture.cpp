// Renders one of the suite's drawn pictures into an image file at build time, for the pictures
// the programs read from files rather than from their resources (the splash bitmap).
//
//     render_picture IN.svg OUT.bmp [WIDTH HEIGHT]
//
// The picture is laid on white, as a bitmap has no transparency.

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSize>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: render_picture IN.svg OUT.bmp [WIDTH HEIGHT]\n");
        return 2;
    }
    // The text of a drawing needs fonts, which need a GUI application, which needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    if (argc == 5) reader.setScaledSize(QSize(std::atoi(argv[3]), std::atoi(argv[4])));
    const QImage drawing = reader.read();
    if (drawing.isNull()) {
        std::fprintf(stderr, "render_picture: cannot read %s: %s\n", argv[1],
                     qPrintable(reader.errorString()));
        return 1;
    }
    QImage bitmap(drawing.size(), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    QPainter(&bitmap).drawImage(0, 0, drawing);
    if (!bitmap.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "render_picture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
