// Memory after every screen: the real client (in this process, as the
// end-to-end journeys run it) against the local service stack (in a process
// of its own, so that the figures are the client's alone), visiting every
// desktop screen and dialog: sign-in, the update dialog, home connected,
// locations with two countries open, split tunnelling with the add-domain
// dialog and the program picker, settings with each picker, the support
// dialog and the sign-out confirmation. Prints the resident memory after
// each screen (anonymous and file-backed parts apart) and the process's peak
// (VmHWM).
//
// The floor, measured in the same run: the smallest Qt Quick window
// (bench_minimal_window, its own process). The stack runs as
// `bench_memory stack`, which prints its addresses and serves until this
// process ends; its own peak is printed for comparison.
// Usage: bench_memory

#include "e2e/e2e_app.h"
#include "kit/fonts.h"
#include "split_tunnel/app_list.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include <csignal>
#include <sys/prctl.h>

Q_IMPORT_QML_PLUGIN(NorvaPlugin)
Q_IMPORT_QML_PLUGIN(Norva_KitPlugin)
Q_IMPORT_QML_PLUGIN(Norva_ScreensPlugin)

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;
using fakes::DemoStack;

namespace {

// "VmRSS" or "VmHWM" of /proc/<pid>/status in MB; 0 when unreadable.
double statusMb(const QString &pid, const char *field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double selfMb(const char *field)
{
    return statusMb(QStringLiteral("self"), field);
}

[[noreturn]] void fail(const char *step)
{
    std::fprintf(stderr, "bench_memory: could not reach %s\n", step);
    std::exit(1);
}

#define STEP(condition)                                                                                                \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            fail(#condition);                                                                                          \
    } while (false)

// The largest resident size seen after a screen: the kernel updates VmHWM
// lazily, so it can trail the last VmRSS read.
double largestSeen = 0;

void note(E2eApp &app, const char *screen)
{
    app.settle();
    QTest::qWait(400); // what follows the screen (images, the first frames) is in
    const double resident = selfMb("VmRSS:");
    largestSeen = std::max(largestSeen, resident);
    std::printf("  %-32s RSS %5.1f MB (anonymous %5.1f, files %5.1f), peak so far %5.1f MB\n", screen, resident,
                selfMb("RssAnon:"), selfMb("RssFile:") + selfMb("RssShmem:"), selfMb("VmHWM:"));
}

// Peak of a child process that prints `mark` once it is up, read right then.
double childPeak(const QString &program, const QStringList &arguments, const QByteArray &mark)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(program, arguments);
    if (!child.waitForStarted(10000))
        return 0;
    QByteArray output;
    QElapsedTimer wait;
    wait.start();
    while (!output.contains(mark) && wait.elapsed() < 20000 && child.waitForReadyRead(1000))
        output += child.readAllStandardOutput();
    QTest::qWait(1000); // what it does right after its first frame
    const double peak = statusMb(QString::number(child.processId()), "VmHWM:");
    child.kill();
    child.waitForFinished(5000);
    return peak;
}

// The service stack for the journey: prints one "name value" line per
// address, then "ready", and serves until the parent process ends.
int serveStack()
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    DemoStack::Options options;
    options.updateOffer = true;
    DemoStack stack(options);
    stack.start();
    QTextStream out(stdout);
    out << "api-base-url " << stack.apiBaseUrl() << '\n'
        << "ip-check-url " << stack.ipCheckUrl() << '\n'
        << "pin " << stack.pin() << '\n'
        << "relay " << stack.relayUrl() << '\n'
        << "ca-file " << stack.caFile() << '\n'
        << "program-data " << stack.programDataRoot() << '\n'
        << "ready" << Qt::endl;
    return QCoreApplication::exec();
}

// Starts serveStack() in a child process and reads its addresses.
E2eApp::StackAddresses startStack(QProcess &child)
{
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("stack")});
    STEP(child.waitForStarted(10000));
    QByteArray output;
    QElapsedTimer wait;
    wait.start();
    while (!output.contains("\nready") && !output.startsWith("ready") && wait.elapsed() < 30000
           && child.waitForReadyRead(1000))
        output += child.readAllStandardOutput();
    std::map<QString, QString> values;
    for (const QByteArray &line : output.split('\n')) {
        const int space = line.indexOf(' ');
        if (space > 0)
            values[QString::fromUtf8(line.left(space))] = QString::fromUtf8(line.mid(space + 1)).trimmed();
    }
    E2eApp::StackAddresses stack;
    stack.apiBaseUrl = values[QStringLiteral("api-base-url")];
    stack.ipCheckUrl = values[QStringLiteral("ip-check-url")];
    stack.pin = values[QStringLiteral("pin")];
    stack.relayUrl = values[QStringLiteral("relay")];
    stack.programDataRoot = values[QStringLiteral("program-data")];
    QFile caFile(values[QStringLiteral("ca-file")]);
    STEP(caFile.open(QIODevice::ReadOnly));
    const QList<QSslCertificate> cas = QSslCertificate::fromData(caFile.readAll());
    STEP(!cas.isEmpty() && !stack.apiBaseUrl.isEmpty() && !stack.pin.isEmpty());
    stack.ca = cas.first();
    return stack;
}

