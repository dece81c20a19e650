// The local service stack as the client meets it: location names in the
// language the client asks for, the client's own flags, and gateways that
// answer a ping (all but one).

#include "fakes/demo_stack.h"
#include "locations/gateway_ping.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace norva;
using norva::fakes::DemoStack;

namespace {

// The real probe with a time limit a busy machine meets: this test is about
// who answers, not about the ping's limit.
struct PatientTcpProbe : TcpProbe {
    // Does the actual connecting; this type changes nothing but the limit.
    QtTcpProbe real;
    // The caller's limit is left unnamed and dropped, and 30 seconds go to the real probe instead.
    // The other arguments arrive by value and are moved on.
    QCoro::Task<std::unique_ptr<QTcpSocket>> connect(ScopeGuard owner, QString host, quint16 port,
                                                     std::chrono::milliseconds) override
    {
        return real.connect(std::move(owner), std::move(host), port, std::chrono::seconds(30));
    }
};

// `status` is 0 when no HTTP answer came, for example after a failed TLS handshake or a timeout,
// so comparing it with 200 also catches a broken connection.
struct Reply {
    int status = 0;
    QByteArray body;
};

// A blocking request: it runs the event loop until the answer is complete or ten seconds have
// passed. Each call has its own network manager, so no connection or cache is carried over between
// requests.
Reply get(DemoStack &stack, const QString &url, const QByteArray &acceptLanguage = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // This replaces the list of authorities instead of adding to it, so only a certificate issued
    // by the stack's own authority is accepted. It is set on the request, and the process's
    // default configuration stays as it was.
    tls.setCaCertificates({stack.ca()});
    request.setSslConfiguration(tls);
    request.setRawHeader("X-Access-Key", DemoStack::kDemoAccessKey);
    if (!acceptLanguage.isEmpty())
        request.setRawHeader("Accept-Language", acceptLanguage);
    QNetworkReply *reply = network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The spy exists before this check, and no events are handled in between, so the signal cannot
    // slip through. Without the check, a reply that had already finished would cost the full ten
    // seconds.
    if (!reply->isFinished())
        finished.wait(10000);
    Reply out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    // Deleted here while its manager, which is also its parent, still exists.
    delete reply;
    return out;
}

// A file that cannot be opened gives an empty array, so callers must rule out an empty result
// before they compare with it.
QByteArray asset(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDemoStack : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Names answer in the language of the request, as a real backend does.
    void locationNamesFollowAcceptLanguage_data()
    {
        QTest::addColumn<QByteArray>("acceptLanguage");
        QTest::addColumn<QString>("germany");
        QTest::addColumn<QString>("best");
        QTest::newRow("de") << QByteArray("de") << "Deutschland"
                            << "Bester Server";
        QTest::newRow("en") << QByteArray("en") << "Germany"
                            << "Best server";
        // A region without names of its own falls back to its language: "es-419" is answered as
        // "es".
        QTest::newRow("es with region") << QByteArray("es-419") << "Alemania"
                                        << "Mejor servidor";
        QTest::newRow("fr in a list") << QByteArray("fr-CH, fr;q=0.9, en;q=0.8") << "Allemagne"
                                      << "Meilleur serveur";
        QTest::newRow("ru") << QByteArray("ru") << "Германия"
                            << "Лучший сервер";
        QTest::newRow("zh") << QByteArray("zh") << "德国"
                            << "最佳服务器";
        // "pt" is preferred but has no names, so the next entry wins despite its lower weight.
        // English is the answer only when no entry matches, as in the next row.
        QTest::newRow("unknown first, then ru") << QByteArray("pt, ru;q=0.5") << "Германия"
                                                << "Лучший сервер";
        QTest::newRow("unknown") << QByteArray("ja") << "Germany"
                                 << "Best server";
        QTest::newRow("none") << QByteArray() << "Germany"
                              << "Best server";
    }
    void locationNamesFollowAcceptLanguage()
    {
        QFETCH(QByteArray, acceptLanguage);
        QFETCH(QString, germany);
        QFETCH(QString, best);
        DemoStack stack;
        stack.start();
        const Reply reply = get(stack, stack.apiBaseUrl() + QStringLiteral("public/connection/list"), acceptLanguage);
        QCOMPARE(reply.status, 200);
        const auto list = nlohmann::json::parse(reply.body.toStdString())["response"];
        // Keyed by id, so the order of the list does not matter. A missing id yields an empty
        // string from value() and fails the comparison instead of crashing.
        QMap<int, QString> names;
        for (const auto &entry : list)
            names.insert(entry["id"].get<int>(), QString::fromStdString(entry["name"].get<std::string>()));
        QCOMPARE(names.value(7), germany);
        QCOMPARE(names.value(DemoStack::kBestServerId), best);
    }

    // The flags are the client's own assets, byte for byte.
    void servesTheClientsOwnFlags_data()
    {
        QTest::addColumn<QString>("code");
        for (const char *code : {"de", "nl", "fi", "us"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void servesTheClientsOwnFlags()
    {
        QFETCH(QString, code);
        DemoStack stack;
        stack.start();
        const QByteArray own = asset(QStringLiteral(":/assets/flags/%1.svg").arg(code));
        // Without this, a missing asset would equal an empty reply body.
        QVERIFY(!own.isEmpty());
        const Reply reply = get(stack, stack.ipCheckUrl() + QStringLiteral("/flags/%1.svg").arg(code));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, own);
        // "%2F" is an encoded slash, so the name decodes to "../x.svg", a path out of the flags
        // folder; it must be answered with 404.
        QCOMPARE(get(stack, stack.ipCheckUrl() + QStringLiteral("/flags/..%2Fx.svg")).status, 404);
    }

    // Every gateway but one answers the client's own ping with a time.
    void gatewaysAnswerPingsButOne()
    {
        DemoStack::Options options;
        options.gatewayListeners = true;
        DemoStack stack(options);
        stack.start();
        for (const QString &failure : stack.gatewayListenFailures()) {
            // An address already in use has another listener behind it that can still accept the
            // connection, so the test goes on. Any other failure means that this machine does not
            // allow the listeners, and the test is skipped.
            if (!failure.contains(QLatin1String("in use")))
                QSKIP(qPrintable(QStringLiteral("no listener allowed here: ") + failure));
        }
        const Reply reply = get(stack, stack.apiBaseUrl() + QStringLiteral("public/connection/list"));
        QCOMPARE(reply.status, 200);
        QStringList reachable;
        QString unreachable;
        const auto list = nlohmann::json::parse(reply.body.toStdString())["response"];
        for (const auto &entry : list) {
            for (const auto &gateway : entry["gateways"]) {
                const QString address = QString::fromStdString(gateway["address"].get<std::string>());
                // Sorted by the gateway's name, while the pings and their results go by address.
                if (gateway["name"].get<std::string>() == DemoStack::kUnreachableGateway)
                    unreachable = address;
                else
                    reachable.append(address);
            }
        }
        QVERIFY(!unreachable.isEmpty());
        // Eight that answer and one that does not: nine gateways over all locations. A change to
        // the demo list has to be matched here.
        QCOMPARE(reachable.size(), 8);
        QElapsedTimer stopwatch;
        stopwatch.start();
        // The lambda holds a copy of the started stopwatch; the copy keeps the same starting
        // point, so all readings share one time base.
        const PingClock clock = [stopwatch]() { return stopwatch.elapsed(); };
        const auto probe = std::make_shared<PatientTcpProbe>();
        const TaskScope scope;
        // The overall limit is well above the 30 seconds a single connection may take, so the
        // silent gateway can run into its own limit and still be reported.
        const QList<PingPair> results = test::runTask(
            pingAll(scope.guard(), probe, reachable + QStringList{unreachable}, clock), std::chrono::seconds(120));
        // Compares two truths: a reachable address must have a time, and the unreachable one must
        // have none. The address is the failure message.
        for (const auto &[address, time] : results)
            QVERIFY2(time.has_value() == (address != unreachable), qPrintable(address));
    }
};

NORVA_TEST_MAIN(TestDemoStack)
#include "tst_demo_stack.moc"
