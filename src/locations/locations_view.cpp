/*
 * Turns the server list, the selected server and the ping results into rows for QML, and carries
 * picks and measurements back. recompute rebuilds the rows when the list or the selection changes,
 * while applyPings patches only times and levels as results come in. Both work on m_rows and then
 * pass the change to LocationRowsModel, which holds its own copy, so the two must stay equal row
 * by row. Picks look the location up in the current list by id, and a gateway by name, before
 * anything starts.
 */
#include "locations/locations_view.h"

#include "backend/failures.h"
#include "core/async.h"
#include "core/l10n/l10n.h"
#include "core/qml_bridge.h"
#include "core/router.h"
#include "engine/vpn_zorudirion_controller.h"
#include "locations/locations_logging.h"

#include <algorithm>

namespace norva {

namespace {

// A selection made through the "best" entry marks only the best row, even if another location has
// the same id.
bool isSelectedOther(const std::optional<SelectedServer> &selection, const ServerLocation &location)
{
    return selection && !selection->location.isBest && selection->location.id == location.id;
}

QList<LocationGateway> gatewaysOf(const LocationListRow &row)
{
    QList<LocationGateway> gateways;
    for (const LocationListRow::GatewayItem &item : row.gateways) {
        LocationGateway gateway;
        gateway.name = item.gateway.name;
        // Without a time the number is 0, so `hasPing` must be asked first. `low` stays false for
        // a gateway without a time: not measured is not the same as slow.
        gateway.hasPing = item.ping.has_value();
        gateway.ping = item.ping.value_or(0);
        gateway.low = item.ping && signalLevelFor(*item.ping) == NorvaSignalLevel::low;
        gateway.selected = item.selected;
        gateways.append(gateway);
    }
    return gateways;
}

} // namespace

// ------------------------------------------------------- LocationRowsModel

int LocationRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LocationRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const LocationListRow &row = m_rows.at(index.row());
    switch (static_cast<Role>(role)) {
    case KindRole:
        return QVariant::fromValue(row.kind);
    case LocationIdRole:
        return row.location.id;
    case NameRole:
        return row.location.name;
    case IconUrlRole:
        return row.location.iconUrl;
    case KeyTextRole:
        // Only bridge rows have a key text, "bridge-7" for id 7; the other kinds give an empty
        // string.
        return row.kind == LocationListRow::Kind::bridge ? QStringLiteral("bridge-%1").arg(row.location.id) : QString();
    case SelectedRole:
        return row.selected;
    case HasPingRole:
        return row.bestPing.has_value();
    case BestPingRole:
        return row.bestPing.value_or(0);
    case LevelRole:
        return QVariant::fromValue(row.level);
    case GatewayCountRole:
        return int(row.location.gateways.size());
    case GatewaysRole:
        return QVariant::fromValue(gatewaysOf(row));
    }
    return {};
}

QHash<int, QByteArray> LocationRowsModel::roleNames() const
{
    return {
        {KindRole, QByteArrayLiteral("kind")},         {LocationIdRole, QByteArrayLiteral("locationId")},
        {NameRole, QByteArrayLiteral("name")},         {IconUrlRole, QByteArrayLiteral("iconUrl")},
        {KeyTextRole, QByteArrayLiteral("keyText")},   {SelectedRole, QByteArrayLiteral("selected")},
        {HasPingRole, QByteArrayLiteral("hasPing")},   {BestPingRole, QByteArrayLiteral("bestPing")},
        {LevelRole, QByteArrayLiteral("level")},       {GatewayCountRole, QByteArrayLiteral("gatewayCount")},
        {GatewaysRole, QByteArrayLiteral("gateways")},
    };
}

// Resets the model only when the number, order, kind or id of the rows changed. Otherwise it
// announces just the rows that differ, so that a view keeps its delegates and scroll position when
// only a time or the selection moves.
void LocationRowsModel::setRows(const QList<LocationListRow> &rows)
{
    const bool sameShape = rows.size() == m_rows.size()
                           && std::equal(rows.begin(), rows.end(), m_rows.begin(),
                                         [](const LocationListRow &a, const LocationListRow &b) {
                                             // Kind and id are what make a row the same row; its
                                             // other contents may differ and are compared one by
                                             // one below.
                                             return a.kind == b.kind && a.location.id == b.location.id;
                                         });
    if (!sameShape) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i) == m_rows.at(i))
            continue;
        m_rows[i] = rows.at(i);
        const QModelIndex changed = index(int(i));
        Q_EMIT dataChanged(changed, changed);
    }
}

