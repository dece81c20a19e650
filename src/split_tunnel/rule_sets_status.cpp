/*
 * Keeps one status value in step with the rule-set files on disk and starts a fetch when some are
 * absent. Changes of the settings or the connection arrive through the listeners in the provider
 * at the end, are dropped when the value is unchanged, and otherwise reach rebuild(), which
 * computes the status and may queue a download. The download coroutine, shared by the background
 * path and retry(), sets the status itself before and after the fetch. Coroutines hold the
 * notifier by QPointer and test it after an await, since it may be gone by then.
 */
#include "split_tunnel/rule_sets_status.h"

#include "core/async.h"
#include "core/qml_bridge.h"
#include "engine/vpn_zorudirion_controller.h"
#include "split_tunnel/rule_set_manager.h"
#include "split_tunnel/split_tunnel_logging.h"
#include "split_tunnel/split_tunnel_settings.h"

#include <QPointer>
#include <QTimer>

namespace norva {

RuleSetsStatus computeRuleSetsStatus(const RuleSetManager &manager, const QStringList &codes)
{
    for (const QString &code : codes) {
        if (!manager.isRuleSetReady(code))
            return RuleSetsStatus::missing;
    }
    return RuleSetsStatus::ready;
}

RuleSetsStatusNotifier::RuleSetsStatusNotifier(ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
}

RuleSetsStatusNotifier *RuleSetsStatusNotifier::create(QQmlEngine *, QJSEngine *engine)
{
    return qmlSingleton(ruleSetsStatusProvider, engine);
}

QStringList RuleSetsStatusNotifier::enabledCodes() const
{
    return m_container.read(splitTunnelSettingsProvider)->ruleSets();
}

void RuleSetsStatusNotifier::setStatus(RuleSetsStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void RuleSetsStatusNotifier::rebuild()
{
    const QStringList codes = enabledCodes();
    // Recorded on each rebuild, so that onEnabledCodes() compares with the list the current status
    // was computed from.
    m_codes = codes;
    const RuleSetsStatus status = codes.isEmpty()
                                      ? RuleSetsStatus::ready
                                      : computeRuleSetsStatus(*m_container.read(ruleSetManagerProvider), codes);
    if (status == RuleSetsStatus::missing && !m_downloadScheduled)
        scheduleDownload();
    setStatus(status);
}

void RuleSetsStatusNotifier::onEnabledCodes(const QStringList &codes)
{
    // m_codes is empty until the first rebuild, so the first call passes. The comparison is by
    // order too: "a, b" becoming "b, a" rebuilds.
    if (m_codes && *m_codes == codes)
        return;
    rebuild();
}

void RuleSetsStatusNotifier::onZorudirionState(VpnZorudirionState state)
{
    if (m_zorudirionState == state)
        return;
    m_zorudirionState = state;
    rebuild();
}

void RuleSetsStatusNotifier::scheduleDownload()
{
    m_downloadScheduled = true;
    // The zero timer lets rebuild() finish and set its own status before the download sets
    // another. With `this` as context, the timer is dropped if the notifier dies first.
    QTimer::singleShot(0, this, [this]() {
        QPointer<RuleSetsStatusNotifier> self(this);
        tasksOf(this).spawn(QStringLiteral("rule-set background download"), [self]() -> QCoro::Task<> {
            // The exception is kept until the flag is cleared and then passed on; a flag left set
            // would keep rebuild() from scheduling again.
            std::exception_ptr failure;
            try {
                if (self)
                    co_await self->ensureRuleSetsDownloaded();
            } catch (...) {
                failure = std::current_exception();
            }
            if (self)
                self->m_downloadScheduled = false;
            if (failure)
                std::rethrow_exception(failure);
        });
    });
}

QCoro::Task<> RuleSetsStatusNotifier::ensureRuleSetsDownloaded()
{
    QPointer<RuleSetsStatusNotifier> self(this);
    if (enabledCodes().isEmpty())
        co_return;
    setStatus(RuleSetsStatus::downloading);
    try {
        std::shared_ptr<RuleSetManager> manager = m_container.read(ruleSetManagerProvider);
        // The local shared pointer keeps this manager alive through the await, even if the
        // provider builds a new one meanwhile.
        co_await manager->ensureRuleSets(enabledCodes());
        if (!self)
            co_return;
        // The codes enabled now: a change made while the files were fetched
        // must not leave the status of the old codes behind.
        const QStringList codes = enabledCodes();
        // Files that failed to download end as missing here. As this is setStatus() and not
        // rebuild(), no new download follows at once; the next change or retry() starts one.
        setStatus(codes.isEmpty() ? RuleSetsStatus::ready
                                  : computeRuleSetsStatus(*m_container.read(ruleSetManagerProvider), codes));
    } catch (...) {
        const QString reason = describeException(std::current_exception());
        if (!self)
            co_return;
        qCCritical(lcSplitTunnel).noquote() << "rule-set ensure failed:" << reason;
        setStatus(RuleSetsStatus::error);
    }
}

void RuleSetsStatusNotifier::retry()
{
    QPointer<RuleSetsStatusNotifier> self(this);
    tasksOf(this).spawn(QStringLiteral("rule-set retry"), [self]() -> QCoro::Task<> {
        if (self)
            co_await self->ensureRuleSetsDownloaded();
    });
}

const NotifierProvider<RuleSetsStatusNotifier> ruleSetsStatusProvider("ruleSetsStatusProvider", [](Ref ref) {
    auto notifier = std::make_unique<RuleSetsStatusNotifier>(ref.container());
    QPointer<RuleSetsStatusNotifier> target(notifier.get());
    ref.listen(splitTunnelSettingsProvider, [target](SplitTunnelNotifier *settings) {
        if (target && settings)
            target->onEnabledCodes(settings->ruleSets());
    });
    ref.listen(vpnZorudirionProvider, [target](VpnZorudirionController *controller) {
        if (target && controller)
            target->onZorudirionState(controller->state());
    });
    // m_zorudirionState is still empty, so this call always rebuilds and gives the notifier its
    // first status.
    notifier->onZorudirionState(ref.read(vpnZorudirionProvider)->state());
    return notifier;
});

} // namespace norva
