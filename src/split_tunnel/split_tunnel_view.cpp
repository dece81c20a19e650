/*
 * Connects the QML screens to the split-tunnel notifier and converts apps between C++ values and
 * script objects. Getters and actions look the notifier up through the container at each call, and
 * fall back to neutral answers once the container has gone. Most actions run through change, which
 * applies the edit and answers from the on/off state, while the notifier's signals travel back to
 * QML through the subscription made in the constructor. The installed-app listing is used in two
 * ways: watchInstalledApps follows it to supply icons for apps, and listInstalledApps awaits it
 * once for a script callback.
 */
#include "split_tunnel/split_tunnel_view.h"

#include "core/async.h"
#include "core/qml_bridge.h"
#include "split_tunnel/app_list.h"
#include "split_tunnel/rule_set_manager.h"
#include "split_tunnel/split_entries.h"
#include "split_tunnel/split_tunnel_logging.h"

#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <QPointer>

namespace norva {

// The icon key is present even without an icon, as an empty byte array. appFromVariant turns that
// back into no icon, so an app survives the round trip unchanged.
QVariantMap appToVariant(const SplitApp &app)
{
    return QVariantMap{
        {QStringLiteral("name"), app.name},
        {QStringLiteral("packageId"), app.packageId},
        {QStringLiteral("icon"), app.icon.value_or(QByteArray())},
    };
}

namespace {
// Script values reach C++ as QJSValue inside a QVariant when they were not
// converted on the way.
QVariant plain(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}
} // namespace

std::optional<SplitApp> appFromVariant(const QVariant &input)
{
    const QVariant value = plain(input);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant name = map.value(QStringLiteral("name"));
    const QVariant packageId = map.value(QStringLiteral("packageId"));
    // The types must match exactly and nothing is converted: a packageId given as the number 5
    // makes the whole object count as no app.
    if (name.typeId() != QMetaType::QString || packageId.typeId() != QMetaType::QString)
        return std::nullopt;
    SplitApp app{name.toString(), packageId.toString(), std::nullopt};
    const QVariant icon = map.value(QStringLiteral("icon"));
    if (icon.typeId() == QMetaType::QByteArray && !icon.toByteArray().isEmpty())
        app.icon = icon.toByteArray();
    return app;
}

QList<SplitApp> appsFromVariant(const QVariant &input)
{
    const QVariant value = plain(input);
    QList<SplitApp> apps;
    // A string list passes this test, but its items are not maps, so each is skipped and the
    // result is empty as well.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return apps;
    const QVariantList list = value.toList();
    for (const QVariant &item : list) {
        if (std::optional<SplitApp> app = appFromVariant(item))
            apps.append(*app);
    }
    return apps;
}

SplitTunnelView::SplitTunnelView(ProviderContainer *container, QObject *parent)
    : QObject(parent), m_container(container)
{
    // Without a container m_containerAlive stays empty and counts as expired, so container()
    // answers null and the getters give their fallbacks.
    if (!m_container)
        return;
    m_containerAlive = m_container->aliveToken();
    // The notifier may be rebuilt (a new settings store): follow the new one.
    m_settingsSubscription = m_container->listen(splitTunnelSettingsProvider, [this](SplitTunnelNotifier *) {
        // Both signals are needed: apps has a notify signal of its own, and its list changes with
        // the settings as well as with the listing.
        Q_EMIT settingsChanged();
        Q_EMIT appsChanged();
    });
}

SplitTunnelView::~SplitTunnelView() = default;

ProviderContainer *SplitTunnelView::container() const
{
    // m_container is a plain pointer and may dangle after the container is destroyed, so other
    // methods must go through here instead of using the member directly.
    return m_containerAlive.expired() ? nullptr : m_container;
}

SplitTunnelView *SplitTunnelView::create(QQmlEngine *, QJSEngine *)
{
    return new SplitTunnelView(qmlContainer());
}

// Looked up at each call and not to be cached, because the notifier may be replaced when its
// provider is rebuilt.
SplitTunnelNotifier *SplitTunnelView::notifier() const
{
    ProviderContainer *c = container();
    return c ? c->read(splitTunnelSettingsProvider) : nullptr;
}

bool SplitTunnelView::enabled() const
{
    const SplitTunnelNotifier *n = notifier();
    return n && n->enabled();
}

SplitMode SplitTunnelView::mode() const
{
    const SplitTunnelNotifier *n = notifier();
    return n ? n->mode() : SplitMode::bypassVpn;
}

bool SplitTunnelView::throughVpn() const
{
    return mode() == SplitMode::throughVpn;
}

QStringList SplitTunnelView::domains() const
{
    const SplitTunnelNotifier *n = notifier();
    return n ? n->domains() : QStringList();
}

QStringList SplitTunnelView::ruleSets() const
{
    const SplitTunnelNotifier *n = notifier();
    return n ? n->ruleSets() : QStringList();
}

bool SplitTunnelView::russianSitesEnabled() const
{
    return ruleSets().contains(QLatin1String(kRussianRuleSetCode));
}

QVariantList SplitTunnelView::apps() const
{
    QVariantList result;
    const SplitTunnelNotifier *n = notifier();
    if (!n)
        return result;
    // Icons of the apps of the current listing, by package id; none while it
    // loads, after it failed, or for an app that is not listed.
    QHash<QString, QByteArray> icons;
    // Before watchInstalledApps was called the listing is not read at all, and apps are shown with
    // whatever icon they already hold.
    if (m_watchingApps) {
        const AsyncValue<QList<SplitApp>> listing = container()->read(installedAppsProvider);
        if (const QList<SplitApp> *listed = listing.valueOrNull()) {
            for (const SplitApp &app : *listed) {
                // When several listed apps share a package id, the first one that has an icon
                // supplies it.
                if (app.icon && !icons.contains(app.packageId))
                    icons.insert(app.packageId, *app.icon);
            }
        }
    }
    // Iterates over copies, so the icons filled in here go to the view and leave the notifier's
    // settings untouched.
    for (SplitApp app : n->settings().apps) {
        if (const auto it = icons.constFind(app.packageId); it != icons.constEnd())
            app.icon = *it;
        result.append(appToVariant(app));
    }
    return result;
}

template<typename Apply>
bool SplitTunnelView::change(Apply &&apply)
{
    SplitTunnelNotifier *n = notifier();
    if (!n)
        return false;
    // The answer is read after the edit and tells whether split tunnelling is on, not whether the
    // edit altered anything. An action that must answer false for a call without effect tests for
    // that first, as chooseMode and addApps do.
    apply(*n);
    return n->enabled();
}

bool SplitTunnelView::switchEnabled(bool on)
{
    SplitTunnelNotifier *n = notifier();
    if (!n)
        return false;
    // Does not go through change: after switching off, change would answer false, yet the restart
    // has to be offered in that case too.
    n->setSplitEnabled(on);
    return true;
}

bool SplitTunnelView::chooseMode(SplitMode mode)
{
    const SplitTunnelNotifier *current = notifier();
    // The mode comes from script and may hold a number outside the enum, so both known values are
    // tested by name. The null test comes first because the last condition reads the current mode.
    if (!current || (mode != SplitMode::bypassVpn && mode != SplitMode::throughVpn) || mode == current->mode())
        return false;
    return change([mode](SplitTunnelNotifier &n) { n.setSplitMode(mode); });
}

bool SplitTunnelView::addDomain(const QString &text)
{
    return change([&](SplitTunnelNotifier &n) { n.addSplitDomain(text); });
}

bool SplitTunnelView::addRussianSites()
{
    return change([this](SplitTunnelNotifier &n) {
        n.addRussianRuleSet();
        // The download is started even when the code was already in the settings, and the answer
        // does not wait for it. container() cannot be null here, since change runs this after
        // finding a notifier.
        std::shared_ptr<RuleSetManager> manager = container()->read(ruleSetManagerProvider);
        tasksOf(this).spawn(QStringLiteral("rule-set download"),
                            [manager]() { return manager->ensureRuleSets({QLatin1String(kRussianRuleSetCode)}); });
    });
}

bool SplitTunnelView::removeRuleSet(const QString &code)
{
    return change([&](SplitTunnelNotifier &n) { n.removeRuleSetCode(code); });
}

bool SplitTunnelView::removeDomain(const QString &entry)
{
    return change([&](SplitTunnelNotifier &n) { n.removeSplitDomain(entry); });
}

bool SplitTunnelView::removeApp(const QString &name, const QString &packageId)
{
    // The icon can be left out because equality ignores it; name and package id must both match.
    return change([&](SplitTunnelNotifier &n) { n.removeSplitApp(SplitApp{name, packageId, std::nullopt}); });
}

bool SplitTunnelView::addApps(const QVariantList &picked)
{
    const QList<SplitApp> apps = appsFromVariant(picked);
    if (apps.isEmpty())
        return false;
    return change([&apps](SplitTunnelNotifier &n) { n.addSplitApps(apps); });
}

bool SplitTunnelView::isValidEntry(const QString &text) const
{
    return isValidSplitEntry(text);
}

QString SplitTunnelView::trimEntry(const QString &text) const
{
    return trimSplitWhiteSpace(text);
}

void SplitTunnelView::watchInstalledApps()
{
    ProviderContainer *c = container();
    if (!c || m_watchingApps)
        return;
    // Set before subscribing, so that apps() reads the listing from the first notification on. It
    // also makes repeated calls do nothing.
    m_watchingApps = true;
    m_appsSubscription = c->listen(installedAppsProvider,
                                   [this](const AsyncValue<QList<SplitApp>> &) { Q_EMIT appsChanged(); });
    // The listing may already be loaded, so the views are told to read apps again now instead of
    // at its next change.
    Q_EMIT appsChanged();
}

namespace {

// The parameters are taken by value because they must outlive the suspension. The screen or the
// view object may be destroyed while the listing is awaited, hence the QPointers, which turn null
// and are tested before the callback is called.
QCoro::Task<> listForView(ProviderContainer *container, QPointer<SplitTunnelView> self, QPointer<QObject> view,
                          QJSValue onListed)
{
    QVariantList apps;
    try {
        const QList<SplitApp> listed = co_await awaitFuture(*container, installedAppsProvider);
        for (const SplitApp &app : listed)
            apps.append(appToVariant(app));
    } catch (const TaskCancelled &) {
        throw; // the container went: no listing to give, and no screen to call
    } catch (...) {
        // A failed listing does not end the coroutine: the callback is still called, with an empty
        // list, so the screen can stop waiting.
        qCWarning(lcSplitTunnel).noquote() << "app listing failed:" << describeException(std::current_exception());
    }
    QJSEngine *engine = self ? qjsEngine(self.data()) : nullptr;
    if (!engine || !view || !onListed.isCallable())
        co_return;
    const QJSValue result = onListed.call({engine->toScriptValue(apps)});
    if (result.isError())
        qCWarning(lcSplitTunnel).noquote() << "app listing callback failed:" << result.toString();
}

} // namespace

void SplitTunnelView::listInstalledApps(QObject *view, const QJSValue &onListed)
{
    ProviderContainer *c = container();
    if (!c)
        return;
    QPointer<SplitTunnelView> self(this);
    QPointer<QObject> context(view);
    tasksOf(this).spawn(QStringLiteral("app listing"),
                        [c, self, context, onListed]() { return listForView(c, self, context, onListed); });
}

} // namespace norva