void LocationRowsModel::updateRow(qsizetype index, const LocationListRow &row)
{
    // An index outside the model is ignored.
    if (index < 0 || index >= m_rows.size())
        return;
    m_rows[index] = row;
    const QModelIndex changed = this->index(int(index));
    Q_EMIT dataChanged(changed, changed);
}

// Puts the best location first, then the others in list order. A location that hides its gateways
// becomes a bridge row without times; the rest become groups with one item per gateway.
QList<LocationListRow> buildLocationRows(const ServerLocationList &locations,
                                         const std::optional<SelectedServer> &selection, const PingResults &pings)
{
    QList<LocationListRow> rows;
    // Only the first location marked as best gets a row; the loop below passes over all that carry
    // the mark.
    const auto best = std::find_if(locations.begin(), locations.end(),
                                   [](const ServerLocation &location) { return location.isBest; });
    if (best != locations.end()) {
        LocationListRow row;
        row.kind = LocationListRow::Kind::best;
        row.location = *best;
        row.selected = selection && selection->location.isBest;
        rows.append(row);
    }
    for (const ServerLocation &location : locations) {
        if (location.isBest)
            continue;
        LocationListRow row;
        row.location = location;
        row.selected = isSelectedOther(selection, location);
        if (location.hideGateways) {
            row.kind = LocationListRow::Kind::bridge;
            rows.append(row);
            continue;
        }
        row.kind = LocationListRow::Kind::group;
        for (const Gateway &gateway : location.gateways) {
            LocationListRow::GatewayItem item;
            item.gateway = gateway;
            // An address that was not measured and one that gave no answer both come out as "no
            // time" here.
            item.ping = pings.results.value(gateway.address);
            // `row.selected` is true only when there is a selection, so testing it first makes the
            // access to `selection` valid.
            item.selected = row.selected && selection->gateway && selection->gateway->name == gateway.name;
            // Gateways without a time are left out of the minimum: 180, none and 95 give 95, which
            // is level high.
            if (item.ping && (!row.bestPing || *item.ping < *row.bestPing))
                row.bestPing = item.ping;
            row.gateways.append(item);
        }
        // Without a single measured time the level that came with the location is used.
        row.level = row.bestPing ? signalLevelFor(*row.bestPing) : location.signalLevel;
        rows.append(row);
    }
    return rows;
}

// ------------------------------------------------------------ LocationsView

LocationsView::LocationsView(ProviderContainer &container, PickServerHooks hooks, QObject *parent)
    : QObject(parent), m_container(container), m_hooks(std::move(hooks))
{
    m_pings = container.read(pingResultsProvider);
    m_subscriptions.push_back(container.listen(locationsProvider, [this](const auto &) { onListChanged(); }));
    m_subscriptions.push_back(container.listen(selectedServerProvider, [this](const auto &) { recompute(); }));
    m_subscriptions.push_back(container.listen(pingResultsProvider, [this](const auto &) { applyPings(); }));
    // Remembered before the listener is added, so that it can tell a real change of state from
    // other notifications of the controller.
    m_zorudirionState = container.read(vpnZorudirionProvider)->state();
    m_subscriptions.push_back(container.listen(vpnZorudirionProvider, [this](VpnZorudirionController *controller) {
        if (!controller || controller->state() == m_zorudirionState)
            return;
        m_zorudirionState = controller->state();
        // Sent although the rows are the same, so that listeners can act again on a ready list in
        // the new connection state.
        if (m_listState == LocationListState::ready)
            Q_EMIT listBuilt();
    }));
    // Fills the rows, the list state and `measuring` from what the providers hold now, without
    // waiting for a first change.
    recompute();
}

LocationsView *LocationsView::create(QQmlEngine *, QJSEngine *engine)
{
    return qmlSingleton(locationsViewProvider, engine);
}

