/*
 * Keeps the AI client in step with the settings: configure runs once at the start and again at
 * each change, filling the client's settings and asking for the key of the chosen provider. Keys
 * come back through the key store's signals, and m_keyAccount tells which account's key the client
 * may take.
 */
#include "answer_services.h"

#include "ai_client.h"
#include "ai_key_store.h"
#include "ai_providers.h"
#include "knowledge_store.h"
#include "settings_store.h"

namespace kelvarin {

AnswerServices::AnswerServices(const WorkFolder& folder, SettingsStore& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_knowledge(new KnowledgeStore(folder.dataDb(), this)),
      m_client(new AiClient(this)), m_keys(new AiKeyStore(this)) {
    if (const Status opened = m_knowledge->open(); !opened)
        m_problem = QStringLiteral("知识库无法使用：") + opened.error();
    connect(m_client, &AiClient::merchantCallNeeded, this, &AnswerServices::merchantNeeded);
    connect(m_keys, &AiKeyStore::keyLoaded, this,
            [this](const QString& account, const QString& key) {
                // A key for a provider the merchant has since switched away from is dropped.
                if (account == m_keyAccount)
                    m_client->setApiKey(key);
                // No credential store on this system: said once, the key lives in memory.
                if (m_keys->isSessionOnly() && !m_sessionOnlySaid) {
                    m_sessionOnlySaid = true;
                    emit merchantNeeded(AiKeyStore::sessionOnlyMessage());
                }
            });
    connect(m_keys, &AiKeyStore::saved, this,
            [this](const QString& account, bool inStore, const QString& message) {
                // A newly saved key reaches the client by being loaded again, through the
                // keyLoaded handler above.
                if (account == m_keyAccount)
                    m_keys->load(account);
                // Shares its flag with the handler above, so the merchant gets one such message
                // per run, whichever signal comes first.
                if (!inStore && !message.isEmpty() && !m_sessionOnlySaid) {
                    m_sessionOnlySaid = true;
                    emit merchantNeeded(message);
                }
            });
    connect(&m_settings, &SettingsStore::changed, this, [this] { configure(); });
    configure();
}

AnswerServices::~AnswerServices() = default;

KnowledgeStore* AnswerServices::knowledge() const {
    return m_knowledge->isOpen() ? m_knowledge : nullptr;
}

void AnswerServices::configure() {
    const Settings& s = m_settings.values();
    const AiProvider provider = aiProvider(s.aiProvider);
    AiClientSettings next = m_client->settings();
    next.baseUrl = s.aiBaseUrl.trimmed().isEmpty() ? provider.baseUrl : s.aiBaseUrl.trimmed();
    next.model = s.aiModel.trimmed().isEmpty() ? provider.defaultModel : s.aiModel.trimmed();
    next.needsKey = provider.needsKey;
    next.listsModels = provider.listsModels;
    // Held between 1 and 120 seconds: 0 gives 1000 ms, 300 gives 120000.
    next.timeoutMs = qBound(1, s.aiTimeoutSeconds, 120) * 1000;
    next.dailyCap = qMax(0, s.aiDailyCap);
    m_client->setSettings(next);
    if (m_keyAccount != provider.id) {
        // Set before load, since the keyLoaded handler compares against it; the old provider's key
        // is cleared so it is not used with the new address.
        m_keyAccount = provider.id;
        m_client->setApiKey(QString());
        // The key is read only once the AI is in use: no credential prompt for merchants
        // who never switch it on.
    }
    if (s.aiEnabled && provider.needsKey)
        m_keys->load(m_keyAccount);
}

} // namespace kelvarin
