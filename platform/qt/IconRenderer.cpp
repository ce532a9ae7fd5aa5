// Build tool: draws the SVG icon at each size as SIZE.rgba, as Qt's SVG icon
// engine would draw it, so that the wizard starts without an SVG renderer:
// SIZE × SIZE pixels of 8-bit red, green, blue and alpha (not premultiplied),
// row by row, which the wizard shows as they lie, without decoding them.
//
// Usage: brelvo_icon_renderer ICON.svg FOLDER SIZE...
#include <QImage>
#include <QPainter>
#include <QFile>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ICON.svg FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    for (int index = 3; index < argc; ++index) {
        const int side = QString::fromLatin1(argv[index]).toInt();
        if (side <= 0) {
            std::fprintf(stderr, "%s: %s is no size\n", argv[0], argv[index]);
            return 2;
        }
        QSize size = renderer.defaultSize();
        size.scale(side, side, Qt::KeepAspectRatio);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        if (size != QSize(side, side)) {
            std::fprintf(stderr, "%s: %s is not square\n", argv[0], argv[1]);
            return 1;
        }
        const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888);
        QFile file(QString::fromLocal8Bit(argv[2]) + QStringLiteral("/%1.rgba").arg(side));
        const auto bytes = static_cast<qint64>(pixels.sizeInBytes());
        if (pixels.bytesPerLine() != side * 4 || !file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(pixels.constBits()), bytes) != bytes || !file.flush()) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
