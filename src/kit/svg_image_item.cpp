/*
 * Loads an SVG when its source is set and paints it at cover scale inside a rounded clip.
 * setSource keeps a renderer only when the file exists and parses; ready() and paint() both depend
 * on that renderer, so a bad source draws nothing.
 */
#include "kit/svg_image_item.h"

#include "kit/asset_path.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace norva {

SvgImageItem::SvgImageItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// Defined here because the header only forward-declares QSvgRenderer, and unique_ptr needs the
// full type to delete it.
SvgImageItem::~SvgImageItem() = default;

bool SvgImageItem::ready() const
{
    return m_renderer && m_renderer->isValid();
}

void SvgImageItem::setSource(const QString &source)
{
    if (source == m_source)
        return;
    // Taken before the renderer is dropped, so swapping one good file for another does not emit
    // readyChanged.
    const bool wasReady = ready();
    m_source = source;
    m_renderer.reset();
    const QString path = resolveAssetPath(source);
    if (!source.isEmpty() && QFile::exists(path)) {
        auto renderer = std::make_unique<QSvgRenderer>(path);
        if (renderer->isValid())
            m_renderer = std::move(renderer);
    }
    update();
    Q_EMIT sourceChanged();
    if (wasReady != ready())
        Q_EMIT readyChanged();
}

void SvgImageItem::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_cornerRadius))
        return;
    m_cornerRadius = radius;
    update();
    Q_EMIT cornerRadiusChanged();
}

void SvgImageItem::paint(QPainter *painter)
{
    if (!ready() || width() <= 0 || height() <= 0)
        return;
    const QRectF box(0, 0, width(), height());
    QSizeF natural = m_renderer->viewBoxF().size();
    // Without a usable view box the scale becomes 1, and the divisions below never see a zero.
    if (natural.isEmpty())
        natural = box.size();
    // Cover: scale to the larger of the two ratios, centre, crop.
    const qreal scale = std::max(box.width() / natural.width(), box.height() / natural.height());
    // A 100 × 50 drawing in a 200 × 200 item: max(2, 4) = 4, drawn 400 × 200, cropped by 100 on
    // each side.
    const QSizeF drawn = natural * scale;
    const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, m_cornerRadius, m_cornerRadius);
    painter->setClipPath(clip);
    m_renderer->render(painter, target);
}

} // namespace norva
