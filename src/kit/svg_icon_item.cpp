/*
 * Rasterises an SVG and recolours it with a single tint, for use as an icon. The item keeps the
 * last raster in m_cache; a change of path, size, colour or extent calls invalidate(), which drops
 * it and schedules a repaint, and paint() renders it again on demand.
 */
#include "kit/svg_icon_item.h"

#include "kit/asset_path.h"
#include "kit/kit_logging.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

#include <cmath>

namespace norva {

QImage renderTintedSvg(const QString &path, QSize size, const QColor &color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before the early returns, and an
    // unreadable SVG gives a fully transparent image.
    image.fill(Qt::transparent);
    if (size.isEmpty())
        return image;
    QSvgRenderer renderer(resolveAssetPath(path));
    if (!renderer.isValid())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // Keep each pixel's coverage, take the tint's colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn scales the tint by the alpha already there: a pixel half covered by the shape ends
    // up as the tint at half its opacity. The SVG's own colours are lost.
    painter.fillRect(image.rect(), color);
    return image;
}

SvgIconItem::SvgIconItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setImplicitSize(m_size, m_size);
}

void SvgIconItem::setAssetPath(const QString &path)
{
    if (path == m_assetPath)
        return;
    m_assetPath = path;
    // The file is parsed here just to learn whether it is usable, so paint() can skip a bad path.
    // An empty path is invalid too but is not logged.
    const bool valid = !path.isEmpty() && QSvgRenderer(resolveAssetPath(path)).isValid();
    if (!valid && !path.isEmpty())
        qCWarning(lcKit) << "icon asset missing or unreadable:" << path;
    // Validity is settled before assetPathChanged is emitted, so its handlers see a matching pair.
    if (valid != m_valid) {
        m_valid = valid;
        Q_EMIT validChanged();
    }
    invalidate();
    Q_EMIT assetPathChanged();
}

void SvgIconItem::setSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    setImplicitSize(size, size);
    invalidate();
    Q_EMIT sizeChanged();
}

void SvgIconItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    invalidate();
    Q_EMIT colorChanged();
}

void SvgIconItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A move alone keeps the raster, as its pixels depend on the size and not the position.
    if (newGeometry.size() != oldGeometry.size())
        invalidate();
}

void SvgIconItem::invalidate()
{
    m_cache = QImage();
    update();
}

void SvgIconItem::paint(QPainter *painter)
{
    if (!m_valid)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Drawn size × size, centred in the item's box.
    const qreal edge = std::min({m_size, width(), height()});
    if (edge <= 0)
        return;
    // Rounding up keeps the raster from being smaller than the area it fills: an edge of 17 at a
    // ratio of 1.25 is 21.25, so 22 pixels.
    const QSize pixels(int(std::ceil(edge * dpr)), int(std::ceil(edge * dpr)));
    // A dropped cache has size 0 by 0 and never matches. The comparison also catches a changed
    // device pixel ratio, which does not go through invalidate().
    if (m_cache.size() != pixels)
        m_cache = renderTintedSvg(m_assetPath, pixels, m_color);
    const QRectF target((width() - edge) / 2, (height() - edge) / 2, edge, edge);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_cache);
}

} // namespace norva
