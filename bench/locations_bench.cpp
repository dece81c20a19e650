// The locations page with a long list: 1 000 locations of 10 gateways each
// (10 000 addresses on loopback, one in a hundred answering, the others
// refused at once). Measures building the page to its first frame, then the
// measurement of all 10 000 addresses as the page starts it: the peak number
// of connection attempts open at once and how long the UI thread was held
// while the results came in (how late a 2 ms timer ticked), then scrolling
// through the list one frame at a time.
// Usage: bench_locations [locations] [gateways per location]

#include "backend/access_key_store.h"
#include "bench_support.h"
#include "core/client_environment.h"
#include "core/qml_bridge.h"
#include "engine/daemon_vpn_engine.h"
#include "engine/server_locations.h"
#include "fakes/fake_tunnel_service.h"
#include "fakes/loopback_probe.h"
#include "fakes/memory_secure_store.h"
#include "home/home_stack.h"
#include "kit/fonts.h"
#include "locations/gateway_ping.h"
#include "locations/locations_view.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(NorvaPlugin)
Q_IMPORT_QML_PLUGIN(Norva_KitPlugin)
Q_IMPORT_QML_PLUGIN(Norva_ScreensPlugin)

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
    fakes::FakeTunnelService service(root.path());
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
    QQmlComponent component(&qml);
    component.setData("import QtQuick\nimport Norva.Screens\nLocationsScreen { width: 430; height: 860 }", QUrl());
    // The page made and drawn: the first time in the process (its QML types
    // loaded), then again as when the user comes back to the tab.
    const auto buildPage = [&]() -> QQuickItem * {
        auto *page = qobject_cast<QQuickItem *>(component.create());
        if (!page) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        page->setParentItem(window.contentItem());
        (void)window.grabWindow();
        return page;
    };
    QElapsedTimer build;
    build.start();
    delete buildPage();
    const double coldBuildMs = build.nsecsElapsed() / 1e6;
    build.start();
    QQuickItem *screen = buildPage();
    const double buildMs = build.nsecsElapsed() / 1e6;

    // The page starts the measurement after its first frame. A 2 ms timer
    // ticks all along: the gap between two ticks, less the 2 ms, is how long
    // the UI thread could not serve its loop (handling the probes' sockets,
    // publishing the results, updating the rows, drawing the frames).
    std::vector<double> busy;
    QElapsedTimer sinceTick;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(2);
    QObject::connect(&heartbeat, &QTimer::timeout, &app, [&]() {
        if (sinceTick.isValid())
            busy.push_back(std::max(0.0, sinceTick.nsecsElapsed() / 1e6 - 2.0));
        sinceTick.start();
    });
    heartbeat.start();
    PingNotifier *pings = stack.container->read(pingResultsProvider);
    int shownUpdates = 0;
    QObject::connect(pings, &PingNotifier::resultsChanged, &app, [&shownUpdates]() { ++shownUpdates; });
    QElapsedTimer measure;
    measure.start();
    {
        // The loop as the client runs it (it sleeps while idle), until the
        // measurement the page started has ended.
        QEventLoop loop;
        bool started = false;
        QObject::connect(pings, &PingNotifier::resultsChanged, &loop, [&]() {
            started |= pings->measuring();
            if (started && !pings->measuring())
                loop.quit();
        });
        loop.exec();
    }
    const double measureMs = measure.nsecsElapsed() / 1e6;
    // The floor: the same ticks for 3 s with the page idle (this machine's
    // own scheduling noise).
    std::vector<double> during;
    during.swap(busy);
    sinceTick.invalidate();
    {
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    std::vector<double> idle;
    idle.swap(busy);
    busy.swap(during);
    heartbeat.stop();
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
    std::printf("page built and first frame drawn: %.1f ms (rows: %d); the first time in the process: %.1f ms\n",
                buildMs, view->model()->rowCount(), coldBuildMs);
    std::printf("measurement: %.0f ms, %d updates shown, peak open connection attempts %d\n", measureMs, shownUpdates,
                probe->peakOpen());
    std::printf("UI thread held (2 ms ticks late) while measuring: %zu ticks, median %.2f ms, p99 %.2f ms, "
                "max %.2f ms, over 16 ms: %lld\n",
                busy.size(), percentile(busy, 0.5), percentile(busy, 0.99), percentile(busy, 1.0),
                static_cast<long long>(std::count_if(busy.begin(), busy.end(), [](double ms) { return ms > 16; })));
    std::printf(
        "  the floor, page idle for 3 s: %zu ticks, median %.2f ms, p99 %.2f ms, max %.2f ms, over 16 ms: %lld\n",
        idle.size(), percentile(idle, 0.5), percentile(idle, 0.99), percentile(idle, 1.0),
        static_cast<long long>(std::count_if(idle.begin(), idle.end(), [](double ms) { return ms > 16; })));
    std::printf("scrolling, one 40 px step a frame: %zu frames, median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                frames.size(), percentile(frames, 0.5), percentile(frames, 0.99), percentile(frames, 1.0));

    delete screen;
    setQmlContainer(nullptr);
    return 0;
}
