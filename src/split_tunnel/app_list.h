#pragma once
// The applications the user can add to the split-tunnel list.
//
// The list is made from the running processes: one entry per executable
// file name (appsFromProcesses). On Windows only ".exe" files count, named
// by the file's description, with their icons; on Linux every executable of
// the user's processes counts, named from its desktop entry where it has
// one, without icons. In a test run the list comes from the tunnel engine
// instead (the simulated engine's presets), so it is the same on every
// machine. installedAppsProvider holds the current listing for the picker
// and the apps tab.

#include "core/provider.h"
#include "engine/engine_records.h"
#include "split_tunnel/split_tunnel_settings.h"

#include <QCoro/QCoroTask>

#include <QList>

#include <memory>

namespace norva {

class VpnEngine;
namespace platform {
struct RunningProcess;
}

// The source of the application list.
class AppListSource {
public:
    virtual ~AppListSource() = default;
    virtual QCoro::Task<QList<InstalledApp>> listInstalledApps() = 0;
};

// Lists the running processes and turns them into apps; the client's own
// program is none of them.
class ProcessAppListSource : public AppListSource {
public:
    QCoro::Task<QList<InstalledApp>> listInstalledApps() override;
};

// What the tunnel engine offers, without looking at any process: nothing for
// the service engine, eight presets for the simulated one.
class EngineAppListSource : public AppListSource {
public:
    explicit EngineAppListSource(std::shared_ptr<VpnEngine> engine) : m_engine(std::move(engine)) {}
    QCoro::Task<QList<InstalledApp>> listInstalledApps() override;
    const std::shared_ptr<VpnEngine> &engine() const { return m_engine; }

private:
    std::shared_ptr<VpnEngine> m_engine;
};

// Which executables count as applications: ".exe" files alone (Windows),
// or every executable (Linux, whose programs carry no extension).
enum class ExecutableRule { exeFiles, anyFile };
// The rule of the platform the client runs on.
ExecutableRule platformExecutableRule();

// The apps of `processes`, in their order: only executables whose path ends
// in ".exe" (any letter case) under `exeFiles`; the id is the last piece of
// the path split at "\" and "/" (empty pieces are skipped), the first
// process of each id wins; the name is the file description when it is not
// empty, else the id. Sorted by the lower-cased name, comparing UTF-16 code
// units.
QList<InstalledApp> appsFromProcesses(const QList<platform::RunningProcess> &processes,
                                      ExecutableRule rule = ExecutableRule::exeFiles);

// Takes out of `processes` those whose executable has the file name of
// `program` (the client's own: it is no app whose traffic the user routes,
// and an app is known by its file name, so a copy elsewhere counts too); on
// Windows in any letter case.
void leaveOutProgram(QList<platform::RunningProcess> &processes, const QString &program);

// The engine's source when `testVariablePresent` (whatever its value), else
// the running processes.
std::shared_ptr<AppListSource> makeAppListSource(bool testVariablePresent, std::shared_ptr<VpnEngine> engine);

// Whether the test runner's variable (NORVA_TEST) is set at all; read once.
bool testRunVariablePresent();

// makeAppListSource(testRunVariablePresent(), the current engine).
extern const Provider<std::shared_ptr<AppListSource>> appListSourceProvider;

// The source's listing as split-tunnel apps (name, package id = app id,
// icon), in order. Lists again when invalidated or when the source changes.
extern const FutureProvider<QList<SplitApp>> installedAppsProvider;

} // namespace norva
