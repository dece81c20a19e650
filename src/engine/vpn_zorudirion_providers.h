#pragma once
// The providers of the connection controller and of what it is built from.
// engine/vpn_zorudirion_controller.h includes this header at its end, so
// either header gives both.

#include "core/provider.h"
#include "engine/vpn_zorudirion_controller.h"

#include <QObject>

#include <memory>

namespace norva {

// The controller's intervals (ZorudirionTimings{} in the app).
extern const Provider<ZorudirionTimings> zorudirionTimingsProvider;

// GET public/connection/disconnect through the API client of the moment.
extern const Provider<DisconnectReporter> disconnectReporterProvider;

// The controller of the run, built on first use.
extern const NotifierProvider<VpnZorudirionController> vpnZorudirionProvider;

// Keeps listening to the access-key store's signed-in broadcast: every
// sign-out starts the controller's logout without waiting for it. The root
// keeps it alive for the whole run.
extern const Provider<std::shared_ptr<QObject>> disconnectOnSignOutProvider;

} // namespace norva
