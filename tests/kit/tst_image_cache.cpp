// The image file cache against a real HTTPS server on loopback: only https
// is fetched, oversized and unparsable replies are never kept, a cached file
// that no longer parses is fetched again, a test run downloads nothing, a
// late reply for an earlier URL is dropped by the view's loader, and a view
// that goes gives up its download.

#include "fakes/https_file_server.h"
#include "kit/image_cache.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace std::chrono_literals;
using norva::ImageCache;
using norva::fakes::HttpsFileServer;
using norva::test::runTask;

namespace {
// A small valid SVG. Most routes serve it as it is, and the tests compare stored files with it
// byte for byte.
const QByteArray kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20" viewBox="0 0 30 20"><rect width="30" height="20" fill="#00f"/></svg>)";
} // namespace

// One server and one temporary folder serve all tests. Each test uses a cache folder of its own,
// so files do not leak from one to another, and request counts are compared as differences because
// the server's list grows over the whole run.
class ImageCacheTest : public QObject {
    Q_OBJECT
private:
    HttpsFileServer m_server;
    QTemporaryDir m_dir;

    // The cap of 4096 bytes lies between kSvg, which is far smaller, and the body of /big.svg,
    // which is over 5000. The name may hold a slash to get a nested folder.
    std::unique_ptr<ImageCache> makeCache(const QString &name, bool downloads = true)
    {
        ImageCache::Options options;
        options.folder = m_dir.filePath(name);
        options.maxBytes = 4096;
        options.downloadsAllowed = downloads;
        return std::make_unique<ImageCache>(options);
    }

