// fake-tunnel-service: the test double of the tunnel service, run by hand.
//
//   fake-tunnel-service [--program-data DIR] [--port N] [--token TEXT]
//                       [--stats-ms N] [--connect-ms N] [--log-ms N]
//                       [--answer-delay-ms N] [--tunnel-up]
//
// Writes "DIR/Norva Zorudir/endpoint.json" (DIR defaults to the
// "ProgramData" variable, else a new temporary folder) and serves until
// interrupted. Start the client with the same ProgramData value.

#include "fakes/fake_tunnel_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTextStream>

using namespace norva::fakes;

// Sets up the service from the options, starts it and hands over to the event loop, which drives
// every answer, event and timer. The settings are applied before `start`, since that call writes
// the token to the endpoint file. Returns 1 when the service cannot start.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in for the local tunnel service"));
    parser.addHelpOption();
    const QCommandLineOption rootOption(QStringLiteral("program-data"),
                                        QStringLiteral("Program-data root (default: $ProgramData)"),
                                        QStringLiteral("dir"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port (default: any)"),
                                        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption tokenOption(QStringLiteral("token"), QStringLiteral("Token (default: random)"),
                                         QStringLiteral("text"));
    // The defaults here differ from the class's zeros: stats come every second, and after a start
    // the tunnel stays in state 1 for 800 ms, long enough to watch the client connecting.
    const QCommandLineOption statsOption(QStringLiteral("stats-ms"),
                                         QStringLiteral("Stats event interval while connected"), QStringLiteral("n"),
                                         QStringLiteral("1000"));
    const QCommandLineOption connectOption(QStringLiteral("connect-ms"),
                                           QStringLiteral("Time from connecting to connected"), QStringLiteral("n"),
                                           QStringLiteral("800"));
    const QCommandLineOption logOption(QStringLiteral("log-ms"), QStringLiteral("Log event interval (0: off)"),
                                       QStringLiteral("n"), QStringLiteral("5000"));
    const QCommandLineOption delayOption(QStringLiteral("answer-delay-ms"),
                                         QStringLiteral("Delay of every answer but the hello's (a busy service)"),
                                         QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption upOption(QStringLiteral("tunnel-up"),
                                      QStringLiteral("Start with the tunnel already running"));
    parser.addOptions(
        {rootOption, portOption, tokenOption, statsOption, connectOption, logOption, delayOption, upOption});
    // Prints the help or an error and exits the process by itself for `--help` or an unknown
    // option.
    parser.process(app);

    // Declared at this level so that the folder lasts until `main` returns; its destructor then
    // removes it with its contents.
    QTemporaryDir temporary;
    QString root = parser.value(rootOption);
    // An empty value counts as not given, so the order is the option, then the environment
    // variable, then the temporary folder.
    if (root.isEmpty())
        root = qEnvironmentVariable("ProgramData");
    if (root.isEmpty())
        root = temporary.path();

    FakeTunnelService service(root);
    if (parser.isSet(tokenOption))
        service.setToken(parser.value(tokenOption));
    // `toInt` gives 0 for text that is not a number, which here means no stats events, no
    // connecting time and no added delay.
    service.statsInterval = std::chrono::milliseconds(parser.value(statsOption).toInt());
    service.connectDelay = std::chrono::milliseconds(parser.value(connectOption).toInt());
    service.answerDelay = std::chrono::milliseconds(parser.value(delayOption).toInt());
    if (parser.isSet(upOption)) {
        // The fields are set directly, without `setTunnelState`, so no event is sent; a client
        // learns of the running tunnel by asking for the status.
        service.tunnelState = 2;
        service.connectedSince = QDateTime::currentMSecsSinceEpoch();
    }
    // Port 0, also the result for text that is not a number, lets the system choose a free one.
    if (!service.start(quint16(parser.value(portOption).toUInt()))) {
        QTextStream(stderr) << "cannot listen or write " << service.endpointFile() << '\n';
        return 1;
    }
    // Connecting after `start` misses nothing, because sockets are served only once `app.exec()`
    // runs.
    QObject::connect(&service, &FakeTunnelService::lineReceived, &app, [](const QString &line) {
        // Requests carry the token and the tunnel configuration: show only their method.
        const Json request = Json::parse(line.toStdString(), nullptr, false);
        const QString method = request.is_object() && request.contains("method") && request["method"].is_string()
                                   ? QString::fromStdString(request["method"].get<std::string>())
                                   : QStringLiteral("(not a request)");
        QTextStream(stdout) << "received " << method << Qt::endl;
    });

    QTimer logTimer;
    const int logMs = parser.value(logOption).toInt();
    // Log events go to all connected clients whatever the tunnel state, even before their hello.
    QObject::connect(&logTimer, &QTimer::timeout, &service, [&service]() {
        service.sendEvent(Json{{"type", "log"}, {"level", 4}, {"message", "fake core is alive"}});
    });
    // Zero, a negative number or text that is not a number leaves the timer stopped.
    if (logMs > 0)
        logTimer.start(logMs);

    // `port()` gives the port really in use, which matters when 0 was asked for. `Qt::endl`
    // flushes, so the line shows at once even through a pipe.
    QTextStream(stdout) << "listening on 127.0.0.1:" << service.port() << ", endpoint file " << service.endpointFile()
                        << Qt::endl;
    return app.exec();
}
