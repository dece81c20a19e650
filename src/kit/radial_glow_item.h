#pragma once
// RadialGlow: a radial gradient centred on the item's top centre, from
// `color` to the same colour fully transparent, with a radius of `radius`
// times the item's shorter side; outside the radius the outer colour is kept.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace norva {

class RadialGlowItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(RadialGlow)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    explicit RadialGlowItem(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();
    void radiusChanged();

private:
    QColor m_color = Qt::white;
    qreal m_radius = 0.9;
};

} // namespace norva
