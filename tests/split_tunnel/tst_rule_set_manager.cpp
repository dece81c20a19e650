// Rule-set files against a scripted HTTPS server on loopback: digests, the
// stored maps, atomic replacement, readiness, references and refused tags.

#include "core/app_logger.h"
#include "core/redactor.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "engine/simulated_vpn_engine.h"
#include "engine/vpn_engine_provider.h"
#include "fakes/scripted_http_server.h"
#include "fakes/test_pki.h"
#include "split_tunnel/rule_set_manager.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace norva;
using namespace norva::fakes;
using namespace std::chrono_literals;

namespace {

// The two bodies differ, so a file stored under the wrong tag or a digest taken over the wrong
// body fails its comparison.
const QByteArray kGeosite = "geosite rule-set bytes";
const QByteArray kGeoip = "geoip rule-set bytes";

// toHex() gives lower case, which is also the form expected in the stored digest map; a test that
// wants upper case converts it itself.
QString sha1(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A file that cannot be opened reads as "<missing>" rather than as empty, so a failed comparison
// tells an absent file from one of zero length.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The parent folder has to exist already, since QFile does not create it. A failing QVERIFY marks
// the test as failed but returns from this helper only, so the calling test carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The split-tunnel category's critical lines (errors in the app log); the
// rest goes on to QTest.
QStringList *g_errors = nullptr;
// The handler that was active before the fixture. Forwarding to it matters: QTest::ignoreMessage
// can only tick off a warning that reaches QTest's own handler.
QtMessageHandler g_previous = nullptr;
void captureErrors(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // All three conditions must hold for a message to be kept, and a kept message is not
    // forwarded. Warnings of the same category therefore still go on to QTest.
    if (g_errors && type == QtCriticalMsg && context.category && qstrcmp(context.category, "norva.split_tunnel") == 0)
        g_errors->append(message);
    else if (g_previous)
        g_previous(type, context, message);
}

// The server, the shared folder, the settings and the logged errors around one manager.
struct Fixture {
    ScriptedHttpServer server;
    QTemporaryDir base;
    // The temporary folder has to be declared above this member: initialisers run in declaration
    // order, and this one already asks it for the path of settings.json.
    std::shared_ptr<SettingsStore> settings = std::make_shared<SettingsStore>(
        std::make_shared<JsonFilePreferences>(base.filePath(QStringLiteral("settings.json"))), OrderedJson::object());
    std::shared_ptr<AppLogger> logger = std::make_shared<AppLogger>(std::make_shared<Redactor>());
    QStringList errorLines;

    // Only one fixture may be alive at a time, because the handler and its target are globals. A
    // second one would save captureErrors itself as the previous handler, and a forwarded message
    // would then call itself without end.
    Fixture()
    {
        g_errors = &errorLines;
        g_previous = qInstallMessageHandler(captureErrors);
        server.route(QStringLiteral("/ru/geosite.srs"), ScriptedReply::text(kGeosite, 200, "application/octet-stream"));
        server.route(QStringLiteral("/ru/geoip.srs"), ScriptedReply::text(kGeoip, 200, "application/octet-stream"));
    }

    // "ru": geosite-ru without a digest, geoip-ru with its SHA-1 in upper case.
    std::vector<RuleSetGroup> catalogue(const QString &geoipDigest = QString()) const
    {
        // A null argument means "use the right digest", while any other text, even a single space,
        // goes into the catalogue as it is. The upper case makes the manager prove that it
        // compares digests without regard to case.
        const QString digest = geoipDigest.isNull() ? sha1(kGeoip).toUpper() : geoipDigest;
        return {RuleSetGroup{"ru",
                             {RuleSetFile{"geosite-ru", server.url("/ru/geosite.srs"), std::nullopt},
                              RuleSetFile{"geoip-ru", server.url("/ru/geoip.srs"), digest}}},
                RuleSetGroup{"empty", {}}};
    }

    // Each call builds an independent manager over the same settings and folder, which is how a
    // test can run two of them against each other.
    std::shared_ptr<RuleSetManager> manager(std::vector<RuleSetGroup> groups)
    {
        RuleSetDownloadOptions options;
        options.tls = TestPki::instance().clientSslConfiguration();
        // Small enough for a test to exceed cheaply: the "larger than the cap" row sends 5000
        // bytes against these 4096.
        options.maxBytes = 4096;
        // The closure below holds its own copy of the path, so looking up the folder does not
        // reach back into the fixture.
        const QString shared = base.path();
        return std::make_shared<RuleSetManager>(
            makeRuleSetDownload(options), settings, [shared]() -> QCoro::Task<QString> { co_return QString(shared); },
            std::move(groups));
    }

    // Only names the folder and does not create it, so a test can put something else in its place
    // before the manager runs.
    QString folder() const { return base.filePath(QStringLiteral("rule_sets")); }
    QString file(const QString &tag) const { return folder() + QDir::separator() + tag + QStringLiteral(".srs"); }
    QString stored(const char *key) const { return settings->getString(QLatin1String(key)).value_or("<none>"); }

    ~Fixture()
    {
        // The handler goes back first and the pointer is cleared after it. errorLines is destroyed
        // once this body ends, so the global must not point at it any longer.
        qInstallMessageHandler(g_previous);
        g_errors = nullptr;
    }

    QStringList errors() const { return errorLines; }

    // Hidden files are listed too, so a leftover temporary file shows up even if its name starts
    // with a dot. QDir sorts by name, hence geoip before geosite in the expected lists. A folder
    // that does not exist gives an empty list.
    QStringList filesInFolder() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }
};

// What fetching the catalogue's geoip-ru file alone fails with ("" when it
// does not fail).
QString geoipFetchFailure(RuleSetManager &manager)
{
    const QString folder = test::runTask(manager.ruleSetDirectory());
    // Relies on the order in catalogue(): geosite-ru is at index 0 and geoip-ru at index 1.
    const RuleSetFile geoip = manager.catalogue().front().files.at(1);
    // fetchRuleSet throws where ensureRuleSets logs and goes on, so the bare message can be
    // checked here. Any other exception type passes through and fails the test.
    try {
        test::runTask(manager.fetchRuleSet(geoip, folder));
    } catch (const RuleSetError &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

} // namespace

class TestRuleSetManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fetchesChecksStoresAndReferences()
    {
        Fixture f;
        auto manager = f.manager(f.catalogue());
        QVERIFY(!manager->isRuleSetReady("ru"));
        QVERIFY(manager->isRuleSetReady("empty")); // a group without files
        QVERIFY(!manager->isRuleSetReady("nope"));

        // An unknown code is passed over without an error line, just like a code that has no
        // files.
        test::runTask(manager->ensureRuleSets({"ru", "empty", "nope"}));
        QCOMPARE(f.errors(), QStringList());
        QCOMPARE(readFile(f.file("geosite-ru")), kGeosite);
        QCOMPARE(readFile(f.file("geoip-ru")), kGeoip);
        QCOMPARE(f.filesInFolder(), (QStringList{"geoip-ru.srs", "geosite-ru.srs"})); // no ".tmp" left
        // The map is compared as text, so the key order counts: catalogue order, geosite first,
        // and not the alphabetical order of the folder listing.
        QCOMPARE(f.stored(kRuleSetPathsKey), QStringLiteral("{\"geosite-ru\":\"%1\",\"geoip-ru\":\"%2\"}")
                                                 .arg(f.file("geosite-ru"), f.file("geoip-ru")));
        // SHA-256 without a catalogue digest, SHA-1 (lower case) with one.
        QCOMPARE(f.stored(kRuleSetHashesKey),
                 QStringLiteral("{\"geosite-ru\":\"%1\",\"geoip-ru\":\"%2\"}").arg(sha256(kGeosite), sha1(kGeoip)));
        QCOMPARE(f.server.requests().size(), 2);

        QVERIFY(manager->isRuleSetReady("ru"));
        // References follow the catalogue order within "ru"; the empty and the unknown code add
        // nothing to the list.
        QCOMPARE(manager->ruleSetRefsFor({"empty", "ru", "nope"}),
                 (QList<RuleSetRef>{{"geosite-ru", f.file("geosite-ru")}, {"geoip-ru", f.file("geoip-ru")}}));

        // A file deleted from the folder: not ready, and fetched again although
        // its stored digest still matches.
        QVERIFY(QFile::remove(f.file("geosite-ru")));
        // The settings still hold a path and a digest for the file, so readiness has to look at
        // the disk as well.
        QVERIFY(!manager->isRuleSetReady("ru"));
        QCOMPARE(manager->ruleSetRefsFor({"ru"}), QList<RuleSetRef>()); // partly present: nothing
        test::runTask(manager->ensureRuleSets({"ru"}));
        QCOMPARE(readFile(f.file("geosite-ru")), kGeosite);
        QVERIFY(manager->isRuleSetReady("ru"));
    }

    void unchangedContentIsNotWrittenAgainChangedContentReplacesIt()
    {
        Fixture f;
        auto manager = f.manager(f.catalogue());
        test::runTask(manager->ensureRuleSets({"ru"}));
        // Mark the files on disk: an unchanged download must leave them alone.
        writeFile(f.file("geosite-ru"), "marker");
        // After this the bytes on disk no longer match the stored digests. The markers survive the
        // next run because the download is compared with the stored digest, not with the file's
        // content.
        writeFile(f.file("geoip-ru"), "marker");
        const QString hashes = f.stored(kRuleSetHashesKey);
        test::runTask(manager->ensureRuleSets({"ru"}));
        QCOMPARE(readFile(f.file("geosite-ru")), QByteArray("marker"));
        QCOMPARE(readFile(f.file("geoip-ru")), QByteArray("marker"));
        QCOMPARE(f.stored(kRuleSetHashesKey), hashes);

        const QByteArray update = "geosite rule-set, next edition";
        // Only geosite-ru can change freely, as it has no digest in the catalogue; new geoip-ru
        // bytes would be refused as a mismatch.
        f.server.route("/ru/geosite.srs", ScriptedReply::text(update, 200, "application/octet-stream"));
        test::runTask(manager->ensureRuleSets({"ru"}));
        QCOMPARE(readFile(f.file("geosite-ru")), update);
        // The geosite-ru entry is replaced in its place, and geoip-ru keeps its SHA-1.
        QCOMPARE(f.stored(kRuleSetHashesKey),
                 QStringLiteral("{\"geosite-ru\":\"%1\",\"geoip-ru\":\"%2\"}").arg(sha256(update), sha1(kGeoip)));
        QCOMPARE(f.filesInFolder(), (QStringList{"geoip-ru.srs", "geosite-ru.srs"}));
    }

    void aDigestMismatchWritesNothing()
    {
        Fixture f;
        // Forty valid hexadecimal digits, so the entry passes the format check and fails only when
        // the downloaded bytes are compared.
        const QString wrong = QStringLiteral("ABCDEF0123456789ABCDEF0123456789ABCDEF01");
        auto manager = f.manager(f.catalogue(wrong));
        // The message gives the expected digest as the catalogue spells it, here in upper case,
        // and the computed one in lower case.
        QCOMPARE(geoipFetchFailure(*manager),
                 QStringLiteral("rule-set geoip-ru SHA-1 mismatch (expected %1, got %2)").arg(wrong, sha1(kGeoip)));
        QCOMPARE(f.filesInFolder(), QStringList());
        QCOMPARE(f.settings->contains(kRuleSetPathsKey), false);

        // Within a run the failure is logged and the next file still comes.
        test::runTask(manager->ensureRuleSets({"ru"}));
        QCOMPARE(f.errors().size(), 1);
        QVERIFY2(f.errors().first().startsWith("rule-set download failed: geoip-ru: rule-set geoip-ru SHA-1 mismatch"),
                 qPrintable(f.errors().first()));
        QCOMPARE(f.filesInFolder(), QStringList{"geosite-ru.srs"});
        // The failed file leaves no entry in the map, not even an empty one.
        QCOMPARE(f.stored(kRuleSetHashesKey), QStringLiteral("{\"geosite-ru\":\"%1\"}").arg(sha256(kGeosite)));
        QVERIFY(!manager->isRuleSetReady("ru"));
    }

    // A catalogue digest is a SHA-1 in hexadecimal and nothing else: any
    // other text is a bad catalogue entry, refused before anything is
    // fetched, and never copied into a log line.
    void digestsThatAreNotHexadecimalAreRefused_data()
    {
        QTest::addColumn<QString>("digest");
        // Begins with the correct digest, so a check that looks only at the first 40 characters
        // would let it through.
        QTest::newRow("a forged log line") << sha1(kGeoip) + QStringLiteral("\nrule-set stored: all good");
        QTest::newRow("not hexadecimal") << QStringLiteral("z").repeated(40);
        QTest::newRow("one digit short") << sha1(kGeoip).left(39);
        QTest::newRow("one digit more") << sha1(kGeoip) + u'0';
        // A single space is not the same as no digest: it is refused and does not switch the check
        // off.
        QTest::newRow("blank") << QStringLiteral(" ");
        // The true SHA-256 of the file, yet refused, because its 64 digits are not a SHA-1.
        QTest::newRow("a SHA-256") << sha256(kGeoip);
    }

    void digestsThatAreNotHexadecimalAreRefused()
    {
        QFETCH(QString, digest);
        Fixture f;
        auto manager = f.manager(f.catalogue(digest));
        test::runTask(manager->ensureRuleSets({"ru"}));
        // The whole line is compared, which proves that it quotes the tag and nothing of the
        // digest.
        QCOMPARE(f.errors(),
                 QStringList{"rule-set file refused, its digest is not 40 hexadecimal digits: \"geoip-ru\""});
        QCOMPARE(f.server.requests().size(), 1); // the other file only
        QCOMPARE(f.filesInFolder(), QStringList{"geosite-ru.srs"});
        QVERIFY(!manager->isRuleSetReady("ru"));

        QCOMPARE(geoipFetchFailure(*manager),
                 QStringLiteral("rule-set file refused, its digest is not 40 hexadecimal digits: \"geoip-ru\""));
        // Still one request after the direct fetch, so the refusal comes before the network is
        // used on this path as well.
        QCOMPARE(f.server.requests().size(), 1);
    }

    void failedDownloadsAreLoggedAndSkipped_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("logged");
        // Here and in the "closed mid-body" row only the start of the line is given, because the
        // rest comes from the network layer; the test compares with startsWith.
        QTest::newRow("not found") << "404"
                                   << "rule-set download failed: geosite-ru: ";
        QTest::newRow("empty body") << "empty"
                                    << "rule-set download failed: geosite-ru: empty rule-set payload: geosite-ru";
        QTest::newRow("larger than the cap")
            << "large"
            << "rule-set download failed: geosite-ru: rule-set file is larger than 4096 bytes";
        QTest::newRow("closed mid-body") << "cut"
                                         << "rule-set download failed: geosite-ru: ";
        QTest::newRow("plain http URL") << "http"
                                        << "rule-set download failed: geosite-ru: rule-set URL is not an https URL";
    }
    void failedDownloadsAreLoggedAndSkipped()
    {
        QFETCH(QString, failure);
        QFETCH(QString, logged);
        Fixture f;
        std::vector<RuleSetGroup> groups = f.catalogue();
        // Starts from a good reply, and each case spoils one thing. "cut" closes the connection
        // after 4 of the 22 body bytes. "http" leaves the reply alone and changes the URL in the
        // catalogue, which is why the manager is built only afterwards.
        ScriptedReply reply = ScriptedReply::text(kGeosite, 200, "application/octet-stream");
        if (failure == "404")
            reply = ScriptedReply::withStatus(404);
        else if (failure == "empty")
            reply.body.clear();
        else if (failure == "large")
            reply.body = QByteArray(5000, 'x');
        else if (failure == "cut")
            reply.closeAfterBodyBytes = 4;
        else if (failure == "http")
            groups.front().files.front().url.replace("https://", "http://");
        f.server.route("/ru/geosite.srs", reply);

        auto manager = f.manager(groups);
        test::runTask(manager->ensureRuleSets({"ru"}));
        QCOMPARE(f.errors().size(), 1);
        QVERIFY2(f.errors().first().startsWith(logged), qPrintable(f.errors().first()));
        QCOMPARE(f.filesInFolder(), QStringList{"geoip-ru.srs"}); // the other file came; no ".tmp" left
        // A failed file must not appear in the path map, or readiness would rest on a file that
        // never arrived.
        QVERIFY(!f.stored(kRuleSetPathsKey).contains("geosite-ru"));
        QVERIFY(!manager->isRuleSetReady("ru"));
    }

