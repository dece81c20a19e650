#pragma once
// The state of the TV application picker (a side panel of the TV routing
// page): the apps of the listing, and the selection, a set of package ids
// that starts as the ids of the apps already in the settings. Pressing a row
// ticks or unticks its package id; "Add" gives the listed apps whose id is
// ticked, in list order.
//
// Not the desktop picker's AppPickerModel: that one searches, compares whole
// apps and keeps the order they were ticked in. The two pickers answer to
// different rules, so they stay two models.

#include "split_tunnel/split_tunnel_settings.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace norva {

// The apps of `listing` whose package id is in `selectedIds`, in list order.
QList<SplitApp> tvPickedApps(const QList<SplitApp> &listing, const QSet<QString> &selectedIds);

class TvAppPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The apps to pick from (the awaited listing): {"name", "packageId",
    // "icon"}. Rows built from it stay while the selection changes.
    Q_PROPERTY(QVariant apps READ apps WRITE setApps NOTIFY appsChanged)
    // The apps already in the settings: their package ids start ticked.
    Q_PROPERTY(QVariant listedApps READ listedApps WRITE setListedApps NOTIFY selectionChanged)
    // The ticked package ids.
    Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY selectionChanged)
    Q_PROPERTY(int count READ count NOTIFY appsChanged)
public:
    explicit TvAppPickerModel(QObject *parent = nullptr);

    QVariant apps() const;
    void setApps(const QVariant &apps);
    QVariant listedApps() const;
    void setListedApps(const QVariant &apps);
    QStringList selectedIds() const;
    int count() const { return static_cast<int>(m_listing.size()); }

    // Ticks `packageId` or unticks it.
    Q_INVOKABLE void toggle(const QString &packageId);
    Q_INVOKABLE bool isSelected(const QString &packageId) const { return m_selected.contains(packageId); }
    // The ticked apps of the listing, in list order.
    Q_INVOKABLE QVariantList result() const;

Q_SIGNALS:
    void appsChanged();
    void selectionChanged();

private:
    QList<SplitApp> m_listing;
    QList<SplitApp> m_listed;
    QSet<QString> m_selected;
};

} // namespace norva
