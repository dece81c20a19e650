#pragma once
// Whether the rule-set files of every enabled code are on disk, and the
// background download that fetches them when they are not.
//
// One RuleSetsStatusNotifier lives for the whole run. It recomputes the
// status from the files on disk whenever the enabled codes ("ruleSets" of
// the split-tunnel settings, nothing else of them) or the connection state
// change. When it finds files missing and no background download of its own
// is under way, it schedules one on the next turn of the event loop.

#include "core/provider.h"
#include "engine/engine_records.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace norva {

class RuleSetManager;

namespace rule_sets_status {
Q_NAMESPACE
// Views name the values: RuleSets.RuleSetsStatus.downloading.
QML_NAMED_ELEMENT(RuleSets)

enum class RuleSetsStatus {
    ready,       // no code enabled, or every enabled code ready
    missing,     // some enabled code is not ready
    downloading, // a download of the enabled codes is running
    error,       // the download step itself failed
};
Q_ENUM_NS(RuleSetsStatus)
} // namespace rule_sets_status
using rule_sets_status::RuleSetsStatus;

// ready for no codes; else ready when every code is ready (tested in order,
// stopping at the first that is not), otherwise missing.
RuleSetsStatus computeRuleSetsStatus(const RuleSetManager &manager, const QStringList &codes);

class RuleSetsStatusNotifier : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RuleSetsState)
    QML_SINGLETON
    Q_PROPERTY(norva::rule_sets_status::RuleSetsStatus status READ status NOTIFY statusChanged)
public:
    // Reads the enabled codes and the rule-set manager from `container`;
    // ruleSetsStatusProvider makes it follow their changes.
    explicit RuleSetsStatusNotifier(ProviderContainer &container, QObject *parent = nullptr);

    static RuleSetsStatusNotifier *create(QQmlEngine *, QJSEngine *engine);

    RuleSetsStatus status() const { return m_status; }
    // Set while a background download this notifier started is under way.
    bool downloadScheduled() const { return m_downloadScheduled; }

    // Downloads the enabled codes and sets the resulting status: the status
    // of the codes enabled when the download ends (files missing: missing),
    // or error when the download step itself failed (logged).
    QCoro::Task<> ensureRuleSetsDownloaded();
    // The card's retry, for views: starts ensureRuleSetsDownloaded().
    Q_INVOKABLE void retry();

    // Recomputes the status from the files on disk and schedules a
    // background download when files are missing (the notifier's rebuild).
    void rebuild();
    // Rebuild on a change of the enabled codes or of the connection state;
    // other changes of their providers do nothing.
    void onEnabledCodes(const QStringList &codes);
    void onZorudirionState(VpnZorudirionState state);

Q_SIGNALS:
    void statusChanged();

private:
    QStringList enabledCodes() const;
    void setStatus(RuleSetsStatus status);
    void scheduleDownload();

    ProviderContainer &m_container;
    RuleSetsStatus m_status = RuleSetsStatus::ready;
    bool m_downloadScheduled = false;
    std::optional<QStringList> m_codes;
    std::optional<VpnZorudirionState> m_zorudirionState;
};

extern const NotifierProvider<RuleSetsStatusNotifier> ruleSetsStatusProvider;

} // namespace norva
