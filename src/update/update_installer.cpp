/*
 * Fetches an update installer over https, checks that it is the offered file and starts it
 * elevated. downloadAndInstall drives the path: it names a new file in a private folder, waits
 * while a DownloadJob turns the reply's signals into one completion, then holds the file open,
 * hashes it, checks its version and hands the same held file to the launcher. Any failure on the
 * way ends in one clean-up step and leaves as UpdateInstallException or TaskCancelled. The task
 * scope ties the waits to the installer's life, and the set of own file names keeps
 * removeOldInstallers away from this run's downloads.
 */
#include "update/update_installer.h"

#include "core/async.h"
#include "platform/digest.h"
#include "platform/installer_file.h"
#include "platform/update_launcher.h"
#include "update/update_logging.h"
#include "update/update_offer.h"

#include <QCoro/QCoroTimer>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace norva {

namespace {

// The size cap is tested after each read, so at most one chunk beyond the cap is ever taken into
// memory.
constexpr qint64 kChunkSize = 64 * 1024;
// Bounds what the reply keeps in memory: once it is full, Qt stops reading from the network until
// drain() has made room.
constexpr qint64 kReadBuffer = 256 * 1024;

// Marked noreturn so that callers can end a branch or a switch case with it and need no return or
// break.
[[noreturn]] void failWith(UpdateInstallErrorKind kind)
{
    throw UpdateInstallException(kind);
}

// The digest steps without their exceptions: false or none when the
// platform's digest failed part-way (logged).
bool addToDigest(platform::Digest &digest, const QByteArray &bytes)
{
    try {
        digest.addData(bytes);
        return true;
    } catch (const std::exception &error) {
        qCWarning(lcUpdate) << "Hashing the installer failed:" << error.what();
        return false;
    }
}

std::optional<QByteArray> finishDigest(platform::Digest &digest)
{
    try {
        return digest.result();
    } catch (const std::exception &error) {
        qCWarning(lcUpdate) << "Hashing the installer failed:" << error.what();
        return std::nullopt;
    }
}

// One download: reads the reply chunk by chunk into the file and settles
// `done` once, with success or UpdateInstallException(network).
class DownloadJob : public QObject {
public:
    // One single-shot timer serves all phases: every start() replaces the deadline before it,
    // first for connecting, then for the headers, then for the gap between body chunks. There is
    // no limit on the whole download.
    DownloadJob(QNetworkReply *reply, QString path, DownloadLimits limits, DownloadProgress onProgress)
        : m_reply(reply), m_file(path), m_limits(limits), m_onProgress(std::move(onProgress))
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this]() { fail("timed out"); });
        m_timer.start(m_limits.connectTimeout);
        // The open file marks the body phase; a late requestSent must not replace the idle
        // deadline that onHeaders set.
        QObject::connect(reply, &QNetworkReply::requestSent, this, [this]() {
            if (!m_file.isOpen())
                m_timer.start(m_limits.headersTimeout);
        });
        // The next hop may need a new connection, so the wait starts again with the connect limit.
        QObject::connect(reply, &QNetworkReply::redirected, this, [this]() { m_timer.start(m_limits.connectTimeout); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this]() { onHeaders(); });
        QObject::connect(reply, &QNetworkReply::readyRead, this, [this]() { onBody(); });
        QObject::connect(reply, &QNetworkReply::finished, this, [this]() { onFinished(); });
    }

    // Settled by fail() or at the end of onFinished(). Its isDone() also tells the handlers to
    // ignore signals that arrive afterwards.
    SharedCompletion<> done;

