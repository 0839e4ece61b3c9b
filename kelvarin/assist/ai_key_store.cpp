/*
 * Reads, writes and deletes API keys as asynchronous jobs of the system's credential store, and
 * answers by signal. The first job that finds no usable store switches the object to session-only
 * mode, and from then on load() and save() work on the hash in memory alone. save() fills that
 * hash in both modes, so a key entered before the switch is still there after it.
 */
#include "ai_key_store.h"

#include <qt6keychain/keychain.h>

namespace kelvarin {

namespace {

// Stored entries are filed under this name; changing it would leave existing keys unfound.
const QString kService = QStringLiteral("Kelvarin AI");

// A store that answers "not there" works; anything else means there is no usable store.
bool storeMissing(QKeychain::Error error) {
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

// The job deletes itself after finishing, so its pointer may be used inside the finished handler
// but not kept.
template <typename JobType> JobType* makeJob(QObject* parent, const QString& account) {
    auto* job = new JobType(kService, parent);
    job->setAutoDelete(true);
    // Never a plain-text file in place of the store.
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

} // namespace

AiKeyStore::AiKeyStore(QObject* parent) : QObject(parent) {}

QString AiKeyStore::sessionOnlyMessage() {
    return QStringLiteral("系统的凭据存储不可用：API 密钥只在本次运行中保留，不会写入任何文件；"
                          "重新打开岚舟浏览器后需要再次填写。");
}

// One way: nothing sets the flag back during the life of the object.
void AiKeyStore::fallBack() {
    m_sessionOnly = true;
}

void AiKeyStore::load(const QString& account) {
    if (m_sessionOnly) {
        const QString key = m_sessionKeys.value(account);
        // Queued, so that keyLoaded() follows the return of load() here too, as it does with a
        // real job.
        QMetaObject::invokeMethod(
            this, [this, account, key] { emit keyLoaded(account, key); }, Qt::QueuedConnection);
        return;
    }
    auto* job = makeJob<QKeychain::ReadPasswordJob>(this, account);
    connect(job, &QKeychain::Job::finished, this, [this, job, account] {
        if (storeMissing(job->error())) {
            fallBack();
            emit keyLoaded(account, m_sessionKeys.value(account));
            return;
        }
        emit keyLoaded(account, job->error() == QKeychain::NoError ? job->textData() : QString());
    });
    job->start();
}

void AiKeyStore::save(const QString& account, const QString& key) {
    if (m_sessionOnly) {
        if (key.isEmpty())
            m_sessionKeys.remove(account);
        else
            m_sessionKeys.insert(account, key);
        QMetaObject::invokeMethod(
            this, [this, account] { emit saved(account, false, sessionOnlyMessage()); },
            Qt::QueuedConnection);
        return;
    }
    // The copy in memory serves this run if the store turns out to be missing.
    if (key.isEmpty())
        m_sessionKeys.remove(account);
    else
        m_sessionKeys.insert(account, key);
    QKeychain::Job* job = nullptr;
    if (key.isEmpty()) {
        job = makeJob<QKeychain::DeletePasswordJob>(this, account);
    } else {
        auto* write = makeJob<QKeychain::WritePasswordJob>(this, account);
        write->setTextData(key);
        job = write;
    }
    connect(job, &QKeychain::Job::finished, this, [this, job, account] {
        // Deleting a key that was never stored gives EntryNotFound, which counts as success.
        if (storeMissing(job->error())) {
            fallBack();
            emit saved(account, false, sessionOnlyMessage());
            return;
        }
        emit saved(account, true, QString());
    });
    job->start();
}

} // namespace kelvarin
