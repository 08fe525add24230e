#include "app/AppIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace orvex {

AppIcon::Plan AppIcon::plan(Os os, const Places &places)
{
    Plan result;
    auto file = [](const QString &folder, const char *name, QSize resize = QSize()) {
        return Source{Source::Kind::File, QDir(folder).filePath(QString::fromLatin1(name)), resize};
    };
    switch (os) {
    case Os::Windows:
        if (places.packaged) {
            result.sources.append(Source{Source::Kind::Embedded, QString(), QSize()});
            if (!places.unpack_dir.isEmpty())
                result.sources.append(file(places.unpack_dir, "icon.ico"));
            result.sources.append(file(places.executable_dir, "icon.ico"));
        } else {
            result.sources.append(file(places.program_dir, "icon.ico"));
        }
        result.fallback_size = QSize(64, 64);
        result.fallback_text_pos = QPoint(15, 20);
        break;
    case Os::Mac:
    case Os::Linux: {
        // macOS scales the picture to 128×128; Linux keeps its own size.
        const QSize resize = os == Os::Mac ? QSize(128, 128) : QSize();
        if (places.packaged) {
            if (!places.unpack_dir.isEmpty())
                result.sources.append(file(places.unpack_dir, "icon.png", resize));
            result.sources.append(file(places.executable_dir, "icon.png", resize));
        } else {
            result.sources.append(file(places.program_dir, "icon.png", resize));
        }
        result.fallback_size = os == Os::Mac ? QSize(128, 128) : QSize(64, 64);
        result.fallback_text_pos = os == Os::Mac ? QPoint(45, 50) : QPoint(15, 20);
        break;
    }
    case Os::Other:
        result.set_icon = false;
        break;
    }
    return result;
}

QImage AppIcon::draw_fallback(QSize size, QPoint text_pos)
{
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(QColor(52, 152, 219, 255));
    QPainter painter(&image);
    painter.setPen(QColor(255, 255, 255, 255));
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    // The position names the text's top-left corner, not its base line.
    painter.drawText(text_pos + QPoint(0, QFontMetrics(font).ascent()), QStringLiteral("OD"));
    painter.end();
    return image;
}

QImage AppIcon::load(const Source &source)
{
    if (source.kind != Source::Kind::File || !QFileInfo(source.path).isFile())
        return QImage();
    QImage image(source.path);
    if (image.isNull())
        return image;
    if (source.resize_to.isValid())
        image = image.scaled(source.resize_to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace orvex