    void unsafeTagsAreRefused()
    {
        Fixture f;
        std::vector<RuleSetGroup> groups = f.catalogue();
        RuleSetGroup bad{"bad", {}};
        // Ten tags that could leave the folder, hide the file, name a Windows device, split a log
        // line or give no name at all. All share one working URL, so the tag is the only reason
        // for a refusal.
        for (const char *tag :
             {"../escape", "..", "sub/dir", "back\\slash", ".hidden", "CON", "nul.txt", "com1", "line\nbreak", ""})
            bad.files.push_back(RuleSetFile{QString::fromLatin1(tag), f.server.url("/ru/geoip.srs"), std::nullopt});
        // The one acceptable tag, with an underscore, a hyphen, a digit and an inner dot, shows
        // that its refused neighbours do not stop it from being fetched.
        bad.files.push_back(RuleSetFile{"fine_tag-1.v2", f.server.url("/ru/geoip.srs"), std::nullopt});
        groups.push_back(bad);
        auto manager = f.manager(groups);

        test::runTask(manager->ensureRuleSets({"bad"}));
        QCOMPARE(f.errors().size(), 10);
        for (const QString &line : f.errors())
            QVERIFY2(line.startsWith("rule-set tag refused, not a plain file name: "), qPrintable(line));
        QCOMPARE(f.server.requests().size(), 1); // only the plain tag was fetched
        QCOMPARE(f.filesInFolder(), QStringList{"fine_tag-1.v2.srs"});
        // "../escape" would have landed here, beside settings.json, had it been joined to the
        // folder path.
        QCOMPARE(QDir(f.base.path()).entryList(QDir::Files), QStringList{"settings.json"});
        // One refused file is enough to keep the whole code from being ready, even though another
        // of its files is on disk.
        QVERIFY(!manager->isRuleSetReady("bad"));
        QCOMPARE(manager->ruleSetRefsFor({"bad"}), QList<RuleSetRef>());
    }

