// From the power button to connected: the connection controller with the
// service-backed engine against the fake tunnel service on loopback, the
// start request prepared beforehand (no backend call). Each run measures
// connect() until the state is connected, then disconnect() until the
// service has been told to stop.
// Usage: bench_zorudirion [runs]   (default 100)

#include "bench_support.h"
#include "core/async.h"
#include "core/redactor.h"
#include "engine/daemon_vpn_engine.h"
#include "engine/vpn_zorudirion_controller.h"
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
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

    QTemporaryDir root;
    fakes::FakeTunnelService service(root.path());
    service.start();
    DaemonClientOptions options;
    options.endpointFile = service.endpointFile();
    auto engine = std::make_shared<DaemonVpnEngine>(options, service.folder());

    VpnStartRequest request;
    request.configuration = QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"direct"}]})");
    request.dnsServers = {QStringLiteral("8.8.8.8")};
    VpnZorudirionController::Dependencies deps;
    deps.engine = engine;
    deps.redactor = std::make_shared<Redactor>();
    deps.buildRequest = [request]() -> QCoro::Task<VpnStartRequest> { co_return VpnStartRequest(request); };
    deps.reportDisconnect = []() -> QCoro::Task<> { co_return; };
    VpnZorudirionController controller(deps);
    controller.start();

    std::vector<double> connects;
    std::vector<double> disconnects;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        await(controller.zorudir());
        while (controller.state() != VpnZorudirionState::connected)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        connects.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        await(controller.disconnect());
        disconnects.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("connect to connected: median %.2f ms over %d runs\n", median(connects), runs);
    std::printf("disconnect (stop answered): median %.2f ms\n", median(disconnects));
    await([](std::shared_ptr<DaemonVpnEngine> e) -> QCoro::Task<bool> {
        co_await e->dispose();
        co_return true;
    }(engine));
    return 0;
}
