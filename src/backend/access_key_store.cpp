/*
 * Keeps the access key in memory in step with the protected store and tells the rest of the client
 * when it changes. Saving and committing both end in store(), which waits for the write before it
 * touches memory and emits. The providers below build on those signals: the masked key follows
 * keysChanged, and signInListener() passes signedInChanges on to a callback.
 */
#include "backend/access_key_store.h"

#include "backend/backend_logging.h"
#include "core/async.h"
#include "core/startup_providers.h"
#include "platform/secure_store.h"

#include <QPointer>

namespace norva {

AccessKeyStore::AccessKeyStore(std::shared_ptr<SecureStore> secureStore, std::optional<QString> currentKey,
                               QObject *parent)
    : QObject(parent), m_secureStore(std::move(secureStore)), m_currentKey(std::move(currentKey))
{
}

QCoro::Task<> AccessKeyStore::store(QString key)
{
    // This object may be destroyed during the wait: the guard detects that, and the local shared
    // pointer keeps the protected store alive for the write.
    QPointer<AccessKeyStore> self(this);
    auto secureStore = m_secureStore;
    co_await secureStore->write(QString::fromLatin1(kAccessKeyEntry), key);
    if (!self)
        co_return;
    // Both keys are updated before the first signal, so a listener that reads the store sees the
    // new state.
    m_currentKey = key;
    m_pendingKey.reset();
    Q_EMIT keysChanged();
    Q_EMIT signedInChanges(true);
}

QCoro::Task<> AccessKeyStore::saveAccessKey(QString key)
{
    co_await store(std::move(key));
}

QCoro::Task<> AccessKeyStore::commitPendingKey()
{
    if (!m_pendingKey)
        co_return;
    // Passes a copy, so a pending key replaced during the write does not alter what is stored.
    co_await store(QString(*m_pendingKey));
}

QCoro::Task<> AccessKeyStore::signOut()
{
    QPointer<AccessKeyStore> self(this);
    auto secureStore = m_secureStore;
    co_await secureStore->remove(QString::fromLatin1(kAccessKeyEntry));
    if (!self)
        co_return;
    m_currentKey.reset();
    m_pendingKey.reset();
    Q_EMIT keysChanged();
    Q_EMIT signedInChanges(false);
}

void AccessKeyStore::setPendingKey(const QString &key)
{
    m_pendingKey = key;
    Q_EMIT keysChanged();
}

void AccessKeyStore::clearPendingKey()
{
    // With nothing pending no signal goes out, which spares the derived values a needless rebuild.
    if (!m_pendingKey)
        return;
    m_pendingKey.reset();
    Q_EMIT keysChanged();
}

QCoro::Task<std::shared_ptr<AccessKeyStore>> loadAccessKeyAtStart(std::shared_ptr<SecureStore> secureStore)
{
    std::optional<QString> key;
    try {
        key = co_await secureStore->read(QString::fromLatin1(kAccessKeyEntry));
    } catch (...) {
        // An unreadable keychain must not stop the client: start signed out,
        // and the user signs in again.
        qCWarning(lcBackend).noquote() << "access key could not be read, starting signed out:"
                                       << describeException(std::current_exception());
    }
    co_return std::make_shared<AccessKeyStore>(std::move(secureStore), std::move(key));
}

std::optional<QString> maskAccessKey(const std::optional<QString> &key)
{
    if (!key)
        return std::nullopt;
    const QString trimmed = key->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString bullets = QStringLiteral("••••");
    // The number of bullets is fixed, so it does not show the key's length: "abcdefgh" becomes
    // "••••efgh".
    return bullets + (trimmed.size() > 4 ? trimmed.right(4) : trimmed);
}

const Provider<AuthController> authControllerProvider("authControllerProvider", [](Ref ref) {
    return AuthController(ref.read(accessKeyStoreProvider));
});

const Provider<std::optional<QString>> maskedAccessKeyProvider("maskedAccessKeyProvider", [](Ref ref) {
    const auto store = ref.read(accessKeyStoreProvider);
    auto connection = std::make_shared<QMetaObject::Connection>(
        QObject::connect(store.get(), &AccessKeyStore::keysChanged, store.get(), [ref]() { ref.invalidateSelf(); }));
    // Each rebuild connects anew; without this the old connections would pile up on the store.
    ref.onDispose([connection]() { QObject::disconnect(*connection); });
    return maskAccessKey(store->keyInUse());
});

QCoro::Task<> requestSignOut(ProviderContainer &container)
{
    // The local copy shares ownership of the key store until the sign-out has finished.
    const AuthController controller = container.read(authControllerProvider);
    co_await controller.signOut();
}

std::shared_ptr<QObject> signInListener(Ref ref, std::function<void(bool signedIn)> onChange)
{
    auto listener = std::make_shared<QObject>();
    const std::shared_ptr<AccessKeyStore> store = ref.read(accessKeyStoreProvider);
    if (!store)
        return listener;
    // The listener is the connection's context object, so the connection also ends when the
    // listener is destroyed.
    QObject::connect(store.get(), &AccessKeyStore::signedInChanges, listener.get(), std::move(onChange));
    // A rebuilt provider's old listener may outlive the rebuild for a moment:
    // it hears nothing after its disposal.
    std::weak_ptr<QObject> weakListener = listener;
    std::weak_ptr<AccessKeyStore> weakStore = store;
    // Holds weak pointers, so the handler keeps neither object alive; if either is gone, Qt has
    // already dropped the connection.
    ref.onDispose([weakListener, weakStore]() {
        const auto alive = weakListener.lock();
        const auto source = weakStore.lock();
        if (alive && source)
            QObject::disconnect(source.get(), nullptr, alive.get(), nullptr);
    });
    return listener;
}

} // namespace norva