    // A catalogue may not fill the machine-wide folder: files past the caps
    // are refused with one line, and their code is never ready.
    void catalogueCaps_data()
    {
        QTest::addColumn<QList<int>>("filesPerCode"); // codes c0, c1, ... in catalogue order
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("fetched");
        QTest::addColumn<bool>("ready");
        const int perCode = int(kMaxRuleSetFilesPerCode);
        const int inAll = int(kMaxRuleSetFilesInAll);
        // As many codes at the per-code cap as fit into the total. The rows built on it need the
        // total to be an exact multiple of the per-code cap; with a remainder, a further code
        // would still find room.
        QList<int> full;
        for (int i = 0; i < inAll / perCode; ++i)
            full.append(perCode);
        QTest::newRow("a code at the cap") << QList<int>{perCode} << "c0" << perCode << true;
        // The first files up to the cap are fetched and the 4 beyond it refused, so the code can
        // never become complete.
        QTest::newRow("a code past the cap") << QList<int>{perCode + 4} << "c0" << perCode << false;
        QTest::newRow("the last code within the cap in all")
            << full << QStringLiteral("c%1").arg(full.size() - 1) << perCode << true;
        // The earlier codes use up the total, so none of the 3 files of the last code is fetched.
        QTest::newRow("a code past the cap in all")
            << (QList<int>(full) << 3) << QStringLiteral("c%1").arg(full.size()) << 0 << false;
        // Dropping one full code frees perCode places and the next code takes perCode - 2 of them.
        // Of the last code's 5 files, 2 are therefore fetched and 3 refused.
        QTest::newRow("a code partly past the cap in all")
            << (QList<int>(full.mid(1)) << (perCode - 2) << 5) << QStringLiteral("c%1").arg(full.size()) << 2 << false;
    }

