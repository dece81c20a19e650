// norva-demo-stack: the local service stack (demo_stack.h) on loopback,
// serving until interrupted (SIGINT, SIGTERM, SIGHUP).
//
//   norva-demo-stack [--state DIR] [--port N] [--update-offer] [--prepare]
//
// DIR keeps the certificates (made once, reused while valid) and the tunnel
// service's program-data folder; a temporary folder removed at exit when
// not given. It prints what a client build needs, one "name value" per
// line, then "ready". The demo's gateways listen on 443 and 80 of their
// loopback addresses (all but one), so gateway pings show times. --prepare prints the same (with a free port when
// --port is 0) and exits without serving. Exit code 2: the port is taken.

#include "fakes/demo_stack.h"
#include "platform/shutdown_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTextStream>

#include <cstdio>

using norva::fakes::DemoStack;

namespace {

void print(const QString &name, const QString &value)
{
    QTextStream(stdout) << name << ' ' << value << Qt::endl;
}

bool portFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The client's services on loopback, for trying the client out"));
    parser.addHelpOption();
    const QCommandLineOption stateOption(
        QStringLiteral("state"), QStringLiteral("Folder for certificates and program data (default: temporary)"),
        QStringLiteral("dir"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("HTTPS port (default: any free one)"),
                                        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption updateOption(QStringLiteral("update-offer"),
                                          QStringLiteral("The remote document offers an update"));
    const QCommandLineOption prepareOption(QStringLiteral("prepare"),
                                           QStringLiteral("Print the settings (certificates made) and exit"));
    parser.addOptions({stateOption, portOption, updateOption, prepareOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        QTextStream(stderr) << "norva-demo-stack: --port takes a number from 0 to 65535\n";
        return 1;
    }
    if (port != 0 && !portFree(quint16(port))) {
        QTextStream(stderr) << "norva-demo-stack: port " << port << " is taken\n";
        return 2;
    }

    DemoStack::Options options;
    options.stateFolder = parser.value(stateOption);
    options.port = quint16(port);
    options.updateOffer = parser.isSet(updateOption);
    // Pings of the demo's gateways show times (not with --prepare, which
    // only prints the settings).
    options.gatewayListeners = !parser.isSet(prepareOption);
    DemoStack stack(options);
    try {
        stack.start();
    } catch (const std::exception &error) {
        QTextStream(stderr) << "norva-demo-stack: " << error.what() << '\n';
        return 1;
    }

    print(QStringLiteral("port"), QString::number(stack.port()));
    print(QStringLiteral("api-host"), stack.apiHost());
    print(QStringLiteral("ip-check-host"), stack.ipCheckHost());
    print(QStringLiteral("relay"), stack.relayUrl());
    print(QStringLiteral("rule-set-host"), stack.ruleSetHost());
    print(QStringLiteral("pin"), stack.pin());
    print(QStringLiteral("ca-file"), stack.caFile());
    print(QStringLiteral("program-data"), stack.programDataRoot());
    print(QStringLiteral("demo-access-key"), QString::fromLatin1(DemoStack::kDemoAccessKey));
    if (parser.isSet(prepareOption))
        return 0;
    const QStringList unheard = stack.gatewayListenFailures();
    if (!unheard.isEmpty()) {
        QTextStream(stderr) << "norva-demo-stack: gateway pings show no time where nothing listens: "
                            << unheard.join(QStringLiteral(", "))
                            << " (ports below 1024 need root or net.ipv4.ip_unprivileged_port_start=80)\n";
    }

    // Requests carry the access key in a header: show the method and path only.
    QObject::connect(&stack.server(), &norva::fakes::ScriptedHttpServer::requestReceived, &app, [&stack]() {
        const auto &requests = stack.server().requests();
        if (!requests.empty())
            QTextStream(stdout) << "request " << requests.back().method << ' ' << requests.back().path << Qt::endl;
    });
    QObject::connect(&stack.tunnelService(), &norva::fakes::FakeTunnelService::lineReceived, &app,
                     [&stack](const QString &) {
                         const QStringList lines = stack.tunnelService().receivedLines();
                         for (const char *method : {"\"start\"", "\"stop\""})
                             if (!lines.isEmpty() && lines.last().contains(QLatin1String(method)))
                                 QTextStream(stdout)
                                     << "tunnel " << QString::fromLatin1(method).remove(QLatin1Char('"')) << Qt::endl;
                     });
    norva::platform::watchTerminationRequests(&app, []() { QCoreApplication::quit(); });
    print(QStringLiteral("ready"), QStringLiteral("https://%1").arg(stack.apiHost()));
    const int code = app.exec();
    stack.killTunnelService();
    return code;
}