    // A folder that does not exist gives an empty list too, so a check for emptiness also holds
    // when the cache never created one.
    QStringList filesIn(const ImageCache &cache) { return QDir(cache.options().folder).entryList(QDir::Files); }

private Q_SLOTS:
    // Qt Test runs this before the other tests and skips them if it fails, so they can rely on the
    // server and the folder.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.start());
        // Has to be done before the first load: an HTTPS request fails in the handshake when the
        // process does not accept the server's certificate.
        m_server.trustInThisProcess();
        m_server.serve(QStringLiteral("/de.svg"), {200, kSvg});
        // Leading blanks are allowed in XML without a declaration, so this body still is an SVG
        // and its size alone is the reason to refuse it.
        m_server.serve(QStringLiteral("/big.svg"), {200, QByteArray(5000, ' ') + kSvg});
        // Sent with status 200, so the refusal has to come from looking at the content, not from
        // the status.
        m_server.serve(QStringLiteral("/page.svg"), {200, "<html><body>hello</body></html>", "text/html"});
        // The last value holds the reply back, so that /fast.svg, asked for later, can overtake
        // it.
        m_server.serve(QStringLiteral("/slow.svg"), {200, kSvg, "image/svg+xml", 600});
        m_server.serve(QStringLiteral("/fast.svg"), {200, kSvg});
        // Answered long after any test here has ended.
        m_server.serve(QStringLiteral("/stalled.svg"), {200, kSvg, "image/svg+xml", 600000});
    }

    void downloadsOnceUnderAHashedName()
    {
        auto cache = makeCache(QStringLiteral("ok"));
        const QUrl url(m_server.url(QStringLiteral("/de.svg")));
        // Counted from here, as other tests ask the same server for /de.svg too.
        const qsizetype before = m_server.requests().size();
        const QString file = runTask(cache->loadCachedFile(url));
        QCOMPARE(file, cache->cachedPathFor(url));
        // 64 hexadecimal digits and the suffix: nothing of the URL's own file name, such as "de",
        // is left in the name on disk.
        QVERIFY(
            QRegularExpression(QStringLiteral("^[0-9a-f]{64}\\.svg$")).match(QFileInfo(file).fileName()).hasMatch());
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), kSvg);
        // The second load is served from the cache.
        QCOMPARE(runTask(cache->loadCachedFile(url)), file);
        QCOMPARE(m_server.requests().size() - before, 1);
        // Exactly one file also shows that the download left no temporary file beside it.
        QCOMPARE(filesIn(*cache), QStringList{QFileInfo(file).fileName()});
    }

    // The cache is the user's alone, whatever the umask.
    void cachedFilesArePrivate()
    {
        // With a umask of 0 the system takes no permissions away, so the modes checked below must
        // come from the cache itself. The umask belongs to the whole process and is put back
        // before the first check that could leave the function.
        const mode_t previous = ::umask(0);
        // Two levels, so that the cache has to create both folders and both can be checked.
        auto cache = makeCache(QStringLiteral("private/images"));
        const QString file = runTask(cache->loadCachedFile(QUrl(m_server.url(QStringLiteral("/de.svg")))));
        ::umask(previous);
        // Qt keeps owner, user, group and other in one hexadecimal digit each. The mask leaves out
        // the user digit, which describes the current user: a private file reads as 0x6600 and
        // becomes 0x6000, which is ReadOwner with WriteOwner.
        const QFileDevice::Permissions ownerGroupOther(0x7077);
        QCOMPARE(QFileInfo(file).permissions() & ownerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        for (const char *folder : {"private", "private/images"})
            QCOMPARE(QFileInfo(m_dir.filePath(QLatin1String(folder))).permissions() & ownerGroupOther,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The reason is a piece of the expected error text, so a row cannot pass by failing for
    // another cause. "/none.svg" is not among the served routes.
    void refusedLoadsKeepNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("larger than the cap") << "/big.svg"
                                             << "size cap";
        QTest::newRow("not an SVG") << "/page.svg"
                                    << "not a valid SVG";
        QTest::newRow("missing") << "/none.svg"
                                 << "download failed";
    }

    void refusedLoadsKeepNothing()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        auto cache = makeCache(QStringLiteral("refused"));
        // Written as try and catch because the message is checked, not just the type of the
        // exception.
        try {
            runTask(cache->loadCachedFile(QUrl(m_server.url(path))));
            QFAIL("the load should have failed");
        } catch (const norva::ImageCacheError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(reason), error.what());
        }
        QVERIFY(filesIn(*cache).isEmpty());
    }

    // The "%1" stands for a port that is known only once the test listens. The file row names a
    // file that normally exists on Unix, so it is not refused merely for being absent.
    void onlyHttpsIsFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("http") << "http://127.0.0.1:%1/de.svg";
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("no host") << "https:///de.svg";
    }

    void onlyHttpsIsFetched()
    {
        QFETCH(QString, url);
        QTcpServer plain;
        // Port 0 lets the system choose a free port. The server listens during the load, so that
        // any attempt to connect would be queued and noticed.
        QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
        auto cache = makeCache(QStringLiteral("schemes"));
        QVERIFY_THROWS_EXCEPTION(norva::ImageCacheError,
                                 runTask(cache->loadCachedFile(
                                     QUrl(url.contains(QLatin1String("%1")) ? url.arg(plain.serverPort()) : url))));
        // A connection of our own, opened after the refused load, is the
        // first and only one the server sees.
        QTcpSocket marker;
        marker.connectToHost(QHostAddress::LocalHost, plain.serverPort());
        QTRY_VERIFY(plain.hasPendingConnections());
        QTcpSocket *first = plain.nextPendingConnection();
        QTRY_COMPARE(marker.state(), QAbstractSocket::ConnectedState);
        // Connections are handed out in order of arrival. One made by the cache would come before
        // the marker's and have a different port; the marker's local port is known for certain
        // once it is connected.
        QCOMPARE(first->peerPort(), marker.localPort());
        QVERIFY(!plain.hasPendingConnections());
    }

    void brokenCachedFileIsFetchedAgain()
    {
        auto cache = makeCache(QStringLiteral("broken"));
        const QUrl url(m_server.url(QStringLiteral("/de.svg")));
        // The test writes into the folder before the cache has had a reason to create it, and
        // opening a file does not create its folder.
        QDir().mkpath(cache->options().folder);
        QFile damaged(cache->cachedPathFor(url));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("<svg half written");
        // Closing writes the buffered bytes out, so the cache finds the damaged text on disk and
        // not an empty file.
        damaged.close();
        const qsizetype before = m_server.requests().size();
        const QString file = runTask(cache->loadCachedFile(url));
        QCOMPARE(m_server.requests().size() - before, 1);
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), kSvg);
    }

    void testRunDownloadsNothing()
    {
        auto cache = makeCache(QStringLiteral("testrun"), false);
        const qsizetype before = m_server.requests().size();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 runTask(cache->loadCachedFile(QUrl(m_server.url(QStringLiteral("/de.svg")))), 300ms));
        // The exception alone would not tell whether a request went out before it; the unchanged
        // count does.
        QCOMPARE(m_server.requests().size(), before);
    }

    void lateReplyForEarlierUrlIsDropped()
    {
        auto cache = makeCache(QStringLiteral("views"));
        // The item finds its cache through this process-wide pointer, so it is set before the
        // first setUrl and cleared at the end, before the local cache is destroyed.
        ImageCache::setInstance(cache.get());
        norva::CachedFileItem item;
        QSignalSpy changes(&item, &norva::CachedFileItem::fileChanged);
        const QString slow = m_server.url(QStringLiteral("/slow.svg"));
        item.setUrl(slow);
        // The URL is changed only once the slow request has reached the server, so the first load
        // really is under way and not merely planned.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requests().contains(QStringLiteral("/slow.svg")), 5000);
        const QString fast = m_server.url(QStringLiteral("/fast.svg"));
        item.setUrl(fast);
        QTRY_COMPARE_WITH_TIMEOUT(item.file(), cache->cachedPathFor(QUrl(fast)), 5000);
        // The slow reply arrives later (the cache keeps its file) and changes
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cache->cachedPathFor(QUrl(slow))), 5000);
        norva::test::flushEvents();
        QCOMPARE(item.file(), cache->cachedPathFor(QUrl(fast)));
        // One change for two URLs: the fast file was announced, the slow one was not.
        QCOMPARE(changes.count(), 1);
        ImageCache::setInstance(nullptr);
    }

    // A view that goes takes its load with it: the download nobody waits for
    // any more is given up at once, not left running until its reply comes
    // or the cache goes at the end of the process.
    void aLoadEndsWithItsView()
    {
        auto cache = makeCache(QStringLiteral("gone"));
        ImageCache::setInstance(cache.get());
        // Held on the heap so that the test can destroy the view at a chosen moment, while its
        // download is still waiting.
        auto item = std::make_unique<norva::CachedFileItem>();
        item->setUrl(m_server.url(QStringLiteral("/stalled.svg")));
        QTRY_VERIFY(m_server.requests().contains(QStringLiteral("/stalled.svg")));
        // The replies are children of the cache, which makes a running download visible here.
        // Seeing one first gives the later check for none its meaning.
        QCOMPARE(cache->findChildren<QNetworkReply *>().size(), 1);
        item.reset();
        // The wait lasts a few seconds at most, while the server holds this reply back far longer,
        // so the reply can only be gone because it was given up.
        QTRY_VERIFY(cache->findChildren<QNetworkReply *>().isEmpty());
        QVERIFY(!QFile::exists(cache->cachedPathFor(QUrl(m_server.url(QStringLiteral("/stalled.svg"))))));
        ImageCache::setInstance(nullptr);
    }
};

NORVA_TEST_MAIN(ImageCacheTest)
#include "tst_image_cache.moc"
