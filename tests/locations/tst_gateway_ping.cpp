// Gateway ping: one address (ports, passes, early return), the slices of
// 16, the measurement rules of the notifier, and the real probe on loopback.

#include "fakes/scripted_probe.h"
#include "locations/gateway_ping.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

using namespace norva;
using namespace norva::test;
using fakes::ScriptedProbe;
using namespace std::chrono_literals;

namespace {

const QString kHost = QStringLiteral("gw.example");

// "a30 r s": the attempts in the order the ping makes them (443, 80, 443,
// 80, ...): aN answers after N ms, r is refused, s never answers.
void scriptAttempts(ScriptedProbe &probe, const QString &host, const QString &script)
{
    // Even positions go to 443 and odd ones to 80. For "s r r s a120 a90", port 443 gets s, r,
    // a120 and port 80 gets r, s, a90, so pass n reads entry n of both queues.
    QList<ScriptedProbe::Attempt> on443;
    QList<ScriptedProbe::Attempt> on80;
    const QStringList tokens = script.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString &token = tokens.at(i);
        // Silent is the starting value, so "s" needs no branch of its own. A mistyped token also
        // ends up as a silent attempt instead of failing the test.
        ScriptedProbe::Attempt attempt = ScriptedProbe::silent();
        if (token.startsWith(u'a'))
            attempt = ScriptedProbe::answer(token.mid(1).toInt());
        else if (token == u"r")
            attempt = ScriptedProbe::refuse();
        (i % 2 == 0 ? on443 : on80).append(attempt);
    }
    probe.script(host, 443, on443);
    probe.script(host, 80, on80);
}

VpnZorudirionState pingStateNamed(const QString &name)
{
    return norva::test::enumNamed<VpnZorudirionState>(name);
}

QString describe(const std::optional<int> &ms)
{
    // No answer turns into a word, which keeps it distinct from a ping of 0 ms, printed as "0".
    return ms ? QString::number(*ms) : QStringLiteral("none");
}

QString describe(const QHash<QString, std::optional<int>> &results)
{
    // QHash iterates in no fixed order, so the parts are sorted as text before joining. The data
    // rows must list their addresses in that order, as in "a.example=30,b.example=none".
    QStringList parts;
    for (auto it = results.begin(); it != results.end(); ++it)
        parts.append(it.key() + u'=' + describe(it.value()));
    parts.sort();
    return parts.join(u',');
}

ServerLocationList locationsWith(const QStringList &addresses)
{
    // The first field of a gateway gets a "-gw" suffix, so it differs from the address. The
    // expected results are keyed by the plain address, and a lookup by the other field would show
    // up as a mismatch.
    ServerLocation location;
    location.id = 1;
    location.name = QStringLiteral("Somewhere");
    for (const QString &address : addresses)
        location.gateways.append({address + QStringLiteral("-gw"), address});
    // A second location repeating the first address: probed once.
    ServerLocation again = location;
    again.id = 2;
    // mid() on an empty list gives an empty list, so with no addresses the function returns two
    // locations without gateways. The "no gateways" row of measurePings relies on this.
    again.gateways = location.gateways.mid(0, 1);
    return {location, again};
}

// A fixed start time makes the age of a measurement depend on nothing but the seconds a test adds
// to it.
const QDateTime kPingT0(QDate(2026, 5, 4), QTime(9, 0));

// A probe that sends ports 443 and 80 to the test's own loopback ports.
class RemappingProbe : public TcpProbe {
public:
    quint16 port443 = 0;
    quint16 port80 = 0;
    // The limit of each attempt instead of the ping's (none: the ping's).
    std::optional<std::chrono::milliseconds> timeLimit;
    QCoro::Task<std::unique_ptr<QTcpSocket>> connect(ScopeGuard owner, QString host, quint16 port,
                                                     std::chrono::milliseconds timeout) override
    {
        // Whatever is not 443 goes to port80. Both ports start at 0 and must be set before the
        // first attempt. The task of the real probe is handed back as it is, so its failures and
        // its cancellation reach the ping unchanged.
        return m_real.connect(std::move(owner), host, port == 443 ? port443 : port80, timeLimit.value_or(timeout));
    }

private:
    QtTcpProbe m_real;
};

