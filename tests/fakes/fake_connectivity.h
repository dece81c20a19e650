#pragma once
// A connectivity monitor the test fires: it reports support, and `fire`
// announces a change of the connection kinds in use, as the platform's
// monitor does when the network changes.

#include "platform/connectivity.h"

namespace norva::fakes {

class FakeConnectivity : public platform::ConnectivityMonitor {
public:
    bool isSupported() const override { return true; }
    void fire(QList<platform::ConnectionKind> kinds) { Q_EMIT connectivityChanged(kinds); }
};

} // namespace norva::fakes
