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
#include "home/exit_ip_lookup.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norva {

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
