#pragma once
// GlowBox: a rounded box with a soft glow around it, painted once into a
// texture (the software renderer blurs nothing cheaply at run time). The
// item's area includes the glow: the box is the area inset by `glowSize`.
// The box is filled with `fillColor`, or, when `gradientColor` is valid,
// with a radial gradient from `gradientColor` at (40 %, 80 %) of the box to
// `fillColor` at 1.1 times the box's shorter side (clamped).

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace norva {

class GlowBoxItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(GlowBox)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY lookChanged)
    Q_PROPERTY(QColor gradientColor READ gradientColor WRITE setGradientColor NOTIFY lookChanged)
    Q_PROPERTY(QColor glowColor READ glowColor WRITE setGlowColor NOTIFY lookChanged)
    Q_PROPERTY(qreal glowSize READ glowSize WRITE setGlowSize NOTIFY lookChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY lookChanged)
public:
    explicit GlowBoxItem(QQuickItem *parent = nullptr);

    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor &color);
    QColor gradientColor() const { return m_gradient; }
    void setGradientColor(const QColor &color);
    QColor glowColor() const { return m_glow; }
    void setGlowColor(const QColor &color);
    qreal glowSize() const { return m_glowSize; }
    void setGlowSize(qreal size);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void lookChanged();

private:
    void changed();

    QColor m_fill = Qt::black;
    QColor m_gradient;
    QColor m_glow = Qt::transparent;
    qreal m_glowSize = 0;
    qreal m_cornerRadius = 0;
};

} // namespace norva
