#pragma once
// A pick on the locations screen: store the choice, go home, and restart a
// running tunnel on the new server.
//
// When that restart fails, the earlier choice comes back, but only while the
// stored choice is still the one this pick made: a user who picked A and then
// B while A's restart was running keeps B when A's restart fails.

#include "core/provider.h"
#include "engine/server_locations.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <optional>

namespace norva {

// What a pick needs from the view around it.
struct PickServerHooks {
    // Shows the home page (done right after the choice is stored).
    std::function<void()> navigateHome;
    // Shows a failed restart's user text for 4 s.
    std::function<void(const QString &)> showFailure;
};

// Stores (location, gateway) as the choice, calls navigateHome, and when the
// VPN was connected at the moment of the pick, reconnects and waits for it.
// On a failed reconnect the earlier stored choice (or none) is put back if
// no later pick or other change replaced this pick's choice meanwhile, and
// the failure's text goes to showFailure either way. Never throws for a
// failed reconnect.
QCoro::Task<> pickServer(ProviderContainer &container, ServerLocation location, std::optional<Gateway> gateway,
                         PickServerHooks hooks);

// The TV locations panel's pick: stores (location, gateway) as the choice
// and, when the VPN is connected, starts a reconnect without waiting for it.
// It does not navigate, and a failed reconnect is only logged (the choice
// stays, no earlier one comes back).
void pickServerFromPanel(ProviderContainer &container, ServerLocation location, std::optional<Gateway> gateway);

} // namespace norva
