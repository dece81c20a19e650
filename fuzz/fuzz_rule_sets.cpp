// The rule-set catalogue: the first line holds the stored settings values
// (a JSON object, as in the settings file: "rule_set_paths" and
// "rule_set_hashes" among them), the rest is a remote-configuration
// document as a relay serves it. Its catalogue is fetched by the rule-set
// manager into a scratch folder (each download answers with its URL's
// bytes), then the ready groups are listed. The folder is shared with a
// privileged service, so nothing may be written anywhere but
// "<folder>/rule_sets/<tag>.srs" for a tag of the catalogue, no temporary
// file may be left, and every listed path must be such a file.

#include "fuzz_support.h"

#include "backend/endpoint_actualizer.h"
#include "backend/remote_config.h"
#include "core/app_config.h"
#include "core/bounded_json.h"
#include "core/settings_store.h"
#include "split_tunnel/rule_set_manager.h"

#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

class MemoryPreferences : public norva::PreferencesBackend {
public:
    QCoro::Task<norva::OrderedJson> loadAll() override { co_return norva::OrderedJson::object(); }
    QCoro::Task<> saveAll(norva::OrderedJson) override { co_return; }
};

QCoro::Task<QByteArray> answerWithUrl(QUrl url)
{
    co_return url.toEncoded();
}

QCoro::Task<QString> fixedFolder(QString folder)
{
    co_return folder;
}

void fuzzOne(const std::uint8_t *data, std::size_t size)
{
    using namespace norva;
    fuzz::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = bytes.indexOf('\n');
    const QByteArray first = newline < 0 ? bytes : bytes.left(newline);
    const QString body = newline < 0 ? QString() : QString::fromUtf8(bytes.mid(newline + 1));

    // Decoded the way the settings file is.
    OrderedJson values = parseJsonBounded(first);
    if (!values.is_object())
        values = OrderedJson::object();
    static const AppConfig config = builtInAppConfig();
    const RemoteConfig remote = buildRemoteConfig({}, config, parseDocument(body));

    QTemporaryDir scratch;
    if (!scratch.isValid())
        fuzz::fail("cannot make a scratch folder");
    const QString base = QDir(scratch.path()).filePath(QStringLiteral("shared"));
    if (!QDir().mkpath(base))
        fuzz::fail("cannot make the shared folder");
    auto settings = std::make_shared<SettingsStore>(std::make_shared<MemoryPreferences>(), values);
    RuleSetDownload download = answerWithUrl;
    RuleSetBaseDirectory baseDirectory = [base]() { return fixedFolder(base); };
    auto manager = std::make_shared<RuleSetManager>(download, settings, baseDirectory, remote.ruleSetGroups);

    QStringList codes;
    QSet<QString> tags;
    for (const RuleSetGroup &group : remote.ruleSetGroups) {
        codes.append(group.code);
        for (const RuleSetFile &file : group.files)
            tags.insert(file.tag);
    }
    fuzz::runTask(manager->ensureRuleSets(codes));
    const QString folder = fuzz::runTask(manager->ruleSetDirectory());
    if (QDir::cleanPath(folder) != QDir::cleanPath(QDir(base).filePath(QStringLiteral("rule_sets"))))
        fuzz::fail("the rule-set folder is not the one under the shared folder");

    const auto isCatalogueFile = [&](const QString &path) {
        const QFileInfo info(path);
        if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(folder) || !path.endsWith(QLatin1String(".srs")))
            return false;
        const QString tag = info.fileName().chopped(4);
        return tags.contains(tag) && isSafeRuleSetTag(tag);
    };
    QDirIterator walk(scratch.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QFileInfo info(path);
        if (info.isDir()
            && (QDir::cleanPath(path) == QDir::cleanPath(base) || QDir::cleanPath(path) == QDir::cleanPath(folder)))
            continue;
        if (!isCatalogueFile(path))
            fuzz::fail("a file was written outside \"rule_sets/<tag>.srs\" or left behind");
    }
    for (const RuleSetRef &ref : manager->ruleSetRefsFor(codes)) {
        if (!isCatalogueFile(ref.path) || QFileInfo(ref.path).fileName() != ref.tag + QStringLiteral(".srs"))
            fuzz::fail("a listed rule-set path is not the tag's file in the folder");
    }
    settings.reset();
    manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

NORVA_FUZZ_TARGET(rule_sets)
{
    fuzzOne(data, size);
    return 0;
}
