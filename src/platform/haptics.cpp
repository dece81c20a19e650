/*
 * Hands out a feedback object that ignores every impact, so callers need no null check.
 */
#include "platform/haptics.h"

namespace norva::platform {

namespace {
class NoHapticFeedback final : public HapticFeedback {
public:
    void impact(HapticImpact) override {}
};
} // namespace

std::shared_ptr<HapticFeedback> systemHapticFeedback()
{
    return std::make_shared<NoHapticFeedback>();
}

} // namespace norva::platform
