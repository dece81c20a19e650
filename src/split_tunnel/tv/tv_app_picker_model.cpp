/*
 * Keeps the listing, the apps already in the settings and a set of ticked package ids, from which
 * the picked apps are worked out on demand. Setting the listing leaves the ticks alone, so both
 * properties may be set in either order.
 */
#include "split_tunnel/tv/tv_app_picker_model.h"

#include "split_tunnel/split_tunnel_view.h"

namespace norva {

QList<SplitApp> tvPickedApps(const QList<SplitApp> &listing, const QSet<QString> &selectedIds)
{
    QList<SplitApp> picked;
    for (const SplitApp &app : listing) {
        if (selectedIds.contains(app.packageId))
            picked.append(app);
    }
    return picked;
}

namespace {
QVariantList toVariants(const QList<SplitApp> &apps)
{
    QVariantList list;
    for (const SplitApp &app : apps)
        list.append(appToVariant(app));
    return list;
}
} // namespace

TvAppPickerModel::TvAppPickerModel(QObject *parent) : QObject(parent) {}

QVariant TvAppPickerModel::apps() const
{
    return toVariants(m_listing);
}

void TvAppPickerModel::setApps(const QVariant &apps)
{
    m_listing = appsFromVariant(apps);
    Q_EMIT appsChanged();
}

QVariant TvAppPickerModel::listedApps() const
{
    return toVariants(m_listed);
}

void TvAppPickerModel::setListedApps(const QVariant &apps)
{
    m_listed = appsFromVariant(apps);
    // Replaces the whole selection, so ticks made earlier with toggle are lost.
    m_selected.clear();
    for (const SplitApp &app : std::as_const(m_listed))
        m_selected.insert(app.packageId);
    Q_EMIT selectionChanged();
}

QStringList TvAppPickerModel::selectedIds() const
{
    QStringList ids(m_selected.cbegin(), m_selected.cend());
    // QSet has no defined order; sorting gives equal selections equal lists.
    ids.sort();
    return ids;
}

void TvAppPickerModel::toggle(const QString &packageId)
{
    // remove answers false when the id was not ticked, and then it is added.
    if (!m_selected.remove(packageId))
        m_selected.insert(packageId);
    Q_EMIT selectionChanged();
}

QVariantList TvAppPickerModel::result() const
{
    // A ticked id without an app in the listing contributes nothing.
    return toVariants(tvPickedApps(m_listing, m_selected));
}

} // namespace norva
