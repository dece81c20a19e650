#pragma once
// Failures of the tunnel-service protocol. what() gives the text form, e.g.
// "DaemonRpcException(code, message)".

#include "backend/failures.h"

#include <QString>

#include <stdexcept>

namespace norva {

// The service answered a request with an error.
class DaemonRpcException : public std::runtime_error {
public:
    DaemonRpcException(QString code, QString message);
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

// The conversation with the service broke: hello failures, a lost
// connection, a request that was not answered in time, a line that is too long.
class DaemonProtocolException : public std::runtime_error {
public:
    explicit DaemonProtocolException(QString message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The service cannot be reached: no usable endpoint file, no listener, or
// the engine was disposed. Mapped to ServiceUnavailableFailure.
class DaemonUnavailableException : public ServiceUnreachableError {
public:
    // `timedOut`: the service's port did not take the connection in time;
    // unlike a refusal, that says nothing about whether the service runs.
    explicit DaemonUnavailableException(QString message, bool timedOut = false);
    const QString &message() const { return m_message; }
    bool timedOut() const { return m_timedOut; }

private:
    QString m_message;
    bool m_timedOut = false;
};

// A request was made on a connection already marked closed (a programming error).
class DaemonClientClosedError : public std::logic_error {
public:
    DaemonClientClosedError() : std::logic_error("daemon client is closed") {}
};

} // namespace norva