private:
    // Reached from metaDataChanged, and from onBody and onFinished in case that signal has not
    // done the work yet; m_finishedHeaders lets it act once.
    void onHeaders()
    {
        if (m_finishedHeaders || done.isDone())
            return;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Leaves m_finishedHeaders false, so the headers of the final response are still handled.
        // 304 is no redirect and fails below as a status other than 200. If the reply ends on a
        // redirect, the file was never opened and onFinished reports "no body".
        if (status >= 300 && status < 400 && status != 304)
            return; // followed by the manager
        m_finishedHeaders = true;
        if (status != 200)
            return fail(QStringLiteral("status %1").arg(status));
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // -1 stands for an unannounced length: the check below then passes, and drain() enforces
        // the cap on the bytes that really arrive.
        m_total = length.isValid() ? length.toLongLong() : -1;
        if (m_total > m_limits.maxBytes)
            return fail(QStringLiteral("announced %1 bytes").arg(m_total));
        // A new file only: never write through something already there.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(QStringLiteral("cannot create the file: ") + m_file.errorString());
        // Set before the first byte is written, so the content is at no time open to other users.
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_timer.start(m_limits.idleTimeout);
    }

    // Gives false only after fail() has settled the job. A file that is not open yet counts as
    // success with nothing to do.
    bool drain()
    {
        if (!m_file.isOpen())
            return true;
        bool any = false;
        while (m_reply->bytesAvailable() > 0) {
            const QByteArray chunk = m_reply->read(kChunkSize);
            // Bytes were announced but none came: leaving the loop avoids spinning on the same
            // condition.
            if (chunk.isEmpty())
                break;
            any = true;
            m_received += chunk.size();
            // Counted before the write, so the chunk that crosses the cap never reaches the file.
            // With a cap of 100, 90 received and a chunk of 20, the sum is 110 and the job fails
            // with 90 bytes written.
            if (m_received > m_limits.maxBytes) {
                fail(QStringLiteral("more than %1 bytes").arg(m_limits.maxBytes));
                return false;
            }
            if (m_file.write(chunk) != chunk.size()) {
                fail(QStringLiteral("write failed: ") + m_file.errorString());
                return false;
            }
        }
        // One report per call, not per chunk: 3 MiB of 12 MiB gives 0.25, while an unknown or zero
        // total gives none and so avoids a division by zero. Only real data renews the idle
        // deadline.
        if (any) {
            if (m_onProgress)
                m_onProgress(m_total >= 1 ? std::optional<double>(double(m_received) / double(m_total)) : std::nullopt);
            m_timer.start(m_limits.idleTimeout);
        }
        return true;
    }

    void onBody()
    {
        if (done.isDone())
            return;
        if (!m_finishedHeaders)
            onHeaders();
        // Asked again because onHeaders may just have failed the job.
        if (!done.isDone())
            drain();
    }

    void onFinished()
    {
        if (done.isDone())
            return;
        if (m_reply->error() != QNetworkReply::NoError)
            return fail(m_reply->errorString());
        if (!m_finishedHeaders)
            onHeaders();
        // Bytes can still sit in the reply when it finishes, so they are drained before the length
        // is judged.
        if (done.isDone() || !drain())
            return;
        if (!m_file.isOpen())
            return fail(QStringLiteral("no body"));
        // Catches a body that ends early without a network error, such as 900 of 1000 bytes. With
        // no announced length, a short body is left for the digest check to find.
        if (m_total >= 0 && m_received != m_total)
            return fail(QStringLiteral("body ended after %1 of %2 bytes").arg(m_received).arg(m_total));
        m_timer.stop();
        // QFile buffers its writes, so a full disk may show only here; success must not be
        // reported before this.
        if (!m_file.flush()) {
            return fail(QStringLiteral("flush failed: ") + m_file.errorString());
        }
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            return fail(QStringLiteral("close failed: ") + m_file.errorString());
        // Also gives a download of unknown length, which had reported none so far, a definite end.
        if (m_onProgress)
            m_onProgress(1.0);
        // Comes last, because completing can resume the waiting coroutine from inside this
        // handler.
        done.complete();
    }

    void fail(const QString &why)
    {
        if (done.isDone())
            return;
        qCWarning(lcUpdate) << "Installer download failed:" << why;
        m_timer.stop();
        // Disconnected before abort(), which emits finished at once and would otherwise enter
        // onFinished in the middle of the failure.
        QObject::disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        if (m_file.isOpen())
            m_file.close();
        // The reason goes only to the log; the waiter sees the kind network. The partial file
        // stays on disk for the caller to delete.
        done.fail(std::make_exception_ptr(UpdateInstallException(UpdateInstallErrorKind::network)));
    }

    // Not owned here: the reply and this job both belong to the network manager.
    QNetworkReply *m_reply;
    QFile m_file;
    DownloadLimits m_limits;
    DownloadProgress m_onProgress;
    QTimer m_timer;
    bool m_finishedHeaders = false;
    qint64 m_total = -1;
    qint64 m_received = 0;
};

