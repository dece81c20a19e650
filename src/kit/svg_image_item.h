#pragma once
// SvgImage: an SVG in its own colours, from an asset or a local file, scaled
// to cover the item (what overflows is cropped) and clipped to rounded
// corners. `ready` tells whether something is drawn, so that a view can show
// its placeholder meanwhile.

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QSvgRenderer;

namespace norva {

class SvgImageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SvgImage)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit SvgImageItem(QQuickItem *parent = nullptr);
    ~SvgImageItem() override;

    QString source() const { return m_source; }
    void setSource(const QString &source);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    bool ready() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sourceChanged();
    void cornerRadiusChanged();
    void readyChanged();

private:
    QString m_source;
    qreal m_cornerRadius = 0;
    std::unique_ptr<QSvgRenderer> m_renderer;
};

} // namespace norva
