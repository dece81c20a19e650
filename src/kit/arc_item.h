#pragma once
// ArcItem: the stroke of the spinner. A stroke of `strokeWidth` with round
// caps on the item's square shrunk by half the stroke, starting at twelve
// o'clock and sweeping clockwise by `sweep` (a fraction of a full turn,
// clamped to 0..1). A sweep of 0 draws nothing; 1 draws a full ring.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace norva {

class ArcItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    Q_PROPERTY(qreal sweep READ sweep WRITE setSweep NOTIFY sweepChanged)
public:
    explicit ArcItem(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);
    qreal sweep() const { return m_sweep; }
    void setSweep(qreal sweep);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();
    void strokeWidthChanged();
    void sweepChanged();

private:
    QColor m_color = Qt::white;
    qreal m_strokeWidth = 2;
    qreal m_sweep = 0.75;
};

} // namespace norva