// Reports a failure only in the log, since it runs while another exception is being handled. The
// path is empty when the folder step failed before a file was named.
void removeQuietly(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
        qCWarning(lcUpdate) << "Could not delete" << path;
}

} // namespace

QString updateInstallErrorKindName(UpdateInstallErrorKind kind)
{
    switch (kind) {
    case UpdateInstallErrorKind::network:
        return QStringLiteral("network");
    case UpdateInstallErrorKind::checksum:
        return QStringLiteral("checksum");
    case UpdateInstallErrorKind::launchCancelled:
        return QStringLiteral("launchCancelled");
    case UpdateInstallErrorKind::launchFailed:
        return QStringLiteral("launchFailed");
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new kind is not handled.
    return QStringLiteral("network");
}

QString toString(UpdateInstallErrorKind kind)
{
    return QStringLiteral("UpdateInstallErrorKind.") + updateInstallErrorKindName(kind);
}

UpdateInstallException::UpdateInstallException(UpdateInstallErrorKind kind)
    : std::runtime_error(("UpdateInstallException(" + updateInstallErrorKindName(kind) + ")").toStdString()),
      m_kind(kind)
{
}

QString UpdateInstallException::toString() const
{
    return QString::fromUtf8(what());
}

UpdateInstaller::UpdateInstaller(std::shared_ptr<platform::UpdateLauncher> launcher, QString directory,
                                 std::function<void()> onLaunched)
    : m_launcher(std::move(launcher)), m_directory(std::move(directory)), m_onLaunched(std::move(onLaunched))
{
}

UpdateInstaller::~UpdateInstaller()
{
    // Closed while the other members still exist. A queued onLaunched is dropped afterwards, when
    // m_launchContext is destroyed.
    m_tasks.close();
}

QString installerVersionProblem(const std::optional<QString> &own, const InstallerVersions &versions)
{
    if (!own)
        return QStringLiteral("it carries no file version");
    const std::optional<int> againstRunning = compareVersions(*own, versions.running);
    if (!againstRunning || *againstRunning <= 0)
        return QStringLiteral("its version %1 is not newer than the running %2").arg(*own, versions.running);
    const std::optional<int> againstOffer = compareVersions(*own, versions.offered);
    if (!againstOffer || *againstOffer != 0)
        return QStringLiteral("its version %1 is not the offered %2").arg(*own, versions.offered);
    return {};
}

// The parameters are taken by value because the coroutine suspends and can outlive the caller's
// arguments.
QCoro::Task<> UpdateInstaller::downloadAndInstall(QString url, QString sha256, DownloadProgress onProgress,
                                                  InstallerVersions versions)
{
    // Checked after every wait: the installer may have gone meanwhile.
    const ScopeGuard alive = m_tasks.guard();
    QString path;
    // From the digest to the launch: what is hashed is what starts.
    std::unique_ptr<platform::HeldInstaller> held;
    // Touches only locals of this coroutine, no member, so it can also run after the installer has
    // gone. Write permission is given back first because Windows does not delete a read-only file.
    const auto discard = [&held, &path]() {
        held.reset(); // a held file cannot be deleted on Windows
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        removeQuietly(path);
    };
    try {
        // Creates only the parents; the folder itself is left to makePrivateFolder, which returns
        // an empty text on success.
        QDir().mkpath(QFileInfo(m_directory).absolutePath());
        if (const QString why = platform::makePrivateFolder(m_directory); !why.isEmpty()) {
            qCWarning(lcUpdate) << "The installer folder cannot be made private:" << m_directory << why;
            failWith(UpdateInstallErrorKind::network);
        }
        // The name is the prefix, then for example 1700000000000-0, then the suffix. The counter
        // separates downloads begun in the same millisecond, and removeOldInstallers recognises
        // the file by prefix and suffix.
        path = QDir(m_directory)
                   .filePath(QLatin1String(kInstallerPrefix) + QString::number(QDateTime::currentMSecsSinceEpoch())
                             + QLatin1Char('-') + QString::number(m_downloadCounter++)
                             + QLatin1String(kInstallerSuffix));
        // Entered before the download starts, so a clean-up running during the wait skips the
        // file.
        m_ownFiles.insert(path);
        co_await downloadInstaller(url, path, std::move(onProgress));
        alive.check();
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        QString why;
        held = platform::HeldInstaller::open(path, &why);
        if (!held) {
            qCWarning(lcUpdate) << "The downloaded installer cannot be held open:" << why;
            failWith(UpdateInstallErrorKind::network);
        }
        // Hashes through the held file instead of opening the path again, so a file swapped in
        // under the same name would not be what gets hashed.
        const QString digest = co_await sha256OfDevice(held->reader());
        alive.check();
        // Compared as exact text: the computed digest is in lower-case hex, so the offer's must be
        // too.
        if (digest != sha256) {
            qCWarning(lcUpdate) << "The installer's digest does not match the offer";
            failWith(UpdateInstallErrorKind::checksum);
        }
        // The digest names a file, not a version: an older installer of the
        // publisher's, with its digest in a document, would roll the client back.
        if (const QString problem = installerVersionProblem(m_launcher->installerVersion(*held), versions);
            !problem.isEmpty()) {
            qCWarning(lcUpdate).noquote() << "Not starting the downloaded installer:" << problem;
            failWith(UpdateInstallErrorKind::checksum);
        }
        try {
            m_launcher->launchElevated(*held, QLatin1String(kInstallerArguments));
        } catch (const platform::LaunchError &error) {
            // failWith throws from inside this handler, and the outer catch for
            // UpdateInstallException picks it up and deletes the file. Only the code failed leaves
            // the switch by break.
            switch (error.code()) {
            case platform::LaunchErrorCode::cancelled:
                failWith(UpdateInstallErrorKind::launchCancelled);
            case platform::LaunchErrorCode::untrusted:
                failWith(UpdateInstallErrorKind::checksum);
            case platform::LaunchErrorCode::failed:
                break;
            }
            failWith(UpdateInstallErrorKind::launchFailed);
        }
    } catch (const UpdateInstallException &) {
        discard();
        throw;
    } catch (const TaskCancelled &) {
        // The installer went: nothing of it may be touched any more.
        discard();
        throw;
    } catch (...) {
        // Turns any other exception into the kind network, so callers have just
        // UpdateInstallException and TaskCancelled to handle.
        qCWarning(lcUpdate) << "Installer update failed:" << describeException(std::current_exception());
        discard();
        failWith(UpdateInstallErrorKind::network);
    }
    // The installer has started: it holds its own file from here.
    held.reset();
    // The process ends soon after; let the caller see the success first. The
    // call is dropped when the installer (and so its context) goes first.
    if (m_onLaunched)
        QTimer::singleShot(0, m_launchContext.get(), m_onLaunched);
}

// Does not delete a partial file on failure; downloadAndInstall does that for its own path.
QCoro::Task<> UpdateInstaller::downloadInstaller(QString url, QString path, DownloadProgress onProgress)
{
    const QUrl target(url);
    if (!target.isValid() || target.scheme() != QLatin1String("https")) {
        qCWarning(lcUpdate) << "Refusing to download an installer over anything but https";
        failWith(UpdateInstallErrorKind::network);
    }
    // The manager owns the reply and the job; all go with deleteLater, since
    // this coroutine resumes from inside their signal handlers.
    auto *manager = new QNetworkAccessManager;
    QNetworkRequest request(target);
    // Keeps the https rule across redirects: Qt follows https to https but ends the reply with an
    // error on a step down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (m_ssl)
        request.setSslConfiguration(*m_ssl);
    QNetworkReply *reply = manager->get(request);
    reply->setReadBufferSize(kReadBuffer);
    // Connected before control returns to the event loop, so the reply's later signals find their
    // handlers in place.
    auto *job = new DownloadJob(reply, path, m_limits, std::move(onProgress));
    job->setParent(manager);
    SharedCompletion<> done = job->done;
    // The reply's signals wake this wait: it ends with TaskCancelled when the
    // installer goes, rather than wait on a download nobody follows.
    const ScopeGuard alive = m_tasks.guard();
    // Carried out of the try block so that the manager is released on success, failure and
    // cancellation alike; with it go the reply and the job.
    std::exception_ptr error;
    try {
        co_await alive.wait(done);
    } catch (...) {
        error = std::current_exception();
    }
    manager->deleteLater();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> UpdateInstaller::removeOldInstallers()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDirIterator entries(m_directory, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString name = entries.fileName();
        if (!name.startsWith(QLatin1String(kInstallerPrefix)) || !name.endsWith(QLatin1String(kInstallerSuffix)))
            continue;
        if (m_ownFiles.count(path) != 0)
            continue;
        const QFileInfo info(path);
        // isFile() follows links, so links are excluded separately; otherwise the permission
        // change below would reach the link's target.
        if (!info.isFile() || info.isSymLink())
            continue;
        // Another client of this user may be downloading it, or waiting for
        // its elevation prompt; a time in the future counts as fresh too.
        const QDateTime written = info.lastModified().toUTC();
        // The limit is one hour, 3600000 ms. Written 30 minutes ago gives 1800000 and the file
        // stays; two hours ago gives 7200000 and the checks go on; ten minutes in the future gives
        // -600000 and it stays.
        if (!written.isValid() || written.msecsTo(now) < std::chrono::milliseconds(kFreshInstallerAge).count())
            continue;
        // Age alone is not enough: an elevation prompt can stay open for longer than the limit.
        if (platform::isHeldInstaller(path))
            continue;
        // downloadAndInstall leaves finished files read-only, which would block the deletion on
        // Windows.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!QFile::remove(path)) {
            // On Windows a file that a client holds, or an installer that
            // runs, cannot be deleted: it stays for a later start.
            qCInfo(lcUpdate) << "Could not delete an old installer" << name;
            QFile::setPermissions(path, QFileDevice::ReadOwner);
        }
    }
    // Nothing above waits; this statement is what makes the function a coroutine, as its Task
    // return type requires.
    co_return;
}

