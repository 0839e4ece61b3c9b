#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace kelvarin {

// The AI service's API key, kept in the system's credential store (Secret Service or KWallet on
// Linux, the Credential Manager on Windows), one entry per provider. Never in config.ini, the
// record or a log. Where the system has no store the key is held for this run only and the
// merchant is told so (sessionOnlyMessage()).
class AiKeyStore : public QObject {
    Q_OBJECT
public:
    explicit AiKeyStore(QObject* parent = nullptr);

    // Reads the key of account (a provider id); keyLoaded() follows (empty: none stored).
    void load(const QString& account);
    // Stores key for account, or removes it when key is empty; saved() follows.
    void save(const QString& account, const QString& key);

    // True once the credential store has failed: keys then live only in this run's memory.
    bool isSessionOnly() const { return m_sessionOnly; }
    static QString sessionOnlyMessage();

signals:
    void keyLoaded(const QString& account, const QString& key);
    // inStore: the key is in the credential store; otherwise message says why and what it means.
    void saved(const QString& account, bool inStore, const QString& message);

private:
    void fallBack();

    bool m_sessionOnly = false;
    QHash<QString, QString> m_sessionKeys;
};

} // namespace kelvarin
