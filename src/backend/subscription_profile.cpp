#include "backend/subscription_profile.h"

#include "backend/access_key_store.h"
#include "backend/backend_logging.h"
#include "backend/remote_config.h"
#include "backend/telegram_links.h"
#include "core/async.h"
#include "core/external_link.h"
#include "core/qml_bridge.h"
#include "core/startup_providers.h"

#include <QPointer>
#include <QUrl>
#include <cstdint>

namespace norva {

namespace {
// What the profile provider's loads were asked with: whether the load that
// runs now came from a new API client rather than an invalidation.
struct ProfileLoadCause {
    std::optional<AccountApi> lastApi;
    bool apiChanged = false;
};

const Provider<std::shared_ptr<ProfileLoadCause>> profileLoadCauseProvider("profileLoadCauseProvider", [](Ref) {
    return std::make_shared<ProfileLoadCause>();
});

// Which key the profile in the provider's state was loaded with: set by the
// latest load when it ends with a profile, before the state shows it. Not
// known while no load of the provider's own has ended (an override's value).
struct ProfileOwner {
    std::uint64_t loads = 0;
    bool known = false;
    std::optional<QString> key;
};

const Provider<std::shared_ptr<ProfileOwner>> profileOwnerProvider("profileOwnerProvider", [](Ref) {
    return std::make_shared<ProfileOwner>();
});

QCoro::Task<SubscriptionProfile> ownedProfile(AccountApi api, QString key, std::shared_ptr<ProfileOwner> owner,
                                              std::uint64_t load)
{
    SubscriptionProfile profile = co_await api.loadSubscriptionProfile();
    // A load that a later one replaced sets nothing: its result is dropped.
    if (owner->loads == load) {
        owner->known = true;
        owner->key = std::move(key);
    }
    co_return profile;
}

// Follows the access-key store's keys: rebuilds the provider on every change.
void followKeys(Ref ref, const std::shared_ptr<AccessKeyStore> &store)
{
    auto connection = std::make_shared<QMetaObject::Connection>(
        QObject::connect(store.get(), &AccessKeyStore::keysChanged, store.get(), [ref]() { ref.invalidateSelf(); }));
    ref.onDispose([connection]() { QObject::disconnect(*connection); });
}

// Signed out there is no profile to ask for: the backend is not called
// without a key, and the state reads as a rejected key (neither expired nor
// unavailable; nobody is signed in to be signed out).
QCoro::Task<SubscriptionProfile> signedOutProfile()
{
    throw AuthFailure(401);
    co_return SubscriptionProfile{};
}
} // namespace

// The committed key. A pending key under trial does not count: the sign-in
// proves it with a call of its own. Equal values leave the dependants alone,
// so only a sign-in, a sign-out or a new key load them again.
const Provider<std::optional<QString>> signedInKeyProvider("signedInKeyProvider", [](Ref ref) {
    const AuthController auth = ref.read(authControllerProvider);
    followKeys(ref, auth.store());
    return auth.store()->currentKey();
});

FailureKind failureKindOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure &failure) {
        return failure.kind();
    } catch (...) {
        return FailureKind::unknown;
    }
}

ProfileStateKind profileStateKind(const AsyncValue<SubscriptionProfile> &state)
{
    if (state.hasError())
        return ProfileStateKind::error;
    if (state.hasValue())
        return ProfileStateKind::data;
    return ProfileStateKind::loading;
}

bool subscriptionExpiredFrom(const AsyncValue<SubscriptionProfile> &state, const QDateTime &now)
{
    switch (profileStateKind(state)) {
    case ProfileStateKind::loading:
        return false;
    case ProfileStateKind::data:
        return state.valueOrNull()->expirationAt <= now;
    case ProfileStateKind::error:
        return failureKindOf(state.errorPtr()) == FailureKind::subscriptionExpired;
    }
    return false;
}

bool profileUnavailableFrom(const AsyncValue<SubscriptionProfile> &state)
{
    if (profileStateKind(state) != ProfileStateKind::error)
        return false;
    const FailureKind kind = failureKindOf(state.errorPtr());
    return kind != FailureKind::subscriptionExpired && kind != FailureKind::auth;
}

AccountSummary accountSummaryFrom(const AsyncValue<SubscriptionProfile> &state, bool apiChanged,
                                  std::optional<QString> key, const QDateTime &now)
{
    AccountSummary summary{std::move(key), std::nullopt, subscriptionExpiredFrom(state, now)};
    const SubscriptionProfile *profile = nullptr;
    if (!state.isLoading())
        profile = state.hasError() ? nullptr : state.valueOrNull();
    else if (!apiChanged && !state.hasError())
        profile = state.valueOrNull(); // a refresh after an invalidation keeps it
    if (profile) {
        const qint64 left = now.msecsTo(profile->expirationAt);
        if (left >= 0)
            summary.remaining = std::chrono::milliseconds(left);
    }
    return summary;
}

