#pragma once
// The access key: the committed key in the protected store, the key under
// trial during an access-key sign-in, and the signed-in broadcast.
//
// Memory changes only after the protected store has finished, so a failed
// write or delete leaves the keys and the stream exactly as they were.
// Overlapping operations interleave at their waits; the state is that of the
// one that finished last, and events come in the order operations finish.

#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norva {

class SecureStore;

inline constexpr const char *kAccessKeyEntry = "access_key";

class AccessKeyStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY keysChanged)
public:
    AccessKeyStore(std::shared_ptr<SecureStore> secureStore, std::optional<QString> currentKey,
                   QObject *parent = nullptr);

    const std::shared_ptr<SecureStore> &secureStore() const { return m_secureStore; }
    const std::optional<QString> &currentKey() const { return m_currentKey; }
    const std::optional<QString> &pendingKey() const { return m_pendingKey; }
    // The key requests carry: the pending key, else the committed one.
    std::optional<QString> keyInUse() const { return m_pendingKey ? m_pendingKey : m_currentKey; }
    bool isSignedIn() const { return m_currentKey.has_value(); }

    // Stores `key`, makes it current, drops the pending key, emits true.
    QCoro::Task<> saveAccessKey(QString key);
    // Stores the pending key and makes it current; nothing without one.
    QCoro::Task<> commitPendingKey();
    // Deletes the stored key, clears both keys, emits false.
    QCoro::Task<> signOut();
    // Immediate, nothing stored, no event.
    void setPendingKey(const QString &key);
    void clearPendingKey();

Q_SIGNALS:
    // The broadcast of the signed-in state: true after a key was stored,
    // false after a sign-out. Listeners get only later events.
    void signedInChanges(bool signedIn);
    // Either key changed (for values derived from them).
    void keysChanged();

private:
    QCoro::Task<> store(QString key);

    std::shared_ptr<SecureStore> m_secureStore;
    std::optional<QString> m_currentKey;
    std::optional<QString> m_pendingKey;
};

// The value of a provider that reacts to signing in or out: calls
// `onChange(signedIn)` on each `signedInChanges` of the run's key store (the
// one accessKeyStoreProvider holds) until the provider is disposed or
// rebuilt. The callback checks for itself that what it touches still exists.
std::shared_ptr<QObject> signInListener(Ref ref, std::function<void(bool signedIn)> onChange);

// Reads "access_key" from the protected store. A store that cannot be read
// starts the client signed out (logged); nothing is deleted or overwritten.
QCoro::Task<std::shared_ptr<AccessKeyStore>> loadAccessKeyAtStart(std::shared_ptr<SecureStore> secureStore);

// The front through which the sign-in flows and screens change the key.
class AuthController {
public:
    explicit AuthController(std::shared_ptr<AccessKeyStore> store) : m_store(std::move(store)) {}

    QCoro::Task<> saveAccessKey(QString key) const { return m_store->saveAccessKey(std::move(key)); }
    QCoro::Task<> signOut() const { return m_store->signOut(); }
    QCoro::Task<> commitPendingKey() const { return m_store->commitPendingKey(); }
    void setPendingKey(const QString &key) const { m_store->setPendingKey(key); }
    void clearPendingKey() const { m_store->clearPendingKey(); }
    const std::shared_ptr<AccessKeyStore> &store() const { return m_store; }

    bool operator==(const AuthController &) const = default;

private:
    std::shared_ptr<AccessKeyStore> m_store;
};

// "••••" + the last four characters of the trimmed key in use ("••••" + the
// whole key when it has four or fewer); none when there is no key or it is
// blank.
std::optional<QString> maskAccessKey(const std::optional<QString> &key);

extern const Provider<AuthController> authControllerProvider;
// Follows the store: changes whenever either key changes.
extern const Provider<std::optional<QString>> maskedAccessKeyProvider;

// The sign-out of the settings screen, the expiry screen and the TV shell.
QCoro::Task<> requestSignOut(ProviderContainer &container);

} // namespace norva
