// Journey: picking a gateway while connected. The locations tab lists the
// stack's locations; a gateway picked in an opened country leads home and
// reconnects through that gateway: the backend's connect request names it
// and the tunnel service starts again.

#include "e2e/e2e_app.h"
#include "support/test_support.h"

#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(NorvaPlugin)

using namespace norva;
using namespace norva::test;
using fakes::DemoStack;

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
        QVERIFY(app.waitText(QStringLiteral("locationName"), QStringLiteral("Best server")));
        QVERIFY(app.click(QStringLiteral("connectionToggle")));
        QVERIFY(app.waitText(QStringLiteral("statusLabel"), QStringLiteral("Connected")));
        QCOMPARE(stack.connectRequests().size(), 1);

        // The list: the best server first, the countries, the bridge.
        QVERIFY(app.click(QStringLiteral("navItem1")));
        QVERIFY(app.waitForLocation(QStringLiteral("/locations")));
        QVERIFY(app.waitShown(QStringLiteral("locationGroup7")));
        QVERIFY(app.find(QStringLiteral("bestServerRow")));
        QVERIFY(app.find(QStringLiteral("bridgeRow90")));
        const QStringList texts = app.visibleTexts();
        for (const QString &country : {QStringLiteral("Germany"), QStringLiteral("Netherlands"),
                                       QStringLiteral("Finland")})
            QVERIFY2(texts.contains(country), qPrintable(texts.join(QLatin1Char('|'))));

        // Germany opened: its two gateways; the second one picked.
        QQuickItem *germany = app.find(QStringLiteral("locationGroup7"));
        const qreal closedHeight = germany->height();
        QVERIFY(app.click(E2eApp::itemUnder(germany, QStringLiteral("locationGroupToggle"))));
        QVERIFY(QTest::qWaitFor([&]() { return germany->height() > closedHeight; }, 5000));
        QVERIFY(QTest::qWaitFor([&]() { return app.visibleTexts().contains(QStringLiteral("de-fra-2")); }, 5000));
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
        QVERIFY(QTest::qWaitFor([&]() { return stack.connectRequests().size() == 2; }, 10000));
        QCOMPARE(stack.connectRequests().last().toString(), QStringLiteral("gate_id=7&gateway_name=de-fra-2"));
        // "Connected" may still be the first session's: wait for the second
        // start itself before the label.
        QVERIFY(QTest::qWaitFor([&]() { return stack.startRequests().size() == 2; }, 10000));
        QVERIFY(app.waitText(QStringLiteral("statusLabel"), QStringLiteral("Connected")));
        QVERIFY(app.waitText(QStringLiteral("locationName"), QStringLiteral("Germany")));
        QCOMPARE(app.location(), QStringLiteral("/home"));

        // The pick is kept: the locations tab shows the gateway ticked.
        QVERIFY(app.click(QStringLiteral("navItem1")));
        QVERIFY(app.waitShown(QStringLiteral("locationGroup7")));
        QVERIFY(second->property("selected").toBool());
    }
};

QTEST_MAIN(TestE2eLocations)
#include "tst_e2e_locations.moc"