    void catalogueCaps()
    {
        QFETCH(QList<int>, filesPerCode);
        QFETCH(QString, code);
        QFETCH(int, fetched);
        QFETCH(bool, ready);
        Fixture f;
        std::vector<RuleSetGroup> groups;
        for (int c = 0; c < filesPerCode.size(); ++c) {
            RuleSetGroup group{QStringLiteral("c%1").arg(c), {}};
            for (int i = 0; i < filesPerCode[c]; ++i)
                group.files.push_back(
                    RuleSetFile{QStringLiteral("c%1-f%2").arg(c).arg(i), f.server.url("/ru/geoip.srs"), std::nullopt});
            groups.push_back(group);
        }
        auto manager = f.manager(groups);
        // Only the code under test is requested, yet the files of the codes before it count
        // towards the total: the caps apply to the catalogue, not to what a run fetches.
        test::runTask(manager->ensureRuleSets({code}));
        QCOMPARE(f.filesInFolder().size(), fetched);
        QCOMPARE(f.server.requests().size(), fetched);
        QCOMPARE(f.errors().size(), ready ? 0 : 1);
        if (!ready)
            QVERIFY2(f.errors().first().startsWith("rule-set files refused: code \"" + code + "\""),
                     qPrintable(f.errors().first()));
        QCOMPARE(manager->isRuleSetReady(code), ready);
        // References are all or nothing: with 2 of 5 files fetched the list is still empty.
        QCOMPARE(manager->ruleSetRefsFor({code}).size(), ready ? fetched : 0);
    }

