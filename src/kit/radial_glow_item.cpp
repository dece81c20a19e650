/*
 * Fills the item with a gradient that fades out from the middle of its top edge. The setters store
 * a changed value, schedule a repaint and emit; paint() works out the geometry from the current
 * size.
 */
#include "kit/radial_glow_item.h"

#include <QPainter>
#include <QRadialGradient>

namespace norva {

RadialGlowItem::RadialGlowItem(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void RadialGlowItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void RadialGlowItem::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void RadialGlowItem::paint(QPainter *painter)
{
    const qreal shorter = std::min(width(), height());
    if (shorter <= 0 || m_radius <= 0)
        return;
    QColor outer = m_color;
    outer.setAlphaF(0);
    // An item of 400 by 200 with a radius of 0.9 gets its centre at (200, 0) and fades out over
    // 180 units.
    QRadialGradient gradient(QPointF(width() / 2, 0), shorter * m_radius);
    gradient.setColorAt(0, m_color);
    gradient.setColorAt(1, outer);
    gradient.setSpread(QGradient::PadSpread);
    painter->fillRect(QRectF(0, 0, width(), height()), gradient);
}

} // namespace norva
