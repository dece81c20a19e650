/*
 * Turns each requested impact into a word and keeps the words in call order, so a test can compare
 * the whole sequence at once.
 */
#pragma once
// Haptic feedback that records each impact it is asked for.

#include "platform/haptics.h"

#include <QString>
#include <QStringList>

namespace norva::fakes {

class RecordingHaptics : public platform::HapticFeedback {
public:
    void impact(platform::HapticImpact kind) override { impacts.append(name(kind)); }

    static QString name(platform::HapticImpact kind)
    {
        switch (kind) {
        case platform::HapticImpact::light:
            return QStringLiteral("light");
        case platform::HapticImpact::medium:
            return QStringLiteral("medium");
        case platform::HapticImpact::heavy:
            return QStringLiteral("heavy");
        }
        // Reached for a value outside the three cases; impact() still appends this null string.
        return QString();
    }

    QStringList impacts;
};

} // namespace norva::fakes
