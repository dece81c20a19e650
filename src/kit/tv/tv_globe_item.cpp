/*
 * Draws a bundled globe picture whose pixels are recoloured and faded ahead of painting. The
 * constructor and each change of tint rebuild the stored image through loadAsset and processed;
 * paint only scales that image into the item. A missing picture leaves a null image, which paint
 * skips.
 */
#include "tv_globe_item.h"

#include "kit/kit_logging.h"

#include <QPainter>

#include <algorithm>

namespace norva {

namespace {

constexpr qreal kAspect = 397.0 / 392.0;
constexpr qreal kFadeStart = 0.55;
constexpr qreal kFadeEnd = 0.97;

int clampChannel(double value)
{
    // Adding 0.5 before the cast rounds to nearest: a tinted red of 255 gives 192.275, stored as
    // 192.
    return std::clamp(static_cast<int>(value + 0.5), 0, 255);
}

QImage loadAsset(bool tinted)
{
    QImage source(QStringLiteral(":/assets/brand/tv_globe.png"));
    if (source.isNull()) {
        qCWarning(lcKit) << "the TV globe image is missing";
        return {};
    }
    return TvGlobeItem::processed(source, tinted);
}

} // namespace

TvGlobeItem::TvGlobeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitWidth(392);
    setImplicitHeight(397);
    m_image = loadAsset(m_tinted);
}

void TvGlobeItem::setTinted(bool tinted)
{
    if (tinted == m_tinted)
        return;
    m_tinted = tinted;
    // Starts from the asset again, since the stored image no longer has the original colours.
    m_image = loadAsset(m_tinted);
    update();
    Q_EMIT tintedChanged();
}

QImage TvGlobeItem::processed(const QImage &source, bool tinted)
{
    // This format keeps alpha apart from the colours, so the fade can scale alpha alone.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        const qreal at = height > 1 ? qreal(y) / (height - 1) : 0;
        // At 0.76 of the height the fade is 1 - 0.21 / 0.42 = 0.5.
        const qreal fade = at <= kFadeStart ? 1.0
                           : at >= kFadeEnd ? 0.0
                                            : 1.0 - (at - kFadeStart) / (kFadeEnd - kFadeStart);
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            int r = qRed(pixel);
            int g = qGreen(pixel);
            if (tinted) {
                r = clampChannel(0.745 * r + 2.3);
                g = clampChannel(0.392 * g + 1.82);
            }
            line[x] = qRgba(r, g, qBlue(pixel), clampChannel(qAlpha(pixel) * fade));
        }
    }
    return image;
}

void TvGlobeItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Only the width counts, so the height change made here does not set it off again.
    if (newGeometry.width() != oldGeometry.width())
        setImplicitHeight(newGeometry.width() * kAspect);
}

void TvGlobeItem::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), m_image);
}

} // namespace norva
