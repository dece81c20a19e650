#pragma once
// SvgIcon: a single-colour SVG asset drawn size × size and tinted: every
// painted pixel takes `color` and keeps its own coverage (source-in).

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace norva {

// Renders the SVG at `path` into a size × size image tinted with `color`.
// A missing or broken file gives a transparent image.
QImage renderTintedSvg(const QString &path, QSize size, const QColor &color);

class SvgIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SvgIcon)
    Q_PROPERTY(QString assetPath READ assetPath WRITE setAssetPath NOTIFY assetPathChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY validChanged)
public:
    explicit SvgIconItem(QQuickItem *parent = nullptr);

    QString assetPath() const { return m_assetPath; }
    void setAssetPath(const QString &path);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool valid() const { return m_valid; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void assetPathChanged();
    void sizeChanged();
    void colorChanged();
    void validChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void invalidate();

    QString m_assetPath;
    qreal m_size = 24;
    QColor m_color = Qt::white;
    bool m_valid = false;
    QImage m_cache;
};

} // namespace norva
