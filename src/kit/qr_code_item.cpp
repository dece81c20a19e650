/*
 * Encodes text as a QR code through libqrencode and paints it into an image or a Qt Quick item.
 * encodeQr() reports each failure as a matrix of width 0, which paintQr() draws as plain white.
 * The item encodes when its text changes and keeps the matrix, so a repaint or resize does not
 * encode again.
 */
#include "kit/qr_code_item.h"

#include "kit/kit_logging.h"

#include <QPainter>
#ifdef NORVA_QRENCODE_SOVERSION
#include <QLibrary>
#endif

#include <qrencode.h>

#include <memory>

namespace norva {

namespace {
// libqrencode's two entry points. Where the system has it as a shared library
// (Linux), it is loaded when the first code is encoded rather than bound
// before main: few screens show a code, and a start-up should not pay for it.
struct QrEncodeLibrary {
    // qrEncodeLibrary() hands out both pointers set or both null, so a caller need only test this
    // one.
    decltype(&QRcode_encodeData) encodeData = nullptr;
    decltype(&QRcode_free) free = nullptr;
};

const QrEncodeLibrary &qrEncodeLibrary()
{
#ifdef NORVA_QRENCODE_SOVERSION
    // The static is initialised once, even with concurrent first callers. A failed load is kept as
    // well, so it is logged once and not tried again in this process.
    static const QrEncodeLibrary library = []() {
        // Destroying a QLibrary does not unload the library, so the resolved pointers outlive this
        // local object.
        QLibrary shared(QStringLiteral("qrencode"), NORVA_QRENCODE_SOVERSION);
        QrEncodeLibrary loaded;
        if (!shared.load()) {
            qCWarning(lcKit) << "QR code library could not be loaded:" << shared.errorString();
            return loaded;
        }
        loaded.encodeData = reinterpret_cast<decltype(&QRcode_encodeData)>(shared.resolve("QRcode_encodeData"));
        loaded.free = reinterpret_cast<decltype(&QRcode_free)>(shared.resolve("QRcode_free"));
        if (!loaded.encodeData || !loaded.free) {
            qCWarning(lcKit) << "QR code library lacks its entry points:" << shared.fileName();
            return QrEncodeLibrary{};
        }
        return loaded; // stays loaded for the rest of the process
    }();
#else
    static const QrEncodeLibrary library{&QRcode_encodeData, &QRcode_free};
#endif
    return library;
}
} // namespace

QrMatrix encodeQr(const QString &data)
{
    QrMatrix matrix;
    const QByteArray bytes = data.toUtf8();
    // Tested before the library is fetched, so an empty text never causes it to be loaded.
    if (bytes.isEmpty())
        return matrix;
    const QrEncodeLibrary &library = qrEncodeLibrary();
    if (!library.encodeData)
        return matrix;
    // Version 0: the smallest version that holds the data.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        library.encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                           QR_ECLEVEL_L),
        library.free);
    // The encoder returns null on failure, for example when the data exceeds the largest version.
    // Only the length is logged, not the content.
    if (!code) {
        qCWarning(lcKit) << "QR code could not be encoded, data length" << bytes.size();
        return matrix;
    }
    matrix.width = code->width;
    // The smallest code is 21 modules wide, which makes 441 entries stored row by row, the order
    // dark() indexes.
    matrix.modules.resize(std::size_t(code->width) * std::size_t(code->width));
    // libqrencode keeps the colour in the lowest bit of each byte; the other bits describe the
    // module's role and must be masked off.
    for (std::size_t i = 0; i < matrix.modules.size(); ++i)
        matrix.modules[i] = (code->data[i] & 1) != 0;
    return matrix;
}

namespace {
void paintQr(QPainter *painter, const QrMatrix &matrix, const QRectF &box)
{
    // Filling first means that only dark modules need drawing, and that a failed encoding still
    // leaves a defined picture.
    painter->fillRect(box, Qt::white);
    if (matrix.width <= 0)
        return;
    // The module size may be fractional: 21 modules across 100 units are about 4.76 each.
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
    // A new QImage has undefined pixels; the white fill in paintQr() covers them all.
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
    // The matrix is replaced before the signal because the valid property is announced by
    // textChanged too.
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
