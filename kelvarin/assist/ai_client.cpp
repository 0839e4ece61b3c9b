/*
 * Sends questions to a chat-completions service and reports each result by signal. ask() checks
 * the settings and the gate, then startAttempt() posts the body through send(), and the reply
 * handler either schedules another attempt or calls finish(). finish() closes the question: it
 * updates the totals, tells the gate and emits answered(). testConnection() uses send() as well
 * but bypasses the gate and finish(), so a test neither uses up the daily cap nor moves the
 * breaker.
 */
#include "ai_client.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace kelvarin {

// The state of one question across its attempts. The lambdas waiting for a reply or a timer share
// ownership of it, so it lives until the last of them is gone.
struct AiClient::Call {
    quint64 id = 0;
    QByteArray body;
    int attempt = 0;
    QElapsedTimer clock;
    AiOutcome outcome;
};

namespace {

// A timeout, a lost connection, a busy or failing service: worth another try.
bool retryable(AiFailure failure) {
    return failure == AiFailure::Timeout || failure == AiFailure::Network ||
           failure == AiFailure::ServerError;
}

// Set on a reply that send()'s timer cut short.
const char* const kTimedOut = "kelvarinTimedOut";

// Turns a finished reply into one failure kind. The order matters: the time-out mark comes first
// because an aborted reply also carries an error and may have no status, and 401, 403 and 429 must
// be picked out before the general 4xx test. Status 0 means that no HTTP response arrived.
AiFailure failureOf(QNetworkReply* reply) {
    if (reply->property(kTimedOut).toBool())
        return AiFailure::Timeout;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 401 || status == 403)
        return AiFailure::Unauthorized;
    if (status == 429 || status >= 500)
        return AiFailure::ServerError;
    if (status >= 400)
        return AiFailure::Rejected;
    if (reply->error() != QNetworkReply::NoError || status == 0)
        return AiFailure::Network;
    return AiFailure::None;
}

// Adds to the outcome what the service says it spent. A body that is not JSON, or has no usage
// object, adds 0.
void readUsage(const QByteArray& body, AiOutcome& outcome) {
    const QJsonObject usage = QJsonDocument::fromJson(body).object().value("usage").toObject();
    outcome.promptTokens += usage.value("prompt_tokens").toInt();
    outcome.completionTokens += usage.value("completion_tokens").toInt();
}

QString trimmedBase(const QString& base) {
    QString url = base.trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

QString aiFailureText(AiFailure failure) {
    switch (failure) {
    case AiFailure::None:
        return QString();
    case AiFailure::NotConfigured:
        return QStringLiteral("AI 服务未设置完整（地址、模型或密钥）");
    case AiFailure::Timeout:
        return QStringLiteral("AI 服务响应超时");
    case AiFailure::Network:
        return QStringLiteral("无法连接到 AI 服务");
    case AiFailure::ServerError:
        return QStringLiteral("AI 服务繁忙或出错");
    case AiFailure::Unauthorized:
        return QStringLiteral("AI 服务拒绝了密钥（密钥无效或无权限）");
    case AiFailure::Rejected:
        return QStringLiteral("AI 服务拒绝了请求（请检查模型名称）");
    case AiFailure::MalformedAnswer:
        return QStringLiteral("AI 的回答格式不对");
    case AiFailure::BreakerOpen:
        return QStringLiteral("AI 连续出错，暂停调用");
    case AiFailure::DailyCap:
        return QStringLiteral("今日 AI 调用次数已用完");
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return QString();
}

// The gate takes its limits from the default settings, which works because the header declares
// m_settings before m_gate and members are built in that order.
AiClient::AiClient(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)),
      m_gate(m_settings.failuresToOpen, m_settings.pauseMs, m_settings.dailyCap) {
    // Lets answered() carry its outcome through a queued connection.
    qRegisterMetaType<kelvarin::AiOutcome>();
}

AiClient::~AiClient() = default;

void AiClient::setSettings(const AiClientSettings& settings) {
    m_settings = settings;
    m_gate.setLimits(settings.failuresToOpen, settings.pauseMs, settings.dailyCap);
}

void AiClient::setApiKey(const QString& key) {
    m_apiKey = key.trimmed();
    // A pasted key with a line break inside would end up as a second header line.
    for (const QChar c : std::as_const(m_apiKey))
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // The whole key is dropped, not just the bad character. With needsKey set, ask() then
            // refuses with NotConfigured instead of sending a damaged key.
            m_apiKey.clear();
            break;
        }
}