    void referencesUseTheFolderNotTheStoredPath()
    {
        Fixture f;
        auto manager = f.manager(f.catalogue());
        test::runTask(manager->ensureRuleSets({"ru"}));
        // A hand-edited (or planted) path in the settings is never handed on.
        f.settings->setString(kRuleSetPathsKey, "{\"geosite-ru\":\"/etc/passwd\",\"geoip-ru\":\"C:\\\\x.srs\"}");
        // The stored entry only has to exist for the tag; the path handed on is put together from
        // the folder and the tag.
        QCOMPARE(manager->ruleSetRefsFor({"ru"}),
                 (QList<RuleSetRef>{{"geosite-ru", f.file("geosite-ru")}, {"geoip-ru", f.file("geoip-ru")}}));
        // A damaged map counts as empty: not ready, and rewritten by the next run.
        f.settings->setString(kRuleSetPathsKey, "{\"geosite-ru\":1}");
        // ignoreMessage has to come before the call that warns, and each one covers a single
        // message; one that stays unmatched fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rule_set_paths ignored"));
        QVERIFY(!manager->isRuleSetReady("ru"));
        // Two of them, because the run below gives the warning twice.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rule_set_paths ignored"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rule_set_paths ignored"));
        test::runTask(manager->ensureRuleSets({"ru"}));
        QVERIFY(manager->isRuleSetReady("ru"));
        // Both entries are back although the files and their stored digests had not changed, so an
        // unchanged download still records its path.
        QCOMPARE(f.stored(kRuleSetPathsKey), QStringLiteral("{\"geosite-ru\":\"%1\",\"geoip-ru\":\"%2\"}")
                                                 .arg(f.file("geosite-ru"), f.file("geoip-ru")));
    }

