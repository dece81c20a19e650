#pragma once
// The client's one log: an in-memory history of the last 1000 entries.
// Every message, exception text and stack trace passes the redactor on its
// way in, so no caller can log a secret by forgetting to redact. Nothing is
// printed to a console and nothing is written to disk except by an export.

#include "core/provider.h"

#include <QDateTime>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace norva {

class Redactor;

// From most to least severe.
enum class LogLevel { critical, error, warning, info, debug, verbose };

// "critical", "error", "warning", "info", "debug", "verbose".
QString logLevelTitle(LogLevel level);

struct LogEntry {
    QString message;
    LogLevel level = LogLevel::info;
    QDateTime time; // local time of creation
    std::optional<QString> exception;
    std::optional<QString> stackTrace;

    QString title() const { return logLevelTitle(level); }
    // "[info] | 9:05:03 42ms | state -> connected", then the exception and
    // the stack trace on lines of their own.
    QString text() const;
};

class AppLogger {
public:
    static constexpr int kHistoryLimit = 1000;
    // Longer messages are cut (after their secrets are masked), so that the
    // history's memory stays bounded and redaction time with it.
    static constexpr qsizetype kMaxMessageLength = 8192;

    using Clock = std::function<QDateTime()>;

    // `redactor` may be null only in tests of the history itself.
    explicit AppLogger(std::shared_ptr<Redactor> redactor, Clock clock = {});

    void log(LogLevel level, const QString &message, const std::optional<QString> &exception = std::nullopt,
             const std::optional<QString> &stackTrace = std::nullopt);
    void debug(const QString &message) { log(LogLevel::debug, message); }
    void info(const QString &message) { log(LogLevel::info, message); }
    void warning(const QString &message) { log(LogLevel::warning, message); }
    void error(const QString &message, const std::optional<QString> &stackTrace = std::nullopt)
    {
        log(LogLevel::error, message, std::nullopt, stackTrace);
    }

    // The same with the time the message was raised and, when not empty, the
    // name of its source (a logging category) put before it unredacted.
    void logAt(const QDateTime &time, LogLevel level, const QString &message, const QString &source = {});

    // Where the tunnel service's log lines come in: redacted, logged at their
    // level (debug, info, warning or error; never with a stack trace) and
    // timed at arrival.
    void logServiceLine(LogLevel level, const QString &text);

    const std::deque<LogEntry> &history() const { return m_history; }
    void clear() { m_history.clear(); }

private:
    QString clean(const QString &text) const;
    void append(const QDateTime &time, LogLevel level, const QString &message, const QString &source,
                const std::optional<QString> &exception, const std::optional<QString> &stackTrace);

    std::shared_ptr<Redactor> m_redactor;
    Clock m_clock;
    std::deque<LogEntry> m_history;
    bool m_appending = false;
};

// A new logger over `redactor`.
std::shared_ptr<AppLogger> createAppLogger(std::shared_ptr<Redactor> redactor);

// The process's logger.
extern const Provider<std::shared_ptr<AppLogger>> appLoggerProvider;

// Routes Qt's messages (qCInfo, qCWarning, ..., including Qt's own) into the
// app logger for as long as it lives. Messages that arrive before a logger
// is attached wait (at most 1000) and go in when one is; messages from other
// threads are handed to the main thread. Nothing reaches the console.
class LogMessageRouter {
public:
    LogMessageRouter();
    ~LogMessageRouter();
    LogMessageRouter(const LogMessageRouter &) = delete;
    LogMessageRouter &operator=(const LogMessageRouter &) = delete;

    void attach(std::shared_ptr<AppLogger> logger);
};

} // namespace norva
