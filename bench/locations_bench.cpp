// The locations page with a long list: 1 000 locations of 10 gateways each
// (10 000 addresses on loopback, one in a hundred answering, the others
// refused at once). Measures building the page to its first frame, then the
// measurement of all 10 000 addresses as the page starts it: the peak number
// of connection attempts open at once and the longest stretches the UI
// thread was busy while the results came in (each stretch from the event
// loop waking up to it waiting again), then scrolling through the list one
// frame at a time.
// Usage: bench_locations [locations] [gateways per location]

#include "backend/access_key_store.h"
#include "bench_support.h"
#include "core/client_environment.h"
#include "core/qml_bridge.h"
#include "core/ui/fonts.h"
#include "engine/daemon_vpn_engine.h"
#include "engine/gateway_ping.h"
#include "engine/locations_view.h"
#include "engine/server_locations.h"
#include "fakes/fake_tunnel_service.h"
#include "fakes/loopback_probe.h"
#include "fakes/memory_secure_store.h"
#include "home/home_stack.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(NorvaPlugin)

using namespace norva;
using namespace norva::bench;

namespace {

// The 10 000 addresses: 127.1.x.y, distinct.
QString addressOf(int n)
{
    return QStringLiteral("127.1.%1.%2").arg(n / 250).arg(n % 250 + 1);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("norva.*=false"));
    const int locationCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int gatewaysEach = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    registerAppFonts();

    QTemporaryDir root;
    test::FakeTunnelService service(root.path());
    service.start();
    DaemonClientOptions options;
    options.endpointFile = service.endpointFile();
    auto engine = std::make_shared<DaemonVpnEngine>(options, service.folder());

    auto probe = std::make_shared<fakes::LoopbackProbe>();
    ServerLocationList locations;
    int n = 0;
    for (int l = 0; l < locationCount; ++l) {
        ServerLocation location;
        location.id = l + 1;
        location.name = QStringLiteral("Location %1").arg(l + 1);
        location.isBest = l == 0;
        for (int g = 0; g < gatewaysEach; ++g, ++n) {
            location.gateways.append(Gateway{QStringLiteral("gw-%1-%2").arg(l + 1).arg(g + 1), addressOf(n)});
            if (n % 100 == 0 && !probe->answerOn(addressOf(n))) {
                std::fprintf(stderr, "cannot listen on %s\n", qPrintable(addressOf(n)));
                return 1;
            }
        }
        locations.append(location);
    }

    test::HomeStackOptions stackOptions;
    stackOptions.engine = engine;
    stackOptions.realClock = true;
    stackOptions.extra.push_back(locationsProvider.overrideWithValue(locations));
    stackOptions.extra.push_back(tcpProbeProvider.overrideWithValue(std::shared_ptr<TcpProbe>(probe)));
    stackOptions.extra.push_back(accessKeyStoreProvider.overrideWithValue(std::make_shared<AccessKeyStore>(
        std::make_shared<fakes::MemorySecureStore>(), std::optional<QString>(QStringLiteral("key-1")))));
    stackOptions.extra.push_back(clientEnvironmentProvider.overrideWithValue(ClientEnvironment{}));
    test::HomeStack stack(std::move(stackOptions));
    setQmlContainer(stack.container.get());
    // The list is loaded before the page is made, as when the user opens it.
    (void)await(awaitFuture(*stack.container, locationsProvider));
    LocationsView *view = stack.container->read(locationsViewProvider);

    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(430, 860);
    window.show();
    QElapsedTimer build;
    build.start();
    QQmlComponent component(&qml);
    component.setData("import QtQuick\nimport Norva\nLocationsScreen { width: 430; height: 860 }", QUrl());
    auto *screen = qobject_cast<QQuickItem *>(component.create());
    if (!screen) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    screen->setParentItem(window.contentItem());
    (void)window.grabWindow();
    const double buildMs = build.nsecsElapsed() / 1e6;

    // The page starts the measurement after its first frame; every busy
    // stretch of the UI thread until it ends is recorded.
    std::vector<double> busy;
    QElapsedTimer stretch;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &app, [&stretch]() { stretch.start(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &app, [&]() {
        if (stretch.isValid())
            busy.push_back(stretch.nsecsElapsed() / 1e6);
        stretch.invalidate();
    });
    PingNotifier *pings = stack.container->read(pingResultsProvider);
    int shownUpdates = 0;
    QObject::connect(pings, &PingNotifier::resultsChanged, &app, [&shownUpdates]() { ++shownUpdates; });
    QElapsedTimer measure;
    measure.start();
    while (!pings->measuring() && measure.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    while (pings->measuring())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    const double measureMs = measure.nsecsElapsed() / 1e6;
    QObject::disconnect(dispatcher, nullptr, &app, nullptr);
    int answered = 0;
    for (auto it = pings->state().results.cbegin(); it != pings->state().results.cend(); ++it)
        answered += it.value() ? 1 : 0;

    // Scrolling: one step of 40 px a frame through the first 400 rows.
    auto *list = screen->findChild<QQuickItem *>(QStringLiteral("locationsList"));
    std::vector<double> frames;
    for (int step = 0; list && step < 600; ++step) {
        QElapsedTimer frame;
        frame.start();
        list->setProperty("contentY", list->property("contentY").toDouble() + 40);
        (void)window.grabWindow();
        frames.push_back(frame.nsecsElapsed() / 1e6);
    }

    std::printf("locations: %d x %d gateways = %lld addresses (%d answering)\n", locationCount, gatewaysEach,
                static_cast<long long>(pings->state().results.size()), answered);
    std::printf("page built and first frame drawn: %.1f ms (rows: %d)\n", buildMs, view->model()->rowCount());
    std::printf("measurement: %.0f ms, %d updates shown, peak open connection attempts %d\n", measureMs,
                shownUpdates, probe->peakOpen());
    std::printf("UI thread busy stretches while measuring: %zu, median %.2f ms, p99 %.2f ms, max %.2f ms, "
                "over 16 ms: %lld\n",
                busy.size(), percentile(busy, 0.5), percentile(busy, 0.99), percentile(busy, 1.0),
                static_cast<long long>(std::count_if(busy.begin(), busy.end(), [](double ms) { return ms > 16; })));
    std::printf("scrolling, one 40 px step a frame: %zu frames, median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                frames.size(), percentile(frames, 0.5), percentile(frames, 0.99), percentile(frames, 1.0));

    delete screen;
    setQmlContainer(nullptr);
    return 0;
}
