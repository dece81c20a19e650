#include "sign_in/telegram_auth.h"

#include "backend/access_key_store.h"
#include "backend/endpoints.h"
#include "backend/telegram_links.h"
#include "core/async.h"
#include "core/external_link.h"
#include "core/qml_bridge.h"
#include "core/redactor.h"
#include "platform/link_opener.h"
#include "sign_in/sign_in_logging.h"

#include <QPointer>
#include <QTimer>

namespace norva {

QString telegramAuthStateName(TelegramAuthState state)
{
    switch (state) {
    case TelegramAuthState::opening:
        return QStringLiteral("opening");
    case TelegramAuthState::validating:
        return QStringLiteral("validating");
    case TelegramAuthState::success:
        return QStringLiteral("success");
    case TelegramAuthState::error:
        return QStringLiteral("error");
    }
    return QString();
}

const Provider<std::chrono::milliseconds> telegramPollIntervalProvider("telegramPollIntervalProvider", [](Ref) {
    return std::chrono::milliseconds(2000);
});

namespace {

// The cause of a failure for the log, with a key taken out should some
// outside text carry it.
QString causeWithout(const std::exception_ptr &error, const std::optional<QString> &key)
{
    QString cause = describeException(error);
    if (key && !key->isEmpty())
        cause.replace(*key, QStringLiteral("\u27e8redacted\u27e9"));
    return cause;
}

} // namespace

TelegramAuthController::TelegramAuthController(ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(&container), m_pauseTimer(new QTimer(this))
{
    m_pauseTimer->setSingleShot(true);
    connect(m_pauseTimer, &QTimer::timeout, this, &TelegramAuthController::endPause);
}

TelegramAuthController::~TelegramAuthController()
{
    // A run waiting between polls resumes now, sees the controller
    // cancelled and ends; runs waiting for the backend end at their reply.
    m_cancelled = true;
    m_pauseTimer->stop();
    endPause();
    holdSessionSecret(std::nullopt);
}

TelegramAuthController *TelegramAuthController::create(QQmlEngine *, QJSEngine *engine)
{
    return qmlSingleton(telegramAuthControllerProvider, engine);
}

bool TelegramAuthController::pollPauseActive() const
{
    return m_pauseTimer->isActive();
}

void TelegramAuthController::setState(TelegramAuthState state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (state == TelegramAuthState::success || state == TelegramAuthState::error)
        holdSessionSecret(std::nullopt); // the run is over
    qCInfo(lcSignIn).noquote() << "Telegram sign-in:" << telegramAuthStateName(state);
    Q_EMIT stateChanged();
}

void TelegramAuthController::holdSessionSecret(std::optional<QString> id)
{
    if (m_heldSecret && m_secretRedactor)
        m_secretRedactor->releaseSecret(*m_heldSecret);
    m_heldSecret.reset();
    m_secretRedactor.reset();
    if (!id)
        return;
    m_secretRedactor = m_container->read(redactorProvider);
    if (m_secretRedactor) {
        m_secretRedactor->holdSecret(*id);
        m_heldSecret = std::move(id);
    }
}

void TelegramAuthController::endPause()
{
    if (!m_pauseEnd)
        return;
    SharedCompletion<> end = *m_pauseEnd;
    m_pauseEnd.reset();
    end.complete();
}

QCoro::Task<> TelegramAuthController::pause(std::chrono::milliseconds interval)
{
    endPause(); // at most one run waits; an older one has ended by now
    m_pauseEnd.emplace();
    m_pauseTimer->start(interval);
    // Only the controller holds the pause: its going ends the wait.
    auto waiting = m_pauseEnd->wait();
    co_await std::move(waiting);
}

QCoro::Task<> TelegramAuthController::openWithDefaultOpener(QString deeplink)
{
    try {
        const std::shared_ptr<platform::LinkOpener> opener = m_container->read(linkOpenerProvider);
        if (!openLoginLink(*opener, deeplink))
            qCInfo(lcSignIn) << "Telegram login link not opened: no application takes it";
    } catch (...) {
        // The user can still open the link from the screen's button.
        qCWarning(lcSignIn).noquote() << "Telegram login link could not be opened:"
                                      << describeException(std::current_exception());
    }
    co_return;
}

void TelegramAuthController::setDeepLink(const QString &link)
{
    if (link == m_deepLink)
        return;
    m_deepLink = link;
    Q_EMIT deepLinkChanged();
}

void TelegramAuthController::startKeepingLink()
{
    QPointer<TelegramAuthController> self(this);
    const quint64 run = m_generation + 1; // the number start() gives the run
    TelegramLinkCallback keep = [self, run](QString deeplink) -> QCoro::Task<> {
        if (self && self->isCurrent(run))
            self->setDeepLink(deeplink);
        co_return;
    };
    // The run's task is made outside the detached coroutine's co_await
    // expression: the callback is an argument with a destructor, and
    // arguments of a call inside co_await are not safe with every compiler.
    QCoro::Task<> task = start(std::move(keep));
    tasksOf(this).spawn(QStringLiteral("Telegram sign-in for the QR code"),
                        [task = std::move(task)]() mutable { return std::move(task); });
}

QCoro::Task<> TelegramAuthController::start(TelegramLinkCallback onLink)
{
    setDeepLink(QString());
    const quint64 run = ++m_generation;
    m_cancelled = false;
    m_loginSessionId.reset();
    holdSessionSecret(std::nullopt);
    m_pauseTimer->stop();
    endPause(); // a superseded run waiting between polls ends now
    setState(TelegramAuthState::opening);

    QPointer<TelegramAuthController> self(this);
    try {
        const TelegramAuthApi api = m_container->read(telegramAuthApiProvider);
        const TelegramAuthStart answer = co_await api.startTelegramAuth();
        if (!self || !isCurrent(run))
            co_return;
        m_loginSessionId = answer.loginSessionId;
        holdSessionSecret(answer.loginSessionId);
        if (onLink) {
            co_await onLink(answer.deeplink);
        } else {
            co_await openWithDefaultOpener(answer.deeplink);
        }
        if (!self || !isCurrent(run))
            co_return;
        tasksOf(this).spawn(QStringLiteral("Telegram sign-in poll"), [self, run]() -> QCoro::Task<> {
            if (self)
                co_await self->pollLoop(run);
        });
    } catch (const TaskCancelled &) {
        throw; // the container went: the run did not fail, it ends with it
    } catch (...) {
        if (self && isCurrent(run)) {
            qCWarning(lcSignIn).noquote()
                << "Telegram sign-in could not start:" << describeException(std::current_exception());
            setState(TelegramAuthState::error);
        }
    }
}

void TelegramAuthController::restart()
{
    QPointer<TelegramAuthController> self(this);
    tasksOf(this).spawn(QStringLiteral("Telegram sign-in"), [self]() -> QCoro::Task<> {
        if (self)
            co_await self->start();
    });
}

QCoro::Task<> TelegramAuthController::pollLoop(quint64 run)
{
    QPointer<TelegramAuthController> self(this);
    const std::chrono::milliseconds interval = m_container->read(telegramPollIntervalProvider);
    try {
        while (self && isCurrent(run) && m_loginSessionId) {
            const TelegramAuthApi api = m_container->read(telegramAuthApiProvider);
            const TelegramAuthResult result = co_await api.pollTelegramAuth(QString(*m_loginSessionId));
            if (!self || !isCurrent(run))
                co_return;
            switch (result.status) {
            case TelegramAuthStatus::expired:
                qCInfo(lcSignIn) << "Telegram login session expired";
                setState(TelegramAuthState::error);
                co_return;
            case TelegramAuthStatus::confirmed:
                co_await finish(result.issuedKey, run);
                co_return;
            case TelegramAuthStatus::pending:
                break;
            }
            co_await pause(interval);
        }
    } catch (const TaskCancelled &) {
        throw; // the container went: the run did not fail, it ends with it
    } catch (...) {
        if (self && isCurrent(run)) {
            qCWarning(lcSignIn).noquote()
                << "Telegram sign-in poll failed:" << describeException(std::current_exception());
            setState(TelegramAuthState::error);
        }
    }
}

QCoro::Task<> TelegramAuthController::finish(std::optional<QString> issuedKey, quint64 run)
{
    QPointer<TelegramAuthController> self(this);
    if (isCurrent(run))
        setState(TelegramAuthState::validating);
    if (!issuedKey || issuedKey->isEmpty()) {
        qCWarning(lcSignIn) << "Telegram login confirmed without a key";
        if (isCurrent(run))
            setState(TelegramAuthState::error);
        co_return;
    }

    const AuthController auth = m_container->read(authControllerProvider);
    const AccountApi account = m_container->read(accountApiProvider);
    std::exception_ptr error;
    try {
        co_await auth.saveAccessKey(*issuedKey);
        if (!self || !isCurrent(run))
            co_return; // superseded: the key stays stored, nothing else happens
        co_await account.loadSubscriptionProfile();
        if (self && isCurrent(run))
            setState(TelegramAuthState::success);
        co_return;
    } catch (const TaskCancelled &) {
        // The container went while the key was proven: nothing refused it,
        // so it stays stored and nobody is signed out.
        throw;
    } catch (...) {
        error = std::current_exception();
    }

    // A key that cannot be proven (an expired subscription included) is
    // deleted again.
    qCWarning(lcSignIn).noquote() << "Telegram sign-in refused, signing out:" << causeWithout(error, issuedKey);
    try {
        co_await auth.signOut();
    } catch (...) {
        qCWarning(lcSignIn).noquote() << "sign-out after a refused Telegram sign-in failed:"
                                      << causeWithout(std::current_exception(), issuedKey);
    }
    if (self && isCurrent(run))
        setState(TelegramAuthState::error);
}

const NotifierProvider<TelegramAuthController>
    telegramAuthControllerProvider("telegramAuthControllerProvider",
                                   [](Ref ref) { return std::make_unique<TelegramAuthController>(ref.container()); });

} // namespace norva
