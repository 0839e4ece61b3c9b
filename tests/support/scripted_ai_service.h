/*
 * Serves canned chat completions and records what each chat request carried. A request is counted
 * and stored first, then the buyer's words are dug out of its JSON, matched against the test's
 * steps and answered by the step found. Steps are read anew for each request, so a test can change
 * them between requests. The base address is usable only after listening has succeeded, since that
 * is when the port is known.
 */
#pragma once

// An OpenAI-compatible chat-completions service on loopback whose answer depends on the
// buyer's words in the request: a marker word picks the misbehaviour, anything else gets the
// good answer. Started by the test; no other network.

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <list>

namespace kelvarin::testing {

class ScriptedAiService {
public:
    enum class Answer { Good, Slow, ServerError, Unauthorized, Malformed, Reply, HandOff };
    struct Step {
        QString marker; // a request whose body holds it gets this answer
        Answer answer = Answer::Good;
        QString reply; // Good and Reply: what the model says
    };

    // Searched in order and the first match wins, so a narrower marker has to stand before a wider
    // one; an empty marker matches every request.
    QVector<Step> steps;
    QString goodReply = QStringLiteral("我们是工厂直营店，品质有保障");
    // Counts chat completions only; requests for the model list are not included. The two lists
    // below grow by one entry with each count, so the same index refers to the same request.
    int chatRequests = 0;
    QList<QByteArray> authorizations;
    QList<QByteArray> bodies;

    // The model's content is itself a JSON object written as a string inside the outer JSON, so a
    // client has to parse twice to reach reply and handoff.
    static QByteArray answerBody(const QString& reply, bool handOff) {
        const QJsonObject content{{"reply", reply}, {"handoff", handOff}, {"confidence", 0.9}};
        const QJsonObject body{
            {"choices",
             QJsonArray{QJsonObject{
                 {"message",
                  QJsonObject{{"role", "assistant"},
                              {"content", QString::fromUtf8(QJsonDocument(content).toJson(
                                              QJsonDocument::Compact))}}}}}},
            {"usage", QJsonObject{{"prompt_tokens", 120}, {"completion_tokens", 30}}}};
        return QJsonDocument(body).toJson(QJsonDocument::Compact);
    }

    bool listen() {
        m_server.route("/v1/chat/completions",
                       [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                           ++chatRequests;
                           authorizations.append(request.value("Authorization"));
                           bodies.append(request.body());
                           respond(stepFor(request.body()), std::move(responder));
                       });
        m_server.route("/v1/models", [](const QHttpServerRequest&) {
            return QHttpServerResponse(QJsonObject{
                {"data", QJsonArray{QJsonObject{{"id", "test-model"}, {"object", "model"}}}}});
        });
        // No port is given, so the system picks a free one; 0 means that listening failed.
        m_port = m_server.listen(QHostAddress::LocalHost);
        return m_port != 0;
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port); }

private:
    // The buyer's message: the "buyer" field of the last user message's JSON content.
    static QString buyerWords(const QByteArray& body) {
        // A body that does not parse yields an empty array, so the result is an empty string and
        // not an error.
        const QJsonArray messages =
            QJsonDocument::fromJson(body).object().value("messages").toArray();
        // Goes backwards so that the latest user message decides and earlier turns of the
        // conversation cannot trigger a marker again.
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            const QJsonObject m = messages[i].toObject();
            if (m.value("role").toString() == "user")
                return QJsonDocument::fromJson(m.value("content").toString().toUtf8())
                    .object()
                    .value("buyer")
                    .toString();
        }
        return QString();
    }

    // Markers are compared with the buyer's words alone, so a marker that appears in a system
    // prompt or in the history has no effect.
    Step stepFor(const QByteArray& body) const {
        const QString said = buyerWords(body);
        for (const Step& s : steps)
            if (said.contains(s.marker))
                return s;
        return Step{QString(), Answer::Good, goodReply};
    }

    void respond(const Step& step, QHttpServerResponder&& responder) {
        using Status = QHttpServerResponder::StatusCode;
        const QByteArray json = "application/json";
        switch (step.answer) {
        case Answer::Good:
        case Answer::Reply:
            // A step without a reply falls back to goodReply, so a step can name just a marker and
            // Answer::Good.
            responder.write(answerBody(step.reply.isEmpty() ? goodReply : step.reply, false), json);
            break;
        case Answer::HandOff:
            responder.write(answerBody(QString(), true), json);
            break;
        case Answer::Slow: // never answered while the test runs: the client gives up first
            // Holding the responder keeps the request open without a byte being sent; it is
            // released when the service is destroyed.
            m_held.push_back(std::move(responder));
            break;
        case Answer::ServerError:
            responder.write(QByteArray("{\"error\":\"busy\"}"), json, Status::InternalServerError);
            break;
        case Answer::Unauthorized:
            responder.write(QByteArray("{\"error\":\"bad key\"}"), json, Status::Unauthorized);
            break;
        case Answer::Malformed:
            // The closing brace of the outer object is left out, so the body fails to parse
            // although the status reports success.
            responder.write(QByteArray("{\"choices\":[{\"message\":{\"content\":\"服务器内部错误 "
                                       "Traceback\"}}]"),
                            json);
            break;
        }
    }

    QHttpServer m_server;
    quint16 m_port = 0;
    // Responders can be moved but not copied, which std::list allows. Declared after the server,
    // so they are destroyed before it.
    std::list<QHttpServerResponder> m_held;
};

} // namespace kelvarin::testing
