// The settings file ("settings.json"), which the user or another program may
// have edited: loaded through JsonFilePreferences and SettingsStoreLoader as
// at start, then read by the readers of stored values. A damaged file is
// set aside and the store starts empty; nothing throws but the typed reads
// that document it.

#include "fuzz_support.h"

#include "backend/remote_config.h"
#include "core/app_config.h"
#include "core/settings_store.h"
#include "engine/server_locations.h"
#include "split_tunnel/split_entries.h"
#include "split_tunnel/split_tunnel_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

NORVA_FUZZ_TARGET(settings_file)
{
    using namespace norva;
    fuzz::ensureApplication();
    static QTemporaryDir folder;
    // Each run starts in an empty folder: a damaged file is renamed aside.
    QDir dir(folder.path());
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fuzz::fail("cannot write the settings file");
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    SettingsStoreLoader loader(std::make_shared<JsonFilePreferences>(path));
    std::shared_ptr<SettingsStore> store;
    try {
        store = fuzz::runTask(loader.load());
    } catch (const SettingsLoadError &) {
        fuzz::fail("a readable settings file failed to load");
    }
    if (!store)
        fuzz::fail("the loader gave no store");

    for (const char *key : {kActualizationBlobKey, kActualizationDomainsKey, kSplitTunnelKey, kSelectedServerKey,
                            "access_key", "language"}) {
        const QString name = QString::fromLatin1(key);
        try {
            (void)store->getString(name);
        } catch (const SettingsTypeError &) {
        }
        try {
            (void)store->getInt(name);
        } catch (const SettingsTypeError &) {
        }
        (void)store->readJsonMap(name);
        try {
            (void)store->readStringMap(name);
        } catch (const SettingsTypeError &) {
        } catch (const OrderedJson::exception &) {
        }
    }
    (void)cachedActualizationDomains(*store);
    (void)cachedRemoteConfigDocument(*store);
    static const AppConfig config = builtInAppConfig();
    (void)loadCachedRemoteConfig(config, *store);
    const SplitTunnelSettings split = SplitTunnelSettings::load(*store);
    (void)splitTargetsOf(split);
    (void)resolveSavedServer(store->readJsonMap(QString::fromLatin1(kSelectedServerKey)), nullptr);
    return 0;
}