const Provider<std::function<QDateTime()>> accountClockProvider("accountClockProvider", [](Ref) {
    return std::function<QDateTime()>([]() { return QDateTime::currentDateTimeUtc(); });
});

const FutureProvider<SubscriptionProfile>
    subscriptionProfileProvider("subscriptionProfileProvider", [](Ref ref) -> QCoro::Task<SubscriptionProfile> {
        const std::optional<QString> key = ref.watch(signedInKeyProvider);
        const AccountApi api = ref.watch(accountApiProvider);
        const auto cause = ref.read(profileLoadCauseProvider);
        cause->apiChanged = cause->lastApi.has_value() && !(*cause->lastApi == api);
        cause->lastApi = api;
        const auto owner = ref.read(profileOwnerProvider);
        const std::uint64_t load = ++owner->loads;
        if (!key)
            return signedOutProfile();
        return ownedProfile(api, *key, owner, load);
    });

// The state of the profile for the committed key: a profile loaded with
// another key (before a sign-out or a change of key) is left out, also while
// the reload for the new key runs and once it has failed, which both still
// carry it.
const Provider<AsyncValue<SubscriptionProfile>> currentProfileProvider("currentProfileProvider", [](Ref ref) {
    const auto state = ref.watch(subscriptionProfileProvider);
    const auto owner = ref.read(profileOwnerProvider);
    if (!state.hasValue() || !owner->known || owner->key == ref.read(signedInKeyProvider))
        return state;
    if (!state.hasError())
        return AsyncValue<SubscriptionProfile>::loading();
    const auto failed = AsyncValue<SubscriptionProfile>::error(state.errorPtr());
    return state.isLoading() ? failed.reloading() : failed;
});

const Provider<bool> subscriptionExpiredProvider("subscriptionExpiredProvider", [](Ref ref) {
    const auto state = ref.watch(currentProfileProvider);
    return subscriptionExpiredFrom(state, ref.read(accountClockProvider)());
});

const Provider<bool> profileUnavailableProvider("profileUnavailableProvider", [](Ref ref) {
    return profileUnavailableFrom(ref.watch(currentProfileProvider));
});

const Provider<AccountSummary> accountSummaryProvider("accountSummaryProvider", [](Ref ref) {
    const AuthController auth = ref.read(authControllerProvider);
    followKeys(ref, auth.store());
    const auto state = ref.watch(currentProfileProvider);
    const bool apiChanged = ref.read(profileLoadCauseProvider)->apiChanged;
    return accountSummaryFrom(state, apiChanged, auth.store()->keyInUse(), ref.read(accountClockProvider)());
});

const Provider<std::shared_ptr<QObject>>
    signOutOnUnauthorizedProvider("signOutOnUnauthorizedProvider", [](Ref ref) -> std::shared_ptr<QObject> {
        auto listener = std::make_shared<QObject>();
        ProviderContainer *container = &ref.container();
        auto signingOut = std::make_shared<bool>(false);
        ref.listen(subscriptionProfileProvider, [container, signingOut](const AsyncValue<SubscriptionProfile> &state) {
            // A reload still carries the previous load's error: a key
            // rejected before (or none at all) says nothing of the one the
            // reload was started for.
            if (state.isLoading() || !state.hasError() || failureKindOf(state.errorPtr()) != FailureKind::auth)
                return;
            const AuthController auth = container->read(authControllerProvider);
            // Once signed out (or while a sign-out runs) the same rejected
            // load must not sign out again: each sign-out invalidates the
            // profile, whose reload still shows the old error.
            if (*signingOut || !auth.store()->isSignedIn())
                return;
            *signingOut = true;
            qCInfo(lcBackend) << "the backend rejected the access key: signing out";
            container->tasks().spawn(QStringLiteral("sign-out after a rejected key"),
                                     [auth, signingOut]() -> QCoro::Task<> {
                                         try {
                                             co_await auth.signOut();
                                         } catch (...) {
                                             *signingOut = false;
                                             throw;
                                         }
                                         *signingOut = false;
                                     });
        });
        return listener;
    });

const Provider<std::shared_ptr<QObject>>
    refreshProfileOnSignOutProvider("refreshProfileOnSignOutProvider", [](Ref ref) -> std::shared_ptr<QObject> {
        ProviderContainer *container = &ref.container();
        std::weak_ptr<void> alive = container->aliveToken();
        return signInListener(ref, [container, alive](bool signedIn) {
            if (!signedIn && !alive.expired())
                container->invalidate(subscriptionProfileProvider);
        });
    });

