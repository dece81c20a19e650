#pragma once
// The factor every transition of the kit multiplies its duration by
// (NorvaSpacing's motion tokens read it). 1 in the client; the test harness
// sets 0 before any view is built, so that a state's look holds as soon as
// the state does. Looping decorations (spinners, pulses) keep their pace.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norva {

class Motion : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NorvaMotion)
    QML_SINGLETON
    Q_PROPERTY(double scale READ scale CONSTANT)

public:
    using QObject::QObject;

    // Read by each QML engine once, when it first uses the kit's tokens:
    // set it before creating the engine. Values below 0 count as 0.
    static void setScale(double scale);
    static double scale();
};

} // namespace norva
