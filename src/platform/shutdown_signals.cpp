/*
 * Turns SIGTERM, SIGINT and SIGHUP into a callback run by the Qt event loop. The signal handler
 * only writes a byte to one end of a socket pair; a notifier on the other end reads it and calls
 * onRequest outside the handler. On other systems than Unix the function does nothing.
 */
#include "platform/shutdown_signals.h"

#include <QObject>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace norva::platform {

#ifdef Q_OS_UNIX
namespace {
int g_signalFds[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop.
    [[maybe_unused]] const auto written = ::write(g_signalFds[0], &byte, 1);
}
} // namespace

void watchTerminationRequests(QObject *context, std::function<void()> onRequest)
{
    // A descriptor other than -1 means a watch exists, so a later call keeps the first callback.
    if (g_signalFds[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onRequest = std::move(onRequest)]() {
        char byte = 0;
        // Takes the byte out, since unread data would make the notifier fire again.
        [[maybe_unused]] const auto read = ::read(g_signalFds[1], &byte, 1);
        onRequest();
    });
    // Handlers are installed last, when the sockets they write to exist.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
#else
void watchTerminationRequests(QObject *, std::function<void()>) {}
#endif

} // namespace norva::platform
