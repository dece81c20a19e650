#pragma once
// The subscription profile of the current access key and what the client
// derives from it: whether the subscription has expired, whether the profile
// could not be loaded for another reason, and the account summary of the
// settings screen.
//
// How a state of the profile reads (profileStateKind): an error while one is
// shown (also while a reload runs), else the data, else loading. A reload
// keeps the previous data or error, so the flags keep their value until the
// new result arrives instead of flashing the tabs.

#include "backend/endpoints.h"
#include "backend/failures.h"
#include "core/provider.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norva {

struct AccountSummary {
    // The pending key, else the current one.
    std::optional<QString> accessKey;
    // expirationAt − now; none when negative, loading or failed.
    std::optional<std::chrono::milliseconds> remaining;
    // The profile says the subscription has ended (its expiry is now or
    // past, or the backend answered 402): the same rule as
    // subscriptionExpiredProvider. A profile that is loading or failed to
    // load for another reason is no expired one.
    bool expired = false;

    bool operator==(const AccountSummary &) const = default;
};

// The current time for the profile's derived values; tests override it.
extern const Provider<std::function<QDateTime()>> accountClockProvider;

// The committed access key; none while signed out. The providers of keyed
// endpoints watch it: they load again on every sign-in, sign-out and new key,
// and call nothing while signed out.
extern const Provider<std::optional<QString>> signedInKeyProvider;

// loadSubscriptionProfile of accountApiProvider for the committed access
// key (both watched: a new API client, a sign-in and a sign-out load it
// again). Its error is the call's AppFailure. Signed out it makes no call
// and fails with AuthFailure at once.
extern const FutureProvider<SubscriptionProfile> subscriptionProfileProvider;
// subscriptionProfileProvider's state as far as it belongs to the committed
// key: a profile belongs to the key it was loaded with, so after a sign-out
// or a new key the previous account's profile (which a reload, and a failed
// one, still carry) is left out. The flags, the account summary and
// SubscriptionState read the profile through it.
extern const Provider<AsyncValue<SubscriptionProfile>> currentProfileProvider;
// True when the loaded profile's expiry is now or past, or the load failed
// with SubscriptionExpiredFailure (HTTP 402).
extern const Provider<bool> subscriptionExpiredProvider;
// True when the load failed for another reason than an expired
// subscription or a rejected key.
extern const Provider<bool> profileUnavailableProvider;
// The key and the time left; read by the settings screen.
extern const Provider<AccountSummary> accountSummaryProvider;

// While followed (by the main shell): a profile load that fails with
// AuthFailure signs the user out.
extern const Provider<std::shared_ptr<QObject>> signOutOnUnauthorizedProvider;
// For the whole run (the application root): every sign-out invalidates the
// profile, so it loads afresh after the next sign-in.
extern const Provider<std::shared_ptr<QObject>> refreshProfileOnSignOutProvider;

enum class ProfileStateKind { loading, data, error };
ProfileStateKind profileStateKind(const AsyncValue<SubscriptionProfile> &state);
// The failure kind of an error (unknown for anything that is no AppFailure).
FailureKind failureKindOf(const std::exception_ptr &error);

bool subscriptionExpiredFrom(const AsyncValue<SubscriptionProfile> &state, const QDateTime &now);
bool profileUnavailableFrom(const AsyncValue<SubscriptionProfile> &state);
// `apiChanged`: the load that runs was caused by a new API client (then it
// counts as loading), not by an invalidation (then the previous profile stays).
AccountSummary accountSummaryFrom(const AsyncValue<SubscriptionProfile> &state, bool apiChanged,
                                  std::optional<QString> key, const QDateTime &now);

// What the main shell and the subscription-expired screen show, for QML.
// While it lives it follows the profile (so the profile loads), and with
// `signOutOnUnauthorized` set it keeps signOutOnUnauthorizedProvider active.
class SubscriptionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool expired READ expired NOTIFY changed)
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)
    // A load runs (the first one or a refresh).
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The renewal link of the committed key's profile; empty when none.
    Q_PROPERTY(QString profileUrl READ profileUrl NOTIFY changed)
    // The pending key, else the current one; empty when none.
    Q_PROPERTY(QString accessKey READ accessKey NOTIFY changed)
    Q_PROPERTY(bool signOutOnUnauthorized READ signOutOnUnauthorized WRITE setSignOutOnUnauthorized NOTIFY
                   signOutOnUnauthorizedChanged)
    // For the TV subscription page and sidebar:
    // the first load runs (no earlier result to keep showing);
    Q_PROPERTY(bool firstLoad READ firstLoad NOTIFY changed)
    // the last load failed (also while a reload runs);
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    // a profile is loaded (also the previous one while a reload runs);
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY changed)
    Q_PROPERTY(QString profileName READ profileName NOTIFY changed)
    // The expiry date as "dd.MM.yyyy", in the date's own time zone.
    Q_PROPERTY(QString expiresOn READ expiresOn NOTIFY changed)
    // The renewal link when there is one, else the website.
    Q_PROPERTY(QString manageLink READ manageLink NOTIFY changed)
    // The key in use, masked; empty when none.
    Q_PROPERTY(QString maskedAccessKey READ maskedAccessKey NOTIFY changed)
public:
    explicit SubscriptionState(QObject *parent = nullptr);
    ~SubscriptionState() override;

    bool expired() const { return m_expired; }
    bool unavailable() const { return m_unavailable; }
    bool loading() const { return m_loading; }
    QString profileUrl() const { return m_profileUrl; }
    QString accessKey() const { return m_accessKey; }
    bool signOutOnUnauthorized() const { return m_signOutOnUnauthorized; }
    void setSignOutOnUnauthorized(bool on);
    bool firstLoad() const { return m_firstLoad; }
    bool failed() const { return m_failed; }
    bool hasProfile() const { return m_hasProfile; }
    QString profileName() const { return m_profileName; }
    QString expiresOn() const { return m_expiresOn; }
    QString manageLink() const;
    QString maskedAccessKey() const { return m_maskedAccessKey; }

    // Loads the profile again.
    Q_INVOKABLE void refreshStatus();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void renewSubscription();
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void openTelegramBot();

Q_SIGNALS:
    void changed();
    void signOutOnUnauthorizedChanged();

private:
    void update();

    ProviderContainer *m_container = nullptr;
    std::vector<Subscription> m_subscriptions;
    Subscription m_signOutWatch;
    QMetaObject::Connection m_keys;
    bool m_expired = false;
    bool m_unavailable = false;
    bool m_loading = false;
    QString m_profileUrl;
    QString m_accessKey;
    bool m_signOutOnUnauthorized = false;
    bool m_firstLoad = false;
    bool m_failed = false;
    bool m_hasProfile = false;
    QString m_profileName;
    QString m_expiresOn;
    QString m_maskedAccessKey;
};

} // namespace norva
