/*
 * Fetches the rule-set files of the requested catalogue codes, stores them in one folder and tells
 * callers which codes are complete. ensureRuleSets walks the catalogue and hands each accepted
 * file to fetchRuleSet, which lets one fetch per path run at a time; fetchLocked then downloads,
 * checks, writes and records it. Two maps in the settings, tag to path and tag to digest, keep the
 * records. isRuleSetReady and ruleSetRefsFor answer synchronously from the paths map and the disk,
 * and need the folder to be known for a code that has files. Process-wide tables of runs and
 * fetches let separate managers wait for each other.
 */
#include "split_tunnel/rule_set_manager.h"

#include "core/async.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "engine/vpn_engine.h"
#include "engine/vpn_engine_provider.h"
#include "platform/digest.h"
#include "platform/file_sync.h"
#include "split_tunnel/split_tunnel_logging.h"

#include <QCoro/QCoroSignal>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <filesystem>
#include <list>
#include <system_error>

namespace norva {

namespace {

bool isTagCharacter(QChar c)
{
    // Plain ASCII ranges rather than QChar's letter tests, which accept other scripts. Separators
    // and the colon fall outside, so a tag cannot name a folder or a drive.
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_'
           || u == '-';
}

// Files being fetched, by final path, across all managers of the process:
// a second fetch of the same file waits until the first has ended, so that
// two runs never write the same ".tmp" or final file at once.
QHash<QString, SharedCompletion<>> &fetchesInFlight()
{
    // There is no lock here or on the run list: both belong to one thread, and code may rely on
    // them staying unchanged between two co_awaits.
    static QHash<QString, SharedCompletion<>> fetches;
    return fetches;
}

// The ensureRuleSets runs under way, across all managers of the process:
// the codes each covers and what it completes when it ends.
struct RuleSetRun {
    QStringList codes;
    SharedCompletion<> ended;
};

// A list, because each RunRecord keeps an iterator to its entry, which must stay valid while other
// runs are added and erased.
std::list<RuleSetRun> &runsInFlight()
{
    static std::list<RuleSetRun> runs;
    return runs;
}

// Registers a run for as long as it lives; ends it however the run ends.
class RunRecord {
public:
    explicit RunRecord(QStringList codes)
        : m_run(runsInFlight().insert(runsInFlight().end(), RuleSetRun{std::move(codes), {}}))
    {
    }
    // A copy would erase the same list entry a second time.
    RunRecord(const RunRecord &) = delete;
    RunRecord &operator=(const RunRecord &) = delete;
    ~RunRecord()
    {
        // The order matters. The completion is copied out because erasing destroys the entry, and
        // the entry goes before complete() so that a waiter that then searches the list no longer
        // finds this run.
        SharedCompletion<> ended = m_run->ended;
        runsInFlight().erase(m_run);
        ended.complete();
    }

private:
    std::list<RuleSetRun>::iterator m_run;
};

// The key of a path in fetchesInFlight(): Windows file names ignore case, so
// two spellings of one file must meet there.
QString inFlightKey(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toCaseFolded();
#else
    return path;
#endif
}

// One spelling of a path: cleaned, with the platform's separator throughout.
QString nativePath(const QString &path)
{
    // fetchLocked compares a stored path with a new one as text, so both have to come through here
    // to match.
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// A tag for a log line: at most 64 characters, anything but printable
// ASCII shown as "?", so that a tag cannot forge log lines.
QString printableTag(const QString &tag)
{
    QString text = tag.left(64);
    for (QChar &c : text) {
        // Works on UTF-16 units: a line break becomes one "?", a character outside the basic plane
        // becomes two.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            c = u'?';
    }
    return u'"' + text + u'"';
}

// A catalogue digest: a SHA-1 as 40 hexadecimal digits, in either case.
bool isHexSha1(const QString &value)
{
    if (value.size() != 40)
        return false;
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// Why a catalogue entry is refused before anything is fetched; empty when
// it is not. The text names the tag only when it is safe to show.
QString refusalOf(const RuleSetFile &file)
{
    // ensureRuleSets logs this text and goes on to the next file; fetchRuleSet asks again and
    // throws it, so a direct call is held to the same rule.
    if (!isSafeRuleSetTag(file.tag))
        return QStringLiteral("rule-set tag refused, not a plain file name: ") + printableTag(file.tag);
    // An entry without a digest passes; its content is then not compared with anything from the
    // catalogue.
    if (file.value && !isHexSha1(*file.value))
        return QStringLiteral("rule-set file refused, its digest is not 40 hexadecimal digits: ")
               + printableTag(file.tag);
    return {};
}

// The digits come out in lower case, which is why the catalogue's digest is lowered before the
// comparison.
QString hexDigest(const QByteArray &bytes, platform::DigestAlgorithm algorithm)
{
    return QString::fromLatin1(platform::Digest::hash(bytes, algorithm).toHex());
}

QString joinFolder(const QString &base)
{
    return nativePath(base + u'/' + QLatin1String(kRuleSetFolderName));
}

// Removes a left-over or half-written temporary file; quiet when there is none.
void removeTemporary(const QString &path)
{
    // The result is dropped on purpose: if the file is still there, opening it with NewOnly fails
    // and reports it.
    QFile::remove(path);
}

// The arguments are taken by value because the coroutine outlives the call; the shared pointer
// keeps the access manager alive until the reply has ended.
QCoro::Task<QByteArray> downloadWith(std::shared_ptr<QNetworkAccessManager> network, QUrl url,
                                     RuleSetDownloadOptions options)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw RuleSetError("rule-set URL is not an https URL");
    QNetworkRequest request(url);
    // This limits the time without any transfer, not the whole download: a slow but steady one may
    // take longer.
    request.setTransferTimeout(int(options.timeout.count()));
    // The scheme check above sees only the first address; this policy keeps a redirect from
    // leading from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (options.tls)
        request.setSslConfiguration(*options.tls);

    // deleteLater, because the coroutine may resume from within the reply's own finished signal,
    // where deleting it at once is not allowed.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network->get(request),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    auto tooLarge = std::make_shared<bool>(false);
    QNetworkReply *raw = reply.get();
    const qint64 maxBytes = options.maxBytes;
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                     [raw, tooLarge, maxBytes](qint64 received, qint64 total) {
                         // The total is -1 while the length is unknown, and then only the received
                         // count can trip the limit. With a limit of 100 bytes, an announced total
                         // of 500 stops the transfer at the first progress signal.
                         if (!*tooLarge && (received > maxBytes || total > maxBytes)) {
                             *tooLarge = true;
                             // abort() emits finished, which ends the wait below; the flag is set
                             // first so that the code resumed there already sees it.
                             raw->abort();
                         }
                     });
    // A reply that has already finished does not emit the signal again, so waiting for it would
    // never end.
    if (!raw->isFinished()) {
        auto finished = qCoro(raw, &QNetworkReply::finished);
        co_await std::move(finished);
    }
    // Asked before error(), since an aborted reply also reports an error and its text would hide
    // the real reason.
    if (*tooLarge)
        throw RuleSetError("rule-set file is larger than " + std::to_string(maxBytes) + " bytes");
    if (raw->error() != QNetworkReply::NoError)
        throw RuleSetError(raw->errorString().toStdString());
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        throw RuleSetError("rule-set download answered with HTTP status " + std::to_string(status));
    QByteArray bytes = raw->readAll();
    // The progress signal is only an early stop; the size of the bytes actually read decides.
    if (bytes.size() > maxBytes)
        throw RuleSetError("rule-set file is larger than " + std::to_string(maxBytes) + " bytes");
    co_return bytes;
}

} // namespace

bool isSafeRuleSetTag(const QString &tag)
{
    // Refusing a leading dot and ".." rules out hidden names and steps to a parent folder, which
    // the character test alone would let through.
    if (tag.isEmpty() || tag.size() > 128 || tag.startsWith(u'.') || tag.contains(QLatin1String("..")))
        return false;
    for (QChar c : tag) {
        if (!isTagCharacter(c))
            return false;
    }
    // Windows opens a device for these names, whatever follows the first dot.
    static const QStringList devices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    // Only the part before the first dot counts, in upper case: "con.v2" gives "CON" and is
    // refused.
    const QString stem = tag.section(u'.', 0, 0).toUpper();
    if (devices.contains(stem))
        return false;
    // Serial and parallel port names are exactly four characters: "com1.x" is refused, while
    // "com10" and "com" pass.
    if (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
        && stem.at(3).isDigit())
        return false;
    return true;
}

RuleSetDownload makeRuleSetDownload(RuleSetDownloadOptions options)
{
    auto network = std::make_shared<QNetworkAccessManager>();
    // Every call of the returned function shares one access manager, and each running download
    // holds its own reference to it.
    return [network, options](QUrl url) { return downloadWith(network, std::move(url), options); };
}

// ------------------------------------------------------------ RuleSetManager

RuleSetManager::RuleSetManager(RuleSetDownload download, std::shared_ptr<SettingsStore> settings,
                               RuleSetBaseDirectory baseDirectory, std::vector<RuleSetGroup> catalogue)
    : m_download(std::move(download)), m_settings(std::move(settings)), m_baseDirectory(std::move(baseDirectory)),
      m_catalogue(std::move(catalogue)), m_folder(std::make_shared<std::optional<QString>>())
{
    // Shares out the overall limit in catalogue order. With limits of 10 a code and 25 in all,
    // say, groups of 12, 10 and 10 files get 10, 10 and 5. The total never exceeds the overall
    // limit, so the unsigned subtraction cannot wrap. m_allowed has one entry per group, at the
    // same index.
    std::size_t total = 0;
    for (const RuleSetGroup &group : m_catalogue) {
        const std::size_t allowed = std::min(
            {group.files.size(), kMaxRuleSetFilesPerCode, kMaxRuleSetFilesInAll - total});
        m_allowed.push_back(allowed);
        total += allowed;
    }
    // Learn the folder now, so that readiness and references can be told
    // synchronously; the engines answer at once.
    spawnDetached(QStringLiteral("rule-set folder lookup"),
                  [folder = m_folder, base = m_baseDirectory]() -> QCoro::Task<> {
                      // The task holds the shared folder slot and not the manager, which may be
                      // gone by the time the answer comes. A folder that ruleSetDirectory has set
                      // meanwhile is kept.
                      const QString directory = co_await base();
                      if (!*folder)
                          *folder = joinFolder(directory);
                  });
}

QString RuleSetManager::ruleSetFilePath(const QString &directory, const QString &tag)
{
    if (!isSafeRuleSetTag(tag))
        throw RuleSetError("rule-set tag refused, not a plain file name: " + printableTag(tag).toStdString());
    return nativePath(directory + u'/' + tag + QStringLiteral(".srs"));
}

QCoro::Task<QString> RuleSetManager::ruleSetDirectory()
{
    auto self = shared_from_this();
    const QString base = co_await self->m_baseDirectory();
    const QString folder = joinFolder(base);
    // mkpath also succeeds when the folder already exists, so this can run before every round of
    // downloads.
    if (!QDir().mkpath(folder))
        throw RuleSetError("cannot create folder " + folder.toStdString());
    *self->m_folder = folder;
    co_return folder;
}

void RuleSetManager::logError(const QString &message) const
{
    // The category's lines are redacted on their way into the app log.
    qCCritical(lcSplitTunnel).noquote() << message;
}

OrderedJson RuleSetManager::readMap(const TextSetting &key) const
{
    // An object of texts, in its stored order. Anything else (a damaged or
    // hand-edited value) counts as empty: the files are fetched and
    // recorded anew.
    const std::optional<OrderedJson> stored = m_settings ? m_settings->readJsonMap(key) : std::optional<OrderedJson>();
    // Tells a setting that was never stored, which is normal and stays quiet, from one that is
    // there but unusable, which is worth a warning.
    const bool present = m_settings && m_settings->contains(key);
    if (stored && std::all_of(stored->begin(), stored->end(), [](const OrderedJson &v) { return v.is_string(); }))
        return *stored;
    if (present)
        qCWarning(lcSplitTunnel).noquote() << "stored" << key.name << "ignored: not an object of texts";
    return OrderedJson::object();
}

std::optional<QString> RuleSetManager::mapEntry(const TextSetting &key, const QString &tag) const
{
    const OrderedJson map = readMap(key);
    auto it = map.find(tag.toStdString());
    if (it == map.end())
        return std::nullopt;
    // readMap returns only maps whose values are all texts, so this conversion cannot throw for a
    // wrong type.
    return QString::fromStdString(it->get<std::string>());
}

QCoro::Task<> RuleSetManager::putMapEntry(const TextSetting &key, QString tag, QString value)
{
    auto self = shared_from_this();
    // Read here, right before saving, and not earlier: records that other files saved during this
    // one's download stay in the map. If the stored value is damaged, the new map holds just this
    // tag.
    OrderedJson map = self->readMap(key);
    map[tag.toStdString()] = value.toStdString(); // a new tag goes last
    const bool saved = co_await self->m_settings->setString(key, QString::fromStdString(map.dump()));
    if (!saved)
        throw RuleSetError(std::string("cannot save ") + key.name);
}

QCoro::Task<bool> RuleSetManager::whenDownloadsEnded(QStringList codes)
{
    // Searches again after each wait, because another run may overlap or have started meanwhile.
    // For codes a and b with one run on each, it waits for the first, then the second, and returns
    // true. False means that it never had to wait, so the caller's view of the connection is still
    // current.
    for (bool waited = false;; waited = true) {
        const auto &runs = runsInFlight();
        const auto running = std::find_if(runs.begin(), runs.end(), [&](const RuleSetRun &run) {
            return std::any_of(codes.begin(), codes.end(),
                               [&](const QString &code) { return run.codes.contains(code); });
        });
        if (running == runs.end())
            co_return waited;
        // A copy, because the run's entry is erased before its completion fires.
        const SharedCompletion<> ended = running->ended;
        co_await ended.wait();
    }
}

QCoro::Task<> RuleSetManager::ensureRuleSets(QStringList codes)
{
    auto self = shared_from_this();
    // Registered before the first co_await, so that whenDownloadsEnded finds the run from its
    // start. Its destructor reports the end on every way out, including the early return below.
    const RunRecord run(codes);
    QString directory;
    try {
        directory = co_await self->ruleSetDirectory();
    } catch (...) {
        self->logError(QStringLiteral("rule-set dir setup failed: ") + describeException(std::current_exception()));
        // Failures end in the log and not with the caller, who has to ask isRuleSetReady what
        // really arrived.
        co_return;
    }
    for (std::size_t index = 0; index < self->m_catalogue.size(); ++index) {
        const RuleSetGroup &group = self->m_catalogue[index];
        if (!codes.contains(group.code))
            continue;
        const std::size_t allowed = self->m_allowed[index];
        // The files within the limit are still fetched, but isRuleSetReady reports such a code as
        // not ready.
        if (allowed < group.files.size()) {
            self->logError(QStringLiteral("rule-set files refused: code %1 lists %2 files, %3 are fetched "
                                          "(at most %4 a code, %5 in all)")
                               .arg(printableTag(group.code))
                               .arg(group.files.size())
                               .arg(allowed)
                               .arg(kMaxRuleSetFilesPerCode)
                               .arg(kMaxRuleSetFilesInAll));
        }
        for (std::size_t fileIndex = 0; fileIndex < allowed; ++fileIndex) {
            const RuleSetFile &file = group.files[fileIndex];
            if (const QString refused = refusalOf(file); !refused.isEmpty()) {
                self->logError(refused);
                continue;
            }
            // One failed file does not stop the others; they are fetched one after another.
            std::exception_ptr failure;
            try {
                co_await self->fetchRuleSet(file, directory);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                self->logError(QStringLiteral("rule-set download failed: ") + file.tag + QStringLiteral(": ")
                               + describeException(failure));
        }
    }
}

QCoro::Task<> RuleSetManager::fetchRuleSet(RuleSetFile file, QString directory)
{
    auto self = shared_from_this();
    if (const QString refused = refusalOf(file); !refused.isEmpty())
        throw RuleSetError(refused.toStdString());
    const QString path = ruleSetFilePath(directory, file.tag);
    const QString key = inFlightKey(path);
    auto &inFlight = fetchesInFlight();
    // A loop, not a single check: when several fetches wait for one path, the first to resume
    // registers itself and the rest must wait again. A waiter does not take over the earlier
    // result; it downloads anew, and fetchLocked skips the writing if nothing changed.
    while (inFlight.contains(key)) {
        const SharedCompletion<> running = inFlight.value(key);
        co_await running.wait();
    }
    SharedCompletion<> mine;
    // Nothing suspends between the last check and this insert, so no other fetch can claim the
    // path in between.
    inFlight.insert(key, mine);
    std::exception_ptr failure;
    try {
        co_await self->fetchLocked(std::move(file), std::move(directory));
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after success and failure alike, otherwise later fetches of this path would wait
    // forever. The key goes before complete(), so that a resumed waiter finds the path free.
    inFlight.remove(key);
    mine.complete();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> RuleSetManager::fetchLocked(RuleSetFile file, QString directory)
{
    auto self = shared_from_this();
    // The download happens even when the file is already stored; the recorded digest only saves
    // the writing.
    const QByteArray bytes = co_await self->m_download(QUrl(file.url));
    if (bytes.isEmpty())
        throw RuleSetError(("empty rule-set payload: " + file.tag).toStdString());
    const QString path = ruleSetFilePath(directory, file.tag);

    QString digest;
    if (file.value) {
        digest = hexDigest(bytes, platform::DigestAlgorithm::sha1);
        if (digest != file.value->toLower())
            throw RuleSetError(QStringLiteral("rule-set %1 SHA-1 mismatch (expected %2, got %3)")
                                   .arg(file.tag, *file.value, digest)
                                   .toStdString());
    } else {
        // Without a catalogue digest this one serves only to notice changed content. Its 64 digits
        // never equal a recorded SHA-1 of 40, so an entry that gains or loses its digest is stored
        // again.
        digest = hexDigest(bytes, platform::DigestAlgorithm::sha256);
    }
    // The same content is already there, and recorded where it lies. (A
    // record that went missing is written again: otherwise the code would
    // never count as ready.)
    if (self->mapEntry(settings_keys::ruleSetHashes, file.tag) == digest && QFileInfo::exists(path)
        && self->mapEntry(settings_keys::ruleSetPaths, file.tag) == path)
        co_return;

    const QString temporary = path + QStringLiteral(".tmp");
    // Start from a fresh file: never write through whatever lies there.
    removeTemporary(temporary);
    {
        QFile out(temporary);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::NewOnly))
            throw RuleSetError("cannot write " + temporary.toStdString() + ": " + out.errorString().toStdString());
        // The bytes must reach the disk before the file takes its final name; otherwise a power
        // loss could leave that name on incomplete content.
        const bool written = out.write(bytes) == bytes.size() && platform::syncToDisk(out);
        // Read before close(), which resets the error text.
        const QString reason = out.errorString();
        out.close();
        if (!written) {
            removeTemporary(temporary);
            throw RuleSetError("cannot write " + temporary.toStdString() + ": " + reason.toStdString());
        }
    }
    const QString moveError = platform::replaceFile(temporary, path);
    if (!moveError.isEmpty()) {
        removeTemporary(temporary);
        throw RuleSetError("cannot move " + temporary.toStdString() + " to " + path.toStdString() + ": "
                           + moveError.toStdString());
    }
    // The paths map first, then the hashes map.
    co_await self->putMapEntry(settings_keys::ruleSetPaths, file.tag, path);
    // If the run stops before this save, the recorded digest is still the old one or missing, so
    // the next fetch of new content writes and records it again.
    co_await self->putMapEntry(settings_keys::ruleSetHashes, file.tag, digest);
}

bool RuleSetManager::isRuleSetReady(const QString &code) const
{
    const auto group = std::find_if(m_catalogue.begin(), m_catalogue.end(),
                                    [&](const RuleSetGroup &g) { return g.code == code; });
    if (group == m_catalogue.end())
        return false;
    // The iterator's distance from the start is the group's index in m_allowed.
    if (m_allowed[std::size_t(group - m_catalogue.begin())] < group->files.size())
        return false; // some of its files are refused
    // A code without files needs nothing on disk, so it is ready even before the folder is known.
    if (group->files.empty())
        return true;
    const std::optional<QString> folder = knownFolder();
    if (!folder)
        return false;
    for (const RuleSetFile &file : group->files) {
        if (!isSafeRuleSetTag(file.tag) || !mapEntry(settings_keys::ruleSetPaths, file.tag))
            return false;
        // The file is looked for where it belongs, whatever path is stored.
        const QString path = ruleSetFilePath(*folder, file.tag);
        // With an error code, a missing file is a plain false, while a failed look-up, such as a
        // denied folder, becomes a RuleSetError. Callers of this method and of ruleSetRefsFor must
        // expect that exception.
        std::error_code error;
        const bool exists = std::filesystem::exists(std::filesystem::path(path.toStdU16String()), error);
        if (error)
            throw RuleSetError("Cannot check existence of file: " + path.toStdString());
        if (!exists)
            return false;
    }
    return true;
}

QList<RuleSetRef> RuleSetManager::ruleSetRefsFor(const QStringList &codes) const
{
    QList<RuleSetRef> refs;
    const std::optional<QString> folder = knownFolder();
    // The references follow the catalogue's order, not that of the codes, and a code given twice
    // adds its files once. A code is all or nothing: one missing file leaves out all its
    // references.
    for (const RuleSetGroup &group : m_catalogue) {
        if (!codes.contains(group.code) || !folder || !isRuleSetReady(group.code))
            continue;
        for (const RuleSetFile &file : group.files)
            refs.append(RuleSetRef{file.tag, ruleSetFilePath(*folder, file.tag)});
    }
    return refs;
}

const Provider<std::shared_ptr<RuleSetManager>> ruleSetManagerProvider("ruleSetManagerProvider", [](Ref ref) {
    std::shared_ptr<VpnEngine> engine = ref.read(vpnEngineProvider);
    std::shared_ptr<SettingsStore> settings = ref.read(settingsStoreProvider);
    const RemoteConfigNotifier *remote = ref.watch(remoteConfigProvider);
    // Holding the engine by shared pointer keeps it alive as long as the manager may ask for the
    // folder.
    RuleSetBaseDirectory base = [engine]() { return engine->sharedDirectory(); };
    // The manager keeps the groups it is built with, so a changed catalogue takes a new manager.
    // Runs of the old one hold it alive and go on, which is why the tables of runs and fetches are
    // not members.
    return std::make_shared<RuleSetManager>(makeRuleSetDownload(), std::move(settings), std::move(base),
                                            remote->state().ruleSetGroups);
});

} // namespace norva
