/*
 * Carries a restart question from C++ to a QML view and its answer back. apply() wraps the view's
 * two JavaScript functions as C++ callbacks and hands them to the connection controller, which
 * decides when to call them. The ask callback gives the view a reply object and suspends until
 * that object is answered, by the view, by the view's destruction or by a failed call.
 */
#include "split_tunnel/split_change.h"

#include "backend/failures.h"
#include "core/async.h"
#include "core/l10n/l10n.h"
#include "core/qml_bridge.h"
#include "engine/vpn_zorudirion_controller.h"
#include "split_tunnel/split_tunnel_logging.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace norva {

QCoro::Task<> applySplitChange(ProviderContainer &container, QPointer<QObject> context,
                               std::function<QCoro::Task<bool>()> ask,
                               std::function<void(const AppFailure &)> showFailure)
{
    VpnZorudirionController *controller = container.read(vpnZorudirionProvider);
    QCoro::Task<> confirming = controller->confirmAndReconnect(context, std::move(ask), std::move(showFailure));
    co_await std::move(confirming);
}

void SplitChangeReply::answer(bool restart)
{
    if (m_answered)
        return;
    // Set before the signal, so a slot that calls answer() again returns at once.
    m_answered = true;
    Q_EMIT replied(restart);
}

SplitChangePrompter::SplitChangePrompter(ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
}

SplitChangePrompter *SplitChangePrompter::create(QQmlEngine *, QJSEngine *engine)
{
    return qmlSingleton(splitChangePrompterProvider, engine);
}

namespace {

// Waits for the view's answer; a view that is gone, or an ask function that
// fails, counts as "Later".
QCoro::Task<bool> askView(QPointer<QObject> context, QJSValue ask)
{
    QJSEngine *engine = context ? qjsEngine(context.data()) : nullptr;
    if (!engine || !ask.isCallable())
        co_return false;
    auto reply = std::make_shared<SplitChangeReply>();
    SharedCompletion<bool> result;
    // Connected before the ask function is called, because the view may answer within that call.
    QObject::connect(reply.get(), &SplitChangeReply::replied, reply.get(),
                     [result](bool restart) mutable { result.complete(restart); });
    // The lambda takes a raw pointer: a shared one would be held by the connection and keep the
    // reply alive as long as the view. With the reply as receiver, the connection ends with it.
    QObject::connect(context.data(), &QObject::destroyed, reply.get(), [reply = reply.get()]() { reply->answer(false); });
    // An object without a parent would otherwise belong to the JavaScript engine, whose garbage
    // collector could delete it while the shared pointer still owns it.
    QJSEngine::setObjectOwnership(reply.get(), QJSEngine::CppOwnership);
    const QJSValue outcome = ask.call({engine->newQObject(reply.get())});
    if (outcome.isError()) {
        qCWarning(lcSplitTunnel) << "restart prompt failed:" << outcome.toString();
        // If the function had already answered true before it threw, that answer stands and this
        // one is ignored.
        reply->answer(false);
    }
    co_return co_await result.wait();
}

} // namespace

void SplitChangePrompter::apply(QObject *context, const QJSValue &ask, const QJSValue &showFailure)
{
    QPointer<QObject> view(context);
    QPointer<SplitChangePrompter> self(this);
    // The detached task can outlive the prompter, so it captures the container's address instead
    // of reaching it through `this`.
    ProviderContainer *container = &m_container;
    spawnDetached(QStringLiteral("restart prompt"), [container, self, view, ask, showFailure]() -> QCoro::Task<> {
        // Named locals: temporaries with destructors inside a co_await
        // expression are miscompiled by GCC 12.
        std::function<QCoro::Task<bool>()> askFunction = [view, ask]() { return askView(view, ask); };
        std::function<void(const AppFailure &)> failureFunction = [container, showFailure](const AppFailure &failure) {
            const std::optional<QString> text =
                failureMessage(nonViewL10n(*container), std::make_exception_ptr(failure));
            QJSValue show = showFailure;
            if (show.isCallable() && text)
                show.call({QJSValue(*text)});
        };
        QCoro::Task<> run = applySplitChange(*container, view, std::move(askFunction), std::move(failureFunction));
        co_await std::move(run);
        // Reached after "Later" as well as after a restart, but not when the run throws.
        if (self)
            Q_EMIT self->finished();
    });
}

const NotifierProvider<SplitChangePrompter> splitChangePrompterProvider(
    "splitChangePrompterProvider",
    [](Ref ref) { return std::make_unique<SplitChangePrompter>(ref.container()); });

} // namespace norva
