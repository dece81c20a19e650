#pragma once
// Gateways that answer on loopback: one listener per gateway address (any
// 127.0.0.0/8 address), and the real probe (QtTcpProbe) with the ping's
// ports 443 and 80 sent to that listener's port, as binding the real ports
// would need privileges. Addresses without a listener go to a port nothing
// listens on and are refused at once. Counts the connection attempts in
// flight and their peak.
//
//     auto probe = std::make_shared<LoopbackProbe>();
//     probe->answerOn("127.0.0.2");
//     overrides.push_back(tcpProbeProvider.overrideWithValue(std::shared_ptr<TcpProbe>(probe)));

#include "locations/gateway_ping.h"

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace norva::fakes {

class LoopbackProbe : public TcpProbe {
public:
    LoopbackProbe()
    {
        QTcpServer closed;
        if (closed.listen(QHostAddress::LocalHost))
            m_closedPort = closed.serverPort();
    }

    // Listens on `host` (a loopback address); false when it cannot.
    bool answerOn(const QString &host)
    {
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress(host)))
            return false;
        QTcpServer *raw = server.get();
        QObject::connect(raw, &QTcpServer::newConnection, raw, [this, raw]() {
            while (QTcpSocket *peer = raw->nextPendingConnection()) {
                QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
                ++m_accepted;
            }
        });
        m_ports.insert(host, raw->serverPort());
        m_servers.push_back(std::move(server));
        return true;
    }

    // The time limit of each connection attempt; the ping's own when none
    // (a test on a busy machine gives a longer one).
    std::optional<std::chrono::milliseconds> timeLimit;

    int open() const { return m_open; }
    int peakOpen() const { return m_peak; }
    int attempts() const { return m_attempts; }
    int accepted() const { return m_accepted; }

    QCoro::Task<std::unique_ptr<QTcpSocket>> connect(ScopeGuard owner, QString host, quint16,
                                                     std::chrono::milliseconds timeout) override
    {
        ++m_attempts;
        ++m_open;
        m_peak = std::max(m_peak, m_open);
        std::unique_ptr<QTcpSocket> socket;
        try {
            socket = co_await m_real.connect(owner, host, m_ports.value(host, m_closedPort),
                                             timeLimit.value_or(timeout));
        } catch (...) {
            --m_open;
            throw;
        }
        --m_open;
        co_return socket;
    }

private:
    QtTcpProbe m_real;
    QHash<QString, quint16> m_ports;
    quint16 m_closedPort = 0;
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
    int m_open = 0;
    int m_peak = 0;
    int m_attempts = 0;
    int m_accepted = 0;
};

} // namespace norva::fakes
