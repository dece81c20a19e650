/*
 * Turns text into a square matrix of dark and light modules with libqrencode and paints it, either
 * into an image or as a Qt Quick item. The item encodes when its text changes and keeps the
 * matrix, so a repaint only draws. Empty text, or text that cannot be encoded, gives an untouched
 * default matrix.
 */
#include "core/ui/qr_code_item.h"

#include "core/ui/kit_logging.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace norva {

QrMatrix encodeQr(const QString &data)
{
    QrMatrix matrix;
    const QByteArray bytes = data.toUtf8();
    if (bytes.isEmpty())
        return matrix;
    // Version 0: the smallest version that holds the data.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_L),
        &QRcode_free);
    if (!code) {
        qCWarning(lcUi) << "QR code could not be encoded, data length" << bytes.size();
        return matrix;
    }
    matrix.width = code->width;
    matrix.modules.resize(std::size_t(code->width) * std::size_t(code->width));
    // Modules are stored row by row. Only the lowest bit of a libqrencode byte holds the colour, 1
    // being dark; the others describe the module's role and are masked off.
    for (std::size_t i = 0; i < matrix.modules.size(); ++i)
        matrix.modules[i] = (code->data[i] & 1) != 0;
    return matrix;
}

namespace {
void paintQr(QPainter *painter, const QrMatrix &matrix, const QRectF &box)
{
    painter->fillRect(box, Qt::white);
    if (matrix.width <= 0)
        return;
    // Not rounded: 29 modules across a 300 pixel box are about 10.34 pixels each.
    const qreal module = box.width() / matrix.width;
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    for (int y = 0; y < matrix.width; ++y) {
        for (int x = 0; x < matrix.width; ++x) {
            if (matrix.dark(x, y))
                painter->drawRect(QRectF(box.left() + x * module, box.top() + y * module, module, module));
        }
    }
}
} // namespace

QImage renderQrCode(const QString &data, int edge)
{
    // A new QImage is uninitialised; the white fill in paintQr() covers all of it.
    QImage image(edge, edge, QImage::Format_RGB32);
    QPainter painter(&image);
    paintQr(&painter, encodeQr(data), QRectF(0, 0, edge, edge));
    return image;
}

QrCodeItem::QrCodeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_matrix = encodeQr(text);
    update();
    Q_EMIT textChanged();
}

void QrCodeItem::paint(QPainter *painter)
{
    const qreal edge = std::min(width(), height());
    paintQr(painter, m_matrix, QRectF((width() - edge) / 2, (height() - edge) / 2, edge, edge));
}

} // namespace norva