// ---------------------------------------------------------- SubscriptionState

SubscriptionState::SubscriptionState(QObject *parent) : QObject(parent), m_container(qmlContainer())
{
    if (!m_container) {
        qCWarning(lcBackend) << "SubscriptionState made without a container";
        return;
    }
    auto refresh = [this](const auto &) { update(); };
    m_subscriptions.push_back(m_container->listen(currentProfileProvider, refresh));
    m_subscriptions.push_back(m_container->listen(subscriptionExpiredProvider, refresh));
    m_subscriptions.push_back(m_container->listen(profileUnavailableProvider, refresh));
    const auto store = m_container->read(accessKeyStoreProvider);
    m_keys = connect(store.get(), &AccessKeyStore::keysChanged, this, &SubscriptionState::update);
    update();
}

SubscriptionState::~SubscriptionState()
{
    disconnect(m_keys);
}

void SubscriptionState::setSignOutOnUnauthorized(bool on)
{
    if (on == m_signOutOnUnauthorized)
        return;
    m_signOutOnUnauthorized = on;
    if (m_container && on)
        m_signOutWatch = m_container->listen(signOutOnUnauthorizedProvider, [](const std::shared_ptr<QObject> &) {});
    else
        m_signOutWatch.close();
    Q_EMIT signOutOnUnauthorizedChanged();
}

void SubscriptionState::update()
{
    if (!m_container)
        return;
    const auto state = m_container->read(currentProfileProvider);
    const bool expired = m_container->read(subscriptionExpiredProvider);
    const bool unavailable = m_container->read(profileUnavailableProvider);
    const bool loading = state.isLoading();
    const SubscriptionProfile *profile = state.valueOrNull();
    const QString url = profile ? profile->profileUrl.value_or(QString()).trimmed() : QString();
    const auto store = m_container->read(accessKeyStoreProvider);
    const QString key = store->keyInUse().value_or(QString());
    const bool firstLoad = loading && !state.hasValue() && !state.hasError();
    const bool failed = state.hasError();
    const QString name = profile ? profile->name : QString();
    const QString expiresOn = profile ? profile->expirationAt.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    const QString masked = maskAccessKey(store->keyInUse()).value_or(QString());
    if (expired == m_expired && unavailable == m_unavailable && loading == m_loading && url == m_profileUrl
        && key == m_accessKey && firstLoad == m_firstLoad && failed == m_failed && (profile != nullptr) == m_hasProfile
        && name == m_profileName && expiresOn == m_expiresOn && masked == m_maskedAccessKey)
        return;
    m_expired = expired;
    m_unavailable = unavailable;
    m_loading = loading;
    m_profileUrl = url;
    m_accessKey = key;
    m_firstLoad = firstLoad;
    m_failed = failed;
    m_hasProfile = profile != nullptr;
    m_profileName = name;
    m_expiresOn = expiresOn;
    m_maskedAccessKey = masked;
    Q_EMIT changed();
}

QString SubscriptionState::manageLink() const
{
    if (!m_profileUrl.isEmpty() || !m_container)
        return m_profileUrl;
    return m_container->read(remoteConfigProvider)->state().siteUrl;
}

void SubscriptionState::refreshStatus()
{
    if (m_container)
        m_container->invalidate(subscriptionProfileProvider);
}

void SubscriptionState::signOut()
{
    if (!m_container)
        return;
    ProviderContainer *container = m_container;
    tasksOf(this).spawn(QStringLiteral("sign-out from the subscription screen"),
                        [container]() { return requestSignOut(*container); });
}

void SubscriptionState::renewSubscription()
{
    if (!m_container || m_profileUrl.isEmpty())
        return;
    ProviderContainer *container = m_container;
    tasksOf(this).spawn(QStringLiteral("open the renewal link"),
                        [container, url = m_profileUrl]() { return openExternalLink(*container, url); });
}

void SubscriptionState::openWebsite()
{
    if (!m_container)
        return;
    ProviderContainer *container = m_container;
    const QString site = container->read(remoteConfigProvider)->state().siteUrl;
    tasksOf(this).spawn(QStringLiteral("open the website"),
                        [container, site]() { return openExternalLink(*container, site); });
}

void SubscriptionState::openTelegramBot()
{
    if (!m_container)
        return;
    ProviderContainer *container = m_container;
    const QString link = container->read(remoteConfigProvider)->state().botLink;
    tasksOf(this).spawn(QStringLiteral("open the Telegram bot"),
                        [container, link]() { return openTelegramLink(*container, link, QStringLiteral("expired")); });
}

} // namespace norva
