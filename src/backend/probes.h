#pragma once
// Plain probes of candidate hosts and relays, made with a fresh HTTP client
// each time: no API headers, pins, retries or request log; the platform's
// certificate validation alone. They never fail: every problem gives false
// or (none, none). Each runs for `owner`: when the owner's scope closes, the
// probe drops its client and ends with TaskCancelled.

#include "core/async.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkReply;

namespace norva {

struct ProbeSettings {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Until the request is on its way: the connection and its TLS handshake.
    std::chrono::milliseconds connectTimeout{1500};
    // From then until the response headers.
    std::chrono::milliseconds headerTimeout{1500};
    // How long a heartbeat body is drained before the client is dropped.
    std::chrono::milliseconds drainLimit{1500};
    // Longest silence between two chunks of a relay's body.
    std::chrono::milliseconds idleTimeout{4000};
    // Longest time for a relay's whole body: a relay that drips bytes for
    // ever would otherwise hold every refresh that waits on it.
    std::chrono::milliseconds bodyTimeLimit{20000};
    // A relay body larger than this is dropped: a relay is not trusted to
    // bound its own size.
    qint64 maxBodyBytes = 32 * 1024 * 1024;
};

// GET "https://<host>/heartbeat": true exactly when the status is 200.
QCoro::Task<bool> checkHeartbeat(ScopeGuard owner, QString host, ProbeSettings settings = {});

struct RelayBytes {
    std::optional<QByteArray> bytes;
    std::optional<int> status;
    bool operator==(const RelayBytes &) const = default;
};

// GET of a relay source: its body and status; both none on any failure,
// including a body that stalls for idleTimeout or outlasts bodyTimeLimit.
QCoro::Task<RelayBytes> fetchRelayBytes(ScopeGuard owner, QString url, ProbeSettings settings = {});

// The body of `reply`, collected until it ends; none on an error, a silence
// of `idleTimeout` between chunks, more than `maxBytes`, or a body still
// coming after `timeLimit`.
QCoro::Task<std::optional<QByteArray>>
readBodyWithIdleTimeout(ScopeGuard owner, QNetworkReply *reply, std::chrono::milliseconds idleTimeout, qint64 maxBytes,
                        std::chrono::milliseconds timeLimit = std::chrono::milliseconds::max());

} // namespace norva
