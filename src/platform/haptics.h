#pragma once
// Haptic impact feedback. Desktop machines have no haptic actuator, so the
// system implementation does nothing on Windows and Linux; it exists so that
// the views state where feedback belongs and tests can see it.

#include <memory>

namespace norva::platform {

enum class HapticImpact { light, medium, heavy };

class HapticFeedback {
public:
    virtual ~HapticFeedback() = default;
    virtual void impact(HapticImpact kind) = 0;
};

// The platform's feedback: a no-op on the desktop platforms.
std::shared_ptr<HapticFeedback> systemHapticFeedback();

} // namespace norva::platform
