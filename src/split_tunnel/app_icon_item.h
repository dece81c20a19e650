#pragma once
// The icon of an application row: PNG bytes drawn into a box with rounded
// corners, or a plain light-grey square when there is no usable icon.
//
// Icon bytes come from other programs' files, so they are decoded only as
// PNG and only when at most kMaxAppIconBytes long; anything else (another
// format, a damaged or oversized file) is shown as the grey square.

#include <QByteArray>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norva {

inline constexpr qsizetype kMaxAppIconBytes = 256 * 1024;

// The decoded icon, or none for empty, oversized, non-PNG or damaged bytes.
std::optional<QImage> decodeAppIcon(const QByteArray &png);

class AppIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppIcon)
    Q_PROPERTY(QByteArray png READ png WRITE setPng NOTIFY pngChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool decoded READ decoded NOTIFY pngChanged)
public:
    explicit AppIconItem(QQuickItem *parent = nullptr);

    QByteArray png() const { return m_png; }
    void setPng(const QByteArray &png);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    // Whether an icon is drawn (else the grey square).
    bool decoded() const { return m_image.has_value(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void pngChanged();
    void radiusChanged();

private:
    QByteArray m_png;
    std::optional<QImage> m_image;
    qreal m_radius = 4;
};

} // namespace norva
