#pragma once
// Lets the client end cleanly when the session asks it to (SIGTERM, SIGINT,
// SIGHUP on Unix). Windows GUI processes get no such request: a no-op there.

#include <functional>

class QObject;

namespace norva::platform {

// Calls `onRequest` on the event loop when termination is requested.
// `context` owns the watcher. Installs the handlers at most once.
void watchTerminationRequests(QObject *context, std::function<void()> onRequest);

} // namespace norva::platform
