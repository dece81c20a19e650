// Journey: picking a gateway while connected. The locations tab lists the
// stack's locations; a gateway picked in an opened country leads home and
// reconnects through that gateway: the backend's connect request names it
// and the tunnel service starts again.

#include "e2e/e2e_app.h"
#include "fakes/loopback_probe.h"
#include "locations/gateway_ping.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace norva;
using namespace norva::test;
using fakes::DemoStack;

namespace {

// Saves the window to NORVA_SCREEN_PNG_DIR when it is set.
void render(E2eApp &app, const QString &name)
{
    const QString folder = qEnvironmentVariable("NORVA_SCREEN_PNG_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    app.grab().save(QDir(folder).filePath(name));
}

} // namespace

class TestE2eLocations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void pickGatewayWhileConnectedReconnectsThroughIt()
    {
        DemoStack stack;
        stack.start();
        E2eApp::Options options;
        options.storedKey = QString::fromLatin1(DemoStack::kDemoAccessKey);
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        QCOMPARE(stack.connectRequests().size(), 1);

        // The list: the best server first, the countries, the bridge.
        QVERIFY(app.click(QStringLiteral("navItem1")));
        QVERIFY(app.waitForLocation(QStringLiteral("/locations")));
        QVERIFY(app.waitShown(QStringLiteral("locationGroup7")));
        QVERIFY(app.find(QStringLiteral("bestServerRow")));
        QVERIFY(app.find(QStringLiteral("bridgeRow90")));
        const QStringList texts = app.visibleTexts();
        for (const QString &country :
             {QStringLiteral("Germany"), QStringLiteral("Netherlands"), QStringLiteral("Finland")})
            QVERIFY2(texts.contains(country), qPrintable(texts.join(QLatin1Char('|'))));

        // Germany opened: its two gateways; the second one picked.
        QQuickItem *germany = app.find(QStringLiteral("locationGroup7"));
        const qreal closedHeight = germany->height();
        QVERIFY(app.click(E2eApp::itemUnder(germany, sel::locations::locationGroupToggle)));
        QVERIFY(QTest::qWaitFor([&]() { return germany->height() > closedHeight; }, kPatienceMs));
        QVERIFY(
            QTest::qWaitFor([&]() { return app.visibleTexts().contains(QStringLiteral("de-fra-2")); }, kPatienceMs));
        QQuickItem *second = nullptr;
        for (QQuickItem *row : E2eApp::itemsUnder(germany)) {
            QQuickItem *name = E2eApp::itemUnder(row, QStringLiteral("gatewayName"));
            if (row->objectName().startsWith(QStringLiteral("gatewayRow")) && name
                && name->property("text").toString() == QStringLiteral("de-fra-2"))
                second = row;
        }
        QVERIFY(second);
        // The group opens in an animation that moves the rows below it.
        QVERIFY(app.waitStill(QStringLiteral("locationGroup12")));
        QVERIFY(app.waitStill(second));
        QVERIFY(app.click(second));

        // Home again, connected anew through that gateway.
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QVERIFY(QTest::qWaitFor([&]() { return stack.connectRequests().size() == 2; }, kPatienceMs));
        QCOMPARE(stack.connectRequests().last().toString(), QStringLiteral("gate_id=7&gateway_name=de-fra-2"));
        // "Connected" may still be the first session's: wait for the second
        // start itself before the label.
        QVERIFY(QTest::qWaitFor([&]() { return stack.startRequests().size() == 2; }, kPatienceMs));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Germany")));
        QCOMPARE(app.location(), QStringLiteral("/home"));

        // The pick is kept: the locations tab shows the gateway ticked.
        QVERIFY(app.click(QStringLiteral("navItem1")));
        QVERIFY(app.waitShown(QStringLiteral("locationGroup7")));
        QVERIFY(second->property("selected").toBool());
    }

    // Journey: the gateways' times come after a disconnect. Opened while
    // connected, Germany's gateways show no time (nothing is measured
    // through the tunnel); after disconnecting on the home page, the same
    // list on the locations tab is measured and every gateway of Germany
    // shows its time.
    void gatewayTimesAreMeasuredAfterADisconnect()
    {
        DemoStack stack;
        stack.start();
        auto probe = std::make_shared<fakes::LoopbackProbe>();
        probe->timeLimit = E2eApp::busyMachineLimits().gatewayPing;
        for (const char *gateway : {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
            QVERIFY(probe->answerOn(QString::fromLatin1(gateway)));
        E2eApp::Options options = E2eApp::signedIn();
        options.extra.push_back(tcpProbeProvider.overrideWithValue(std::shared_ptr<TcpProbe>(probe)));
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QVERIFY(app.waitText(sel::home::locationName, QStringLiteral("Best server")));
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));

        QVERIFY(app.click(QStringLiteral("navItem1")));
        QVERIFY(app.waitShown(QStringLiteral("locationGroup7")));
        QQuickItem *germany = app.find(QStringLiteral("locationGroup7"));
        QVERIFY(app.click(E2eApp::itemUnder(germany, sel::locations::locationGroupToggle)));
        QVERIFY(
            QTest::qWaitFor([&]() { return app.visibleTexts().contains(QStringLiteral("de-fra-2")); }, kPatienceMs));
        app.settle();
        const auto times = [&]() {
            QStringList shown;
            for (QQuickItem *item : E2eApp::itemsUnder(app.find(QStringLiteral("locationGroup7"))))
                if (item->objectName() == sel::locations::gatewayPing && item->isVisible())
                    shown.append(item->property("text").toString());
            return shown;
        };
        QCOMPARE(times(), QStringList());
        QCOMPARE(probe->attempts(), 0);
        render(app, QStringLiteral("locations-connected.png"));

        QVERIFY(app.click(QStringLiteral("navItem0")));
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Disconnected")));
        QVERIFY(app.click(QStringLiteral("navItem1")));
        QVERIFY(app.waitShown(QStringLiteral("locationGroup7")));
        if (!app.find(QStringLiteral("locationGroup7"))->property("expanded").toBool())
            QVERIFY(app.click(
                E2eApp::itemUnder(app.find(QStringLiteral("locationGroup7")), sel::locations::locationGroupToggle)));
        QVERIFY(QTest::qWaitFor([&]() { return times().size() == 2; }, kPatienceMs));
        static const QRegularExpression milliseconds(QStringLiteral("^[0-9]+ms$"));
        for (const QString &time : times())
            QVERIFY2(milliseconds.match(time).hasMatch(), qPrintable(time));
        QTRY_VERIFY_WITH_TIMEOUT(probe->accepted() >= 2, kPatienceMs);
        QVERIFY(probe->peakOpen() <= kPingBatchSize);
        render(app, QStringLiteral("locations-disconnected.png"));
    }
};

NORVA_TEST_MAIN(TestE2eLocations)
#include "tst_e2e_locations.moc"
