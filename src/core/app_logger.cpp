/*
 * Turns log calls and Qt's own messages into redacted entries of a bounded in-memory history.
 * Direct and routed calls meet in append(), which masks the text, evicts the oldest entry when
 * full and stores the new one. The routing half keeps one process-wide state behind a mutex: the
 * installed handler stamps a message, moves it to the application's thread if needed, and either
 * logs it or queues it until attach() supplies a logger. The logger itself takes no lock, so it
 * relies on being used from one thread.
 */
#include "core/app_logger.h"

#include "core/redactor.h"
#include "core/startup_providers.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>

#include <utility>

namespace norva {

QString logLevelTitle(LogLevel level)
{
    switch (level) {
    case LogLevel::critical:
        return QStringLiteral("critical");
    case LogLevel::error:
        return QStringLiteral("error");
    case LogLevel::warning:
        return QStringLiteral("warning");
    case LogLevel::info:
        return QStringLiteral("info");
    case LogLevel::debug:
        return QStringLiteral("debug");
    case LogLevel::verbose:
        return QStringLiteral("verbose");
    }
    return QStringLiteral("info");
}

QString LogEntry::text() const
{
    const QTime clock = time.time();
    QString out = QLatin1Char('[') + title() + QStringLiteral("] | ");
    // Minutes and seconds are padded to two digits; the hour and the milliseconds are not.
    out += QString::number(clock.hour()) + QLatin1Char(':')
           + QStringLiteral("%1").arg(clock.minute(), 2, 10, QLatin1Char('0')) + QLatin1Char(':')
           + QStringLiteral("%1").arg(clock.second(), 2, 10, QLatin1Char('0')) + QLatin1Char(' ')
           + QString::number(clock.msec()) + QStringLiteral("ms");
    out += QStringLiteral(" | ") + message;
    if (exception)
        out += QLatin1Char('\n') + *exception;
    if (stackTrace && !stackTrace->isEmpty())
        out += QStringLiteral("\nStackTrace: ") + *stackTrace + QLatin1Char('}');
    return out;
}

AppLogger::AppLogger(std::shared_ptr<Redactor> redactor, Clock clock)
    : m_redactor(std::move(redactor)), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

QString AppLogger::clean(const QString &text) const
{
    if (!m_redactor)
        return text;
    // Text within the limit needs one full pass; the two-stage path below is for longer text
    // alone.
    if (text.size() <= kMaxMessageLength)
        return m_redactor->redact(text);
    // Secrets go before the cut, so that no part of one is left behind;
    // then the cut falls on a blank, so no partial word is left either.
    QString masked;
    try {
        masked = m_redactor->redactSecrets(text);
    } catch (...) {
        // The fixed text replaces the whole message, so unmasked text is not stored when masking
        // fails.
        return QString::fromUtf16(kRedactionError);
    }
    if (masked.size() > kMaxMessageLength) {
        const qsizetype original = masked.size();
        masked.truncate(kMaxMessageLength);
        // With 9000 masked characters and the last blank at index 8190, 8190 are kept and the note
        // says 810 more. With no blank among the first 8192, nothing is kept and the note says
        // 9000.
        const qsizetype blank = masked.lastIndexOf(QRegularExpression(QStringLiteral("\\s")));
        masked.truncate(blank > 0 ? blank : 0);
        masked += QStringLiteral(" \u2026[%1 more characters]").arg(original - masked.size());
    }
    return m_redactor->redact(masked);
}

void AppLogger::log(LogLevel level, const QString &message, const std::optional<QString> &exception,
                    const std::optional<QString> &stackTrace)
{
    append(m_clock(), level, message, {}, exception, stackTrace);
}

void AppLogger::logAt(const QDateTime &time, LogLevel level, const QString &message, const QString &source)
{
    append(time, level, message, source, std::nullopt, std::nullopt);
}

void AppLogger::append(const QDateTime &time, LogLevel level, const QString &message, const QString &source,
                       const std::optional<QString> &exception, const std::optional<QString> &stackTrace)
{
    // A message raised while this one is redacted (a warning of the regular
    // expression engine, say) would come back here: it is dropped.
    if (m_appending)
        return;
    m_appending = true;
    LogEntry entry;
    entry.message = source.isEmpty() ? clean(message) : source + QStringLiteral(": ") + clean(message);
    entry.level = level;
    entry.time = time;
    if (exception)
        entry.exception = clean(*exception);
    if (stackTrace)
        entry.stackTrace = clean(*stackTrace);
    // Evicting before the push keeps the history from ever passing the limit.
    if (m_history.size() >= static_cast<std::size_t>(kHistoryLimit))
        m_history.pop_front();
    m_history.push_back(std::move(entry));
    m_appending = false;
}

// Folds six levels into four: critical is stored as error and verbose as debug.
void AppLogger::logServiceLine(LogLevel level, const QString &text)
{
    switch (level) {
    case LogLevel::critical:
    case LogLevel::error:
        log(LogLevel::error, text);
        break;
    case LogLevel::warning:
        log(LogLevel::warning, text);
        break;
    case LogLevel::info:
        log(LogLevel::info, text);
        break;
    case LogLevel::debug:
    case LogLevel::verbose:
        log(LogLevel::debug, text);
        break;
    }
}

std::shared_ptr<AppLogger> createAppLogger(std::shared_ptr<Redactor> redactor)
{
    return std::make_shared<AppLogger>(std::move(redactor));
}

const Provider<std::shared_ptr<AppLogger>> appLoggerProvider("appLoggerProvider", [](Ref ref) {
    // Made only in a container that holds the app's configuration.
    ref.read(appConfigProvider);
    return createAppLogger(ref.read(redactorProvider));
});

// ------------------------------------------------------------ message router

namespace {

struct QtRecord {
    LogLevel level;
    QString message;
    QDateTime time;
    QString category; // empty for Qt's default category
};

// Shared by the message handler and the router object. The mutex is needed because Qt calls the
// handler on whichever thread raised the message.
struct RouterState {
    QMutex mutex;
    // Weak, so routing does not keep the logger alive: whoever attaches one must also hold it.
    std::weak_ptr<AppLogger> logger;
    std::deque<QtRecord> waiting; // before a logger is attached
    bool installed = false;
    QtMessageHandler previous = nullptr;
};

RouterState &routerState()
{
    static RouterState state;
    return state;
}

// A message raised while one is being logged (the redactor's own warnings,
// say) is dropped instead of recursing.
thread_local bool t_delivering = false;

LogLevel levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LogLevel::debug;
    case QtInfoMsg:
        return LogLevel::info;
    case QtWarningMsg:
        return LogLevel::warning;
    case QtCriticalMsg:
        return LogLevel::error;
    case QtFatalMsg:
        return LogLevel::critical;
    }
    return LogLevel::info;
}

