#pragma once
// TvGlobeImage: the TV home screen's globe ("assets/brand/tv_globe.png"),
// `width` wide and width × 397/392 high. With `tinted` it is recoloured
// (R' = 0.745 R + 2.3, G' = 0.392 G + 1.82, B' = B, A' = A, channels 0..255);
// either way it fades out from 55 % of its height to nothing at 97 %.

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace norva {

class TvGlobeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TvGlobeImage)
    Q_PROPERTY(bool tinted READ tinted WRITE setTinted NOTIFY tintedChanged)
public:
    explicit TvGlobeItem(QQuickItem *parent = nullptr);

    bool tinted() const { return m_tinted; }
    void setTinted(bool tinted);

    void paint(QPainter *painter) override;

    // The globe as drawn: the asset, tinted or not, with the fade applied.
    static QImage processed(const QImage &source, bool tinted);

Q_SIGNALS:
    void tintedChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    bool m_tinted = false;
    QImage m_image;
};

} // namespace norva
