#pragma once
// After a change of a setting the running tunnel depends on (split
// tunnelling, the DNS server, the network stack): when the tunnel is
// connected, ask whether to restart it and, on yes, reconnect; a failed
// reconnect is shown as an error toast. Nothing is asked while the tunnel is
// not connected.
//
// C++ callers use applySplitChange(); views hold the QML helper
//
//     ApplySplitChange { id: splitChange }
//     splitChange.apply(root)                          // root: the view that made the change
//     splitChange.apply(root, function () { ... })    // runs when all is done
//
// The question is the kit's SettingsChangedPrompt ("Settings changed",
// "Restart now", "Later", close) shown through NorvaDialogs.showAppDialog.
// Everything after the question happens only while the view still exists.

#include "core/async.h"
#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace norva {

class AppFailure;

// Asks the user whether to restart the tunnel; gives the answer.
using RestartQuestion = std::function<QCoro::Task<bool>()>;
// Shows a failed reconnect.
using FailureNotice = std::function<void(const AppFailure &)>;

// The controller's confirmAndReconnect with `ask` as its question.
QCoro::Task<> applySplitChange(ProviderContainer &container, QPointer<QObject> context, RestartQuestion ask,
                               FailureNotice showFailure);

// The answer of one question, handed to the view that asks it.
// It counts once; an answer object that goes away unanswered counts as no.
class RestartAnswer : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit RestartAnswer(QObject *parent = nullptr);
    ~RestartAnswer() override;
    // True only for `true`; anything else (a dismissed dialog) is no.
    Q_INVOKABLE void answer(const QVariant &value);
    SharedCompletion<bool> completion() const { return m_completion; }

private:
    SharedCompletion<bool> m_completion;
};

// The QML face of applySplitChange. Views use the QML helper
// ApplySplitChange (apply(view[, done])), which passes the kit's prompt here.
class SplitChangeBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SplitChange)
    QML_SINGLETON
public:
    explicit SplitChangeBridge(ProviderContainer *container, QObject *parent = nullptr);
    static SplitChangeBridge *create(QQmlEngine *, QJSEngine *engine);

    // `ask(answer)` shows the question and ends with answer.answer(result);
    // `showError(text)` shows a failed reconnect; `done()` (optional) runs
    // when everything has finished, also when nothing was asked.
    Q_INVOKABLE void apply(QObject *context, const QJSValue &ask, const QJSValue &showError,
                           const QJSValue &done = QJSValue());

private:
    ProviderContainer *m_container;
};

} // namespace norva
