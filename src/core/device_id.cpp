/*
 * Hands out a new id only after its write has succeeded, so no caller works with an id that was
 * not stored.
 */
#include "core/device_id.h"

#include "core/settings_store.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <chrono>

namespace norva {

QCoro::Task<QString> getOrCreateDeviceId(SettingsStore &settings)
{
    const TextSetting &key = settings_keys::deviceIdFallback;
    if (auto stored = settings.getString(key))
        co_return *stored;

    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The bound is exclusive, so the salt runs from 0 to 1073741823; it tells apart ids made in
    // the same microsecond.
    const quint32 salt = QRandomGenerator::system()->bounded(1u << 30);
    const QString id = QString::number(micros) + QLatin1Char('-') + QString::number(salt);
    if (!co_await settings.setString(key, id))
        throw std::runtime_error("could not store the device id");
    co_return id;
}

} // namespace norva