// Logs the record or queues it. The logger is pinned by a shared pointer under the mutex and used
// after the mutex is released, so other threads are not held up while text is redacted.
void deliver(QtRecord record)
{
    RouterState &state = routerState();
    std::shared_ptr<AppLogger> logger;
    {
        QMutexLocker lock(&state.mutex);
        logger = state.logger.lock();
        // Also taken once an attached logger has been destroyed: messages then wait again for the
        // next attach(), the oldest making room when the queue is full.
        if (!logger) {
            if (state.waiting.size() >= static_cast<std::size_t>(AppLogger::kHistoryLimit))
                state.waiting.pop_front();
            state.waiting.push_back(std::move(record));
            return;
        }
    }
    // Makes handleMessage() drop whatever this thread raises during the call. The flag is
    // thread-local, so messages of other threads still get through.
    t_delivering = true;
    logger->logAt(record.time, record.level, record.message, record.category);
    t_delivering = false;
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (t_delivering)
        return;
    // The time is taken here, before any hand-over, so a message that waits keeps the moment it
    // was raised.
    QtRecord record{levelOf(type), text, QDateTime::currentDateTime(), {}};
    // Category names are the code's own ("norva.engine"); redacted, they
    // would read as host names.
    const char *category = context.category;
    if (category && qstrcmp(category, "default") != 0)
        record.category = QString::fromLatin1(category);

    QCoreApplication *app = QCoreApplication::instance();
    // A queued call runs once the application's thread is back in its event loop. Without an
    // application object the record is delivered on the calling thread.
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [record = std::move(record)]() mutable { deliver(std::move(record)); }, Qt::QueuedConnection);
        return;
    }
    deliver(std::move(record));
}

} // namespace

LogMessageRouter::LogMessageRouter()
{
    RouterState &state = routerState();
    QMutexLocker lock(&state.mutex);
    state.installed = true;
    // There is a single slot for the previous handler, which the destructor puts back, so only one
    // router may exist at a time.
    state.previous = qInstallMessageHandler(&handleMessage);
}

LogMessageRouter::~LogMessageRouter()
{
    RouterState &state = routerState();
    QMutexLocker lock(&state.mutex);
    qInstallMessageHandler(state.previous);
    state.installed = false;
    state.logger.reset();
    state.waiting.clear();
}

void LogMessageRouter::attach(std::shared_ptr<AppLogger> logger)
{
    RouterState &state = routerState();
    std::deque<QtRecord> waiting;
    {
        QMutexLocker lock(&state.mutex);
        state.logger = logger;
        // Taken under the same lock that sets the logger, so each waiting record is replayed once,
        // here, and later ones go straight to the logger.
        waiting.swap(state.waiting);
    }
    // A null logger detaches the current one, and the records taken out above are dropped.
    if (!logger)
        return;
    // The replay runs outside the mutex but under the same flag as deliver(), so messages raised
    // by redacting old records are not logged.
    t_delivering = true;
    for (QtRecord &record : waiting)
        logger->logAt(record.time, record.level, record.message, record.category);
    t_delivering = false;
}

} // namespace norva
