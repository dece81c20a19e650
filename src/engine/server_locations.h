#pragma once
// Server locations and the user's selection.
//
// The backend's location list is read strictly (LocationDto): an entry
// without the expected types fails the whole list. The client keeps only
// the location id and the gateway name of a choice, under "selected_server":
//   {"locationId":7,"gatewayName":"de-2"}   ("gatewayName" only when chosen)
// and resolves it against the current list every time. With no usable
// choice the effective selection is the best-server default: the first
// location whose short name is "BST", else the first location.

#include "core/async_value.h"
#include "core/provider.h"
#include "core/settings_keys.h"

#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

namespace norva {

using OrderedJson = nlohmann::ordered_json;

class SettingsStore;
class ZorudirionApi;

inline constexpr const char *kSelectedServerKey = settings_keys::selectedServer.name;
// The short name that marks a best-server location (case-sensitive).
inline constexpr const char *kBestServerShortName = "BST";

// The location list (or one of its entries) does not have the expected shape.
class LocationFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How strong a location's signal is shown: rows show it when no ping was measured.
enum class NorvaSignalLevel { low, mid, high };

struct Gateway {
    QString name;    // display name; the key a chosen gateway is stored and sent under
    QString address; // host name or IP address the ping probes

    bool operator==(const Gateway &) const = default;
};

struct LocationMeta {
    std::optional<QString> networkType;
    bool operator==(const LocationMeta &) const = default;
};

// One entry of the backend's list, as sent.
struct LocationDto {
    qint64 id = 0;
    QString name;
    QString shortname;
    QString iconUrl;
    QList<Gateway> gateways;
    bool isBest = false; // kept, not used: "shortname" decides
    std::optional<QString> emoji;
    std::optional<bool> hideGateways;
    std::optional<LocationMeta> meta;

    bool operator==(const LocationDto &) const = default;

    // Strict: throws LocationFormatError naming the member at fault.
    static LocationDto fromJson(const OrderedJson &json);
    // id, name, shortname, icon_url, gateways, is_best, emoji, hide_gateways,
    // meta, in this order; absent optional values as null.
    OrderedJson toJson() const;
};

struct ServerLocation {
    qint64 id = 0;
    QString name;
    QString iconUrl;
    std::optional<QString> emoji;
    NorvaSignalLevel signalLevel = NorvaSignalLevel::high;
    QList<Gateway> gateways; // in the backend's order
    bool isBest = false;     // the short name is "BST"
    bool hideGateways = false;

    bool operator==(const ServerLocation &) const = default;

    static ServerLocation fromDto(const LocationDto &dto);
};

struct SelectedServer {
    ServerLocation location;
    std::optional<Gateway> gateway; // none: the location as a whole

    bool operator==(const SelectedServer &) const = default;
};

using ServerLocationList = QList<ServerLocation>;

// The backend's list (a JSON array) as domain records, in order. Throws
// LocationFormatError when the list or any entry has the wrong shape.
ServerLocationList parseLocationList(const OrderedJson &json);

// The stored text of a choice: {"locationId":id} plus "gatewayName".
QString selectedServerStoredText(qint64 locationId, const std::optional<QString> &gatewayName);

// The stored choice resolved against `list`: none when nothing usable is
// stored (absent, not an object, "locationId" missing or not an integer),
// when there is no list, or when the location has left it. A gateway name
// that is not a text or has left the location gives the location alone.
std::optional<SelectedServer> resolveSavedServer(const std::optional<OrderedJson> &stored,
                                                 const ServerLocationList *list);

// The best-server default of `list`: the first best-server location, else
// the first location, without a gateway; none for an empty list.
std::optional<SelectedServer> bestServerDefault(const ServerLocationList &list);

// The one selection the client uses: the saved one (with the list's copy of
// its location when the list still has it), else the best-server default.
std::optional<SelectedServer> effectiveSelection(const ServerLocationList *list,
                                                 const std::optional<SelectedServer> &saved);

// The stored choice, resolved; resolved again whenever the location list
// changes. selectServer/clearSelectedServer change the state at once and
// start the settings write without waiting for it.
class SelectedServerNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(qint64 locationId READ locationId NOTIFY selectionChanged)
    Q_PROPERTY(QString gatewayName READ gatewayName NOTIFY selectionChanged)
public:
    SelectedServerNotifier(std::shared_ptr<SettingsStore> store, QObject *parent = nullptr);

    const std::optional<SelectedServer> &selection() const { return m_selection; }
    bool hasSelection() const { return m_selection.has_value(); }
    qint64 locationId() const { return m_selection ? m_selection->location.id : 0; }
    QString gatewayName() const { return m_selection && m_selection->gateway ? m_selection->gateway->name : QString(); }

    void selectServer(const ServerLocation &location, const std::optional<Gateway> &gateway = std::nullopt);
    void clearSelectedServer();

    // Resolves the stored choice again against `list` (none: no list value).
    void resolve(const ServerLocationList *list);

Q_SIGNALS:
    void selectionChanged();

private:
    void setSelection(std::optional<SelectedServer> selection);

    std::shared_ptr<SettingsStore> m_store;
    std::optional<SelectedServer> m_selection;
};

// The connection API's list, parsed; any failure (an entry of the wrong
// shape included) is thrown as an AppFailure.
QCoro::Task<ServerLocationList> loadLocations(ZorudirionApi api);

// The location list from the backend, in the backend's order. Computed
// again when the language override or the API client changes, and when
// invalidated (refresh, retry, a sign-in). A reload keeps the previous list
// meanwhile. Signed out (no committed key) it calls nothing and fails with
// AuthFailure at once.
extern const FutureProvider<ServerLocationList> locationsProvider;
// For the whole run (the application root): every sign-in loads the list
// again. Signed out the list is not asked for, so it is never there
// otherwise, and a new key may see other locations.
extern const Provider<std::shared_ptr<QObject>> reloadLocationsOnSignInProvider;
// The stored choice, resolved against the current list.
extern const NotifierProvider<SelectedServerNotifier> savedServerProvider;
// The effective selection: the stored choice, else the best-server default.
extern const Provider<std::optional<SelectedServer>> selectedServerProvider;

} // namespace norva
