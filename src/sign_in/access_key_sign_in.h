#pragma once
// Signing in with a typed access key.
//
// The key is first only pending: requests carry it, but the client is not
// signed in. Loading the subscription profile with it proves it; only then
// is it committed (stored, made current, the signed-in event emitted), and
// the router leaves the sign-in page by itself.
//
// AccessKeySignInController (accessKeySignInProvider) runs the sign-in;
// SignInForm is the per-page state of the sign-in screen (loading, the
// error under the field) with submitAccessKey.

#include "backend/failures.h"
#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norva {

class AppL10n;

using MaybeSignInFailure = std::optional<AppFailure>;

class AccessKeySignInController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    // Reads the auth controller and the account API from `container` at the
    // time of each call, so a rebuilt API client is used at once.
    explicit AccessKeySignInController(ProviderContainer &container, QObject *parent = nullptr);

    bool busy() const { return m_busy; }

    // Pending key -> profile -> commit -> invalidate the profile. Gives none
    // on success (a 402 counts as success: the key is valid, its subscription
    // ended) or the failure that explains the refusal. Any error that is no
    // AppFailure (the protected store refusing the write) clears the pending
    // key and gives UnknownFailure; nothing is left half done.
    QCoro::Task<MaybeSignInFailure> signInWithAccessKey(QString key);

Q_SIGNALS:
    void busyChanged();

private:
    void setBusy(bool busy);

    ProviderContainer *m_container;
    bool m_busy = false;
};

extern const NotifierProvider<AccessKeySignInController> accessKeySignInProvider;

// The state of one sign-in page: what the user sees under the field and
// whether "Continue" is busy. Made by the page, so it ends with it; a result
// that arrives after that changes nothing on screen.
class SignInForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString privacyUrl READ privacyUrl NOTIFY privacyUrlChanged)
public:
    // Uses the container QML singletons read (setQmlContainer).
    explicit SignInForm(QObject *parent = nullptr);
    explicit SignInForm(ProviderContainer &container, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    // In the current language; empty when there is no error.
    QString errorText() const;
    // The privacy page of the remote configuration.
    QString privacyUrl() const;

    // Trims the field text; an empty key shows "Enter your access key" and
    // sends nothing; otherwise runs the sign-in and shows its failure. Does
    // nothing while a submission runs.
    QCoro::Task<> submitAccessKey(QString fieldText);
    // The same for views, without waiting.
    Q_INVOKABLE void submit(const QString &fieldText);
    // Typing removes the error text.
    Q_INVOKABLE void clearError();

Q_SIGNALS:
    void loadingChanged();
    void errorTextChanged();
    void privacyUrlChanged();

private:
    enum class ErrorShown { none, emptyKey, failure };
    void followInputs();
    void setError(ErrorShown error, std::optional<AppFailure> failure = std::nullopt);
    const AppL10n *table() const;

    ProviderContainer *m_container = nullptr;
    bool m_loading = false;
    ErrorShown m_error = ErrorShown::none;
    std::optional<AppFailure> m_failure;
};

} // namespace norva
