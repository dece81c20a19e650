#pragma once
// Settings kept in memory, for tests that need a SettingsStore.

#include "core/settings_store.h"

#include <memory>

namespace norva::fakes {

class MemoryPreferences : public PreferencesBackend {
public:
    QCoro::Task<OrderedJson> loadAll() override { co_return OrderedJson(values); }
    QCoro::Task<> saveAll(OrderedJson next) override
    {
        if (failSaves)
            throw std::runtime_error("preferences are read-only");
        values = std::move(next);
        co_return;
    }

    OrderedJson values = OrderedJson::object();
    bool failSaves = false;
};

// A store over fresh memory preferences holding `values` (key -> text).
inline std::shared_ptr<SettingsStore> memorySettings(OrderedJson values = OrderedJson::object())
{
    return std::make_shared<SettingsStore>(std::make_shared<MemoryPreferences>(), std::move(values));
}

} // namespace norva::fakes
