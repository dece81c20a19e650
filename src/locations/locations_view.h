#pragma once
// What the locations screen shows, computed in C++ so that tests reach it:
// the rows in order (best server first, then every other location as a
// bridge row or a group with its gateways), which row is selected, the best
// ping and signal level of each group, and the actions behind the rows.
//
// LocationsView is the QML singleton `Locations`. It is built once per
// container and follows the location list, the effective selection and the
// ping results; views bind to `listState`, `model`, `selectedRow` and
// `measuring`.

#include "core/provider.h"
#include "engine/server_locations.h"
#include "engine/server_pick.h"
#include "locations/gateway_ping.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

class QJSEngine;
class QQmlEngine;

namespace norva {

namespace location_list {
Q_NAMESPACE
// Views name the values: LocationList.LocationListState.ready.
QML_NAMED_ELEMENT(LocationList)

// What the locations screen shows.
enum class LocationListState {
    loading, // no list to show yet
    failed,  // the load failed and there is no earlier list
    ready,   // a list is shown (also while a refresh runs or after a refresh failed)
};
Q_ENUM_NS(LocationListState)

// What a row of the list is.
enum class LocationRowKind {
    best,   // the "Best server" row
    bridge, // a location that hides its gateways: picked as a whole
    group,  // a location with its gateways
};
Q_ENUM_NS(LocationRowKind)
} // namespace location_list
using location_list::LocationListState;
using location_list::LocationRowKind;

struct LocationListRow {
    using Kind = LocationRowKind;
    struct GatewayItem {
        Gateway gateway;
        std::optional<int> ping; // none: not measured or no answer
        bool selected = false;
        bool operator==(const GatewayItem &) const = default;
    };

    Kind kind = Kind::group;
    ServerLocation location;
    bool selected = false;
    std::optional<int> bestPing;                     // groups: the smallest time of their gateways
    NorvaSignalLevel level = NorvaSignalLevel::high; // groups: of the best ping, else the location's own
    QList<GatewayItem> gateways;                     // groups only

    bool operator==(const LocationListRow &) const = default;
};

// The rows of `locations`: the first best-server location as the "Best
// server" row (further ones are not shown), then every other location in
// list order, as a bridge row when it hides its gateways, else as a group.
QList<LocationListRow> buildLocationRows(const ServerLocationList &locations,
                                         const std::optional<SelectedServer> &selection, const PingResults &pings);

// A gateway of a group row, as the row's `gateways` role gives it to QML.
class LocationGateway {
    Q_GADGET
    QML_VALUE_TYPE(locationGateway)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool hasPing MEMBER hasPing)
    Q_PROPERTY(int ping MEMBER ping) // 0 without a measured time
    Q_PROPERTY(bool low MEMBER low)  // the time is in the low signal band
    Q_PROPERTY(bool selected MEMBER selected)
public:
    QString name;
    bool hasPing = false;
    int ping = 0;
    bool low = false;
    bool selected = false;

    bool operator==(const LocationGateway &) const = default;
};

// The rows as a list model, one role per field, read by name in QML
// (`required property int kind`, ...): `kind` (a LocationRowKind),
// `locationId`, `name`, `iconUrl`, `keyText` (a bridge's key, else empty),
// `selected`, `hasPing` and `bestPing` (a group's smallest time, 0 without
// one), `level` (a NorvaSignalLevel), `gatewayCount` and `gateways` (a
// group's, as `locationGateway` values). A new set of rows whose kinds and
// locations are those already shown updates the changed rows in place
// (dataChanged of each such row); any other change resets the model. A view
// thus reads only the rows it shows, and a ping result redraws only the rows
// it touches.
class LocationRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        LocationIdRole,
        NameRole,
        IconUrlRole,
        KeyTextRole,
        SelectedRole,
        HasPingRole,
        BestPingRole,
        LevelRole,
        GatewayCountRole,
        GatewaysRole,
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(const QList<LocationListRow> &rows);
    // Row `index` changed and keeps its kind and location.
    void updateRow(qsizetype index, const LocationListRow &row);

private:
    QList<LocationListRow> m_rows;
};

class LocationsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Locations)
    QML_SINGLETON
    Q_PROPERTY(norva::location_list::LocationListState listState READ listState NOTIFY listStateChanged)
    // The rows, for both layouts' lists.
    Q_PROPERTY(norva::LocationRowsModel *model READ model CONSTANT)
    // The position of the selected row; -1 when none is selected.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)
    Q_PROPERTY(bool measuring READ measuring NOTIFY measuringChanged)

public:
    // `hooks` are used by every pick (navigation home; the failure text).
    LocationsView(ProviderContainer &container, PickServerHooks hooks, QObject *parent = nullptr);

    static LocationsView *create(QQmlEngine *, QJSEngine *engine);

    LocationListState listState() const { return m_listState; }
    LocationRowsModel *model() { return &m_model; }
    int selectedRow() const;
    const QList<LocationListRow> &rowList() const { return m_rows; }
    bool measuring() const;

    // Fetches the list again (the refresh and retry actions).
    Q_INVOKABLE void reload();
    // Measures the pings of the list on screen, when there is one (started,
    // not awaited; the ping notifier decides whether anything is measured).
    Q_INVOKABLE void measurePings();
    // The row actions: the location as a whole, or one of its gateways.
    Q_INVOKABLE void pickLocation(qint64 locationId);
    Q_INVOKABLE void pickGateway(qint64 locationId, const QString &gatewayName);

    // The TV panel's pick (pickServerFromPanel): `gatewayName` is a text,
    // or undefined/null for the location as a whole. It stores the choice and
    // reconnects a connected tunnel without waiting; it does not navigate.
    Q_INVOKABLE void pickFromPanel(qint64 locationId, const QVariant &gatewayName);

    // The same pick, awaited (tests).
    QCoro::Task<> pick(qint64 locationId, std::optional<QString> gatewayName);

Q_SIGNALS:
    void listStateChanged();
    void selectedRowChanged();
    // Something the screen shows changed while there is a list: the list
    // value (also a reload that brings the same list), the selection, the
    // pings or the connection state. The screen then asks for a measurement
    // (measurePings), and the ping notifier decides whether one is due.
    void listBuilt();
    void measuringChanged();
    // A load of the list ended in a failure: its user text.
    void listLoadFailed(const QString &text);
    // A restart after a pick failed: its user text, shown for 4 s.
    void pickFailed(const QString &text);

private:
    // The listed location and its named gateway; none (logged) when either
    // is no longer listed.
    std::optional<std::pair<ServerLocation, std::optional<Gateway>>>
    findPick(qint64 locationId, const std::optional<QString> &gatewayName) const;
    void onListChanged();
    void recompute();
    // The pings changed: only the groups whose gateways' times changed are
    // updated, in place.
    void applyPings();

    ProviderContainer &m_container;
    PickServerHooks m_hooks;
    QPointer<PingNotifier> m_pings;
    std::vector<Subscription> m_subscriptions;
    LocationListState m_listState = LocationListState::loading;
    QList<LocationListRow> m_rows;
    LocationRowsModel m_model;
    bool m_measuring = false;
    std::optional<VpnZorudirionState> m_zorudirionState;
};

// The screen's model, built once per container. Its picks navigate through
// `locationsNavigateHomeProvider`.
extern const NotifierProvider<LocationsView> locationsViewProvider;

// How a pick goes to the home page: the router's go("/home").
using NavigateHome = std::function<void()>;
extern const Provider<NavigateHome> locationsNavigateHomeProvider;

} // namespace norva
