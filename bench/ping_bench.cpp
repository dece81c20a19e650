// Gateway ping on loopback: 200 addresses, half of them listening and half
// closed, pinged as the locations screen does (slices of 16, ports 443 then
// 80, up to three passes). Reports the wall time of the whole batch and the
// peak number of connection attempts open at once.
//
//     build-release/bench/bench_ping [runs]

#include "bench_support.h"
#include "locations/gateway_ping.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace norva;

namespace {

// Sends ports 443 and 80 of each listening address to its own server's
// port and those of a closed address to a port nothing listens on; counts
// what is open (attempts in flight; sockets live only until the ping aborts
// them, right after the attempt).
class LoopbackProbe : public TcpProbe {
public:
    QHash<QString, quint16> ports;
    quint16 closedPort = 0;
    int open = 0;
    int peak = 0;

    QCoro::Task<std::unique_ptr<QTcpSocket>> connect(ScopeGuard owner, QString host, quint16,
                                                     std::chrono::milliseconds timeout) override
    {
        ++open;
        peak = std::max(peak, open);
        std::unique_ptr<QTcpSocket> socket;
        try {
            socket = co_await m_real.connect(owner, host, ports.value(host, closedPort), timeout);
        } catch (...) {
            --open;
            throw;
        }
        --open;
        co_return socket;
    }

private:
    QtTcpProbe m_real;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    auto probe = std::make_shared<LoopbackProbe>();
    std::vector<std::unique_ptr<QTcpServer>> servers;
    QStringList addresses;
    for (int i = 0; i < 100; ++i) {
        const QString host = QStringLiteral("127.0.1.%1").arg(i + 1);
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress(host))) {
            std::fprintf(stderr, "cannot listen on %s\n", qPrintable(host));
            return 1;
        }
        QObject::connect(server.get(), &QTcpServer::newConnection, server.get(), [s = server.get()]() {
            while (QTcpSocket *peer = s->nextPendingConnection())
                peer->deleteLater();
        });
        probe->ports.insert(host, server->serverPort());
        servers.push_back(std::move(server));
        addresses.append(host);
        addresses.append(QStringLiteral("127.0.2.%1").arg(i + 1));
    }
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        probe->closedPort = closed.serverPort();
    }

    const TaskScope owner;
    QElapsedTimer clock;
    clock.start();
    const PingClock stopwatch = [&clock]() { return clock.elapsed(); };
    std::vector<double> wall;
    int answered = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QList<PingPair> pairs = bench::await(pingAll(owner.guard(), probe, addresses, stopwatch));
        wall.push_back(timer.nsecsElapsed() / 1e6);
        answered = 0;
        for (const PingPair &pair : pairs)
            answered += pair.second ? 1 : 0;
    }
    std::printf("addresses: %lld (answered: %d)\n", static_cast<long long>(addresses.size()), answered);
    std::printf("wall time: median %.1f ms over %d runs\n", bench::median(wall), runs);
    std::printf("peak open connection attempts: %d\n", probe->peak);
    return 0;
}
