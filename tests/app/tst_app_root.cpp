// The composition root's wiring: the tunnel service's log lines reach the
// app log at their level, redacted.

#include "app/app_root.h"
#include "core/app_logger.h"
#include "core/redactor.h"
#include "engine/simulated_vpn_engine.h"
#include "support/test_main.h"

#include <QTest>

using namespace norva;

class TestAppRoot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void engineLogLinesReachTheLogRedacted_data()
    {
        QTest::addColumn<EngineLogLevel>("engineLevel");
        QTest::addColumn<LogLevel>("logLevel");
        QTest::newRow("debug") << EngineLogLevel::debug << LogLevel::debug;
        QTest::newRow("info") << EngineLogLevel::info << LogLevel::info;
        QTest::newRow("warning") << EngineLogLevel::warning << LogLevel::warning;
        QTest::newRow("error") << EngineLogLevel::error << LogLevel::error;
    }
    void engineLogLinesReachTheLogRedacted()
    {
        QFETCH(EngineLogLevel, engineLevel);
        QFETCH(LogLevel, logLevel);
        auto logger = createAppLogger(std::make_shared<Redactor>());
        auto engine = std::make_shared<SimulatedVpnEngine>();
        forwardEngineLogs(logger, engine);

        Q_EMIT engine->logStream(LogLine{QDateTime::currentDateTime(), engineLevel,
                                         QStringLiteral("outbound to 203.0.113.7:443 failed")});
        QCOMPARE(logger->history().size(), size_t(1));
        const LogEntry &entry = logger->history().back();
        QCOMPARE(entry.level, logLevel);
        QVERIFY(!entry.message.contains(QStringLiteral("203.0.113.7")));
        QVERIFY(entry.message.startsWith(QStringLiteral("outbound to ")));
        QVERIFY(!entry.stackTrace);
    }
};

NORVA_TEST_GUILESS_MAIN(TestAppRoot)
#include "tst_app_root.moc"
