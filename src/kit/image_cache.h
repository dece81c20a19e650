#pragma once
// The file cache behind CachedSvgImage and the downloaded country flags.
//
// loadCachedFile(url) gives the local file cached for `url`, downloading it
// on first use. Only https URLs are fetched; a reply larger than the size cap
// is abandoned; the file is written atomically (temporary file, then rename)
// under a name derived from the URL's SHA-256, so no part of the URL reaches
// the file system; an image that does not parse as SVG is never kept, and a
// cached file that no longer parses is deleted and fetched again.

#include "core/async.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace norva {

class ImageCacheError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ImageCache : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString folder;                // where cached files live
        qint64 maxBytes = 1024 * 1024; // larger replies are abandoned
        int transferTimeoutMs = 20000; // no progress for this long: failure
        bool downloadsAllowed = true;  // false in a test run: loads never finish
    };

    explicit ImageCache(Options options, QObject *parent = nullptr);
    ~ImageCache() override;

    // The process-wide cache: <cache location>/images, downloads off when
    // isTestRun(). setInstance() replaces it (tests); the caller keeps
    // ownership of what it installs.
    static ImageCache *instance();
    static void setInstance(ImageCache *cache);
    // A cache as instance() makes it, for an owner that installs it: the
    // client does, so that the downloads and the network manager of its run
    // end with it while the event loop still runs, rather than with the
    // application object after the loop (their network share was then
    // never freed). Whether a caller installed the instance:
    static std::unique_ptr<ImageCache> makeDefault();
    static bool hasInstalledInstance();

    // The cached file for `url`. Throws ImageCacheError on a refused URL,
    // a failed or oversized download or an image that does not parse. When
    // downloads are not allowed and nothing is cached, it never completes.
    // The load ends with TaskCancelled when the cache goes, or when the scope
    // of `caller` (the one who asked for the image) closes: a download
    // nobody waits for any more is given up at once.
    QCoro::Task<QString> loadCachedFile(QUrl url, std::optional<ScopeGuard> caller = std::nullopt);

    // The file name used for `url` (whether or not it exists).
    QString cachedPathFor(const QUrl &url) const;
    const Options &options() const { return m_options; }

private:
    QCoro::Task<QByteArray> download(QUrl url, std::optional<ScopeGuard> caller);

    Options m_options;
    QNetworkAccessManager *m_network;
};

// CachedFile: the QML face of loadCachedFile. Setting `url` clears `file`
// and starts a load; a result arrives only if the item still exists and
// `url` is still the URL it was started for, so a late reply for an earlier
// URL is dropped. A failure leaves `file` empty (logged).
class CachedFileItem : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CachedFile)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString file READ file NOTIFY fileChanged)
public:
    explicit CachedFileItem(QObject *parent = nullptr);

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    QString file() const { return m_file; }

Q_SIGNALS:
    void urlChanged();
    void fileChanged();

private:
    void start();

    QString m_url;
    QString m_file;
    quint64 m_attempt = 0;
};

} // namespace norva
