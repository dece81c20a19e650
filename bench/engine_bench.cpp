// The tunnel-service client against the fake service on loopback:
//  - connect: a new engine's first request (endpoint file, TCP, hello, status);
//  - status: one request and its reply on an open connection;
//  - events: state/log/stats events parsed and published per second;
//  - dripped line: one log line of 1 MiB sent in 1 KiB pieces, the loop
//    turned between them so that each piece arrives in a read of its own
//    (the cost of finding the line's end over many reads).
// Usage: bench_engine [runs]   (default 200)

#include "bench_support.h"
#include "engine/daemon_vpn_engine.h"
#include "fakes/fake_tunnel_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace norva;
using namespace norva::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("norva.*=false"));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    QTemporaryDir root;
    fakes::FakeTunnelService service(root.path());
    if (!service.start()) {
        std::fprintf(stderr, "cannot start the fake service\n");
        return 1;
    }
    DaemonClientOptions options;
    options.endpointFile = service.endpointFile();

    std::vector<double> connectMs;
    for (int i = 0; i < runs; ++i) {
        DaemonVpnEngine engine(options, service.folder());
        QElapsedTimer clock;
        clock.start();
        await(engine.status());
        connectMs.push_back(clock.nsecsElapsed() / 1e6);
        await(engine.dispose().then([]() { return true; }));
    }

    DaemonVpnEngine engine(options, service.folder());
    await(engine.status());
    std::vector<double> statusUs;
    for (int i = 0; i < runs * 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        await(engine.status());
        statusUs.push_back(clock.nsecsElapsed() / 1e3);
    }

    const int events = 100000;
    int received = 0;
    QObject::connect(&engine, &VpnEngine::logStream, &app, [&received](const LogLine &) { ++received; });
    QObject::connect(&engine, &VpnEngine::stateStream, &app, [&received](VpnZorudirionState) { ++received; });
    QObject::connect(&engine, &VpnEngine::statsStream, &app, [&received](const VpnStats &) { ++received; });
    QByteArray burst;
    for (int i = 0; i < events; ++i) {
        switch (i % 3) {
        case 0:
            burst += R"({"type":"state","state":2})"
                     "\n";
            break;
        case 1:
            burst += R"({"type":"log","level":4,"message":"inbound/tun[0]: connection to 10.0.0.1:443 closed"})"
                     "\n";
            break;
        default:
            burst += R"({"type":"stats","up":123456,"down":654321,"upSpeed":1000,"downSpeed":2000,"uptimeMillis":5000})"
                     "\n";
        }
    }
    QElapsedTimer clock;
    clock.start();
    service.sendRaw(burst);
    while (received < events)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    const double seconds = clock.nsecsElapsed() / 1e9;

    // The longest line the client accepts, dripped.
    const QByteArray message(kDaemonMaxLineBytes - 64, 'm');
    const QByteArray line = "{\"type\":\"log\",\"level\":4,\"message\":\"" + message + "\"}\n";
    const int logsBefore = received;
    const int piece = 1024;
    clock.restart();
    for (qsizetype at = 0; at < line.size(); at += piece) {
        service.sendRaw(line.mid(at, piece));
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    while (received == logsBefore)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    const double drippedMs = clock.nsecsElapsed() / 1e6;

    std::printf("connect (file, TCP, hello, status): median %.2f ms over %d runs\n", median(connectMs), runs);
    std::printf("status round trip: median %.1f us over %d runs\n", median(statusUs), runs * 5);
    std::printf("events: %d in %.3f s = %.0f events/s (%.1f MB)\n", events, seconds, events / seconds,
                burst.size() / 1e6);
    std::printf("dripped line: %.1f MB in %d-byte pieces read in %.1f ms\n", line.size() / 1e6, piece, drippedMs);
    return 0;
}
