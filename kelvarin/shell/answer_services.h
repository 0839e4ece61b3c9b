#pragma once

#include "work_folder.h"

#include <QObject>
#include <QString>

namespace kelvarin {

class AiClient;
class AiKeyStore;
class KnowledgeStore;
class SettingsStore;

// What one shop's answers beyond keywords work with: its knowledge base in data.db, the AI
// client set up from the [AI] settings, and the AI key from the credential store. Follows the
// settings as the merchant changes them.
class AnswerServices : public QObject {
    Q_OBJECT
public:
    AnswerServices(const WorkFolder& folder, SettingsStore& settings, QObject* parent = nullptr);
    ~AnswerServices() override;

    // Null when data.db has no usable knowledge base (problem() says why).
    KnowledgeStore* knowledge() const;
    AiClient* aiClient() const { return m_client; }
    AiKeyStore* keyStore() const { return m_keys; }
    const QString& problem() const { return m_problem; }

signals:
    // The AI stopped being called after repeated failures, or the key is held for this run
    // only: the merchant is told.
    void merchantNeeded(const QString& message);

private:
    void configure();

    SettingsStore& m_settings;
    KnowledgeStore* m_knowledge;
    AiClient* m_client;
    AiKeyStore* m_keys;
    QString m_keyAccount; // the provider whose key the client holds
    QString m_problem;
    bool m_sessionOnlySaid = false;
};

} // namespace kelvarin
