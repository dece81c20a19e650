#pragma once
// The operating system's view of the network connection: a stream of
// changes, each naming the kinds of connection in use ("none" when offline).
// Where the platform offers no backend (a headless Linux box without
// NetworkManager, for instance) the monitor simply never fires.

#include <QList>
#include <QObject>

#include <memory>

namespace norva::platform {

enum class ConnectionKind { bluetooth, wifi, ethernet, mobile, vpn, satellite, other, none };

class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ConnectivityMonitor() override;

    // Whether a platform backend delivers events at all.
    virtual bool isSupported() const = 0;

Q_SIGNALS:
    // Emitted on every change the platform reports.
    void connectivityChanged(const QList<norva::platform::ConnectionKind> &kinds);
};

// The platform's monitor (QNetworkInformation's default backend).
std::unique_ptr<ConnectivityMonitor> createConnectivityMonitor();

} // namespace norva::platform
