#pragma once
// The restart prompt after a change of a setting the running tunnel depends
// on (split tunnelling, DNS server, network stack): only while connected it
// asks "Settings changed" with "Restart now" or "Later"; on yes it restarts
// the tunnel and shows a failure as an error toast.
//
// The question itself is a view (SettingsChangedPrompt in the kit's dialog
// host), so views go through the QML singleton `SplitChange`:
//
//     SplitChange.apply(root,
//         function (reply) { NorvaDialogs.showAppDialog(prompt, {}, true,
//                                function (r) { reply.answer(r === true) }) },
//         function (text) { NorvaDialogs.showErrorToast(text) })
//
// `reply.answer` may be called once; a view that goes away before the answer
// counts as "Later".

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

// `confirmAndReconnect` of the connection controller with this question:
// asks only while connected; on yes, while `context` still exists,
// reconnects and hands a failure to `showFailure`.
QCoro::Task<> applySplitChange(ProviderContainer &container, QPointer<QObject> context,
                               std::function<QCoro::Task<bool>()> ask,
                               std::function<void(const AppFailure &)> showFailure);

// The answer object handed to the view's ask function.
class SplitChangeReply : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The first call counts; later ones are ignored.
    Q_INVOKABLE void answer(bool restart);
    bool hasAnswered() const { return m_answered; }

Q_SIGNALS:
    void replied(bool restart);

private:
    bool m_answered = false;
};

class SplitChangePrompter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SplitChange)
    QML_SINGLETON
public:
    explicit SplitChangePrompter(ProviderContainer &container, QObject *parent = nullptr);
    static SplitChangePrompter *create(QQmlEngine *, QJSEngine *engine);

    // Runs applySplitChange for `context` (the view that made the change):
    // `ask(reply)` shows the question and calls reply.answer(bool);
    // `showFailure(text)` shows a failure's text. Emits finished() at the end.
    Q_INVOKABLE void apply(QObject *context, const QJSValue &ask, const QJSValue &showFailure);

Q_SIGNALS:
    void finished();

private:
    ProviderContainer &m_container;
};

extern const NotifierProvider<SplitChangePrompter> splitChangePrompterProvider;

} // namespace norva