// Changes the rows in place, since shape and selection do not depend on times. The rule for best
// time and level must match buildLocationRows; if they differed, the next recompute would change
// rows for no visible reason.
void LocationsView::applyPings()
{
    const PingResults pings = m_pings ? m_pings->state() : PingResults{};
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        LocationListRow &row = m_rows[i];
        // Best and bridge rows carry no times.
        if (row.kind != LocationListRow::Kind::group)
            continue;
        bool changed = false;
        std::optional<int> best;
        for (LocationListRow::GatewayItem &item : row.gateways) {
            const std::optional<int> ping = pings.results.value(item.gateway.address);
            if (ping != item.ping) {
                item.ping = ping;
                changed = true;
            }
            // Taken over all gateways, not only the changed ones: if the fastest went from 40 to
            // 120, another may now be the best.
            if (ping && (!best || *ping < *best))
                best = ping;
        }
        if (!changed)
            continue;
        row.bestPing = best;
        row.level = best ? signalLevelFor(*best) : row.location.signalLevel;
        m_model.updateRow(i, row);
    }
    // Announced after the rows are up to date, so a handler already finds the new times.
    if (pings.measuring != m_measuring) {
        m_measuring = pings.measuring;
        Q_EMIT measuringChanged();
    }
    if (m_listState == LocationListState::ready)
        Q_EMIT listBuilt();
}

int LocationsView::selectedRow() const
{
    const auto selected = std::find_if(m_rows.begin(), m_rows.end(),
                                       [](const LocationListRow &row) { return row.selected; });
    // The position in m_rows, or -1 when nothing is selected or the selected server is not listed.
    return selected == m_rows.end() ? -1 : int(selected - m_rows.begin());
}

bool LocationsView::measuring() const
{
    return m_measuring;
}

void LocationsView::onListChanged()
{
    // The rows and the list state are brought up to date first, so whoever hears listLoadFailed
    // sees the matching state.
    recompute();
    const AsyncValue<ServerLocationList> list = m_container.read(locationsProvider);
    // While a load is running an error is not reported; it goes out once loading has ended.
    if (list.isLoading() || !list.hasError())
        return;
    const AppL10n &l10n = m_container.read(appLocalizationProvider)->current();
    const QString text = failureMessage(l10n, list.errorPtr()).value_or(l10n.somethingWentWrong());
    Q_EMIT listLoadFailed(text);
}

void LocationsView::recompute()
{
    const AsyncValue<ServerLocationList> list = m_container.read(locationsProvider);
    const PingResults pings = m_pings ? m_pings->state() : PingResults{};

    LocationListState state = LocationListState::ready;
    // A list that is still held counts as ready, even during a reload or after a failed one, so
    // its rows stay up. Loading and failed apply only when there is no list at all.
    if (!list.hasValue())
        state = list.isLoading() ? LocationListState::loading : LocationListState::failed;
    QList<LocationListRow> rows;
    if (const ServerLocationList *locations = list.valueOrNull())
        rows = buildLocationRows(*locations, m_container.read(selectedServerProvider), pings);

    if (rows != m_rows) {
        // Read before m_rows is replaced, because selectedRow() searches that list. Comparing
        // positions means the signal also goes out when the same server moves to another row.
        const int selectedBefore = selectedRow();
        m_rows = rows;
        m_model.setRows(m_rows);
        if (selectedRow() != selectedBefore)
            Q_EMIT selectedRowChanged();
    }
    if (state != m_listState) {
        m_listState = state;
        Q_EMIT listStateChanged();
    }
    if (pings.measuring != m_measuring) {
        m_measuring = pings.measuring;
        Q_EMIT measuringChanged();
    }
    // Comes last, when rows, state and `measuring` are all set, and is sent even if nothing
    // changed.
    if (list.hasValue())
        Q_EMIT listBuilt();
}

void LocationsView::reload()
{
    // The new list arrives through the listener added in the constructor.
    m_container.invalidate(locationsProvider);
}

void LocationsView::measurePings()
{
    const AsyncValue<ServerLocationList> list = m_container.read(locationsProvider);
    if (!list.hasValue() || !m_pings)
        return;
    // The task holds the notifier weakly and its own copy of the list, so it depends neither on
    // this view nor on a later reload.
    QPointer<PingNotifier> pings = m_pings;
    ServerLocationList locations = list.value();
    tasksOf(this).spawn(QStringLiteral("gateway ping"), [pings, locations]() -> QCoro::Task<> {
        if (pings)
            co_await pings->measurePings(locations);
    });
}

