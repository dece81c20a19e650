#pragma once
// The exit IP: the public address the client is seen under while the tunnel
// is up, asked from the IP-lookup service of the remote configuration
// ("ipServiceUrl": a GET answered with a JSON object whose "ip" member is
// the caller's address).
//
// ExitIpNotifier starts a lookup whenever the connection becomes connected,
// and once when it is made while the connection already is:
// it waits 0.8 s, then tries up to eight times with waits of 0.5, 1, 2, 4,
// 8, 8, 8 and 8 s after failures. Every other state clears the address and
// abandons a running lookup. Each lookup has a generation number; one that
// is no longer the newest stops at its next check and never writes.

#include "core/async.h"
#include "core/provider.h"
#include "engine/engine_records.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norva {

// What the lookup service answered.
struct IpCheckResult {
    std::optional<QString> body;
    std::optional<int> statusCode;
    bool operator==(const IpCheckResult &) const = default;
};

// The limits of one lookup request.
struct IpCheckLimits {
    std::chrono::milliseconds connectTimeout{5000};  // until the request is sent
    std::chrono::milliseconds responseTimeout{5000}; // from then until the reply's headers
    std::chrono::milliseconds bodyTimeout{5000};     // from the headers until the last body byte
    qint64 maxBodyBytes = 64 * 1024;
};

// The lookup service: one operation, fetchIpCheck. Once `owner` closes, the
// fetch ends with TaskCancelled.
class IpLookupService {
public:
    virtual ~IpLookupService() = default;
    virtual QCoro::Task<IpCheckResult> fetchIpCheck(ScopeGuard owner, QString url) = 0;
};

// GET over a fresh plain HTTP client per call (no API headers, no pins),
// closed in every case. The body is decoded as UTF-8 (malformed bytes are an
// error). Fails on a bad URL, a connection error, a time-out or a body over
// the size limit.
class HttpIpLookupService : public IpLookupService {
public:
    explicit HttpIpLookupService(IpCheckLimits limits = {}) : m_limits(limits) {}
    QCoro::Task<IpCheckResult> fetchIpCheck(ScopeGuard owner, QString url) override;

private:
    IpCheckLimits m_limits;
};

// The address in the service's answer, or none: a status other than 200, an
// empty body, a body that is not a JSON object, a missing, null or blank
// "ip", or any failure of the request. A non-text "ip" gives its JSON text.
// Ends with TaskCancelled once `owner` closes.
QCoro::Task<std::optional<QString>> lookupPublicIp(ScopeGuard owner, IpLookupService &lookup, QString url);

// Overriding it replaces the whole lookup.
extern const Provider<std::shared_ptr<IpLookupService>> ipLookupProvider;

class ExitIpNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString address READ addressText NOTIFY addressChanged)
public:
    // Waits the given time; every wait of a lookup goes through it.
    using Delay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    explicit ExitIpNotifier(ProviderContainer &container, QObject *parent = nullptr);

    const std::optional<QString> &address() const { return m_address; }
    // The address, or an empty text when there is none.
    QString addressText() const { return m_address.value_or(QString()); }
    quint64 generation() const { return m_generation; }
    void setDelay(Delay delay) { m_delay = std::move(delay); }

    // Starts a new lookup; completes when it has ended.
    QCoro::Task<> refreshExitIp();

    // A change of the connection state; also called once for a connected
    // state present when the notifier is made.
    void onZorudirionState(VpnZorudirionState state);

Q_SIGNALS:
    void addressChanged();

private:
    void setAddress(std::optional<QString> address);

    ProviderContainer &m_container;
    std::optional<QString> m_address;
    quint64 m_generation = 0;
    Delay m_delay;
};

extern const NotifierProvider<ExitIpNotifier> exitIpProvider;

} // namespace norva
