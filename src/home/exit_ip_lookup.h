#pragma once
// The public-IP lookup: the HTTP exchange with the lookup service and the
// reading of its answer (exit_ip_lookup.cpp). ExitIpNotifier (exit_ip.h)
// runs it while the connection is up.

#include "core/async.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <chrono>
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

} // namespace norva