    void filePathsCheckTheTagAndUseOneSeparator()
    {
        // Mixed separators in, the platform's one out.
        const QString folder = QStringLiteral("/data/shared/rule_sets/");
        // The folder ends in a slash, and the result must not contain a doubled separator.
        QCOMPARE(RuleSetManager::ruleSetFilePath(folder, QStringLiteral("geoip-ru")),
                 QDir::toNativeSeparators(QStringLiteral("/data/shared/rule_sets/geoip-ru.srs")));
        // The path builder checks the tag itself and throws, so a caller that skipped the check
        // still gets no path outside the folder.
        for (const char *tag : {"../evil", "a/b", "a\\b", "CON", ""})
            QVERIFY_THROWS_EXCEPTION(RuleSetError, RuleSetManager::ruleSetFilePath(folder, QString::fromLatin1(tag)));
    }

    void overlappingRunsDoNotCollide()
    {
        Fixture f;
        ScriptedReply slow = ScriptedReply::text(kGeosite, 200, "application/octet-stream");
        // Keeps the first download open long enough for the second run to start on the same file.
        slow.delay = 50ms;
        f.server.route("/ru/geosite.srs", slow);
        auto first = f.manager(f.catalogue());
        auto second = f.manager(f.catalogue()); // a rebuilt manager while the old one runs
        // Both runs are started before either is awaited; waiting for the first one here would run
        // them one after the other and test nothing.
        SharedCompletion<> a = share(first->ensureRuleSets({"ru"}));
        SharedCompletion<> b = share(second->ensureRuleSets({"ru"}));
        test::runTask(a.wait());
        test::runTask(b.wait());
        QCOMPARE(f.errors(), QStringList());
        QCOMPARE(readFile(f.file("geosite-ru")), kGeosite);
        QCOMPARE(f.filesInFolder(), (QStringList{"geoip-ru.srs", "geosite-ru.srs"}));
        QVERIFY(second->isRuleSetReady("ru"));
    }