// Returns copies, so a pick is not affected when the list is replaced while it runs. Without a
// gateway name the result is the location alone; a name that is not found gives nothing rather
// than falling back to the location.
std::optional<std::pair<ServerLocation, std::optional<Gateway>>>
LocationsView::findPick(qint64 locationId, const std::optional<QString> &gatewayName) const
{
    const AsyncValue<ServerLocationList> list = m_container.read(locationsProvider);
    const ServerLocationList *locations = list.valueOrNull();
    if (!locations)
        return std::nullopt;
    const auto location = std::find_if(locations->begin(), locations->end(),
                                       [locationId](const ServerLocation &l) { return l.id == locationId; });
    if (location == locations->end()) {
        qCWarning(lcLocations) << "pick of a location that is no longer listed";
        return std::nullopt;
    }
    if (!gatewayName)
        return std::make_pair(*location, std::optional<Gateway>());
    for (const Gateway &candidate : location->gateways) {
        if (candidate.name == *gatewayName)
            return std::make_pair(*location, std::optional<Gateway>(candidate));
    }
    qCWarning(lcLocations) << "pick of a gateway that is no longer listed";
    return std::nullopt;
}

QCoro::Task<> LocationsView::pick(qint64 locationId, std::optional<QString> gatewayName)
{
    const auto found = findPick(locationId, gatewayName);
    if (!found)
        co_return;
    // The view may be gone by the time the pick fails, so the hook below holds it weakly and has
    // its own copy of `show`.
    QPointer<LocationsView> self(this);
    PickServerHooks hooks;
    hooks.navigateHome = m_hooks.navigateHome;
    // A failure text goes to the given hook, if there is one, and also out as a signal as long as
    // the view exists.
    hooks.showFailure = [self, show = m_hooks.showFailure](const QString &text) {
        if (show)
            show(text);
        if (self)
            Q_EMIT self->pickFailed(text);
    };
    co_await pickServer(m_container, found->first, found->second, std::move(hooks));
}

void LocationsView::pickLocation(qint64 locationId)
{
    QPointer<LocationsView> self(this);
    tasksOf(this).spawn(QStringLiteral("server pick"), [self, locationId]() -> QCoro::Task<> {
        // Checked inside the task, because the view can be destroyed between spawning and running
        // it.
        if (self)
            co_await self->pick(locationId, std::nullopt);
    });
}

void LocationsView::pickFromPanel(qint64 locationId, const QVariant &gatewayName)
{
    std::optional<QString> name;
    // An undefined or null value from QML means the location without a particular gateway.
    if (gatewayName.isValid() && !gatewayName.isNull())
        name = gatewayName.toString();
    // Runs directly instead of as a task; a location or gateway that is not found ends the call
    // without a signal.
    if (const auto found = findPick(locationId, name))
        pickServerFromPanel(m_container, found->first, found->second);
}

void LocationsView::pickGateway(qint64 locationId, const QString &gatewayName)
{
    QPointer<LocationsView> self(this);
    tasksOf(this).spawn(QStringLiteral("server pick"), [self, locationId, gatewayName]() -> QCoro::Task<> {
        if (self)
            co_await self->pick(locationId, gatewayName);
    });
}

const Provider<NavigateHome>
    locationsNavigateHomeProvider("locationsNavigateHomeProvider", [](Ref ref) -> NavigateHome {
        ProviderContainer *container = &ref.container();
        // The router is looked up at each call, not when the provider is built.
        return [container]() { container->read(routerProvider)->go(QStringLiteral("/home")); };
    });

const NotifierProvider<LocationsView> locationsViewProvider("locationsViewProvider", [](Ref ref) {
    PickServerHooks hooks;
    // Only navigateHome is filled in here; the view itself passes failure texts on through
    // pickFailed.
    hooks.navigateHome = ref.read(locationsNavigateHomeProvider);
    return std::make_unique<LocationsView>(ref.container(), std::move(hooks));
});

} // namespace norva
