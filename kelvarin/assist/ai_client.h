#pragma once

#include "ai_call_gate.h"
#include "ai_exchange.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kelvarin {

struct AiClientSettings {
    QString baseUrl; // up to and without "/chat/completions", e.g. "https://api.deepseek.com/v1"
    QString model;
    bool needsKey = true;
    bool listsModels = true;         // the connection test may ask GET {base}/models
    int timeoutMs = 15000;           // per attempt
    int attempts = 3;                // a timeout, a lost connection, 429 or 5xx is tried again
    int backoffMs = 1000;            // before the second attempt; doubled before each further one
    int failuresToOpen = 3;          // questions in a row without an answer open the breaker
    qint64 pauseMs = 10 * 60 * 1000; // how long the breaker stays open
    int dailyCap = 500;              // requests a day; 0: no cap
};

// Why a question got no answer. The buyer never sees any of it: the caller falls back.
enum class AiFailure {
    None,
    NotConfigured, // no address, model or key
    Timeout,
    Network,         // no connection, refused, TLS...
    ServerError,     // 429 or 5xx, after the retries
    Unauthorized,    // 401 or 403: the key is wrong; never retried
    Rejected,        // another 4xx: the request or the model name is wrong
    MalformedAnswer, // 200 without the answer's fixed shape
    BreakerOpen,     // not called: too many failures a moment ago
    DailyCap,        // not called: today's calls are used up
};

// The result of one question, for the caller to record.
struct AiOutcome {
    std::optional<AiAnswer> answer; // empty on any failure
    AiFailure failure = AiFailure::None;
    int requests = 0; // HTTP requests made for it (retries included)
    qint64 elapsedMs = 0;
    int promptTokens = 0; // from the service's "usage", when it reports it
    int completionTokens = 0;
};

// Running totals since the client was made.
struct AiUsage {
    int questions = 0;
    int requests = 0;
    int answered = 0;
    int failed = 0;  // called, but no answer
    int refused = 0; // not called: breaker or cap
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 elapsedMs = 0;
};

// The merchant's words for a failure (statistics, the connection test); never shown to a buyer.
QString aiFailureText(AiFailure failure);

// One OpenAI-compatible chat-completions client on Qt Network. Everything is asynchronous: ask()
// returns at once and answered() follows, also for a question refused without a call. The API
// key is held in memory only and sent only in the Authorization header; nothing here writes it
// anywhere.
class AiClient : public QObject {
    Q_OBJECT
public:
    explicit AiClient(QObject* parent = nullptr);
    ~AiClient() override;

    // Takes effect for the next question; the breaker and the day's count stay.
    void setSettings(const AiClientSettings& settings);
    const AiClientSettings& settings() const { return m_settings; }
    void setApiKey(const QString& key);

    // Asks the model about input; the id comes back with answered().
    quint64 ask(const AiPromptInput& input);
    // Checks the address, key and model, with GET {base}/models where the service lists its
    // models (no chat call spent), otherwise with the smallest chat call; connectionTested()
    // follows. Not counted against the breaker.
    void testConnection();

    AiUsage usage() const { return m_usage; }
    bool isPaused() const;
    AiCallGate& gate() { return m_gate; }

signals:
    void answered(quint64 requestId, const kelvarin::AiOutcome& outcome);
    // The breaker opened: the merchant is to be called, once for each opening.
    void merchantCallNeeded(const QString& message);
    void connectionTested(bool ok, const QString& message);

private:
    struct Call;
    void startAttempt(const std::shared_ptr<Call>& call);
    void onAttemptFinished(const std::shared_ptr<Call>& call, QNetworkReply* reply);
    void finish(const std::shared_ptr<Call>& call, AiFailure failure);
    void probeWithChat();
    // A request to the service, cut short after the time-out.
    QNetworkReply* send(const QString& path, const QByteArray& body);

    QNetworkAccessManager* m_network;
    AiClientSettings m_settings;
    QString m_apiKey;
    AiCallGate m_gate;
    AiUsage m_usage;
    quint64 m_nextId = 1;
};

} // namespace kelvarin

Q_DECLARE_METATYPE(kelvarin::AiOutcome)
