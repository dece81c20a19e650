#pragma once
// The values that cross the tunnel engine interface: the connection state,
// the status, statistics and log records the engines hand out, and the start
// request with its rule-set references and local options.
//
// Records are plain values: equality and hashing cover every field, lists
// are compared element by element. JSON whose member order is part of the
// format uses nlohmann::ordered_json.

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace norva {

using OrderedJson = nlohmann::ordered_json;

namespace engine_records {
Q_NAMESPACE
// Views name the values: EngineRecords.VpnZorudirionState.connected.
QML_NAMED_ELEMENT(EngineRecords)

// The tunnel's connection state. The order is fixed: the index is also the
// tunnel service's state number.
enum class VpnZorudirionState {
    disconnected, // no tunnel; the start and the end state
    connecting,   // a start was asked for and the tunnel is not up yet
    connected,    // the tunnel carries traffic
    reconnecting, // the tunnel is being restarted while it was up
    error,        // the tunnel failed; left by the next connect
};
Q_ENUM_NS(VpnZorudirionState)
} // namespace engine_records
using engine_records::VpnZorudirionState;

// "disconnected", "connecting", ...
QString vpnStateName(VpnZorudirionState state);
// The state of a service state number, clamped to the known range.
VpnZorudirionState vpnStateFromNumber(qint64 number);

// Levels of the tunnel core's log lines.
enum class EngineLogLevel { debug, info, warning, error };
QString engineLogLevelName(EngineLogLevel level);
// The service's numeric level: 2 or less error, 3 warning, 4 info, 5 or more debug.
EngineLogLevel engineLogLevelFromNumber(qint64 number);

struct VpnStatus {
    bool running = false;
    std::optional<QDateTime> connectedSince; // local time
    std::optional<QString> error;            // never empty when set

    bool operator==(const VpnStatus &) const = default;
    QString toString() const;
};

struct VpnStats {
    qint64 upBytes = 0;
    qint64 downBytes = 0;
    qint64 upSpeedBps = 0;
    qint64 downSpeedBps = 0;
    std::chrono::milliseconds uptime{0};

    bool operator==(const VpnStats &) const = default;
    QString toString() const;
};

struct LogLine {
    QDateTime ts; // local time when the line was received
    EngineLogLevel level = EngineLogLevel::info;
    QString message;

    bool operator==(const LogLine &) const = default;
    QString toString() const;
};

// The folder under the directory shared with the tunnel service that holds
// the rule-set files; the only place a tunnel configuration may name a local
// rule-set file in.
inline constexpr const char *kRuleSetFolderName = "rule_sets";

struct RuleSetRef {
    QString tag;  // e.g. "geosite-ru"
    QString path; // local path of the rule-set file

    bool operator==(const RuleSetRef &) const = default;
    OrderedJson toJson() const; // {"tag": ..., "path": ...}
    static std::optional<RuleSetRef> fromJson(const OrderedJson &json);
    QString toString() const;
};

struct VpnStartRequest {
    QString configuration; // edited tunnel configuration, JSON text
    QStringList dnsServers;
    QString splitTunnelMode; // "include", "exclude" or "off"
    QStringList splitTunnelApps;
    QStringList splitTunnelDomains;
    QStringList splitTunnelDomainSuffixes;
    QStringList splitTunnelRoutes;
    QList<RuleSetRef> splitTunnelRuleSets;
    QStringList directDomains;
    QStringList proxyDomains;
    QString networkStack; // "mixed", "gvisor" or "system"
    bool memoryLimit = false;
    QString notificationTitle;
    QString notificationZorudiring;
    QString notificationZorudired;
    QString notificationStop;

    bool operator==(const VpnStartRequest &) const = default;
    // The record's own camel-case form (not what the service receives).
    OrderedJson toJson() const;
    // Total: a member that is missing or of another type takes its default.
    static VpnStartRequest fromJson(const OrderedJson &json);
    QString toString() const;
};

// The snake-case local options sent to the service as "localOptionsJson".
// Carries neither the configuration nor the notification texts.
OrderedJson toLocalOptions(const VpnStartRequest &request);

// One application offered for split tunnelling. Equal when the ids are equal.
struct InstalledApp {
    QString id;
    QString name;
    std::optional<QByteArray> icon; // PNG bytes

    bool operator==(const InstalledApp &other) const { return id == other.id; }
};

// The text form of a Duration: "H:MM:SS.ffffff".
QString durationText(std::chrono::milliseconds duration);

size_t qHash(const VpnStatus &value, size_t seed = 0);
size_t qHash(const VpnStats &value, size_t seed = 0);
size_t qHash(const LogLine &value, size_t seed = 0);
size_t qHash(const RuleSetRef &value, size_t seed = 0);
size_t qHash(const VpnStartRequest &value, size_t seed = 0);
size_t qHash(const InstalledApp &value, size_t seed = 0);

} // namespace norva

Q_DECLARE_METATYPE(norva::VpnStats)
Q_DECLARE_METATYPE(norva::LogLine)
Q_DECLARE_METATYPE(norva::VpnStatus)
Q_DECLARE_METATYPE(norva::EngineLogLevel)
Q_DECLARE_METATYPE(norva::VpnStartRequest)