// How long the loop is kept busy right after a connection started: far
// longer than a loopback handshake takes on a busy machine.
constexpr int kBusyLoopMs = 2000;
// A probe's limit that a busy machine meets, for tests about what is
// measured rather than about the limit.
constexpr std::chrono::milliseconds kPatientProbeLimit{30000};

// A loopback port that nothing listens on.
quint16 closedPort()
{
    // Listening without a port number lets the system pick a free one. Closing the server again
    // leaves a number where a connection is refused. A return of 0 means that listening failed,
    // which realSocketsOnLoopback checks for.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    // The number has to be read before close(), since a server that is not listening reports port
    // 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

// The tests run on two kinds of time. Those with a ScriptedProbe pass its clock as the stopwatch,
// so their milliseconds are exact and cost no waiting. Those with real sockets measure with
// QElapsedTimer, or check only how an attempt ends, and so compare against wide limits or outcomes
// rather than exact times.
class TestGatewayPing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pingAddress_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("attempts");
        // An answer below 50 ms ends the ping without trying port 80. The attempt count is what
        // proves it, because the result alone would also be 30 if the second port had been tried
        // and stayed silent.
        QTest::newRow("30 ms on 443: one attempt") << kHost << "a30"
                                                   << "30" << 1;
        QTest::newRow("80 ms on 443, 70 on 80") << kHost << "a80 a70"
                                                << "70" << 2;
        QTest::newRow("70 ms on 443, 80 on 80") << kHost << "a70 a80"
                                                << "70" << 2;
        // The boundary is strict: 50 ms on 443 still leads to an attempt on 80, and the smaller of
        // 50 and 60 is reported. The next row, with 49 ms, stops after one attempt.
        QTest::newRow("50 ms is not below 50") << kHost << "a50 a60"
                                               << "50" << 2;
        QTest::newRow("49 ms on 443") << kHost << "a49"
                                      << "49" << 1;
        QTest::newRow("443 refused, 80 in 40") << kHost << "r a40"
                                               << "40" << 2;
        QTest::newRow("443 silent, 80 in 120") << kHost << "s a120"
                                               << "120" << 2;
        // The first pass is s on 443 and r on 80, the second r and s, the third 120 ms and 90 ms.
        // 120 is not below 50, so 80 is tried as well and wins, after six attempts.
        QTest::newRow("only the third pass answers") << kHost << "s r r s a120 a90"
                                                     << "90" << 6;
        // Two failed passes use four attempts. The fifth answers in 20 ms, which is below 50, so
        // the early return applies in a later pass too and the sixth attempt is not made.
        QTest::newRow("third pass, 20 ms on 443") << kHost << "s s r r a20"
                                                  << "20" << 5;
        // One answer is enough to end the passes. In the second pass 443 gives 300 ms and 80 stays
        // silent, so the result is 300 after four attempts, with no third pass in search of a
        // better time.
        QTest::newRow("second pass answers on 443 only") << kHost << "r r a300 s"
                                                         << "300" << 4;
        // Three passes over two ports make six attempts, after which the ping gives up and returns
        // no value.
        QTest::newRow("nothing answers") << kHost << "s s s s s s"
                                         << "none" << 6;
        QTest::newRow("everything refused") << kHost << "r r r r r r"
                                            << "none" << 6;
        QTest::newRow("IPv4 literal") << "192.0.2.10"
                                      << "a30"
                                      << "30" << 1;
        // An IPv6 literal is accepted although it contains colons, while the "host and port" row
        // below is rejected. A colon by itself therefore must not decide whether a host is valid.
        QTest::newRow("IPv6 literal") << "2001:db8::1"
                                      << "a30"
                                      << "30" << 1;
        QTest::newRow("international name") << "gw.münchen.example"
                                            << "a30"
                                            << "30" << 1;
        // An address is a host to connect to and nothing else.
        QTest::newRow("empty") << ""
                               << "a30"
                               << "none" << 0;
        QTest::newRow("blank") << "  "
                               << "a30"
                               << "none" << 0;
        // The text is not trimmed first: a name that would be valid without its leading space is
        // still refused.
        QTest::newRow("padded") << " gw.example"
                                << "a30"
                                << "none" << 0;
        QTest::newRow("URL") << "https://gw.example/"
                             << "a30"
                             << "none" << 0;
        QTest::newRow("host and port") << "gw.example:443"
                                       << "a30"
                                       << "none" << 0;
        QTest::newRow("space inside") << "gw example"
                                      << "a30"
                                      << "none" << 0;
        QTest::newRow("leading hyphen") << "-gw.example"
                                        << "a30"
                                        << "none" << 0;
        QTest::newRow("empty label") << "gw..example"
                                     << "a30"
                                     << "none" << 0;
        QTest::newRow("path") << "gw.example/x"
                              << "a30"
                              << "none" << 0;
        QTest::newRow("user part") << "u@gw.example"
                                   << "a30"
                                   << "none" << 0;
        // 254 letters without a dot exceed both DNS limits, 253 characters for a whole name and 63
        // for one label, so the row passes whichever of the two the check applies.
        QTest::newRow("too long") << QString(254, u'a') << "a30"
                                  << "none" << 0;
    }
    void pingAddress()
    {
        QFETCH(QString, host);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(int, attempts);
        auto probe = std::make_shared<ScriptedProbe>();
        // The answer is scripted for the invalid hosts too. For those rows "none" with 0 attempts
        // shows that the host was turned down before the probe was asked, not that the probe had
        // nothing to answer.
        scriptAttempts(*probe, host, script);
        const std::optional<int> result = runTask(norva::pingAddress(m_owner.guard(), probe, host, probe->clock()));
        QCOMPARE(describe(result), expected);
        QCOMPARE(probe->attempts().size(), attempts);
        QCOMPARE(probe->open(), 0); // every socket aborted and gone
        // The ports alternate, 443 first.
        for (qsizetype i = 0; i < probe->attempts().size(); ++i)
            QVERIFY2(probe->attempts().at(i).contains(QLatin1String(i % 2 == 0 ? ":443@" : ":80@")),
                     qPrintable(probe->attempts().join(u' ')));
    }

    void failedPassesCostTheirTimeOuts()
    {
        // Two silent passes: four time-outs of 600 ms before the third pass.
        auto probe = std::make_shared<ScriptedProbe>();
        scriptAttempts(*probe, kHost, QStringLiteral("s s s s a120 a90"));
        QCOMPARE(describe(runTask(norva::pingAddress(m_owner.guard(), probe, kHost, probe->clock()))),
                 QStringLiteral("90"));
        // Entries read host:port@start time. The ports are tried one after the other, so four
        // time-outs put the fifth attempt at 4 x 600 = 2400 ms, and its answer after 120 ms puts
        // the sixth at 2520.
        QCOMPARE(probe->attempts().at(4), QStringLiteral("gw.example:443@2400"));
        QCOMPARE(probe->attempts().at(5), QStringLiteral("gw.example:80@2520"));
    }

    void pingAllProbesSixteenAtATime()
    {
        // Twenty addresses make one full slice of 16 and a rest of 4. The fastest answer takes 60
        // ms, above the limit for the early return, so port 80 is tried for all of them and counts
        // towards the length of a slice.
        auto probe = std::make_shared<ScriptedProbe>();
        QStringList addresses;
        for (int i = 0; i < 20; ++i) {
            const QString address = QStringLiteral("10.0.0.%1").arg(i + 1);
            addresses.append(address);
            // 443 answers in 60 + 5i ms, 80 is refused at once: two attempts each.
            scriptAttempts(*probe, address, QStringLiteral("a%1 r").arg(60 + 5 * i));
        }
        const QList<PingPair> pairs = runTask(pingAll(m_owner.guard(), probe, addresses, probe->clock()));

        QCOMPARE(pairs.size(), 20);
        for (int i = 0; i < 20; ++i) {
            // Results are matched by index: pingAll returns one pair per address, in the order of
            // its input.
            QCOMPARE(pairs.at(i).first, addresses.at(i));
            QCOMPARE(describe(pairs.at(i).second), QString::number(60 + 5 * i));
        }
        // A peak of exactly 16 proves two things: the addresses of a slice are probed at the same
        // time, and the second slice does not overlap the first.
        QCOMPARE(probe->peakOpen(), 16);
        QCOMPARE(probe->open(), 0);
        // The first slice starts together; the last 4 only once the slowest
        // of the first slice (136 ms) has finished.
        for (int i = 0; i < 20; ++i) {
            // The colon belongs to the filter. Without it the address ending in 1 would also match
            // those ending in 10 to 19. The last address of the first slice answers after 60 + 5 x
            // 15 = 135 ms, and the next slice waits for its attempt on 80 as well.
            const QString first = probe->attempts().filter(addresses.at(i) + u':').first();
            QCOMPARE(first, QStringLiteral("%1:443@%2").arg(addresses.at(i)).arg(i < 16 ? 0 : 136));
        }
    }

    void pingAllOfNothing()
    {
        auto probe = std::make_shared<ScriptedProbe>();
        QVERIFY(runTask(pingAll(m_owner.guard(), probe, {}, probe->clock())).isEmpty());
        QCOMPARE(probe->attempts().size(), 0);
    }

    void signalLevel_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("level");
        // The rows sit on both sides of each limit: up to 100 ms is high, 101 to 200 is mid, and
        // 201 is already low.
        QTest::newRow("0") << 0 << int(NorvaSignalLevel::high);
        QTest::newRow("100") << 100 << int(NorvaSignalLevel::high);
        QTest::newRow("101") << 101 << int(NorvaSignalLevel::mid);
        QTest::newRow("200") << 200 << int(NorvaSignalLevel::mid);
        QTest::newRow("201") << 201 << int(NorvaSignalLevel::low);
    }
    void signalLevel()
    {
        QFETCH(int, ms);
        QFETCH(int, level);
        QCOMPARE(int(signalLevelFor(ms)), level);
    }

    void measurePings_data()
    {
        // A first measurement of a and b (a: 30 ms, b: no answer) at T0 when
        // `prior`; then the clock moves `advance` s and the call under test
        // measures `addresses` in `state`, with `during` happening meanwhile.
        QTest::addColumn<bool>("prior");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<int>("advance");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("during");
        QTest::addColumn<bool>("probed");
        QTest::addColumn<QString>("results");
        QTest::addColumn<bool>("stored"); // lastMeasuredAt moved to the call's time
        QTest::addColumn<bool>("throws");

        const QStringList ab{"a.example", "b.example"};
        const QStringList abc{"a.example", "b.example", "c.example"};
        const QString before = QStringLiteral("a.example=30,b.example=none");
        QTest::newRow("first measurement") << false << ab << 0 << "disconnected"
                                           << "" << true << before << true << false;
        QTest::newRow("no gateways") << false << QStringList() << 0 << "disconnected"
                                     << "" << false << "" << false << false;
        QTest::newRow("connected") << false << ab << 0 << "connected"
                                   << "" << false << "" << false << false;
        // The new address c would call for a measurement, but the connection state takes
        // precedence: nothing is probed and the earlier results stay visible.
        QTest::newRow("connecting keeps old results") << true << abc << 0 << "connecting"
                                                      << "" << false << before << false << false;
        // 899 s is the last whole second at which results count as fresh. The "15 minutes old"
        // row, at 900 s, measures again.
        QTest::newRow("fresh and complete") << true << ab << 899 << "disconnected"
                                            << "" << false << before << false << false;
        // Freshness asks whether the wanted addresses all have a result. The list shrank to a,
        // which has one, so nothing is probed, and the result of b is kept as well.
        QTest::newRow("fresh, fewer addresses") << true << QStringList{"a.example"} << 60 << "disconnected"
                                                << "" << false << before << false << false;
        QTest::newRow("15 minutes old") << true << ab << 900 << "disconnected"
                                        << "" << true << before << true << false;
        // One missing address makes the notifier measure the whole list again, not just c. The
        // check on the attempts for a at the end of measurePings expects a second one here.
        QTest::newRow("a new address within 15 minutes")
            << true << abc << 60 << "disconnected"
            << "" << true << "a.example=30,b.example=none,c.example=45" << true << false;
        // A finished measurement replaces the results instead of merging into them, so a and b are
        // gone once c alone has been measured.
        QTest::newRow("an address left the list") << true << QStringList{"c.example"} << 900 << "disconnected"
                                                  << "" << true << "c.example=45" << true << false;
        QTest::newRow("connected during the measurement") << false << ab << 0 << "disconnected"
                                                          << "connect" << true << "" << false << false;
        // Here the state reads as disconnected again by the time the measurement could end. The
        // times may have been taken across a connection, so the change itself must cause the drop,
        // and results and time stay as they were.
        QTest::newRow("connected and back during the measurement") << true << abc << 60 << "disconnected"
                                                                   << "flap" << true << before << false << false;
        // The exception of the probe dependency reaches the caller. By then the notifier has
        // already shown itself as measuring, so it must also clear that flag on this path and keep
        // the old results.
        QTest::newRow("probe unavailable") << true << abc << 60 << "disconnected"
                                           << "probeError" << false << before << false << true;
    }
    void measurePings()
    {
        QFETCH(bool, prior);
        QFETCH(QStringList, addresses);
        QFETCH(int, advance);
        QFETCH(QString, state);
        QFETCH(QString, during);
        QFETCH(bool, probed);
        QFETCH(QString, results);
        QFETCH(bool, stored);
        QFETCH(bool, throws);

        // In the script for a below, tokens 0 and 2 are the answers on 443 for the prior call and
        // the call under test. The s between them only fills the place of port 80, which is not
        // reached after an answer of 30 ms.
        auto probe = std::make_shared<ScriptedProbe>();
        // a answers on 443 in 30 ms every time, b never, c in 45 ms.
        scriptAttempts(*probe, QStringLiteral("a.example"), QStringLiteral("a30 s a30"));
        scriptAttempts(*probe, QStringLiteral("c.example"), QStringLiteral("a45"));
        // The state and the time are shared with the dependency lambdas, so changing them through
        // the pointer takes effect in a notifier that already exists, even in the middle of a
        // measurement.
        auto connection = std::make_shared<VpnZorudirionState>(VpnZorudirionState::disconnected);
        auto now = std::make_shared<QDateTime>(kPingT0);
        bool probeFails = false;
        PingNotifier::Dependencies deps;
        deps.zorudirionState = [connection]() { return *connection; };
        deps.probe = [probe, &probeFails]() -> std::shared_ptr<TcpProbe> {
            if (probeFails)
                throw std::runtime_error("no probe");
            return probe;
        };
        deps.clock = [now]() { return *now; };
        // Two separate clocks: deps.clock gives the date that decides how old results are, the
        // stopwatch times the pings. Moving the date by 900 s therefore leaves the measured
        // milliseconds alone.
        deps.stopwatch = probe->clock();
        PingNotifier notifier(deps);

        if (prior) {
            runTask(notifier.measurePings(locationsWith({"a.example", "b.example"})));
            QCOMPARE(describe(notifier.state().results), QStringLiteral("a.example=30,b.example=none"));
            QCOMPARE(notifier.lastMeasuredAt(), std::optional<QDateTime>(kPingT0));
        }
        // Read after the optional first measurement, so it is T0 or empty. Rows that store nothing
        // must end with this same value.
        const std::optional<QDateTime> measuredBefore = notifier.lastMeasuredAt();
        *now = now->addSecs(advance);
        *connection = pingStateNamed(state);
        probeFails = during == u"probeError";
        // Installed after the prior measurement, so it acts in the call under test. The flag
        // limits it to the first attempt, while the measurement is still running.
        probe->onAttempt = [&, done = false](const QString &, quint16) mutable {
            if (done)
                return;
            done = true;
            if (during == u"connect") {
                *connection = VpnZorudirionState::connecting;
                // The state is changed before the notifier is told, so it finds the new value if
                // it reads the state in response.
                notifier.noteZorudirionStateChanged();
            } else if (during == u"flap") {
                // Two notifications stand for leaving and coming back. The state itself is not
                // touched, so the notifier can learn of the change from these calls alone.
                notifier.noteZorudirionStateChanged();
                notifier.noteZorudirionStateChanged();
            }
        };
        const qsizetype attemptsBefore = probe->attempts().size();
        bool sawMeasuring = false;
        connect(&notifier, &PingNotifier::resultsChanged, this, [&]() { sawMeasuring |= notifier.measuring(); });

        bool thrown = false;
        try {
            runTask(notifier.measurePings(addresses.isEmpty() ? locationsWith({}) : locationsWith(addresses)));
        } catch (const std::runtime_error &) {
            thrown = true;
        }
        QCOMPARE(thrown, throws);
        QCOMPARE(probe->attempts().size() > attemptsBefore, probed);
        // Calls that are declined must not even flicker: the flag shows up when something was
        // probed or when the probe could not be had, and in no other row.
        QCOMPARE(sawMeasuring, probed || throws);
        QCOMPARE(notifier.measuring(), false);
        QCOMPARE(describe(notifier.state().results), results);
        QCOMPARE(notifier.lastMeasuredAt(), stored ? std::optional<QDateTime>(*now) : measuredBefore);
        // The second location repeats address a, and an answer of 30 ms takes a single attempt.
        // The total is thus 1, or 2 with the prior measurement; probing the duplicate as well
        // would raise it.
        if (probed && addresses.contains(u"a.example"))
            QCOMPARE(probe->attemptsOn(QStringLiteral("a.example")), (prior ? 2 : 1)); // measured once per call
    }

    void slicesShowAsTheyFinish_data()
    {
        QTest::addColumn<bool>("dropped"); // connected once the first slice showed
        QTest::newRow("kept") << false;
        QTest::newRow("connected after the first slice") << true;
    }
    // A long list fills in slice by slice; a measurement that is dropped
    // puts back what was shown before it.
    void slicesShowAsTheyFinish()
    {
        QFETCH(bool, dropped);
        auto probe = std::make_shared<ScriptedProbe>();
        QStringList addresses;
        for (int i = 0; i < 20; ++i) {
            addresses.append(QStringLiteral("10.0.0.%1").arg(i + 1));
            scriptAttempts(*probe, addresses.last(), QStringLiteral("a30 a30"));
        }
        auto connection = std::make_shared<VpnZorudirionState>(VpnZorudirionState::disconnected);
        PingNotifier::Dependencies deps;
        deps.zorudirionState = [connection]() { return *connection; };
        deps.probe = [probe]() -> std::shared_ptr<TcpProbe> { return probe; };
        deps.clock = []() { return kPingT0; };
        deps.stopwatch = probe->clock();
        PingNotifier notifier(deps);
        // One known result gives the later call something to show at its start and something to
        // restore. That call still measures at the same T0, because 19 of its addresses have no
        // result yet.
        runTask(notifier.measurePings(locationsWith(addresses.mid(0, 1))));
        QCOMPARE(describe(notifier.state().results), QStringLiteral("10.0.0.1=30"));

        QStringList seen; // "measuring:count" of each state shown
        connect(&notifier, &PingNotifier::resultsChanged, this, [&]() {
            seen.append(QStringLiteral("%1:%2").arg(notifier.measuring()).arg(notifier.state().results.size()));
            // The connection changes from inside the notifier's own signal, so the notifier must
            // cope with being called back while it is still announcing the first slice.
            if (dropped && notifier.measuring() && notifier.state().results.size() == 16) {
                *connection = VpnZorudirionState::connecting;
                notifier.noteZorudirionStateChanged();
            }
        });
        runTask(notifier.measurePings(locationsWith(addresses)));
        if (dropped) {
            // The old result while measuring, then the first 16, then the old one again with
            // measuring off. The 16 partial results are withdrawn, and no state with 20 appears.
            QCOMPARE(seen, (QStringList{"1:1", "1:16", "0:1"}));
            QCOMPARE(describe(notifier.state().results), QStringLiteral("10.0.0.1=30"));
        } else {
            // The flag prints as 1 or 0. The old result stays up until the first slice replaces
            // it, the second slice fills the list to 20, and a last change only clears the flag.
            QCOMPARE(seen, (QStringList{"1:1", "1:16", "1:20", "0:20"}));
            QCOMPARE(notifier.state().results.size(), 20);
        }
    }

    void aSecondCallWhileMeasuringReturnsAtOnce()
    {
        auto probe = std::make_shared<ScriptedProbe>();
        scriptAttempts(*probe, QStringLiteral("a.example"), QStringLiteral("a80 a90"));
        PingNotifier::Dependencies deps;
        deps.zorudirionState = []() { return VpnZorudirionState::disconnected; };
        deps.probe = [probe]() -> std::shared_ptr<TcpProbe> { return probe; };
        deps.clock = []() { return kPingT0; };
        deps.stopwatch = probe->clock();
        PingNotifier notifier(deps);
        const ServerLocationList list = locationsWith({"a.example"});
        // A QCoro task starts running when it is called, up to its first suspension. That is why
        // the notifier is already measuring on the next line, before the event loop has run.
        auto first = notifier.measurePings(list);
        QVERIFY(notifier.measuring());
        runTask(notifier.measurePings(list)); // not queued: returns while the first runs
        QVERIFY(notifier.measuring());
        runTask(std::move(first));
        QCOMPARE(describe(notifier.state().results), QStringLiteral("a.example=80"));
        // Two attempts are those of the first call alone, since 80 ms is not below 50 and port 80
        // follows. The second call added none.
        QCOMPARE(probe->attempts().size(), 2);
    }

    void realSocketsOnLoopback_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("listening on 80") << true;
        QTest::newRow("closed") << false;
    }
    void realSocketsOnLoopback()
    {
        QFETCH(bool, listening);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The sockets are children of the server and are deleted with it, so the list holds plain
        // pointers that stay usable until the end of the test.
        QList<QTcpSocket *> accepted;
        connect(&server, &QTcpServer::newConnection, this, [&]() {
            while (QTcpSocket *socket = server.nextPendingConnection())
                accepted.append(socket);
        });
        auto probe = std::make_shared<RemappingProbe>();
        // 443 leads to a port that refuses in both rows, so an answer has to come through the
        // attempt on port 80.
        probe->port443 = closedPort();
        probe->port80 = listening ? server.serverPort() : closedPort();
        probe->timeLimit = kPatientProbeLimit;
        QVERIFY(probe->port443 != 0 && probe->port80 != 0);

        QElapsedTimer stopwatch;
        stopwatch.start();
        const std::optional<int> result = runTask(norva::pingAddress(
            m_owner.guard(), probe, QStringLiteral("127.0.0.1"), [&stopwatch]() { return stopwatch.elapsed(); }));
        QCOMPARE(result.has_value(), listening);
        if (!listening)
            return;
        QVERIFY(*result >= 0 && *result <= kPatientProbeLimit.count());
        // The probe connected once, sent nothing and went away at once.
        QTRY_COMPARE(accepted.size(), 1);
        QTcpSocket *peer = accepted.first();
        // Waits for either outcome, the peer gone or data arriving. Unexpected data thus fails the
        // comparison below at once instead of running into a time-out here.
        QTRY_VERIFY(peer->state() == QAbstractSocket::UnconnectedState || peer->bytesAvailable() > 0);
        QCOMPARE(peer->readAll(), QByteArray());
    }

    // The time is that of the TCP handshake, not of the wait until the event
    // loop hears of it: a loop kept busy (a heavy frame, a long list being
    // built) right after the connection started must not show in the time.
    void aBusyEventLoopIsNotPartOfTheTime()
    {
        // The real probe; the loop is kept busy right after each connection
        // has started, before the loop could hear of it.
        struct BusyAfterConnect : TcpProbe {
            quint16 port = 0;
            QtTcpProbe real;
            QCoro::Task<std::unique_ptr<QTcpSocket>> connect(ScopeGuard owner, QString host, quint16,
                                                             std::chrono::milliseconds) override
            {
                // The call starts the connection right away, and the task is kept aside so that
                // the sleep falls between start and wake-up. The longer limit replaces the ping's
                // own, because 2000 ms of blocking would outlast its 600 ms.
                QCoro::Task<std::unique_ptr<QTcpSocket>> started = real.connect(std::move(owner), host, port,
                                                                                kPatientProbeLimit);
                // Blocked as by a heavy frame, without spinning a core.
                QThread::msleep(kBusyLoopMs);
                co_return co_await std::move(started);
            }
        };
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        auto probe = std::make_shared<BusyAfterConnect>();
        probe->port = server.serverPort();
        QElapsedTimer stopwatch;
        stopwatch.start();
        const std::optional<int> result = runTask(norva::pingAddress(
            m_owner.guard(), probe, QStringLiteral("127.0.0.1"), [&stopwatch]() { return stopwatch.elapsed(); }));
        QVERIFY(result.has_value());
        // A time taken when the loop hears of the connection would include the sleep and come to
        // at least 2000 ms. Anything below that shows that the moment of the handshake was used.
        QVERIFY2(*result < kBusyLoopMs, qPrintable(QString::number(*result)));
    }

    // The real probe's wait is woken by its own socket and timer: once the
    // owner goes it ends at once with TaskCancelled, the socket aborted,
    // rather than wait for a wake-up nobody will deliver after the loop stops.
    void realProbeEndsWithItsOwner()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QtTcpProbe probe;
        // Held by pointer so that the scope can be destroyed while the probe is still waiting.
        auto owner = std::make_unique<TaskScope>();
        std::optional<QString> outcome;
        spawnDetached(QStringLiteral("probe"), [&]() -> QCoro::Task<> {
            try {
                co_await probe.connect(owner->guard(), QStringLiteral("127.0.0.1"), server.serverPort(), 600ms);
                outcome = QStringLiteral("connected");
            } catch (const TaskCancelled &) {
                outcome = QStringLiteral("cancelled");
            } catch (const ProbeFailed &) {
                outcome = QStringLiteral("failed");
            }
        });
        QVERIFY(!outcome); // the loop has not run: nothing was heard yet
        // The outcome is checked straight afterwards with no turn of the event loop in between, so
        // destroying the scope must itself resume the waiting probe and let it finish.
        owner.reset();
        QCOMPARE(outcome, std::optional<QString>(QStringLiteral("cancelled")));
        // A pass that ends with its owner does not try the next port.
        auto remapped = std::make_shared<RemappingProbe>();
        remapped->port443 = closedPort();
        remapped->port80 = server.serverPort();
        // The scope is closed before the ping begins. TaskCancelled has to pass through
        // pingAddress to the caller; treated like a failed attempt, it would lead on to port 80,
        // where this time a server is listening.
        TaskScope closed;
        closed.close();
        QVERIFY_THROWS_EXCEPTION(TaskCancelled,
                                 runTask(norva::pingAddress(closed.guard(), remapped, QStringLiteral("127.0.0.1"),
                                                            []() { return qint64(0); })));
        QVERIFY(!server.hasPendingConnections());
    }

    void realProbeRefusesWhatIsNoHost()
    {
        // The probe checks the host for itself, apart from the check in pingAddress, and reports a
        // bad one as ProbeFailed, the same type that its callers handle for a failed connection.
        QtTcpProbe probe;
        QVERIFY_THROWS_EXCEPTION(ProbeFailed, runTask(probe.connect(m_owner.guard(), QString(), 443, 600ms)));
        QVERIFY_THROWS_EXCEPTION(
            ProbeFailed, runTask(probe.connect(m_owner.guard(), QStringLiteral("https://x.example/"), 443, 600ms)));
    }

private:
    // The owner of the pings the tests start; open for the whole run.
    TaskScope m_owner;
};

NORVA_TEST_GUILESS_MAIN(TestGatewayPing)
#include "tst_gateway_ping.moc"
