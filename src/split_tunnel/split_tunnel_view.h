#pragma once
// What the split-tunnel screens see and do: the QML singleton `SplitTunnel`
// over the container's SplitTunnelNotifier, and the helpers that turn
// applications into list entries and back.
//
// Each action takes the typed result of its dialog and is called only when
// the dialog gave one (a confirmed question, a submitted text, a chosen
// mode, a non-empty pick); it changes the settings through the notifier and
// answers whether the screen offers the restart now (ApplySplitChange): after
// the on/off switch always, after any other change only while split
// tunnelling is on, and never after a call that changes nothing (the
// current mode, a pick with no app). The desktop and TV layouts both call
// these and only show the offer.

#include "core/provider.h"
#include "split_tunnel/split_tunnel_settings.h"

#include <QJSValue>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace norva {

// An app for list views: {"name", "packageId", "icon"} (the icon's PNG bytes,
// empty when there is none).
QVariantMap appToVariant(const SplitApp &app);
// The app in `value` (an object with "name" and "packageId" texts); none when
// it is not one.
std::optional<SplitApp> appFromVariant(const QVariant &value);
// The apps of a list of such objects, in order; anything else gives none.
QList<SplitApp> appsFromVariant(const QVariant &value);

class SplitTunnelView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SplitTunnel)
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled NOTIFY settingsChanged)
    Q_PROPERTY(norva::split_routing::SplitMode mode READ mode NOTIFY settingsChanged)
    Q_PROPERTY(bool throughVpn READ throughVpn NOTIFY settingsChanged)
    Q_PROPERTY(QStringList domains READ domains NOTIFY settingsChanged)
    Q_PROPERTY(QStringList ruleSets READ ruleSets NOTIFY settingsChanged)
    Q_PROPERTY(bool russianSitesEnabled READ russianSitesEnabled NOTIFY settingsChanged)
    // The listed apps with the icon of the current application listing.
    Q_PROPERTY(QVariantList apps READ apps NOTIFY appsChanged)
public:
    explicit SplitTunnelView(ProviderContainer *container, QObject *parent = nullptr);
    ~SplitTunnelView() override;
    static SplitTunnelView *create(QQmlEngine *, QJSEngine *engine);

    bool enabled() const;
    SplitMode mode() const;
    bool throughVpn() const;
    QStringList domains() const;
    QStringList ruleSets() const;
    bool russianSitesEnabled() const;
    QVariantList apps() const;

    // The actions, each with its dialog's result; each answers whether to
    // offer the restart.
    Q_INVOKABLE bool switchEnabled(bool on);
    // The current mode, or a value that is no mode, changes nothing.
    Q_INVOKABLE bool chooseMode(norva::SplitMode mode);
    // `text`: the text the add-domain dialog closed with.
    Q_INVOKABLE bool addDomain(const QString &text);
    // Enables "ru" and starts fetching its files without waiting.
    Q_INVOKABLE bool addRussianSites();
    // After the remove question was confirmed.
    Q_INVOKABLE bool removeRuleSet(const QString &code);
    Q_INVOKABLE bool removeDomain(const QString &entry);
    Q_INVOKABLE bool removeApp(const QString &name, const QString &packageId);
    // `picked`: the apps a picker closed with, each like an item of `apps`;
    // items that are not apps are skipped.
    Q_INVOKABLE bool addApps(const QVariantList &picked);

    // The add-domain dialog's test of its text, and the text it closes with.
    Q_INVOKABLE bool isValidEntry(const QString &text) const;
    Q_INVOKABLE QString trimEntry(const QString &text) const;
    // Starts following the application listing (for the apps' icons).
    Q_INVOKABLE void watchInstalledApps();
    // Awaits the current application listing and calls `onListed(apps)`
    // with it (a list like `apps`; empty when the listing failed, which is
    // logged), unless `view` is gone by then.
    Q_INVOKABLE void listInstalledApps(QObject *view, const QJSValue &onListed);

Q_SIGNALS:
    void settingsChanged();
    void appsChanged();

private:
    SplitTunnelNotifier *notifier() const;
    // Runs `apply` on the notifier, when there is one, and answers whether
    // a change other than the switch offers the restart.
    template<typename Apply>
    bool change(Apply &&apply);

    // The container, or null once it has gone: the view is the QML
    // engine's and outlives the container when the client closes.
    ProviderContainer *container() const;

    ProviderContainer *m_container;
    std::weak_ptr<void> m_containerAlive;
    Subscription m_settingsSubscription;
    Subscription m_appsSubscription;
    bool m_watchingApps = false;
};

} // namespace norva
