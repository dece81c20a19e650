/*
 * Connects the caption bar to the window controller by signature text looked up at run time, so
 * this code needs no C++ type for the bar. Each signal and slot pair goes through connectSignal(),
 * and connectCaptionBar() merges the three results into one.
 */
#include "app/caption_wiring.h"

#include "app/app_logging.h"
#include "desktop/window_controller.h"

#include <QMetaMethod>
#include <QObject>

namespace norva {

namespace {
bool connectSignal(QObject *bar, const char *signal, AppWindowController *controller, const char *slot)
{
    const QMetaObject *meta = bar->metaObject();
    const int signalIndex = meta->indexOfSignal(QMetaObject::normalizedSignature(signal));
    const int slotIndex = controller->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(slot));
    // An unknown signature gives index -1, which names no method to connect.
    if (signalIndex < 0 || slotIndex < 0) {
        qCWarning(lcApp) << "caption bar not connected: missing" << signal;
        return false;
    }
    return bool(
        QObject::connect(bar, meta->method(signalIndex), controller, controller->metaObject()->method(slotIndex)));
}
} // namespace

bool connectCaptionBar(QObject *captionBar, AppWindowController *controller)
{
    if (!captionBar || !controller)
        return false;
    bool ok = connectSignal(captionBar, "minimizeRequested()", controller, "minimizeWindow()");
    // The call stands left of `&& ok`, so an earlier failure does not skip it.
    ok = connectSignal(captionBar, "closeRequested()", controller, "closeWindow()") && ok;
    ok = connectSignal(captionBar, "dragRequested()", controller, "startWindowDrag()") && ok;
    return ok;
}

} // namespace norva