    void aFolderThatCannotBeMadeEndsTheRun()
    {
        Fixture f;
        // A plain file with the folder's name makes creating the folder fail. The temporary folder
        // itself exists, so this write works.
        writeFile(f.folder(), "a file where the folder belongs");
        auto manager = f.manager(f.catalogue());
        test::runTask(manager->ensureRuleSets({"ru"}));
        QCOMPARE(f.errors().size(), 1);
        QVERIFY(f.errors().first().startsWith("rule-set dir setup failed: "));
        // Unlike a failed download, which only skips its file, a missing folder ends the run
        // before the first request.
        QCOMPARE(f.server.requests().size(), 0);
    }

    void theProviderFollowsTheCatalogue()
    {
        auto engine = std::make_shared<SimulatedVpnEngine>();
        // This folder belongs to the engine and lies outside the fixture's temporary one, so the
        // test removes it itself at the end.
        const QString shared = test::runTask(engine->sharedDirectory());
        Fixture f;
        RemoteConfig remote;
        remote.ruleSetGroups = f.catalogue();
        ProviderContainer container({
            settingsStoreProvider.overrideWithValue(f.settings),
            vpnEngineProvider.overrideWithValue(engine),
            appLoggerProvider.overrideWithValue(f.logger),
            remoteConfigProvider.overrideWith([remote](Ref) { return std::make_unique<RemoteConfigNotifier>(remote); }),
        });
        std::shared_ptr<RuleSetManager> manager = container.read(ruleSetManagerProvider);
        QCOMPARE(manager->catalogue(), remote.ruleSetGroups);
        // The manager takes its folder from the engine that was put into the container, not from
        // the fixture.
        QCOMPARE(test::runTask(manager->ruleSetDirectory()), QDir::cleanPath(shared + "/rule_sets"));

        RemoteConfig next = remote;
        // Drops the "empty" group, so the new catalogue really differs from the old one.
        next.ruleSetGroups.pop_back();
        container.read(remoteConfigProvider)->setState(next);
        // The old manager is still held by the local pointer, so its address cannot be reused and
        // unequal pointers prove that a new one was built.
        QVERIFY(container.read(ruleSetManagerProvider) != manager);
        QCOMPARE(container.read(ruleSetManagerProvider)->catalogue(), next.ruleSetGroups);
        QDir(shared).removeRecursively();
    }

    void tagNames_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "geosite-ru" << true;
        QTest::newRow("dots and underscores") << "geo_ip.v2" << true;
        // Begins with the device name "con" but is a different word, so a check on the prefix
        // alone would be too strict.
        QTest::newRow("device name inside") << "console" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading dot") << ".x" << false;
        // Two dots in a row are refused inside a name too, not only as a path step of their own.
        QTest::newRow("two dots") << "a..b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("colon") << "c:x" << false;
        QTest::newRow("space") << "a b" << false;
        QTest::newRow("non-ASCII") << QStringLiteral("r\u00fc") << false;
        QTest::newRow("device") << "aux" << false;
        // Windows reserves a device name whatever its extension or letter case, so the part before
        // the dot decides.
        QTest::newRow("device with extension") << "LPT9.srs" << false;
        QTest::newRow("too long") << QString(129, u'a') << false;
    }
    void tagNames()
    {
        QFETCH(QString, tag);
        QFETCH(bool, safe);
        QCOMPARE(isSafeRuleSetTag(tag), safe);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its moc output has to be included after
// it.
NORVA_TEST_GUILESS_MAIN(TestRuleSetManager)
#include "tst_rule_set_manager.moc"
