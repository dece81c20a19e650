#pragma once
// Settings kept in memory: a preferences backend for tests that counts its
// saves, keeps the last saved values and can be made to fail.

#include "core/settings_store.h"

#include <memory>
#include <stdexcept>

namespace norva::test {

class MemoryPreferences : public PreferencesBackend {
public:
    explicit MemoryPreferences(OrderedJson stored = OrderedJson::object()) : saved(std::move(stored)) {}

    QCoro::Task<OrderedJson> loadAll() override { co_return OrderedJson(saved); }
    QCoro::Task<> saveAll(OrderedJson values) override
    {
        ++saves;
        if (failSaves)
            throw std::runtime_error("disk full");
        saved = std::move(values);
        co_return;
    }

    int saves = 0;
    bool failSaves = false;
    OrderedJson saved;
};

// A settings store over memory, starting with `values`.
inline std::shared_ptr<SettingsStore> memorySettings(OrderedJson values = OrderedJson::object())
{
    return std::make_shared<SettingsStore>(std::make_shared<MemoryPreferences>(), std::move(values));
}

} // namespace norva::test