bool AiClient::isPaused() const {
    return m_gate.isOpen(QDateTime::currentDateTime());
}

QNetworkReply* AiClient::send(const QString& path, const QByteArray& body) {
    QNetworkRequest request(QUrl(trimmedBase(m_settings.baseUrl) + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!m_apiKey.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_apiKey.toUtf8());
    // No redirect may carry the key to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // A null body selects GET, so a POST needs a body that is not null.
    QNetworkReply* reply = body.isNull() ? m_network->get(request) : m_network->post(request, body);
    // A service that does not answer in time is cut short; the reply says it timed out.
    QTimer::singleShot(m_settings.timeoutMs, reply, [reply] {
        // The mark must be set before abort(), which emits finished(): the handler connected there
        // reads the mark through failureOf(). The reply is the timer's context, so deleting the
        // reply cancels the timer.
        reply->setProperty(kTimedOut, true);
        reply->abort();
    });
    return reply;
}

quint64 AiClient::ask(const AiPromptInput& input) {
    auto call = std::make_shared<Call>();
    call->id = m_nextId++;
    call->clock.start();
    ++m_usage.questions;

    AiFailure refusal = AiFailure::None;
    const QUrl base(trimmedBase(m_settings.baseUrl));
    if (!base.isValid() || base.scheme().isEmpty() || m_settings.model.trimmed().isEmpty() ||
        (m_settings.needsKey && m_apiKey.isEmpty())) {
        refusal = AiFailure::NotConfigured;
    } else {
        // Checking here costs nothing from the cap; startAttempt() counts the call when it really
        // goes out.
        switch (m_gate.check(QDateTime::currentDateTime())) {
        case AiCallGate::Refusal::BreakerOpen:
            refusal = AiFailure::BreakerOpen;
            break;
        case AiCallGate::Refusal::DailyCap:
            refusal = AiFailure::DailyCap;
            break;
        case AiCallGate::Refusal::None:
            break;
        }
    }
    if (refusal != AiFailure::None) {
        // The answer always comes after ask() has returned, as it does from the network.
        QTimer::singleShot(0, this, [this, call, refusal] { finish(call, refusal); });
        return call->id;
    }
    call->body = AiExchange::requestBody(m_settings.model.trimmed(), input);
    startAttempt(call);
    return call->id;
}

void AiClient::startAttempt(const std::shared_ptr<Call>& call) {
    const QDateTime now = QDateTime::currentDateTime();
    // Retries count as calls too, so the cap is checked before each one: with a cap of 500 and 499
    // calls made, the first attempt goes out and its retry ends here. An open breaker is ignored
    // at this point, so a question already under way may use its remaining attempts.
    if (m_gate.check(now) == AiCallGate::Refusal::DailyCap) {
        finish(call, AiFailure::DailyCap);
        return;
    }
    m_gate.countCall(now);
    ++call->attempt;
    ++call->outcome.requests;
    ++m_usage.requests;
    QNetworkReply* reply = send(QStringLiteral("/chat/completions"), call->body);
    connect(reply, &QNetworkReply::finished, this, [this, call, reply] {
        reply->deleteLater();
        const AiFailure failure = failureOf(reply);
        const QByteArray body = failure == AiFailure::None ? reply->readAll() : QByteArray();
        if (failure == AiFailure::None) {
            // Read before the answer is parsed, so that tokens spent on a malformed answer are
            // still counted.
            readUsage(body, call->outcome);
            call->outcome.answer = AiExchange::parseResponse(body);
            finish(call, call->outcome.answer ? AiFailure::None : AiFailure::MalformedAnswer);
            return;
        }
        if (retryable(failure) && call->attempt < m_settings.attempts) {
            // The wait doubles with each attempt: at 1000 ms the second attempt waits 1000 and the
            // third 2000. The shift stops at 10, which limits the wait to 1024 times backoffMs.
            const int wait = m_settings.backoffMs << qMin(call->attempt - 1, 10);
            QTimer::singleShot(wait, this, [this, call] { startAttempt(call); });
            return;
        }
        finish(call, failure);
    });
}

// The single end of a question, whether refused, failed or answered.
void AiClient::finish(const std::shared_ptr<Call>& call, AiFailure failure) {
    AiOutcome& outcome = call->outcome;
    outcome.failure = failure;
    if (failure != AiFailure::None)
        outcome.answer.reset();
    // The clock has run since ask(), so this includes all attempts and the waits between them.
    outcome.elapsedMs = call->clock.elapsed();

    m_usage.promptTokens += outcome.promptTokens;
    m_usage.completionTokens += outcome.completionTokens;
    m_usage.elapsedMs += outcome.elapsedMs;
    if (failure == AiFailure::None) {
        ++m_usage.answered;
        // The gate hears about questions, not attempts. With 3 attempts and a limit of 3 failures,
        // three questions that time out throughout make 9 requests before the breaker opens.
        m_gate.recordSuccess();
    } else if (failure == AiFailure::BreakerOpen || failure == AiFailure::DailyCap ||
               failure == AiFailure::NotConfigured) {
        // A refusal says nothing about the health of the service, so the gate is not told.
        ++m_usage.refused;
    } else {
        ++m_usage.failed;
        // True only for the failure that opens the breaker, which keeps the message to one per
        // opening. The minutes are rounded down but never below 1: 600000 ms gives 10, and 30000
        // ms gives 1.
        if (m_gate.recordFailure(QDateTime::currentDateTime()))
            emit merchantCallNeeded(
                QStringLiteral("AI 回复连续失败（%1），已暂停调用 %2 分钟，请人工接待买家。")
                    .arg(aiFailureText(failure))
                    .arg(qMax<qint64>(1, m_settings.pauseMs / 60000)));
    }
    // Emitted last, so a slot that reads usage() finds this question already included.
    emit answered(call->id, outcome);
}

void AiClient::testConnection() {
    const QUrl base(trimmedBase(m_settings.baseUrl));
    QString problem;
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty())
        problem = QStringLiteral("请填写正确的服务地址（如 https://api.deepseek.com/v1）。");
    else if (m_settings.model.trimmed().isEmpty())
        problem = QStringLiteral("请填写模型名称。");
    else if (m_settings.needsKey && m_apiKey.isEmpty())
        problem = QStringLiteral("请填写 API 密钥。");
    if (!problem.isEmpty()) {
        // Delayed by one turn of the event loop, so the result never arrives before
        // testConnection() has returned.
        QTimer::singleShot(0, this, [this, problem] { emit connectionTested(false, problem); });
        return;
    }
    if (!m_settings.listsModels) {
        probeWithChat();
        return;
    }
    QNetworkReply* reply = send(QStringLiteral("/models"), QByteArray());
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const AiFailure failure = failureOf(reply);
        // Must come before the general failure test, because failureOf() reports both codes as
        // Rejected.
        if (status == 404 || status == 405) {
            probeWithChat(); // the service has no model list
            return;
        }
        if (failure != AiFailure::None) {
            emit connectionTested(
                false, aiFailureText(failure) +
                           (status ? QStringLiteral("（HTTP %1）").arg(status) : QString()));
            return;
        }
        const QJsonArray models =
            QJsonDocument::fromJson(reply->readAll()).object().value("data").toArray();
        const QString model = m_settings.model.trimmed();
        bool listed = models.isEmpty(); // an empty list proves nothing either way
        for (const QJsonValue& m : models)
            listed = listed || m.toObject().value("id").toString() == model;
        if (listed)
            emit connectionTested(true, QStringLiteral("连接成功：地址、密钥和模型都可用。"));
        else
            emit connectionTested(
                false, QStringLiteral("地址和密钥可用，但服务中没有模型“%1”。").arg(model));
    });
}

// Tests address, key and model in one request by asking for a single token. Only the HTTP result
// is judged; the text of the answer is not read. The request appears in the usage totals but not
// in the gate's daily count.
void AiClient::probeWithChat() {
    const QJsonObject body{
        {"model", m_settings.model.trimmed()},
        {"max_tokens", 1},
        {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "你好"}}}}};
    ++m_usage.requests;
    QNetworkReply* reply = send(QStringLiteral("/chat/completions"),
                                QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const AiFailure failure = failureOf(reply);
        if (failure == AiFailure::None)
            emit connectionTested(true, QStringLiteral("连接成功：地址、密钥和模型都可用。"));
        else
            emit connectionTested(
                false, aiFailureText(failure) +
                           (status ? QStringLiteral("（HTTP %1）").arg(status) : QString()));
    });
}

} // namespace kelvarin
