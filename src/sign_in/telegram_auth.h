#pragma once
// Signing in through the service's Telegram bot.
//
// start() asks the backend for a login session and a deep link, hands the
// link to a callback (by default: open it in the Telegram app or the
// browser), then asks every poll interval, counted from each answer,
// whether the user confirmed the login in Telegram. A confirmed login
// carries a key: it is stored at once and then proven by loading the
// profile; a key that cannot be proven is deleted again.
//
// Each start is a new run with its own number. A run that is superseded by
// a newer start, or whose controller is torn down, stops at its next check
// and never changes the state again; its pause between polls is cut short,
// so no timer outlives it. There is no overall time limit.

#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;
class QTimer;

namespace norva {

class Redactor;

namespace telegram_auth {
Q_NAMESPACE
// Views name the values: TelegramSignIn.TelegramAuthState.success.
QML_NAMED_ELEMENT(TelegramSignIn)

enum class TelegramAuthState { opening, validating, success, error };
Q_ENUM_NS(TelegramAuthState)
} // namespace telegram_auth
using telegram_auth::TelegramAuthState;

QString telegramAuthStateName(TelegramAuthState state);

// Receives the login deep link; a failure ends the run in error.
using TelegramLinkCallback = std::function<QCoro::Task<>(QString deeplink)>;

// The pause between two polls: 2 s.
extern const Provider<std::chrono::milliseconds> telegramPollIntervalProvider;

class TelegramAuthController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TelegramAuth)
    QML_SINGLETON
    Q_PROPERTY(norva::telegram_auth::TelegramAuthState state READ state NOTIFY stateChanged)
    // The login link of the run started by startKeepingLink(); empty until
    // it is known and after any other start.
    Q_PROPERTY(QString deepLink READ deepLink NOTIFY deepLinkChanged)
public:
    // Reads the APIs, the auth controller, the link launcher and the poll
    // interval from `container` when it needs them.
    explicit TelegramAuthController(ProviderContainer &container, QObject *parent = nullptr);
    ~TelegramAuthController() override;

    static TelegramAuthController *create(QQmlEngine *, QJSEngine *engine);

    // A new run; without a callback the login link is opened in an external
    // application, and a link that cannot be opened does not stop the run.
    // Returns once the poll loop has been started (or the run ended).
    QCoro::Task<> start(TelegramLinkCallback onLink = {});
    // The same for views, without waiting, with the default opener.
    Q_INVOKABLE void restart();
    // For the TV sign-in screen: a new run whose login link is not opened
    // but kept in `deepLink`, for the screen to show as a QR code.
    Q_INVOKABLE void startKeepingLink();
    QString deepLink() const { return m_deepLink; }

    TelegramAuthState state() const { return m_state; }
    quint64 generation() const { return m_generation; }
    const std::optional<QString> &loginSessionId() const { return m_loginSessionId; }
    // A run is waiting for its next poll.
    bool pollPauseActive() const;

Q_SIGNALS:
    void stateChanged();
    void deepLinkChanged();

private:
    void setDeepLink(const QString &link);
    bool isCurrent(quint64 run) const { return !m_cancelled && m_generation == run; }
    void setState(TelegramAuthState state);
    QCoro::Task<> pollLoop(quint64 run);
    QCoro::Task<> finish(std::optional<QString> issuedKey, quint64 run);
    QCoro::Task<> pause(std::chrono::milliseconds interval);
    void endPause();
    QCoro::Task<> openWithDefaultOpener(QString deeplink);
    // The session id is a bearer secret for the completion call: the
    // redactor masks it from the start reply until the run ends.
    void holdSessionSecret(std::optional<QString> id);

    ProviderContainer *m_container;
    bool m_cancelled = false;
    quint64 m_generation = 0;
    std::optional<QString> m_loginSessionId;
    TelegramAuthState m_state = TelegramAuthState::opening;
    QTimer *m_pauseTimer;
    std::optional<SharedCompletion<>> m_pauseEnd;
    QString m_deepLink;
    std::shared_ptr<Redactor> m_secretRedactor;
    std::optional<QString> m_heldSecret;
};

extern const NotifierProvider<TelegramAuthController> telegramAuthControllerProvider;

} // namespace norva
