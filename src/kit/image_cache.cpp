#include "kit/image_cache.h"

#include "core/async.h"
#include "core/private_files.h"
#include "core/startup_providers.h"
#include "kit/kit_logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTimer>

namespace norva {

namespace {
QPointer<ImageCache> g_instance;
bool g_ownInstance = false;

bool parsesAsSvg(const QByteArray &bytes)
{
    QSvgRenderer renderer;
    return renderer.load(bytes) && renderer.isValid();
}

bool fileParsesAsSvg(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return parsesAsSvg(file.readAll());
}

// Awaits `completion` until the cache or the caller goes (TaskCancelled).
// The caller's going fails the completion too, so both waits end together
// once it is settled, whoever settles it.
QCoro::Task<> waitWhileWanted(ScopeGuard cache, std::optional<ScopeGuard> caller, SharedCompletion<> completion)
{
    std::optional<QCoro::Task<>> callerWait;
    if (caller)
        callerWait.emplace(caller->wait(completion));
    co_await cache.wait(std::move(completion));
}
} // namespace

ImageCache::ImageCache(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this))
{
    // Only a redirect that keeps https is followed.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

ImageCache::~ImageCache()
{
    // Downloads in flight end here, while the network manager that owns
    // their replies still exists (it goes with the children, before the
    // scope would).
    tasksOf(this).close();
}

std::unique_ptr<ImageCache> ImageCache::makeDefault()
{
    Options options;
    options.folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
    options.downloadsAllowed = !isTestRun();
    return std::make_unique<ImageCache>(std::move(options));
}

ImageCache *ImageCache::instance()
{
    if (!g_instance) {
        g_instance = makeDefault().release();
        g_instance->setParent(qApp);
        g_ownInstance = true;
    }
    return g_instance;
}

bool ImageCache::hasInstalledInstance()
{
    return g_instance && !g_ownInstance;
}

void ImageCache::setInstance(ImageCache *cache)
{
    if (g_ownInstance && g_instance && g_instance != cache)
        delete g_instance.data();
    g_instance = cache;
    g_ownInstance = false;
}

QString ImageCache::cachedPathFor(const QUrl &url) const
{
    const QByteArray digest = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
    return QDir(m_options.folder).filePath(QString::fromLatin1(digest) + QStringLiteral(".svg"));
}

QCoro::Task<QString> ImageCache::loadCachedFile(QUrl url, std::optional<ScopeGuard> caller)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw ImageCacheError("only https images are loaded");
    const QString path = cachedPathFor(url);
    if (QFile::exists(path)) {
        if (fileParsesAsSvg(path))
            co_return QString(path);
        qCWarning(lcKit) << "cached image did not parse, deleting it";
        QFile::remove(path);
    }
    if (!m_options.downloadsAllowed) {
        // A test run makes no downloads: the load stays pending while the
        // cache and the caller live.
        co_await waitWhileWanted(tasksOf(this).guard(), std::move(caller), SharedCompletion<>());
        throw TaskCancelled();
    }
    QPointer<ImageCache> self(this);
    const QByteArray bytes = co_await download(url, std::move(caller));
    if (!self)
        throw ImageCacheError("image cache closed");
    if (!parsesAsSvg(bytes))
        throw ImageCacheError("downloaded image is not a valid SVG");
    if (!makePrivateFolder(m_options.folder))
        throw ImageCacheError("image cache folder cannot be created");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !makePrivate(file) || file.write(bytes) != bytes.size() || !file.commit())
        throw ImageCacheError(("image cannot be written: " + file.errorString()).toStdString());
    co_return QString(path);
}

QCoro::Task<QByteArray> ImageCache::download(QUrl url, std::optional<ScopeGuard> caller)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(m_options.transferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    const qint64 cap = m_options.maxBytes;
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [raw = reply.get(), cap, &tooLarge](qint64 received, qint64 total) {
                         if (received > cap || total > cap) {
                             tooLarge = true;
                             raw->abort();
                         }
                     });
    // Waited through the cache's scope and the caller's: the reply is the
    // cache's, and a cache that goes ends the wait (TaskCancelled) instead of
    // leaving it suspended for ever; a caller that goes ends it too, and the
    // reply, nobody's concern any more, is aborted with this frame while the
    // event loop still runs. The wait resumes on a later turn of the event
    // loop, never inside the reply's own signal.
    SharedCompletion<> finished;
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(),
                     [finished, context = reply.get()]() { completeOnLaterTurn(context, finished); });
    co_await waitWhileWanted(tasksOf(this).guard(), std::move(caller), finished);
    if (tooLarge)
        throw ImageCacheError("image larger than the size cap");
    if (reply->error() != QNetworkReply::NoError)
        throw ImageCacheError(("image download failed: " + reply->errorString()).toStdString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        throw ImageCacheError("image download failed: HTTP " + std::to_string(status));
    QByteArray bytes = reply->readAll();
    if (bytes.size() > cap)
        throw ImageCacheError("image larger than the size cap");
    co_return bytes;
}

CachedFileItem::CachedFileItem(QObject *parent) : QObject(parent) {}

void CachedFileItem::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    if (!m_file.isEmpty()) {
        m_file.clear();
        Q_EMIT fileChanged();
    }
    Q_EMIT urlChanged();
    start();
}

void CachedFileItem::start()
{
    const quint64 attempt = ++m_attempt;
    if (m_url.isEmpty())
        return;
    QPointer<CachedFileItem> self(this);
    QPointer<ImageCache> cache(ImageCache::instance());
    // The load, its download included, ends when this item goes.
    const ScopeGuard owner = tasksOf(this).guard();
    tasksOf(this).spawn(QStringLiteral("cached image load"),
                        [self, cache, owner, attempt, url = m_url]() -> QCoro::Task<> {
                            QString file;
                            try {
                                if (!cache)
                                    co_return;
                                file = co_await cache->loadCachedFile(QUrl(url), owner);
                            } catch (const std::exception &error) {
                                qCInfo(lcKit) << "cached image not loaded:" << error.what();
                                co_return;
                            }
                            // Only the load for the current URL of a living item counts.
                            if (!self || self->m_attempt != attempt)
                                co_return;
                            self->m_file = file;
                            Q_EMIT self->fileChanged();
                        });
}

} // namespace norva