void journey(const E2eApp::StackAddresses &stack)
{
    E2eApp::Options options;
    options.settings["split_tunnel"] =
        R"({"enabled":true,"mode":"bypassVpn","domains":["example.org","203.0.113.7"],"apps":[],"ruleSets":["ru"]})";
    QList<SplitApp> programs;
    for (const char *name : {"Chrome", "Discord", "Firefox", "Steam", "Telegram", "Zoom"})
        programs.append(
            SplitApp{QString::fromLatin1(name), QString::fromLatin1(name).toLower() + ".exe", std::nullopt});
    options.extra.push_back(installedAppsProvider.overrideWithValue(programs));
    std::printf("  %-32s RSS %5.1f MB\n", "before the client", selfMb("VmRSS:"));
    E2eApp app(stack, options);
    STEP(app.start());

    STEP(app.waitForLocation(QStringLiteral("/auth")));
    note(app, "sign-in");
    STEP(app.click(QStringLiteral("fieldBox")));
    app.type(QString::fromLatin1(DemoStack::kDemoAccessKey));
    app.key(Qt::Key_Return);
    STEP(app.waitForLocation(QStringLiteral("/home")));
    STEP(app.waitShown(QStringLiteral("updateDialog")));
    STEP(app.waitStill(QStringLiteral("iconDialogTertiary")));
    note(app, "update dialog");
    STEP(app.click(QStringLiteral("iconDialogTertiary")));
    STEP(app.waitHidden(QStringLiteral("updateDialog")));

    STEP(app.click(QStringLiteral("connectionToggle")));
    STEP(app.waitText(QStringLiteral("statusLabel"), QStringLiteral("Connected")));
    STEP(app.waitText(QStringLiteral("exitIpText"), QString::fromLatin1(DemoStack::kExitIp)));
    note(app, "home connected");

    STEP(app.click(QStringLiteral("navItem1")));
    STEP(app.waitShown(QStringLiteral("locationGroup7")));
    STEP(app.click(
        E2eApp::itemUnder(app.find(QStringLiteral("locationGroup7")), QStringLiteral("locationGroupToggle"))));
    STEP(app.waitStill(QStringLiteral("locationGroup12")));
    STEP(app.click(
        E2eApp::itemUnder(app.find(QStringLiteral("locationGroup12")), QStringLiteral("locationGroupToggle"))));
    note(app, "locations, two countries open");

    STEP(app.click(QStringLiteral("navItem2")));
    STEP(app.waitShown(QStringLiteral("addDomainButton")));
    note(app, "split tunnelling");
    STEP(app.click(QStringLiteral("addDomainButton")));
    STEP(app.waitShown(QStringLiteral("addDomainField")));
    app.settle();
    app.type(QStringLiteral("news.example"));
    note(app, "split tunnelling, add domain");
    STEP(app.click(QStringLiteral("addDomainSubmit")));
    STEP(app.waitForVisibleText(QStringLiteral("Settings changed")));
    STEP(app.click(QStringLiteral("iconDialogTertiary")));
    STEP(app.waitHidden(QStringLiteral("iconDialogTertiary")));
    STEP(app.click(QStringLiteral("segment1")));
    STEP(app.waitShown(QStringLiteral("addAppsButton")));
    STEP(app.click(QStringLiteral("addAppsButton")));
    STEP(app.waitForLocation(QStringLiteral("/app-picker")));
    STEP(app.waitForVisibleText(QStringLiteral("Discord")));
    note(app, "program picker");
    STEP(app.click(QStringLiteral("appPickerBack")));
    STEP(app.waitForLocation(QStringLiteral("/split-tunnel")));

    STEP(app.click(QStringLiteral("navItem3")));
    STEP(app.waitShown(QStringLiteral("dnsServerRow")));
    note(app, "settings");
    for (const char *picker : {"dnsServerRow", "languageRow"}) {
        STEP(app.click(QString::fromLatin1(picker)));
        STEP(app.waitShown(QStringLiteral("optionList")));
        note(app, picker);
        app.key(Qt::Key_Escape);
        STEP(app.waitHidden(QStringLiteral("optionList"), 3s));
    }
    STEP(app.click(QStringLiteral("settingsSupportIcon")));
    STEP(app.waitShown(QStringLiteral("supportDialogBody")));
    note(app, "support dialog");
    app.key(Qt::Key_Escape);
    STEP(app.waitHidden(QStringLiteral("supportDialogBody"), 3s));
    STEP(app.click(QStringLiteral("signOutButton")));
    STEP(app.waitShown(QStringLiteral("signOutConfirmation")));
    note(app, "sign-out confirmation");
    app.key(Qt::Key_Escape);
    STEP(app.waitHidden(QStringLiteral("signOutConfirmation"), 3s));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The client's own start-up makes the QApplication; this process is it.
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nnorva.*=false\nqt.*=false"));
    QStandardPaths::setTestModeEnabled(true);
    if (!qEnvironmentVariableIsSet("NORVA_FONT_DIR"))
        qputenv("NORVA_FONT_DIR", (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                   + QStringLiteral("/norva-zorudir/fonts"))
                                      .toLocal8Bit());
    if (argc > 1 && QByteArray(argv[1]) == "stack")
        return serveStack();
    registerAppFonts();

    QProcess stackProcess;
    const E2eApp::StackAddresses stack = startStack(stackProcess);
    std::printf("client, every screen (the service stack in process %lld):\n", stackProcess.processId());
    journey(stack);
    const double peak = std::max(selfMb("VmHWM:"), largestSeen);
    const double stackPeak = statusMb(QString::number(stackProcess.processId()), "VmHWM:");
    stackProcess.kill();
    stackProcess.waitForFinished(5000);
    const double minimal = childPeak(QStringLiteral(NORVA_MINIMAL_WINDOW_BINARY), {}, "first-frame");
    std::printf("the client's peak resident memory: %.1f MB (target 80 MB: %.2f)\n", peak, peak / 80.0);
    std::printf("minimal Qt Quick window's peak: %.1f MB; ratio %.2f (target 2)\n", minimal,
                minimal > 0 ? peak / minimal : 0.0);
    std::printf("the service stack's peak in its own process: %.1f MB\n", stackPeak);
    return 0;
}
