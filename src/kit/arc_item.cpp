/*
 * Paints one round-capped arc, or a closed ring, from a colour, a stroke width and a fraction of a
 * turn. The setters skip an unchanged value, and otherwise store it, schedule a repaint and only
 * then emit, so a handler reads the new value.
 */
#include "kit/arc_item.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace norva {

ArcItem::ArcItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ArcItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void ArcItem::setStrokeWidth(qreal width)
{
    if (qFuzzyCompare(width, m_strokeWidth))
        return;
    m_strokeWidth = width;
    update();
    Q_EMIT strokeWidthChanged();
}

void ArcItem::setSweep(qreal sweep)
{
    // NaN counts as nothing to draw.
    const qreal clamped = std::isnan(sweep) ? 0.0 : std::clamp(sweep, 0.0, 1.0);
    // qFuzzyCompare is relative and hardly ever matches against 0, so both sides are shifted by
    // one.
    if (qFuzzyCompare(1.0 + clamped, 1.0 + m_sweep))
        return;
    m_sweep = clamped;
    update();
    Q_EMIT sweepChanged();
}

void ArcItem::paint(QPainter *painter)
{
    if (m_sweep <= 0 || m_strokeWidth <= 0)
        return;
    const qreal edge = std::min(width(), height());
    const qreal half = m_strokeWidth / 2;
    // An item of 100 by 60 with a stroke of 4 gives edge 60 and a box of 56 at (22, 2), so the
    // stroke's outer side just touches the item's top and bottom.
    const QRectF box((width() - edge) / 2 + half, (height() - edge) / 2 + half, edge - m_strokeWidth,
                     edge - m_strokeWidth);
    if (box.width() <= 0)
        return;
    QPen pen(m_color, m_strokeWidth, Qt::SolidLine, Qt::RoundCap);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    if (m_sweep >= 1.0) {
        painter->drawEllipse(box);
        return;
    }
    // Qt angles are in 1/16 degree, counter-clockwise from three o'clock.
    const int start = 90 * 16;
    // The minus sign makes the arc run clockwise: a sweep of 0.75 gives -4320, which is 270
    // degrees.
    const int span = -int(std::lround(m_sweep * 360.0 * 16));
    painter->drawArc(box, start, span);
}

} // namespace norva
