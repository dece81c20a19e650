/*
 * Joins the application listing, the search text and the user's selection into rows for a picker.
 * Rows are built afresh on each read, so a change to any of the three is announced with
 * rowsChanged. The selection is kept apart from the listing: a picked app stays picked while a
 * search hides it or the listing reloads.
 */
#include "split_tunnel/app_picker_model.h"

#include "core/qml_bridge.h"
#include "split_tunnel/app_list.h"
#include "split_tunnel/split_tunnel_view.h"

namespace norva {

// Only the app's side is lower-cased here, so the caller must pass lower-case text, as
// pickerSearchText gives it; "Fire" would match nothing.
QList<SplitApp> filterApps(const QList<SplitApp> &apps, const QString &searchText)
{
    if (searchText.isEmpty())
        return apps;
    QList<SplitApp> shown;
    for (const SplitApp &app : apps) {
        if (app.name.toLower().contains(searchText) || app.packageId.toLower().contains(searchText))
            shown.append(app);
    }
    return shown;
}

QString pickerSearchText(const QString &fieldText)
{
    return fieldText.trimmed().toLower();
}

AppPickerModel::AppPickerModel(QObject *parent) : AppPickerModel(qmlContainer(), parent) {}

AppPickerModel::AppPickerModel(ProviderContainer *container, QObject *parent) : QObject(parent), m_container(container)
{
    // Without a container nothing is listened to: failed() is true, loading() is false and there
    // are no rows.
    if (!m_container)
        return;
    m_listing = m_container->listen(installedAppsProvider, [this](const AsyncValue<QList<SplitApp>> &) {
        Q_EMIT listingChanged();
        Q_EMIT rowsChanged();
    });
}

AppPickerModel::~AppPickerModel() = default;

QVariant AppPickerModel::initialApps() const
{
    return result();
}

void AppPickerModel::setInitialApps(const QVariant &apps)
{
    // Taken only once, and toggle() sets the same flag, so initial apps arriving late cannot alter
    // a choice the user has already made.
    if (m_initialised)
        return;
    m_initialised = true;
    for (SplitApp app : appsFromVariant(apps)) {
        if (!m_selection.contains(app))
            m_selection.append(std::move(app));
    }
    Q_EMIT selectionChanged();
    Q_EMIT rowsChanged();
}

bool AppPickerModel::loading() const
{
    return m_container && m_container->read(installedAppsProvider).isLoading();
}

bool AppPickerModel::failed() const
{
    if (!m_container)
        return true;
    const AsyncValue<QList<SplitApp>> listing = m_container->read(installedAppsProvider);
    // A reload after an error counts as loading, not as failed, so the two are never both true for
    // the same listing state.
    return !listing.isLoading() && listing.hasError();
}

QList<SplitApp> AppPickerModel::listedApps() const
{
    if (!m_container)
        return {};
    const AsyncValue<QList<SplitApp>> listing = m_container->read(installedAppsProvider);
    if (listing.isLoading() || listing.hasError() || !listing.valueOrNull())
        return {};
    return *listing.valueOrNull();
}

QVariantList AppPickerModel::rows() const
{
    QVariantList rows;
    for (const SplitApp &app : filterApps(listedApps(), m_searchText)) {
        QVariantMap row = appToVariant(app);
        row.insert(QStringLiteral("selected"), m_selection.contains(app));
        rows.append(row);
    }
    return rows;
}

void AppPickerModel::search(const QString &fieldText)
{
    // Compared after trimming and lower-casing, so going from "fire" to "Fire " emits nothing.
    const QString text = pickerSearchText(fieldText);
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT rowsChanged();
}

void AppPickerModel::toggle(const QString &name, const QString &packageId)
{
    const SplitApp key{name, packageId, std::nullopt};
    // removeAll doubles as the test: a count above 0 means the app was selected and is now off, 0
    // means it has to be added. The key has no icon, so finding an app that has one relies on
    // SplitApp's equality leaving the icon out.
    if (m_selection.removeAll(key) == 0) {
        // Keep the listed app (with its icon) when there is one.
        SplitApp picked = key;
        for (const SplitApp &app : listedApps()) {
            if (app == key) {
                picked = app;
                break;
            }
        }
        m_selection.append(picked);
    }
    m_initialised = true;
    Q_EMIT selectionChanged();
    Q_EMIT rowsChanged();
}

void AppPickerModel::refresh()
{
    // Only the listing is made anew; selection and search text stay, and the listener set up in
    // the constructor reports the change.
    if (m_container)
        m_container->invalidate(installedAppsProvider);
}

QVariantList AppPickerModel::result() const
{
    QVariantList list;
    for (const SplitApp &app : m_selection)
        list.append(appToVariant(app));
    return list;
}

} // namespace norva
