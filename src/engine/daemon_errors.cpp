/*
 * Builds the daemon's exception types. Each hands its base class a printable text that starts with
 * the class name, and keeps the plain message, plus the code or the time-out flag, in its own
 * members.
 */
#include "engine/daemon_errors.h"

namespace norva {

// The base class is initialised before the members, so the text is built before the strings are
// moved from.
DaemonRpcException::DaemonRpcException(QString code, QString message)
    : std::runtime_error(QStringLiteral("DaemonRpcException(%1, %2)").arg(code, message).toStdString()),
      m_code(std::move(code)), m_message(std::move(message))
{
}

DaemonProtocolException::DaemonProtocolException(QString message)
    : std::runtime_error(QStringLiteral("DaemonProtocolException(%1)").arg(message).toStdString()),
      m_message(std::move(message))
{
}

DaemonUnavailableException::DaemonUnavailableException(QString message, bool timedOut)
    : ServiceUnreachableError(QStringLiteral("DaemonUnavailableException(%1)").arg(message).toStdString()),
      m_message(std::move(message)), m_timedOut(timedOut)
{
}

} // namespace norva
