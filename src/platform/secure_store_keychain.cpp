/*
 * Implements the secret store as coroutines over QtKeychain jobs. Each operation creates its job
 * and gives it to run, which sets the shared options, waits for the end and hands the job back so
 * its error can be judged. A missing entry is a normal result for read and remove; other errors
 * become a SecureStoreError through fail.
 */
#include "platform/secure_store.h"

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

namespace norva {

namespace {

const QString kService = QStringLiteral("Norva Zorudir");

// Runs a keychain job to its end; every job uses the same options: no
// plain-text fallback, deleted by us once finished.
template<typename Job>
QCoro::Task<std::unique_ptr<Job>> run(std::unique_ptr<Job> job, QString key)
{
    // Self-deletion would free a job that the unique_ptr still owns and whose error the caller has
    // yet to read.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    auto finished = qCoro(job.get(), &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
    co_return std::move(job);
}

[[noreturn]] void fail(const char *what, const QKeychain::Job &job)
{
    throw SecureStoreError(std::string(what) + ": " + job.errorString().toStdString());
}

class KeychainSecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto job = co_await run(std::make_unique<QKeychain::ReadPasswordJob>(kService), key);
        // Tested before the general check, which would turn a missing entry into an exception.
        if (job->error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (job->error() != QKeychain::NoError)
            fail("protected store read failed", *job);
        co_return job->textData();
    }

    QCoro::Task<> write(QString key, QString value) override
    {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(kService);
        job->setTextData(value);
        job = co_await run(std::move(job), key);
        if (job->error() != QKeychain::NoError)
            fail("protected store write failed", *job);
    }

    QCoro::Task<> remove(QString key) override
    {
        auto job = co_await run(std::make_unique<QKeychain::DeletePasswordJob>(kService), key);
        // A missing entry is already the state the caller wants, so it counts as success.
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            fail("protected store delete failed", *job);
    }
};

} // namespace

std::shared_ptr<SecureStore> createSecureStore()
{
    return std::make_shared<KeychainSecureStore>();
}

} // namespace norva
