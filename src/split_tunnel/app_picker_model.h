#pragma once
// The state of one application picker ("/app-picker"): the listing of
// installedAppsProvider, the search text and the selection, a set of apps in
// insertion order that starts as the apps passed in. Apps are compared by
// name and package id, so listed apps (which carry no icon) match freshly
// listed ones.
//
// The TV picker has a model of its own (TvAppPickerModel): it has no search
// and ticks package ids, and it hands back the ticked apps in list order,
// where this one keeps the order they were ticked in. The two pickers answer
// to different rules, so they stay two models rather than one with a switch.

#include "core/provider.h"
#include "split_tunnel/split_tunnel_settings.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace norva {

// The apps whose lower-cased name or package id contains `searchText`
// (already trimmed and lower-cased); all of them for an empty text.
QList<SplitApp> filterApps(const QList<SplitApp> &apps, const QString &searchText);

// The search text for a field's text: trimmed and lower-cased.
QString pickerSearchText(const QString &fieldText);

class AppPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The apps already in the settings (the route's extra value); read once.
    Q_PROPERTY(QVariant initialApps READ initialApps WRITE setInitialApps NOTIFY selectionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listingChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY listingChanged)
    // The apps to show: {"name", "packageId", "icon", "selected"}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY selectionChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY rowsChanged)
public:
    explicit AppPickerModel(QObject *parent = nullptr);
    // For tests and C++ callers: a container of their own.
    explicit AppPickerModel(ProviderContainer *container, QObject *parent = nullptr);
    ~AppPickerModel() override;

    QVariant initialApps() const;
    void setInitialApps(const QVariant &apps);
    bool loading() const;
    bool failed() const;
    QVariantList rows() const;
    bool canAdd() const { return !m_selection.isEmpty(); }
    QString searchText() const { return m_searchText; }

    // The field's text changed.
    Q_INVOKABLE void search(const QString &fieldText);
    // A tap on an app's row: adds it to the selection or takes it out.
    Q_INVOKABLE void toggle(const QString &name, const QString &packageId);
    // Lists the apps again.
    Q_INVOKABLE void refresh();
    // The selection as a list, in insertion order.
    Q_INVOKABLE QVariantList result() const;

    const QList<SplitApp> &selection() const { return m_selection; }
    QList<SplitApp> listedApps() const;

Q_SIGNALS:
    void listingChanged();
    void rowsChanged();
    void selectionChanged();

private:
    ProviderContainer *m_container;
    Subscription m_listing;
    QList<SplitApp> m_selection;
    bool m_initialised = false;
    QString m_searchText;
};

} // namespace norva
