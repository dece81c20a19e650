#pragma once
// The secrets of the last start (keys in the tunnel configuration) stay
// registered with the redactor after a stop, so that the tunnel's last log
// lines are still masked: until the tunnel reports that it is down, or for
// at most `limit`.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace norva {

class Redactor;

class SecretsHold : public QObject {
public:
    SecretsHold(std::shared_ptr<Redactor> redactor, std::chrono::milliseconds limit, QObject *parent = nullptr);

    // After a stop: clears at once when the tunnel is already down, else
    // when it reports so (tunnelDown) or the limit passes.
    void holdUntilDown(bool alreadyDown);
    // The tunnel reported that it is down.
    void tunnelDown();
    // A new start registers its own secrets: nothing waits to be cleared.
    void cancel();
    bool holding() const { return m_pending; }

private:
    void clear();

    std::shared_ptr<Redactor> m_redactor;
    QTimer m_timer;
    bool m_pending = false;
};

} // namespace norva
