#pragma once
// What the home screen shows and does, as plain logic: the status flags, the
// status label, the power button's action and the reaction to connection
// changes (haptic feedback and the error toast).

#include "core/provider.h"
#include "engine/engine_records.h"
#include "platform/haptics.h"
#include "split_tunnel/rule_sets_status.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace norva {

class AppFailure;
class AppL10n;
struct SplitTunnelSettings;

namespace home_status {
Q_NAMESPACE
// Views name the values: HomeStatus.ZorudirionStatusLabel.connected.
QML_NAMED_ELEMENT(HomeStatus)

// The status label's values, in this order; `checking` while the tunnel
// service has not yet said whether a tunnel runs.
enum class ZorudirionStatusLabel { connected, connecting, disconnected, checking };
Q_ENUM_NS(ZorudirionStatusLabel)
} // namespace home_status
using home_status::ZorudirionStatusLabel;

struct HomeStatusFlags {
    bool isZorudired = false; // connected
    bool isBusy = false;      // connecting or reconnecting
    bool isActive = false;    // either of the two
    // Not yet known whether a tunnel runs (shown disconnected until then):
    // the power button shows that it is checking, a press is held.
    bool isChecking = false;
    ZorudirionStatusLabel label = ZorudirionStatusLabel::disconnected;
    // Active, rule-sets enabled (whether or not split tunnelling is on), and
    // their files not ready.
    bool showRuleSetWarning = false;

    bool operator==(const HomeStatusFlags &) const = default;
};

// `checking`: the connection controller's checking().
HomeStatusFlags computeHomeStatusFlags(VpnZorudirionState state, bool hasRuleSets, RuleSetsStatus ruleSets,
                                       bool checking = false);

// The words of the status label in `l10n`'s language ("Connected", ...). A
// screen reader hears them as the label and as the power button's
// description, so the state is heard with the action a press takes.
QString statusLabelText(const AppL10n &l10n, ZorudirionStatusLabel label);

// Split tunnelling is on in "include" mode: only listed traffic uses the
// tunnel, so the exit IP says nothing about the user's other traffic.
bool isSelectiveMode(const SplitTunnelSettings &settings);

// How the screen answers a change of the connection state.
struct StateChangeEffect {
    std::optional<platform::HapticImpact> haptic;
    bool errorToast = false;
    bool operator==(const StateChangeEffect &) const = default;
};
StateChangeEffect stateChangeEffect(VpnZorudirionState previous, VpnZorudirionState next);

// The platform's haptic feedback; tests override it with a recording double.
extern const Provider<std::shared_ptr<platform::HapticFeedback>> hapticFeedbackProvider;

// The power button's action: nothing while connecting or reconnecting; a
// disconnect when connected; otherwise a connect, whose failure goes to
// `showFailure` while `context` still exists. Completes when the action it
// started has finished.
QCoro::Task<> toggleZorudirion(QPointer<QObject> context, ProviderContainer &container,
                               std::function<void(const AppFailure &)> showFailure);

} // namespace norva
