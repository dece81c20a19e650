#pragma once
// A protected store in memory whose operations can be made to fail or to
// wait, for tests of the access key and of start-up.

#include "core/async.h"
#include "platform/secure_store.h"

#include <QMap>

#include <optional>

namespace norva::fakes {

class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await pause();
        ++reads;
        if (failReads)
            throw SecureStoreError("keyring is locked");
        if (!values.contains(key))
            co_return std::nullopt;
        co_return QString(values.value(key));
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        co_await pause();
        ++writes;
        if (failWrites)
            throw SecureStoreError("keyring refused the write");
        values.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        co_await pause();
        ++deletes;
        if (failDeletes)
            throw SecureStoreError("keyring refused the delete");
        values.remove(key);
    }

    QMap<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    bool failDeletes = false;
    int reads = 0;
    int writes = 0;
    int deletes = 0;
    // While set, every operation waits for it to complete.
    std::optional<SharedCompletion<>> gate;

private:
    QCoro::Task<> pause()
    {
        if (gate) {
            auto wait = gate->wait();
            co_await std::move(wait);
        }
    }
};

} // namespace norva::fakes
