/*
 * Loads the backend's location list, checks it strictly and works out which server is selected.
 * loadLocations() fetches the entries and parseLocationList() turns them into ServerLocation
 * values, failing as a whole on one bad entry. The user's choice is stored only as a location id
 * and a gateway name, and savedServerProvider looks it up again whenever the list changes.
 * selectedServerProvider joins that choice with the current list and falls back to the best server
 * when nothing is saved.
 */
#include "engine/server_locations.h"

#include "backend/access_key_store.h"
#include "backend/endpoints.h"
#include "backend/failures.h"
#include "backend/subscription_profile.h"
#include "core/json_members.h"
#include "core/l10n/l10n.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "engine/engine_logging.h"

#include <QPointer>

#include <cmath>
#include <limits>

namespace norva {

namespace {

// Never returns, so callers can use a value right after the check that guards it.
[[noreturn]] void formatError(const std::string &what)
{
    throw LocationFormatError("location list: " + what);
}

// The result points into the given object, which must outlive it. The caller's words lead the
// message, as in: location "name" is missing.
const OrderedJson &required(const OrderedJson &object, const char *key, const char *where)
{
    const OrderedJson *value = presentMember(object, key);
    if (!value)
        formatError(std::string(where) + " \"" + key + "\" is missing");
    return *value;
}

QString requiredLocationText(const OrderedJson &object, const char *key, const char *where)
{
    const OrderedJson &value = required(object, key, where);
    if (!value.is_string())
        formatError(std::string(where) + " \"" + key + "\" is not a string");
    return stringText(value);
}

// The handler throws rather than returns, so a wrong type ends the parse instead of passing for an
// absent member.
std::optional<QString> optionalLocationText(const OrderedJson &object, const char *key, const char *where)
{
    return optionalText(object, key, [where](const char *name) {
        formatError(std::string(where) + " \"" + name + "\" is not a string");
    });
}

// A JSON number as an integer: 12.0 is 12, a fraction is dropped.
qint64 checkedInteger(const OrderedJson &value, const char *where)
{
    if (value.is_number_integer()) {
        // is_number_integer() also holds for unsigned numbers, and 9223372036854775808 would turn
        // negative as a qint64, hence the check before get().
        if (value.is_number_unsigned()
            && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            formatError(std::string(where) + " is out of range");
        return value.get<qint64>();
    }
    if (!value.is_number_float())
        formatError(std::string(where) + " is not a number");
    // Cuts towards zero: 12.9 gives 12 and -12.9 gives -12. The range test that follows is a
    // negated one so that NaN, which fails every comparison, is refused as well. Casting a double
    // that does not fit would be undefined behaviour.
    const double number = std::trunc(value.get<double>());
    // The bounds are exact doubles; anything at or past them does not fit.
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
        formatError(std::string(where) + " is out of range");
    return static_cast<qint64>(number);
}

} // namespace

// Throws LocationFormatError at the first fault it meets. An optional member may be absent, but
// one that is present with the wrong type still fails the entry. Members not asked for here are
// ignored.
LocationDto LocationDto::fromJson(const OrderedJson &json)
{
    if (!json.is_object())
        formatError("an entry is not an object");
    LocationDto dto;
    dto.id = checkedInteger(required(json, "id", "location"), "location \"id\"");
    dto.name = requiredLocationText(json, "name", "location");
    dto.shortname = requiredLocationText(json, "shortname", "location");
    dto.iconUrl = requiredLocationText(json, "icon_url", "location");

    // An empty list passes: a location may have no gateways.
    const OrderedJson &gateways = required(json, "gateways", "location");
    if (!gateways.is_array())
        formatError("location \"gateways\" is not a list");
    for (const OrderedJson &gateway : gateways) {
        if (!gateway.is_object())
            formatError("a gateway is not an object");
        dto.gateways.append(Gateway{requiredLocationText(gateway, "name", "gateway"),
                                    requiredLocationText(gateway, "address", "gateway")});
    }

    const OrderedJson &isBest = required(json, "is_best", "location");
    if (!isBest.is_boolean())
        formatError("location \"is_best\" is not a boolean");
    dto.isBest = isBest.get<bool>();

    dto.emoji = optionalLocationText(json, "emoji", "location");
    // Left unset when absent, so that toJson() can write null where fromDto() reads false.
    if (const OrderedJson *hide = presentMember(json, "hide_gateways")) {
        if (!hide->is_boolean())
            formatError("location \"hide_gateways\" is not a boolean");
        dto.hideGateways = hide->get<bool>();
    }
    if (const OrderedJson *meta = presentMember(json, "meta")) {
        if (!meta->is_object())
            formatError("location \"meta\" is not an object");
        // An empty meta object still sets dto.meta, only without a network type. toJson()
        // therefore keeps it apart from a missing meta.
        dto.meta = LocationMeta{optionalLocationText(*meta, "network_type", "meta")};
    }
    return dto;
}

// Optional members without a value are written as null, not left out, so every entry has the same
// keys.
OrderedJson LocationDto::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["id"] = id;
    json["name"] = name.toStdString();
    json["shortname"] = shortname.toStdString();
    json["icon_url"] = iconUrl.toStdString();
    json["gateways"] = OrderedJson::array();
    for (const Gateway &gateway : gateways) {
        OrderedJson entry = OrderedJson::object();
        entry["name"] = gateway.name.toStdString();
        entry["address"] = gateway.address.toStdString();
        json["gateways"].push_back(std::move(entry));
    }
    json["is_best"] = isBest;
    json["emoji"] = textOrNull(emoji);
    // Both branches are wrapped because the conditional operator needs one common type.
    json["hide_gateways"] = hideGateways ? OrderedJson(*hideGateways) : OrderedJson(nullptr);
    if (meta) {
        OrderedJson metaJson = OrderedJson::object();
        metaJson["network_type"] = textOrNull(meta->networkType);
        json["meta"] = std::move(metaJson);
    } else {
        json["meta"] = nullptr;
    }
    return json;
}

ServerLocation ServerLocation::fromDto(const LocationDto &dto)
{
    ServerLocation location;
    location.id = dto.id;
    location.name = dto.name;
    location.iconUrl = dto.iconUrl;
    location.emoji = dto.emoji;
    // The DTO carries no signal measurement, so every location gets the same level.
    location.signalLevel = NorvaSignalLevel::high;
    location.gateways = dto.gateways;
    // Decided by the short name alone; the DTO's own isBest flag is not consulted.
    // bestServerDefault() depends on this value.
    location.isBest = dto.shortname == QLatin1String(kBestServerShortName);
    location.hideGateways = dto.hideGateways.value_or(false);
    return location;
}

// Keeps the backend's order, which matters because bestServerDefault() may fall back to the first
// entry.
ServerLocationList parseLocationList(const OrderedJson &json)
{
    if (!json.is_array())
        formatError("not a list");
    ServerLocationList list;
    list.reserve(qsizetype(json.size()));
    for (const OrderedJson &entry : json)
        list.append(ServerLocation::fromDto(LocationDto::fromJson(entry)));
    return list;
}

// Gives for example {"locationId":12,"gatewayName":"a"}, without the second key when no gateway
// was picked. The keys are those resolveSavedServer() reads. As the address is not stored, a
// gateway that moved is found again by name with its new address.
QString selectedServerStoredText(qint64 locationId, const std::optional<QString> &gatewayName)
{
    OrderedJson json = OrderedJson::object();
    json["locationId"] = locationId;
    if (gatewayName)
        json["gatewayName"] = gatewayName->toStdString();
    return QString::fromStdString(json.dump());
}

// A null list means there is nothing to search yet and gives nullopt, just as an unknown id does.
// The caller cannot tell these cases apart.
std::optional<SelectedServer> resolveSavedServer(const std::optional<OrderedJson> &stored,
                                                 const ServerLocationList *list)
{
    if (!stored || !list)
        return std::nullopt;
    auto idMember = stored->find("locationId");
    // Stricter than checkedInteger(): a stored 12.0 is not accepted, as the writer only produces
    // whole numbers.
    if (idMember == stored->end() || !idMember->is_number_integer())
        return std::nullopt;
    if (idMember->is_number_unsigned()
        && idMember->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    const qint64 id = idMember->get<qint64>();
    for (const ServerLocation &location : *list) {
        if (location.id != id)
            continue;
        SelectedServer selection{location, std::nullopt};
        // A gateway that is no longer listed does not void the choice: the location is returned
        // without a gateway. With equal names the first one wins.
        if (const std::optional<QString> name = textIfString(*stored, "gatewayName")) {
            for (const Gateway &gateway : location.gateways) {
                if (gateway.name == *name) {
                    selection.gateway = gateway;
                    break;
                }
            }
        }
        return selection;
    }
    return std::nullopt;
}

// Takes the first location marked best, or the first of the list when none is. Only an empty list
// gives nullopt.
std::optional<SelectedServer> bestServerDefault(const ServerLocationList &list)
{
    if (list.isEmpty())
        return std::nullopt;
    for (const ServerLocation &location : list) {
        if (location.isBest)
            return SelectedServer{location, std::nullopt};
    }
    return SelectedServer{list.first(), std::nullopt};
}

// A saved choice goes before the default. The list only supplies fresher data for it.
std::optional<SelectedServer> effectiveSelection(const ServerLocationList *list,
                                                 const std::optional<SelectedServer> &saved)
{
    if (!saved)
        return list ? bestServerDefault(*list) : std::nullopt;
    if (list) {
        for (const ServerLocation &location : *list) {
            // The location comes from the new list but the gateway from the saved choice, without
            // being looked up again.
            if (location.id == saved->location.id)
                return SelectedServer{location, saved->gateway};
        }
    }
    // Without a list, or when the list lacks this id, the saved copy is used as it is.
    return saved;
}

// --------------------------------------------------- SelectedServerNotifier

SelectedServerNotifier::SelectedServerNotifier(std::shared_ptr<SettingsStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store))
{
}

void SelectedServerNotifier::selectServer(const ServerLocation &location, const std::optional<Gateway> &gateway)
{
    std::optional<QString> gatewayName;
    if (gateway)
        gatewayName = gateway->name;
    // What is stored must match what is set below, because the next resolve() replaces the
    // selection with the stored choice.
    startSettingsWrite(m_store, settings_keys::selectedServer, selectedServerStoredText(location.id, gatewayName));
    setSelection(SelectedServer{location, gateway});
}

// With nothing saved, effectiveSelection() goes back to the best server.
void SelectedServerNotifier::clearSelectedServer()
{
    startSettingsWrite(m_store, settings_keys::selectedServer, std::nullopt);
    setSelection(std::nullopt);
}

// Overwrites the selection even when nothing is found. The store is left alone, so a choice lost
// to a null list comes back with the next list that holds it.
void SelectedServerNotifier::resolve(const ServerLocationList *list)
{
    const std::optional<OrderedJson> stored = m_store ? m_store->readJsonMap(settings_keys::selectedServer)
                                                      : std::nullopt;
    setSelection(resolveSavedServer(stored, list));
}

void SelectedServerNotifier::setSelection(std::optional<SelectedServer> selection)
{
    // Resolving an unchanged choice after a reload sends no signal.
    if (selection == m_selection)
        return;
    // Assigned before the signal, so that slots reading selection() see the new value.
    m_selection = std::move(selection);
    Q_EMIT selectionChanged();
}

namespace {
QCoro::Task<ServerLocationList> signedOutLocations()
{
    throw AuthFailure(401);
    // Never reached, but a co_return is what makes this a coroutine: the failure is then kept in
    // the task and surfaces when it is awaited, not while the provider builds it.
    co_return ServerLocationList{};
}
} // namespace

// The api is taken by value so that it lives in the coroutine's frame across the co_await.
QCoro::Task<ServerLocationList> loadLocations(ZorudirionApi api)
{
    const std::vector<OrderedJson> entries = co_await api.listLocations();
    OrderedJson list = OrderedJson::array();
    for (const OrderedJson &entry : entries)
        list.push_back(entry);
    // The request stays outside the try: its failures pass on unchanged, and only parsing errors
    // are logged and mapped.
    try {
        co_return parseLocationList(list);
    } catch (...) {
        // An entry of the wrong shape fails the whole list, as any other
        // failure of the call does.
        qCWarning(lcEngine).noquote() << "location list refused:" << describeException(std::current_exception());
        throw mapToFailure(std::current_exception());
    }
}

const FutureProvider<ServerLocationList>
    locationsProvider("locationsProvider", [](Ref ref) -> QCoro::Task<ServerLocationList> {
        // Names come in the language of the request: a new override loads again.
        ref.watch(localeOverrideProvider);
        const ZorudirionApi api = ref.watch(connectionApiProvider);
        // The list needs a key: signed out nothing is asked (the backend
        // would refuse it) and the list reads as refused. The key is read,
        // not followed: every sign-in loads the list again through
        // reloadLocationsOnSignInProvider, and following the key as well
        // would ask twice.
        if (!ref.read(signedInKeyProvider))
            return signedOutLocations();
        return loadLocations(api);
    });

const Provider<std::shared_ptr<QObject>>
    reloadLocationsOnSignInProvider("reloadLocationsOnSignInProvider", [](Ref ref) -> std::shared_ptr<QObject> {
        // The callback can outlive the container, which a raw pointer would not show, so it checks
        // the weak token before using it. Signing out does not reload the list.
        ProviderContainer *container = &ref.container();
        std::weak_ptr<void> alive = container->aliveToken();
        return signInListener(ref, [container, alive](bool signedIn) {
            if (signedIn && !alive.expired())
                container->invalidate(locationsProvider);
        });
    });

const NotifierProvider<SelectedServerNotifier> savedServerProvider("savedServerProvider", [](Ref ref) {
    auto notifier = std::make_unique<SelectedServerNotifier>(ref.read(settingsStoreProvider));
    // Built once per settings store and kept, so that views can hold it;
    // every change of the list resolves the stored choice again.
    notifier->resolve(ref.read(locationsProvider).valueOrNull());
    // Ownership leaves with the return, so the listener holds a guarded pointer that turns null
    // once the notifier is destroyed.
    QPointer<SelectedServerNotifier> target(notifier.get());
    ref.listen(locationsProvider, [target](const AsyncValue<ServerLocationList> &list) {
        if (target)
            target->resolve(list.valueOrNull());
    });
    return notifier;
});

const Provider<std::optional<SelectedServer>>
    selectedServerProvider("selectedServerProvider", [](Ref ref) -> std::optional<SelectedServer> {
        // This copy must stay in scope, since valueOrNull() hands out a pointer that
        // effectiveSelection() still reads.
        const AsyncValue<ServerLocationList> list = ref.watch(locationsProvider);
        SelectedServerNotifier *saved = ref.watch(savedServerProvider);
        return effectiveSelection(list.valueOrNull(), saved->selection());
    });

} // namespace norva
