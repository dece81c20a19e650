#pragma once
// The protected per-user secret store: the Secret Service on Linux, the
// Windows credential store on Windows (both through QtKeychain).

#include <QCoro/QCoroTask>

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace norva {

// The protected store could not be reached or refused the operation.
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // The value under `key`; none when there is no entry. Throws
    // SecureStoreError when the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Throws SecureStoreError; nothing changes then.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deleting an absent entry succeeds. Throws SecureStoreError.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The platform's store, under the service name "Norva Zorudir". Nothing is
// ever written in the clear: without a usable keychain the operations fail.
std::shared_ptr<SecureStore> createSecureStore();

} // namespace norva
