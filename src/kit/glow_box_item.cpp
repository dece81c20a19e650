/*
 * Paints a rounded box over a halo made of stacked translucent rounded rectangles. The setters
 * store a changed value and go through changed(), which schedules the repaint and emits the one
 * signal that the properties share.
 */
#include "kit/glow_box_item.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace norva {

GlowBoxItem::GlowBoxItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void GlowBoxItem::changed()
{
    update();
    Q_EMIT lookChanged();
}

void GlowBoxItem::setFillColor(const QColor &color)
{
    if (color != m_fill) {
        m_fill = color;
        changed();
    }
}

void GlowBoxItem::setGradientColor(const QColor &color)
{
    if (color != m_gradient) {
        m_gradient = color;
        changed();
    }
}

void GlowBoxItem::setGlowColor(const QColor &color)
{
    if (color != m_glow) {
        m_glow = color;
        changed();
    }
}

void GlowBoxItem::setGlowSize(qreal size)
{
    // Clamping comes before the comparison, so a negative size on a box already at 0 emits
    // nothing.
    size = std::max<qreal>(0, size);
    // The added 1 keeps the relative comparison usable when either size is 0.
    if (!qFuzzyCompare(size + 1, m_glowSize + 1)) {
        m_glowSize = size;
        changed();
    }
}

void GlowBoxItem::setCornerRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    if (!qFuzzyCompare(radius + 1, m_cornerRadius + 1)) {
        m_cornerRadius = radius;
        changed();
    }
}

void GlowBoxItem::paint(QPainter *painter)
{
    const QRectF box = QRectF(0, 0, width(), height()).adjusted(m_glowSize, m_glowSize, -m_glowSize, -m_glowSize);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);

    // The glow: rings of falling strength, outermost first.
    if (m_glow.alpha() > 0 && m_glowSize >= 1) {
        // A glow size of 8 gives 4 rings with spreads 8, 6, 4 and 2, and t rises inwards from 0.2
        // to 0.8.
        const int rings = std::max(1, int(std::ceil(m_glowSize / 2)));
        for (int i = rings; i >= 1; --i) {
            const qreal spread = m_glowSize * i / rings;
            const qreal t = 1.0 - qreal(i) / (rings + 1);
            QColor ring = m_glow;
            // The rings overlap, so their strengths add up towards the box, and each takes a share
            // divided by the ring count. With 4 rings the outermost has 0.032 of the glow's alpha
            // and the innermost 0.512.
            ring.setAlphaF(std::min<qreal>(1, m_glow.alphaF() * t * t / rings * 3.2));
            painter->setBrush(ring);
            // Growing the corner radius with the spread keeps each ring at an even distance from
            // the box, corners included.
            const qreal r = m_cornerRadius + spread;
            painter->drawRoundedRect(box.adjusted(-spread, -spread, spread, spread), r, r);
        }
    }

    if (m_gradient.isValid()) {
        const QPointF centre(box.left() + 0.4 * box.width(), box.top() + 0.8 * box.height());
        // A box of 200 by 100 at the origin has its centre at (80, 80) and a gradient radius of
        // 110.
        QRadialGradient gradient(centre, 1.1 * std::min(box.width(), box.height()));
        gradient.setColorAt(0, m_gradient);
        gradient.setColorAt(1, m_fill);
        gradient.setSpread(QGradient::PadSpread);
        painter->setBrush(gradient);
    } else {
        painter->setBrush(m_fill);
    }
    // The box is drawn last because the rings are filled shapes that also cover its area.
    painter->drawRoundedRect(box, m_cornerRadius, m_cornerRadius);
}

} // namespace norva
