#pragma once
// Rule-set files: downloads the files of the enabled rule-set codes into the
// "rule_sets" folder of the data folder shared with the tunnel service,
// checks them by digest, remembers where each lies and what it holds, and
// lists the present files for the start request.
//
// Settings keys (JSON objects of texts):
//   "rule_set_paths"  tag -> absolute path of the stored file
//   "rule_set_hashes" tag -> lower-case hex digest of the stored bytes:
//                     SHA-1 when the catalogue gives one, else SHA-256
//
// The folder is shared with a privileged service, so a tag becomes a file
// name only when it is a plain name (isSafeRuleSetTag), a catalogue digest
// must be 40 hexadecimal digits (any other text refuses the entry, and is
// never logged), every path is built
// from the folder and the tag (never taken from the settings), downloads
// are https only and capped in size, and a file is replaced only by moving a
// complete, flushed ".tmp" file over it.

#include "backend/remote_config.h"
#include "core/provider.h"
#include "core/settings_keys.h"
#include "engine/engine_records.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace norva {

class SettingsStore;

inline constexpr const char *kRuleSetPathsKey = settings_keys::ruleSetPaths.name;
inline constexpr const char *kRuleSetHashesKey = settings_keys::ruleSetHashes.name;

// What a catalogue may have written into the machine-wide folder: at most
// this many files for one code, and this many in all (in catalogue order).
// Real catalogues list two files for a code. The files past a cap are
// refused with one log line per code, and that code is never ready.
inline constexpr std::size_t kMaxRuleSetFilesPerCode = 16;
inline constexpr std::size_t kMaxRuleSetFilesInAll = 64;

// A rule-set file could not be fetched, checked or stored.
class RuleSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether `tag` may name a file in the shared folder: 1 to 128 ASCII
// letters, digits, ".", "_" and "-", not starting with ".", without "..",
// and not a Windows device name (CON, NUL, COM1, ... before any dot).
bool isSafeRuleSetTag(const QString &tag);

struct RuleSetDownloadOptions {
    // No byte received for this long ends the download (connecting included).
    std::chrono::milliseconds timeout{30000};
    // A larger file fails (announced or received).
    qint64 maxBytes = 32 * 1024 * 1024;
    // TLS settings; the system's when none (tests add their CA here).
    std::optional<QSslConfiguration> tls;
};

// Fetches a URL's bytes; fails on anything but a 2xx reply.
using RuleSetDownload = std::function<QCoro::Task<QByteArray>(QUrl)>;
// The data folder shared with the tunnel service.
using RuleSetBaseDirectory = std::function<QCoro::Task<QString>()>;

// A download over one HTTP client of its own (no API headers, no pins):
// https URLs only, redirects only to https, size-capped.
RuleSetDownload makeRuleSetDownload(RuleSetDownloadOptions options = {});

class RuleSetManager : public std::enable_shared_from_this<RuleSetManager> {
public:
    RuleSetManager(RuleSetDownload download, std::shared_ptr<SettingsStore> settings,
                   RuleSetBaseDirectory baseDirectory, std::vector<RuleSetGroup> catalogue);

    // Fetches every file of the catalogue groups whose code is in `codes`,
    // one at a time; a failed file is logged and skipped. Completes when all
    // were tried; fails only on errors outside the fetching.
    QCoro::Task<> ensureRuleSets(QStringList codes);
    // Completes once no ensureRuleSets run (of any manager in this process)
    // that covers one of `codes` is under way, also runs that start while it
    // waits; at once when there is none. Gives whether it waited. Never
    // fails: a run's failures are its own. Bounded by the runs, whose
    // downloads end on their time-out.
    static QCoro::Task<bool> whenDownloadsEnded(QStringList codes);
    // Downloads, checks and stores one file; fails with the reason.
    QCoro::Task<> fetchRuleSet(RuleSetFile file, QString directory);
    // The "rule_sets" folder under the shared folder, created when missing.
    QCoro::Task<QString> ruleSetDirectory();
    // "<directory>/<tag>.srs" with the platform's separator throughout;
    // throws RuleSetError for a tag that is not a plain file name.
    static QString ruleSetFilePath(const QString &directory, const QString &tag);

    // Every file of the code's group is recorded and present in the folder.
    // A code without a group is never ready; a group without files is.
    bool isRuleSetReady(const QString &code) const;
    // One reference per file of each ready group among `codes`, in catalogue
    // order; groups that are not ready are left out.
    QList<RuleSetRef> ruleSetRefsFor(const QStringList &codes) const;

    const std::vector<RuleSetGroup> &catalogue() const { return m_catalogue; }

private:
    QCoro::Task<> fetchLocked(RuleSetFile file, QString directory);
    void logError(const QString &message) const;
    OrderedJson readMap(const TextSetting &key) const;
    std::optional<QString> mapEntry(const TextSetting &key, const QString &tag) const;
    QCoro::Task<> putMapEntry(const TextSetting &key, QString tag, QString value);
    // The folder as far as it is known yet: the base folder is asked for
    // once when the manager is made (it answers at once for both engines).
    std::optional<QString> knownFolder() const { return *m_folder; }

    RuleSetDownload m_download;
    std::shared_ptr<SettingsStore> m_settings;
    RuleSetBaseDirectory m_baseDirectory;
    std::vector<RuleSetGroup> m_catalogue;
    std::vector<std::size_t> m_allowed;               // per group: its leading files within the caps
    std::shared_ptr<std::optional<QString>> m_folder; // the "rule_sets" folder once known
};

// Rebuilt when the remote configuration changes (the tunnel engine and the
// settings store never do).
extern const Provider<std::shared_ptr<RuleSetManager>> ruleSetManagerProvider;

} // namespace norva
