// The home screen's cost while connected: the real screen in a headless
// window, the connection controller with the service-backed engine against
// the fake tunnel service on loopback, the exit IP from a loopback lookup
// server. Once connected (and the address shown), it measures for a while
// (default 10 s): the process's CPU time and how often the event loop woke
// up, with the timer events behind those wake-ups.
// Usage: bench_home [seconds] [still]
//   still: stop the exit IP's pulsing dot, to see the cost of the rest.

#include "backend/access_key_store.h"
#include "bench_support.h"
#include "core/client_environment.h"
#include "core/qml_bridge.h"
#include "engine/daemon_vpn_engine.h"
#include "engine/server_locations.h"
#include "fakes/fake_tunnel_service.h"
#include "fakes/memory_secure_store.h"
#include "fakes/scripted_http_server.h"
#include "home/exit_ip.h"
#include "home/home_stack.h"
#include "kit/fonts.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(NorvaPlugin)
Q_IMPORT_QML_PLUGIN(Norva_KitPlugin)
Q_IMPORT_QML_PLUGIN(Norva_ScreensPlugin)

using namespace norva;
using namespace norva::bench;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// Counts timer events by the class of the object that receives them.
class TimerCounter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (counting && event->type() == QEvent::Timer)
            ++byClass[QString::fromLatin1(watched->metaObject()->className())];
        return false;
    }
    bool counting = false;
    QHash<QString, int> byClass;
};

// Runs the event loop (sleeping while idle) for `ms`.
void spinFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("norva.*=false"));
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    registerAppFonts();

    QTemporaryDir root;
    fakes::FakeTunnelService service(root.path());
    service.start();
    DaemonClientOptions options;
    options.endpointFile = service.endpointFile();
    auto engine = std::make_shared<DaemonVpnEngine>(options, service.folder());

    fakes::ScriptedHttpServer::Options plain;
    plain.mode = fakes::ScriptedHttpServer::Mode::http;
    fakes::ScriptedHttpServer lookup(plain);
    lookup.route(QStringLiteral("/json"), fakes::ScriptedReply::json(R"({"ip":"198.51.100.7"})"));

    test::HomeStackOptions stackOptions;
    stackOptions.engine = engine;
    stackOptions.ipCheckUrl = lookup.url(QStringLiteral("/json"));
    stackOptions.timings = ZorudirionTimings{}; // the product's poll and health intervals
    stackOptions.realClock = true;
    // Signed in, with one location chosen, as a user who has just connected.
    ServerLocation location;
    location.id = 7;
    location.name = QStringLiteral("Germany");
    location.gateways = {Gateway{QStringLiteral("de-2"), QStringLiteral("127.0.0.2")}};
    stackOptions.extra.push_back(locationsProvider.overrideWithValue(ServerLocationList{location}));
    stackOptions.extra.push_back(
        selectedServerProvider.overrideWithValue(SelectedServer{location, location.gateways[0]}));
    stackOptions.extra.push_back(accessKeyStoreProvider.overrideWithValue(std::make_shared<AccessKeyStore>(
        std::make_shared<fakes::MemorySecureStore>(), std::optional<QString>(QStringLiteral("key-1")))));
    stackOptions.extra.push_back(clientEnvironmentProvider.overrideWithValue(ClientEnvironment{}));
    test::HomeStack stack(std::move(stackOptions));
    setQmlContainer(stack.container.get());

    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(430, 860);
    window.show();
    QElapsedTimer build;
    build.start();
    QQmlComponent component(&qml);
    component.setData("import QtQuick\nimport Norva.Screens\nHomeScreen { width: 430; height: 860 }", QUrl());
    auto *screen = qobject_cast<QQuickItem *>(component.create());
    if (!screen) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    screen->setParentItem(window.contentItem());
    (void)window.grabWindow();
    const double buildMs = build.nsecsElapsed() / 1e6;

    await([](VpnZorudirionController *c) -> QCoro::Task<bool> {
        co_await c->zorudir();
        co_return true;
    }(stack.controller));
    QElapsedTimer wait;
    wait.start();
    while (stack.controller->state() != VpnZorudirionState::connected && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    while (stack.container->read(exitIpProvider)->addressText().isEmpty() && wait.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    if (stack.controller->state() != VpnZorudirionState::connected) {
        std::fprintf(stderr, "did not connect\n");
        return 1;
    }
    spinFor(1500); // the switchers and the pulse finish
    const bool still = argc > 2 && QByteArray(argv[2]) == "still";
    if (still) {
        QQuickItem *row = screen->findChild<QQuickItem *>(QStringLiteral("exitIp"));
        const auto children = row ? row->childItems() : QList<QQuickItem *>();
        for (QQuickItem *child : children) {
            if (child->property("running").isValid())
                child->setProperty("running", false);
        }
    }

    TimerCounter timers;
    app.installEventFilter(&timers);
    int wakeups = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &app,
                     [&wakeups]() { ++wakeups; });
    timers.counting = true;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    spinFor(seconds * 1000);
    const double wall = clock.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    timers.counting = false;

    std::printf("home screen built and first frame drawn: %.1f ms\n", buildMs);
    std::printf("connected, home screen shown%s, %.1f s:\n", still ? " (pulsing dot stopped)" : "", wall);
    std::printf("  CPU time: %.3f s = %.2f %% of one core\n", cpu, 100.0 * cpu / wall);
    std::printf("  event-loop wake-ups: %.1f per second\n", wakeups / wall);
    for (auto it = timers.byClass.cbegin(); it != timers.byClass.cend(); ++it)
        std::printf("  timer events on %s: %.2f per second\n", qPrintable(it.key()), it.value() / wall);

    delete screen;
    setQmlContainer(nullptr);
    await([](VpnZorudirionController *c) -> QCoro::Task<bool> {
        co_await c->disconnect();
        co_return true;
    }(stack.controller));
    return 0;
}
