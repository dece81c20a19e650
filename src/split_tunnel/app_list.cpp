/*
 * Produces the application list from one of two sources and hands it on as split-tunnel entries.
 * appListSourceProvider picks the source; installedAppsProvider awaits its listing and copies each
 * entry into a SplitApp. The process source takes the client itself out first, then turns what
 * remains into named, sorted apps. Processes are matched by bare file name, so programs of the
 * same file name in different folders become one entry.
 */
#include "split_tunnel/app_list.h"

#include "core/startup_providers.h"
#include "engine/vpn_engine.h"
#include "engine/vpn_engine_provider.h"
#include "platform/running_processes.h"
#include "split_tunnel/split_tunnel_logging.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace norva {

QCoro::Task<QList<InstalledApp>> ProcessAppListSource::listInstalledApps()
{
    QList<platform::RunningProcess> processes = co_await platform::listRunningProcesses();
    leaveOutProgram(processes, QCoreApplication::applicationFilePath());
    co_return appsFromProcesses(processes, platformExecutableRule());
}

QCoro::Task<QList<InstalledApp>> EngineAppListSource::listInstalledApps()
{
    // This copy lives in the coroutine's frame and keeps the engine alive until its answer
    // arrives, even if the source is destroyed meanwhile.
    std::shared_ptr<VpnEngine> engine = m_engine;
    if (!engine)
        co_return QList<InstalledApp>();
    co_return co_await engine->installedApps();
}

ExecutableRule platformExecutableRule()
{
#ifdef Q_OS_WIN
    return ExecutableRule::exeFiles;
#else
    return ExecutableRule::anyFile;
#endif
}

namespace {

// The last piece of `path` split at "\\" and "/" (empty for a path that
// ends in one).
QString executableFileName(const QString &path)
{
    // lastIndexOf gives -1 for a missing separator, so the larger index is the last separator of
    // either kind. "C:\Tools/a.exe" cuts at 8 and gives "a.exe"; a bare "curl" cuts at -1 and is
    // returned whole.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

} // namespace

QList<InstalledApp> appsFromProcesses(const QList<platform::RunningProcess> &processes, ExecutableRule rule)
{
    // Filled in process order, which the stable sort keeps for apps whose lower-cased names are
    // equal: "Player" from an earlier process stays before "player" from a later one.
    QList<InstalledApp> apps;
    QSet<QString> taken;
    for (const platform::RunningProcess &process : processes) {
        if (rule == ExecutableRule::exeFiles && !process.exePath.toLower().endsWith(QLatin1String(".exe")))
            continue;
        const QString fileName = executableFileName(process.exePath);
        if (fileName.isEmpty() || taken.contains(fileName))
            continue;
        taken.insert(fileName);
        const bool described = process.description && !process.description->isEmpty();
        apps.append(InstalledApp{fileName, described ? *process.description : fileName, process.iconPng});
    }
    // QString's operator< compares UTF-16 code units.
    std::stable_sort(apps.begin(), apps.end(),
                     [](const InstalledApp &a, const InstalledApp &b) { return a.name.toLower() < b.name.toLower(); });
    return apps;
}

void leaveOutProgram(QList<platform::RunningProcess> &processes, const QString &program)
{
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity kNameCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity kNameCase = Qt::CaseSensitive;
#endif
    const QString own = executableFileName(program);
    // Without this check an empty name would match each process whose path is empty or ends in a
    // separator, and those would be removed.
    if (own.isEmpty())
        return;
    processes.removeIf([&](const platform::RunningProcess &process) {
        return executableFileName(process.exePath).compare(own, kNameCase) == 0;
    });
}

std::shared_ptr<AppListSource> makeAppListSource(bool testVariablePresent, std::shared_ptr<VpnEngine> engine)
{
    if (testVariablePresent)
        return std::make_shared<EngineAppListSource>(std::move(engine));
    return std::make_shared<ProcessAppListSource>();
}

bool testRunVariablePresent()
{
    static const bool present = qEnvironmentVariableIsSet(kTestRunVariable);
    return present;
}

const Provider<std::shared_ptr<AppListSource>>
    appListSourceProvider("appListSourceProvider", [](Ref ref) -> std::shared_ptr<AppListSource> {
        // The engine provider is read only in a test run; otherwise the list does not involve the
        // engine.
        if (!testRunVariablePresent())
            return makeAppListSource(false, nullptr);
        return makeAppListSource(true, ref.read(vpnEngineProvider));
    });

const FutureProvider<QList<SplitApp>>
    installedAppsProvider("installedAppsProvider", [](Ref ref) -> QCoro::Task<QList<SplitApp>> {
        // Holding the source here keeps it alive across the wait, as its listing coroutine may
        // still use its members.
        std::shared_ptr<AppListSource> source = ref.read(appListSourceProvider);
        const QList<InstalledApp> installed = co_await source->listInstalledApps();
        QList<SplitApp> apps;
        apps.reserve(installed.size());
        for (const InstalledApp &app : installed)
            apps.append(SplitApp{app.name, app.id, app.icon});
        qCDebug(lcSplitTunnel) << "application list:" << apps.size() << "apps";
        co_return apps;
    });

} // namespace norva
