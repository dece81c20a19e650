#include "sign_in/access_key_sign_in.h"

#include "backend/access_key_store.h"
#include "backend/endpoints.h"
#include "backend/remote_config.h"
#include "backend/subscription_profile.h"
#include "core/async.h"
#include "core/l10n/l10n.h"
#include "core/qml_bridge.h"
#include "sign_in/sign_in_logging.h"

namespace norva {

namespace {

// The profile was loaded with the pending key; the shell loads it afresh
// with the committed one. A new committed key already does that by itself
// (the profile follows the key); the same key signed in again does not.
void invalidateSubscriptionProfile(ProviderContainer &container, const std::optional<QString> &keyBefore,
                                   const std::optional<QString> &keyNow)
{
    if (keyBefore == keyNow)
        container.invalidate(subscriptionProfileProvider);
}

} // namespace

AccessKeySignInController::AccessKeySignInController(ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(&container)
{
}

void AccessKeySignInController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QCoro::Task<MaybeSignInFailure> AccessKeySignInController::signInWithAccessKey(QString key)
{
    QPointer<AccessKeySignInController> self(this);
    ProviderContainer *container = m_container;
    const AuthController auth = container->read(authControllerProvider);
    setBusy(true);
    auth.setPendingKey(key);

    std::exception_ptr error;
    try {
        const AccountApi account = container->read(accountApiProvider);
        co_await account.loadSubscriptionProfile();
        const std::optional<QString> keyBefore = auth.store()->currentKey();
        co_await auth.commitPendingKey();
        if (self) {
            invalidateSubscriptionProfile(*container, keyBefore, auth.store()->currentKey());
            setBusy(false);
        }
        co_return std::nullopt;
    } catch (const TaskCancelled &) {
        throw; // the container went: no failure to show, nothing to undo
    } catch (...) {
        error = std::current_exception();
    }

    std::optional<AppFailure> failure;
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure &f) {
        failure = f;
    } catch (...) {
    }

    if (failure && failure->kind() == FailureKind::subscriptionExpired) {
        // The key is valid, its subscription ended: sign in anyway; the shell
        // shows the expired screen from the profile.
        try {
            co_await auth.commitPendingKey();
            if (self)
                setBusy(false);
            co_return std::nullopt;
        } catch (...) {
            error = std::current_exception();
            failure.reset();
        }
    }

    auth.clearPendingKey();
    if (self)
        setBusy(false);
    if (failure)
        co_return MaybeSignInFailure(*failure);
    // Not a failure of the backend: the protected store refused the key, or
    // a fault of ours. Its text may come from outside code, so the key is
    // taken out before it reaches the log.
    QString cause = describeException(error);
    if (!key.isEmpty())
        cause.replace(key, QStringLiteral("\u27e8redacted\u27e9"));
    qCWarning(lcSignIn).noquote() << "access-key sign-in failed:" << cause;
    co_return MaybeSignInFailure(UnknownFailure());
}

const NotifierProvider<AccessKeySignInController> accessKeySignInProvider("accessKeySignInProvider", [](Ref ref) {
    return std::make_unique<AccessKeySignInController>(ref.container());
});

// ------------------------------------------------------------------ SignInForm

SignInForm::SignInForm(QObject *parent) : QObject(parent), m_container(qmlContainer())
{
    if (!m_container) {
        qCWarning(lcSignIn) << "sign-in form made without a provider container";
        return;
    }
    followInputs();
}

SignInForm::SignInForm(ProviderContainer &container, QObject *parent) : QObject(parent), m_container(&container)
{
    followInputs();
}

void SignInForm::followInputs()
{
    connect(m_container->read(appLocalizationProvider), &AppLocalization::languageChanged, this,
            &SignInForm::errorTextChanged);
    connect(m_container->read(remoteConfigProvider), &RemoteConfigNotifier::changed, this,
            &SignInForm::privacyUrlChanged);
}

const AppL10n *SignInForm::table() const
{
    return m_container ? &m_container->read(appLocalizationProvider)->current() : nullptr;
}

QString SignInForm::errorText() const
{
    const AppL10n *l10n = table();
    if (!l10n)
        return QString();
    switch (m_error) {
    case ErrorShown::none:
        return QString();
    case ErrorShown::emptyKey:
        return l10n->enterYourAccessKey();
    case ErrorShown::failure:
        return failureMessage(*l10n, std::make_exception_ptr(*m_failure)).value_or(l10n->somethingWentWrong());
    }
    return QString();
}

QString SignInForm::privacyUrl() const
{
    return m_container ? m_container->read(remoteConfigProvider)->state().privacyUrl : QString();
}

void SignInForm::setError(ErrorShown error, std::optional<AppFailure> failure)
{
    if (error == m_error && failure == m_failure)
        return;
    m_error = error;
    m_failure = std::move(failure);
    Q_EMIT errorTextChanged();
}

void SignInForm::clearError()
{
    setError(ErrorShown::none);
}

QCoro::Task<> SignInForm::submitAccessKey(QString fieldText)
{
    if (m_loading || !m_container)
        co_return;
    const QString key = fieldText.trimmed();
    if (key.isEmpty()) {
        setError(ErrorShown::emptyKey);
        co_return;
    }
    QPointer<SignInForm> self(this);
    m_loading = true;
    setError(ErrorShown::none);
    Q_EMIT loadingChanged();

    AccessKeySignInController *controller = m_container->read(accessKeySignInProvider);
    MaybeSignInFailure failure = co_await controller->signInWithAccessKey(key);
    if (!self)
        co_return; // the page is gone (the router moved on after a success)
    m_loading = false;
    if (failure)
        setError(ErrorShown::failure, std::move(failure));
    else
        setError(ErrorShown::none);
    Q_EMIT loadingChanged();
}

void SignInForm::submit(const QString &fieldText)
{
    QPointer<SignInForm> self(this);
    tasksOf(this).spawn(QStringLiteral("access-key sign-in"), [self, fieldText]() -> QCoro::Task<> {
        if (self)
            co_await self->submitAccessKey(fieldText);
    });
}

} // namespace norva
