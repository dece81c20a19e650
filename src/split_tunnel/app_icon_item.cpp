/*
 * Decodes PNG bytes once, when they are set, and paints the result clipped to a rounded box.
 * setPng stores either an image or none, and paint only reads that, so a repaint never decodes
 * again. Both setters ask for a repaint before they emit their signal.
 */
#include "split_tunnel/app_icon_item.h"

#include "split_tunnel/split_tunnel_logging.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace norva {

namespace {
// The colour of a missing icon: opaque, red, green and blue 217.
const QColor kMissingIconColour(217, 217, 217);
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
// Decoded pixels are limited too: a small file may claim a huge image.
constexpr int kMaxAppIconSide = 1024;
} // namespace

std::optional<QImage> decodeAppIcon(const QByteArray &png)
{
    if (png.isEmpty() || png.size() > kMaxAppIconBytes || !png.startsWith(kPngSignature))
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    // The reader takes the size from the file's header without decoding pixels, so a file claiming
    // 1025 x 10 is turned away before memory for its image is needed; 1024 x 1024 still passes.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxAppIconSide || size.height() > kMaxAppIconSide)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcSplitTunnel) << "application icon not decoded:" << reader.errorString();
        return std::nullopt;
    }
    return image;
}

AppIconItem::AppIconItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AppIconItem::setPng(const QByteArray &png)
{
    if (png == m_png)
        return;
    m_png = png;
    m_image = decodeAppIcon(png);
    update();
    Q_EMIT pngChanged();
}

void AppIconItem::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void AppIconItem::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    // The clip rounds the corners of the grey box and of the icon alike, so it must be set before
    // either is drawn.
    painter->setClipPath(clip);
    if (!m_image) {
        painter->fillRect(box, kMissingIconColour);
        return;
    }
    // The image is scaled to fill the box, whatever its own proportions.
    painter->drawImage(box, *m_image);
}

} // namespace norva
