#include "split_tunnel/apply_split_change.h"

#include "backend/failures.h"
#include "core/async.h"
#include "core/l10n/l10n.h"
#include "core/qml_bridge.h"
#include "engine/vpn_zorudirion_controller.h"
#include "split_tunnel/rule_set_manager.h"
#include "split_tunnel/split_tunnel_logging.h"
#include "split_tunnel/split_tunnel_settings.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace norva {

namespace {

// The question, and on yes a wait for the rule-set downloads of the enabled
// codes that are under way (the user may answer while the files of a code
// just added are still coming): the restarted tunnel takes the files that
// arrived. A download that fails has been logged by the manager; the code
// then stays out of the start request and the home screen offers the retry.
// After a wait the restart goes ahead only while the tunnel is still
// connected and no other action runs: a tunnel the user disconnected (or
// restarted) meanwhile is left to that action.
QCoro::Task<bool> askThenAwaitRuleSets(ProviderContainer *container, QPointer<VpnZorudirionController> controller,
                                       RestartQuestion ask)
{
    const ScopeGuard alive = container->tasks().guard();
    const bool restart = co_await ask();
    if (!restart || !alive)
        co_return false;
    const SplitTunnelNotifier *split = container->read(splitTunnelSettingsProvider);
    const QStringList codes = split ? split->ruleSets() : QStringList();
    if (codes.isEmpty())
        co_return true;
    const bool waited = co_await container->tasks().run(RuleSetManager::whenDownloadsEnded(codes));
    if (!alive || !controller)
        co_return false;
    if (waited && (controller->state() != VpnZorudirionState::connected || controller->busy())) {
        qCInfo(lcSplitTunnel) << "tunnel restart dropped: the connection changed while the rule-sets downloaded";
        co_return false;
    }
    co_return true;
}

} // namespace

QCoro::Task<> applySplitChange(ProviderContainer &container, QPointer<QObject> context, RestartQuestion ask,
                               FailureNotice showFailure)
{
    QPointer<VpnZorudirionController> controller = container.read(vpnZorudirionProvider);
    if (!controller || !ask)
        co_return;
    ProviderContainer *owner = &container;
    RestartQuestion question = [owner, controller, ask = std::move(ask)]() {
        return askThenAwaitRuleSets(owner, controller, ask);
    };
    co_await controller->confirmAndReconnect(std::move(context), std::move(question), std::move(showFailure));
}

RestartAnswer::RestartAnswer(QObject *parent) : QObject(parent) {}

RestartAnswer::~RestartAnswer()
{
    if (!m_completion.isDone())
        m_completion.complete(false);
}

void RestartAnswer::answer(const QVariant &value)
{
    if (!m_completion.isDone())
        m_completion.complete(value.typeId() == QMetaType::Bool && value.toBool());
}

SplitChangeBridge::SplitChangeBridge(ProviderContainer *container, QObject *parent)
    : QObject(parent), m_container(container)
{
}

SplitChangeBridge *SplitChangeBridge::create(QQmlEngine *, QJSEngine *)
{
    // One per engine, owned by it.
    return new SplitChangeBridge(qmlContainer());
}

namespace {

// Calls a view's function, logging a script error instead of throwing.
void callView(QJSValue function, const QJSValueList &arguments, const char *what)
{
    if (!function.isCallable())
        return;
    const QJSValue result = function.call(arguments);
    if (result.isError())
        qCWarning(lcSplitTunnel).noquote() << what << "failed:" << result.toString();
}

} // namespace

namespace {

// Shows the question through the view's `ask` and awaits the answer.
QCoro::Task<bool> askInView(QPointer<SplitChangeBridge> bridge, QPointer<QObject> view, QJSValue ask)
{
    QJSEngine *engine = bridge ? qjsEngine(bridge.data()) : nullptr;
    if (!engine || !view || !ask.isCallable())
        co_return false;
    // The script owns the answer object (the prompt's callback holds it); it
    // answers no when it goes away unanswered, and so does a view that goes
    // away while the question is open.
    auto *answer = new RestartAnswer();
    SharedCompletion<bool> completion = answer->completion();
    QObject::connect(view.data(), &QObject::destroyed, answer, [answer]() { answer->answer(false); });
    callView(ask, {engine->newQObject(answer)}, "restart prompt");
    const bool restart = co_await completion.wait();
    co_return restart;
}

QCoro::Task<> applyForView(ProviderContainer *container, QPointer<QObject> view, RestartQuestion question,
                           FailureNotice notice, QPointer<SplitChangeBridge> bridge, QJSValue done)
{
    co_await applySplitChange(*container, view, std::move(question), std::move(notice));
    if (bridge)
        callView(done, {}, "split change done");
}

} // namespace

void SplitChangeBridge::apply(QObject *context, const QJSValue &ask, const QJSValue &showError, const QJSValue &done)
{
    ProviderContainer *container = m_container;
    if (!container) {
        qCWarning(lcSplitTunnel) << "split change: no provider container";
        callView(done, {}, "split change done");
        return;
    }
    QPointer<SplitChangeBridge> self(this);
    QPointer<QObject> view(context);
    RestartQuestion question = [self, view, ask]() { return askInView(self, view, ask); };
    FailureNotice notice = [container, showError](const AppFailure &failure) {
        const std::optional<QString> text = failureMessage(nonViewL10n(*container), std::make_exception_ptr(failure));
        qCWarning(lcSplitTunnel) << "tunnel restart failed:" << failure.message();
        callView(showError, {QJSValue(text.value_or(failure.message()))}, "error toast");
    };
    tasksOf(this).spawn(QStringLiteral("apply split change"),
                        [container, view, question = std::move(question), notice = std::move(notice), self, done]() {
                            return applyForView(container, view, question, notice, self, done);
                        });
}

} // namespace norva
