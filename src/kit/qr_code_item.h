#pragma once
// QR codes through libqrencode: dark modules on white, the version chosen
// from the data's length.

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace norva {

// The modules of `data`'s QR code (row by row, true = dark), and its width
// in modules; empty when the data cannot be encoded (too long).
struct QrMatrix {
    int width = 0;
    std::vector<bool> modules;
    bool dark(int x, int y) const { return modules[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};
QrMatrix encodeQr(const QString &data);

// The code drawn edge × edge on white; white alone when it cannot be encoded.
QImage renderQrCode(const QString &data, int edge);

class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)
public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool valid() const { return m_matrix.width > 0; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    QrMatrix m_matrix;
};

} // namespace norva
