#pragma once
// Settings kept in memory: a preferences backend for tests that keeps the
// last saved values, counts its saves and can be made to fail.

#include "core/settings_store.h"

#include <memory>
#include <stdexcept>

namespace norva::fakes {

class MemoryPreferences : public PreferencesBackend {
public:
    explicit MemoryPreferences(OrderedJson stored = OrderedJson::object()) : values(std::move(stored)) {}

    QCoro::Task<OrderedJson> loadAll() override { co_return OrderedJson(values); }
    QCoro::Task<> saveAll(OrderedJson next) override
    {
        ++saves;
        if (failSaves)
            throw std::runtime_error("disk full");
        values = std::move(next);
        co_return;
    }

    OrderedJson values; // as last loaded or saved
    int saves = 0;
    bool failSaves = false;
};

// A settings store over fresh memory preferences, starting with `values`.
inline std::shared_ptr<SettingsStore> memorySettings(OrderedJson values = OrderedJson::object())
{
    return std::make_shared<SettingsStore>(std::make_shared<MemoryPreferences>(), std::move(values));
}

} // namespace norva::fakes
