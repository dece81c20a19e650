/*
 * Puts off clearing the redactor's secret values after a stop until the tunnel is down or the
 * timer fires, whichever comes first. m_pending marks a clearing still owed.
 */
#include "engine/secrets_hold.h"

#include "core/redactor.h"

namespace norva {

SecretsHold::SecretsHold(std::shared_ptr<Redactor> redactor, std::chrono::milliseconds limit, QObject *parent)
    : QObject(parent), m_redactor(std::move(redactor))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(limit);
    connect(&m_timer, &QTimer::timeout, this, [this]() {
        if (m_pending)
            clear();
    });
}

void SecretsHold::holdUntilDown(bool alreadyDown)
{
    if (alreadyDown) {
        clear();
        return;
    }
    m_pending = true;
    // Starting a running timer begins the limit anew, so a second stop lengthens the wait.
    m_timer.start();
}

void SecretsHold::tunnelDown()
{
    if (m_pending)
        clear();
}

void SecretsHold::cancel()
{
    m_pending = false;
    m_timer.stop();
}

void SecretsHold::clear()
{
    m_pending = false;
    m_timer.stop();
    if (m_redactor)
        m_redactor->clearSecretValues();
}

} // namespace norva
