/*
 * Turns Qt's network information signals into connectivityChanged events, each with a list of
 * exactly one connection kind. The factory at the end builds the monitor, whose constructor finds
 * Qt's shared instance and ties two of its change signals to one report function. The constructor
 * itself emits nothing, so a listener hears only of later changes.
 */
#include "platform/connectivity.h"

#include <QNetworkInformation>

namespace norva::platform {

ConnectivityMonitor::~ConnectivityMonitor() = default;

namespace {

ConnectionKind connectionKindOf(QNetworkInformation::TransportMedium medium)
{
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return ConnectionKind::ethernet;
    case QNetworkInformation::TransportMedium::WiFi:
        return ConnectionKind::wifi;
    case QNetworkInformation::TransportMedium::Cellular:
        return ConnectionKind::mobile;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return ConnectionKind::bluetooth;
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    // Unknown gets here through its break, as does a medium value without a case above.
    return ConnectionKind::other;
}

// Over the process-wide QNetworkInformation. A reachability of
// "disconnected" is reported as [none]; anything else as the medium in use.
class NetworkInformationMonitor final : public ConnectivityMonitor {
public:
    NetworkInformationMonitor()
    {
        // Loading fails where the platform has no backend: then no events.
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadDefaultBackend();
        m_info = QNetworkInformation::instance();
        if (!m_info)
            return;
        // Both signals lead to the same report, which reads the current state afresh, so a change
        // of reachability and medium together can emit twice.
        connect(m_info, &QNetworkInformation::reachabilityChanged, this, [this]() { report(); });
        connect(m_info, &QNetworkInformation::transportMediumChanged, this, [this]() { report(); });
    }

    bool isSupported() const override { return m_info != nullptr; }

private:
    void report()
    {
        if (m_info->reachability() == QNetworkInformation::Reachability::Disconnected)
            Q_EMIT connectivityChanged({ConnectionKind::none});
        else
            Q_EMIT connectivityChanged({connectionKindOf(m_info->transportMedium())});
    }

    // Not owned; null means no backend, and then report is never connected.
    QNetworkInformation *m_info = nullptr;
};

} // namespace

std::unique_ptr<ConnectivityMonitor> createConnectivityMonitor()
{
    return std::make_unique<NetworkInformationMonitor>();
}

} // namespace norva::platform