QCoro::Task<QString> sha256OfFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failWith(UpdateInstallErrorKind::network);
    // Awaited here instead of handing the inner task on: the file lives in this coroutine's frame
    // and must stay open until the hashing ends.
    co_return co_await sha256OfDevice(file);
}

QCoro::Task<QString> sha256OfDevice(QIODevice &device)
{
    // The platform's digest (processor SHA instructions where there are
    // some): a 200 MB installer takes a fraction of a second.
    platform::Digest hash(platform::DigestAlgorithm::sha256);
    QByteArray buffer;
    // Bytes hashed since the event loop last had a turn. With full 1 MiB reads it yields after
    // every 32nd, so six times for a 200 MiB file.
    qint64 sinceYield = 0;
    while (true) {
        buffer = device.read(1024 * 1024);
        if (buffer.isEmpty())
            break;
        if (!addToDigest(hash, buffer))
            failWith(UpdateInstallErrorKind::network);
        sinceYield += buffer.size();
        // Let the window redraw during a large file.
        if (sinceYield >= 32 * 1024 * 1024) {
            sinceYield = 0;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
    }
    // An empty read means either the end or a failure. The file's error state tells which, so a
    // read that broke off does not yield a digest of half the file.
    const auto *file = qobject_cast<QFileDevice *>(&device);
    if (file && file->error() != QFileDevice::NoError)
        failWith(UpdateInstallErrorKind::network);
    std::optional<QByteArray> digest = finishDigest(hash);
    if (!digest)
        failWith(UpdateInstallErrorKind::network);
    co_return QString::fromLatin1(digest->toHex());
}

QString defaultInstallerDirectory()
{
    QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (temp.isEmpty())
        temp = QDir::tempPath();
#ifdef Q_OS_WIN
    // The temporary folder on Windows is normally per user, so a fixed name is enough.
    return QDir(temp).filePath(QStringLiteral("NorvaZorudir-Updates"));
#else
    // The temporary folder can be shared between users here, so the user id keeps their folders
    // apart: id 1000 gives a name ending in "-1000".
    return QDir(temp).filePath(QStringLiteral("NorvaZorudir-Updates-") + QString::number(::getuid()));
#endif
}

const Provider<std::shared_ptr<platform::UpdateLauncher>> updateLauncherProvider("updateLauncherProvider", [](Ref) {
    return platform::systemUpdateLauncher();
});

// Takes the launcher through its own provider, so an override there reaches this installer too.
const Provider<std::shared_ptr<UpdateInstaller>> updateInstallerProvider("updateInstallerProvider", [](Ref ref) {
    return std::make_shared<UpdateInstaller>(ref.read(updateLauncherProvider), defaultInstallerDirectory(), []() {
        // The composition root replaces this with the window controller's quit.
        QCoreApplication::exit(0);
    });
});

} // namespace norva
