// The AI client against a scripted OpenAI-compatible server on loopback: answers, slowness,
// failures, retries, the breaker, the daily cap, the connection test, and the key kept out of
// every file and log.

#include "ai_client.h"
#include "ai_key_store.h"
#include "ai_providers.h"

#include <QDirIterator>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <list>

using namespace kelvarin;

namespace {

// How the service treats one request. Slow gets no reply, Malformed gets a success status with
// broken JSON, and the error steps map to HTTP 500, 401, 403 and 404.
enum class Script { Good, Slow, ServerError, Unauthorized, Forbidden, Malformed, NotFound };

// The message content is itself a JSON document stored as a string, so it is serialized twice:
// once alone and once inside the body. The token counts 120 and 30 are the ones the tests expect
// back from the client.
QByteArray goodBody(const QString& reply) {
    const QJsonObject content{{"reply", reply}, {"handoff", false}, {"confidence", 0.9}};
    const QJsonObject body{
        {"choices",
         QJsonArray{QJsonObject{
             {"message", QJsonObject{{"role", "assistant"},
                                     {"content", QString::fromUtf8(QJsonDocument(content).toJson(
                                                     QJsonDocument::Compact))}}}}}},
        {"usage", QJsonObject{{"prompt_tokens", 120}, {"completion_tokens", 30}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// An OpenAI-compatible service whose answers follow a script, one step a request; the last
// step repeats.
class ScriptedService {
public:
    // Must not be empty: the chat route calls last() on it for each request, even when the current
    // step exists.
    QList<Script> chatScript{Script::Good};
    Script modelsScript = Script::Good;
    QStringList models{"test-model"};
    int chatRequests = 0;
    int modelRequests = 0;
    // Headers from both routes in order of arrival. A request without the header adds an empty
    // entry, so the list also shows that no key was sent.
    QList<QByteArray> authorizations;

    bool listen() {
        m_server.route("/v1/chat/completions",
                       [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                           authorizations.append(request.value("Authorization"));
                           // The index is the number of earlier chat requests. With {ServerError,
                           // Good}, request 0 gets the 500, request 1 the good answer, and request
                           // 2 falls back to last(), which is Good again.
                           const Script step = chatScript.value(chatRequests, chatScript.last());
                           ++chatRequests;
                           respond(step, goodBody("这款床单不会掉色。"), std::move(responder));
                       });
        m_server.route("/v1/models", [this](const QHttpServerRequest& request,
                                            QHttpServerResponder&& responder) {
            authorizations.append(request.value("Authorization"));
            ++modelRequests;
            QJsonArray data;
            for (const QString& m : models)
                data.append(QJsonObject{{"id", m}, {"object", "model"}});
            respond(modelsScript, QJsonDocument(QJsonObject{{"data", data}}).toJson(),
                    std::move(responder));
        });
        // No port is given, so the system picks a free one and parallel runs do not collide. Zero
        // means that listening failed. base() is useful only after this call, because it builds
        // the URL from m_port.
        m_port = m_server.listen(QHostAddress::LocalHost);
        return m_port != 0;
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port); }

private:
    void respond(Script step, const QByteArray& good, QHttpServerResponder&& responder) {
        using Status = QHttpServerResponder::StatusCode;
        const QByteArray json = "application/json";
        switch (step) {
        case Script::Good:
            responder.write(good, json);
            break;
        case Script::Slow: // held until the test ends: the client has to give up first
            // Keeping the responder leaves the request open without a reply. It can only be moved,
            // not copied, which std::list allows.
            m_held.push_back(std::move(responder));
            break;
        case Script::ServerError:
            responder.write(QByteArray("{\"error\":\"busy\"}"), json, Status::InternalServerError);
            break;
        case Script::Unauthorized:
            responder.write(QByteArray("{\"error\":\"bad key\"}"), json, Status::Unauthorized);
            break;
        case Script::Forbidden:
            responder.write(QByteArray("{\"error\":\"no\"}"), json, Status::Forbidden);
            break;
        case Script::Malformed:
            // The outermost brace is left unclosed. The reply text is readable in the raw bytes,
            // so a client that passed them on instead of parsing them would be caught.
            responder.write(QByteArray("{\"choices\":[{\"message\":{\"content\":\"好的，亲\"}}]"),
                            json);
            break;
        case Script::NotFound:
            responder.write(QByteArray("{}"), json, Status::NotFound);
            break;
        }
    }

    QHttpServer m_server;
    quint16 m_port = 0;
    // Declared after m_server, so the held responders are destroyed before the server they belong
    // to.
    std::list<QHttpServerResponder> m_held;
};

const QString kKey = QStringLiteral("sk-test-6f1c0a9e7b2d4c81");

// Short times keep the failing cases quick. The threshold of 100 failures keeps the breaker out of
// tests that are not about it, and the cap of 0 lets requests through without a daily limit. Call
// it after listen(), since the base URL contains the port.
AiClientSettings quickSettings(const ScriptedService& service) {
    AiClientSettings s;
    s.baseUrl = service.base();
    s.model = QStringLiteral("test-model");
    s.timeoutMs = 300;
    s.attempts = 3;
    s.backoffMs = 20;
    s.failuresToOpen = 100;
    s.dailyCap = 0;
    return s;
}

AiPromptInput question(const QString& text = QStringLiteral("这个床单会不会掉色")) {
    AiPromptInput input;
    input.buyerMessage = text;
    return input;
}

// Asks once and waits for the outcome.
AiOutcome askAndWait(AiClient& client, const AiPromptInput& input = question()) {
    // The spy is attached before ask() so that an answer emitted during the call is recorded and
    // can be told apart. The made-up outcomes carry a negative request count: -1 for an answer
    // inside ask(), -2 for none within five seconds, -3 for an answer with another question's id.
    QSignalSpy spy(&client, &AiClient::answered);
    const quint64 id = client.ask(input);
    // Never answered inside ask(): the caller's code after ask() runs first.
    if (!spy.isEmpty())
        return AiOutcome{std::nullopt, AiFailure::None, -1};
    // Five seconds leaves ample room for the slowest script, three timeouts of 300 ms plus the
    // short pauses between them.
    if (!spy.wait(5000))
        return AiOutcome{std::nullopt, AiFailure::None, -2};
    if (spy.first().at(0).toULongLong() != id)
        return AiOutcome{std::nullopt, AiFailure::None, -3};
    return spy.first().at(1).value<AiOutcome>();
}

// Qt's message handler is a plain function pointer and cannot capture state, so the collected
// lines live in a global.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_log.append(text);
}

} // namespace

// Lets QTest columns and QFETCH carry these enums inside a QVariant.
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(AiFailure)

class AiClientTest : public QObject {
    Q_OBJECT

private slots:
    // The requests column is the number of HTTP requests expected for one question, where
    // quickSettings allows three attempts. A script with a single failing step repeats it, so all
    // three attempts fail.
    void answersFailuresAndRetries_data() {
        QTest::addColumn<QList<Script>>("script");
        QTest::addColumn<AiFailure>("failure");
        QTest::addColumn<int>("requests");
        QTest::newRow("good") << QList<Script>{Script::Good} << AiFailure::None << 1;
        QTest::newRow("500 then good, after a retry")
            << QList<Script>{Script::ServerError, Script::Good} << AiFailure::None << 2;
        QTest::newRow("500 every time: retried, then no answer")
            << QList<Script>{Script::ServerError} << AiFailure::ServerError << 3;
        QTest::newRow("slow: timed out each time")
            << QList<Script>{Script::Slow} << AiFailure::Timeout << 3;
        // The Good step after the failure is there to expose a wrong retry: a second request would
        // succeed and change both the failure and the count. The rows below use the same
        // arrangement.
        QTest::newRow("401: never retried")
            << QList<Script>{Script::Unauthorized, Script::Good} << AiFailure::Unauthorized << 1;
        // A 403 is reported as the same failure as a 401.
        QTest::newRow("403: never retried")
            << QList<Script>{Script::Forbidden, Script::Good} << AiFailure::Unauthorized << 1;
        QTest::newRow("malformed body")
            << QList<Script>{Script::Malformed, Script::Good} << AiFailure::MalformedAnswer << 1;
        QTest::newRow("404: wrong model, not retried")
            << QList<Script>{Script::NotFound, Script::Good} << AiFailure::Rejected << 1;
    }

    void answersFailuresAndRetries() {
        QFETCH(QList<Script>, script);
        QFETCH(AiFailure, failure);
        QFETCH(int, requests);
        // Declared before the client, so the client is destroyed first and the server is still
        // there while it shuts down.
        ScriptedService service;
        service.chatScript = script;
        QVERIFY(service.listen());
        AiClient client;
        client.setSettings(quickSettings(service));
        client.setApiKey(kKey);

        const AiOutcome outcome = askAndWait(client);
        // Checked first because a negative count marks an outcome made up by askAndWait, not one
        // from the client.
        QVERIFY2(outcome.requests >= 0, "no outcome, or one inside ask()");
        QCOMPARE(outcome.failure, failure);
        QCOMPARE(outcome.requests, requests);
        // The client's own count is compared with what the server received, so neither a
        // miscounted nor an unsent attempt goes unnoticed. Timed-out requests count too, since the
        // server notes them before holding the reply.
        QCOMPARE(service.chatRequests, requests);
        QCOMPARE(service.authorizations.last(), "Bearer " + kKey.toUtf8());
        // Usage counts requests by attempt but results by question: three requests answered with
        // 500 give requests 3 and failed 1.
        const AiUsage usage = client.usage();
        QCOMPARE(usage.requests, requests);
        if (failure == AiFailure::None) {
            QVERIFY(outcome.answer);
            QCOMPARE(outcome.answer->reply, QStringLiteral("这款床单不会掉色。"));
            QCOMPARE(outcome.promptTokens, 120);
            QCOMPARE(outcome.completionTokens, 30);
            QCOMPARE(usage.answered, 1);
            QCOMPARE(usage.completionTokens, 30);
        } else {
            // Nothing a buyer could be shown: no text at all.
            QVERIFY(!outcome.answer);
            QCOMPARE(usage.failed, 1);
            QCOMPARE(usage.answered, 0);
        }
        // Three attempts of 300 ms each make at least 900 ms; the waits between attempts can only
        // add to that.
        if (failure == AiFailure::Timeout)
            QVERIFY2(outcome.elapsedMs >= 3 * 300, qPrintable(QString::number(outcome.elapsedMs)));
    }

    // Repeated failures stop the calls for a while and call the merchant once; after the pause
    // the next question is tried again.
    void breakerOpensAfterRepeatedFailures() {
        ScriptedService service;
        // With one attempt per question, each question uses one step. The two errors reach the
        // threshold of 2, and Good is kept for the first question after the pause.
        service.chatScript = {Script::ServerError, Script::ServerError, Script::Good};
        QVERIFY(service.listen());
        AiClient client;
        AiClientSettings s = quickSettings(service);
        s.attempts = 1;
        s.failuresToOpen = 2;
        s.pauseMs = 600;
        client.setSettings(s);
        client.setApiKey(kKey);
        QSignalSpy calls(&client, &AiClient::merchantCallNeeded);

        QCOMPARE(askAndWait(client).failure, AiFailure::ServerError);
        // One failure is still below the threshold, so the merchant is not called yet.
        QCOMPARE(calls.count(), 0);
        QCOMPARE(askAndWait(client).failure, AiFailure::ServerError);
        QCOMPARE(calls.count(), 1);
        QVERIFY(calls.first().at(0).toString().contains(QStringLiteral("人工")));
        QVERIFY(client.isPaused());

        // These questions have to finish within the 600 ms pause. They can, because they are
        // refused locally without waiting for the network.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(askAndWait(client).failure, AiFailure::BreakerOpen);
        QCOMPARE(service.chatRequests, 2); // nothing went out while open
        QCOMPARE(calls.count(), 1);        // and the merchant was called once
        QCOMPARE(client.usage().refused, 3);

        // Polls while the event loop runs; the limit is well above the 600 ms pause to tolerate a
        // slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!client.isPaused(), 3000);
        const AiOutcome after = askAndWait(client);
        QCOMPARE(after.failure, AiFailure::None);
        // Two failures before the pause and one success after it. The refused questions added
        // nothing.
        QCOMPARE(service.chatRequests, 3);
    }

    // The day's cap counts requests, retries included; past it nothing goes out.
    void dailyCapStopsCalling() {
        ScriptedService service;
        service.chatScript = {Script::ServerError, Script::Good};
        QVERIFY(service.listen());
        AiClient client;
        AiClientSettings s = quickSettings(service);
        s.dailyCap = 3;
        client.setSettings(s);
        client.setApiKey(kKey);

        QCOMPARE(askAndWait(client).failure, AiFailure::None); // 500, then good: two requests
        QCOMPARE(askAndWait(client).failure, AiFailure::None);
        // The first question used two requests and the second one, because the script stays on
        // Good. That reaches the cap of 3 exactly, and the second question is still answered: the
        // limit stops the next request, not the one that fills it.
        QCOMPARE(client.gate().callsToday(), 3);
        const AiOutcome capped = askAndWait(client);
        QCOMPARE(capped.failure, AiFailure::DailyCap);
        // The refusal happens before the first attempt, so the outcome reports no requests and the
        // server's count stays at 3.
        QCOMPARE(capped.requests, 0);
        QCOMPARE(service.chatRequests, 3);

        // A new day starts from zero.
        client.gate().setCallsToday(QDate::currentDate().addDays(-1), 3);
        // The count of 3 now belongs to yesterday, so it must not hold back today's question even
        // though it equals the cap.
        QCOMPARE(askAndWait(client).failure, AiFailure::None);
    }

    void notConfiguredAsksNobody() {
        ScriptedService service;
        QVERIFY(service.listen());
        AiClient client;
        client.setSettings(quickSettings(service)); // a key is needed, none given
        // The refusal still arrives through the signal after ask() returns; an immediate one would
        // come back from askAndWait with AiFailure::None and fail this comparison.
        QCOMPARE(askAndWait(client).failure, AiFailure::NotConfigured);
        QCOMPARE(service.chatRequests, 0);

        AiClientSettings local = quickSettings(service); // like the local Ollama: no key
        local.needsKey = false;
        client.setSettings(local);
        QCOMPARE(askAndWait(client).failure, AiFailure::None);
        // The keyless request did reach the server, which recorded an empty Authorization value,
        // so no "Bearer" prefix goes out without a key.
        QVERIFY(service.authorizations.last().isEmpty());
    }

    // The says column is a fragment that the result message must contain, and chatRequests tells
    // whether the test had to fall back from the model list to a chat call.
    void connectionTest_data() {
        QTest::addColumn<bool>("listsModels");
        QTest::addColumn<Script>("modelsScript");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("chatRequests");
        QTest::addColumn<QString>("says");
        QTest::newRow("listed model")
            << true << Script::Good << "test-model" << kKey << true << 0 << "连接成功";
        // The list itself arrives, but the configured model is not in it. The message has to name
        // that model, and no chat call is made to try it.
        QTest::newRow("model not listed")
            << true << Script::Good << "other-model" << kKey << false << 0 << "other-model";
        QTest::newRow("wrong key")
            << true << Script::Unauthorized << "test-model" << kKey << false << 0 << "401";
        // A 404 on the model list does not fail the test; one chat call decides instead. A 401, as
        // in the row above, ends it without a chat call.
        QTest::newRow("no model list: smallest chat call")
            << true << Script::NotFound << "test-model" << kKey << true << 1 << "连接成功";
        // The models route would answer here, but listsModels is false, so the result has to come
        // from the chat call.
        QTest::newRow("service without a list")
            << false << Script::Good << "test-model" << kKey << true << 1 << "连接成功";
        QTest::newRow("no key") << true << Script::Good << "test-model" << QString() << false << 0
                                << "密钥";
    }

    void connectionTest() {
        QFETCH(bool, listsModels);
        QFETCH(Script, modelsScript);
        QFETCH(QString, model);
        QFETCH(QString, key);
        QFETCH(bool, ok);
        QFETCH(int, chatRequests);
        QFETCH(QString, says);
        ScriptedService service;
        service.modelsScript = modelsScript;
        QVERIFY(service.listen());
        AiClient client;
        AiClientSettings s = quickSettings(service);
        s.listsModels = listsModels;
        s.model = model;
        client.setSettings(s);
        client.setApiKey(key);
        QSignalSpy tested(&client, &AiClient::connectionTested);
        client.testConnection();
        // wait() looks for a signal emitted from now on, so a result sent from inside
        // testConnection() would make this time out. Even the row without a key must therefore
        // report later.
        QVERIFY(tested.wait(5000));
        QCOMPARE(tested.first().at(0).toBool(), ok);
        QVERIFY2(tested.first().at(1).toString().contains(says),
                 qPrintable(tested.first().at(1).toString()));
        QCOMPARE(service.chatRequests, chatRequests);
        // The message is meant for display, so the key must not appear in it, whether the test
        // succeeded or failed.
        QVERIFY(!tested.first().at(1).toString().contains(kKey));
    }

    void presetsAreComplete() {
        QStringList ids;
        for (const AiProvider& p : aiProviders()) {
            ids << p.id;
            // Only "custom" may lack a base URL, because the user supplies it; the other presets
            // must work as they stand.
            QVERIFY2(p.id == "custom" || (QUrl(p.baseUrl).isValid() && !p.baseUrl.isEmpty()),
                     qPrintable(p.id));
            QVERIFY(!p.name.isEmpty());
        }
        // Compares the order as well as the set, so adding or moving a preset has to be reflected
        // here.
        QCOMPARE(ids,
                 QStringList({"deepseek", "qwen", "zhipu", "doubao", "kimi", "ollama", "custom"}));
        QVERIFY(!aiProvider("ollama").needsKey);
        QVERIFY(aiProvider("ollama").baseUrl.startsWith("http://localhost:"));
        // An unknown id falls back to the custom preset instead of giving an empty one.
        QCOMPARE(aiProvider("no-such").id, QStringLiteral("custom"));
    }

    // The key is stored (credential store, or this run's memory where the system has none),
    // read back, sent to the service, and written to no file and no log line on the way.
    void keyStaysOutOfFilesAndLogs() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // These are set before the key store and client exist, so files they place under the home
        // or XDG folders land in the temporary directory that is searched at the end.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(".local/share").toUtf8());
        g_log.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);

        // The process id keeps this entry apart from other runs and from a real account when the
        // system's credential store is used.
        const QString account =
            QStringLiteral("kelvarin-test-%1").arg(QCoreApplication::applicationPid());
        AiKeyStore keys;
        QSignalSpy saved(&keys, &AiKeyStore::saved);
        keys.save(account, kKey);
        QVERIFY(saved.wait(10000));
        const bool inStore = saved.first().at(1).toBool();
        // Without a credential store the key may last only for this run, and the user must be told
        // so. The load below has to work in both cases.
        if (!inStore) {
            QVERIFY(keys.isSessionOnly());
            QCOMPARE(saved.first().at(2).toString(), AiKeyStore::sessionOnlyMessage());
        }
        QSignalSpy loaded(&keys, &AiKeyStore::keyLoaded);
        keys.load(account);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(loaded.first().at(1).toString(), kKey);

        ScriptedService service;
        // Rejections are used because error paths are where request details tend to end up in a
        // message or log line.
        service.chatScript = {Script::Unauthorized};
        QVERIFY(service.listen());
        {
            // The inner scope destroys the client before the search, so anything it writes while
            // closing is covered too.
            AiClient client;
            client.setSettings(quickSettings(service));
            client.setApiKey(loaded.first().at(1).toString());
            QCOMPARE(askAndWait(client).failure, AiFailure::Unauthorized);
            QSignalSpy tested(&client, &AiClient::connectionTested);
            service.modelsScript = Script::Unauthorized;
            client.testConnection();
            QVERIFY(tested.wait(5000));
        }
        // Shows that the key really was sent; otherwise its absence from files and logs would
        // prove nothing.
        QVERIFY(service.authorizations.contains("Bearer " + kKey.toUtf8()));

        if (inStore) { // leave the merchant's real store as it was
            QSignalSpy removed(&keys, &AiKeyStore::saved);
            keys.save(account, QString());
            QVERIFY(removed.wait(10000));
        }
        // Restored before the loop, so nothing more is added to g_log while it is being read.
        qInstallMessageHandler(previous);
        for (const QString& line : g_log)
            QVERIFY2(!line.contains(kKey), qPrintable(line));
        // Hidden is needed because .config and .local start with a dot and would otherwise be
        // skipped with everything below them.
        QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(kKey.toUtf8()), qPrintable(file.fileName()));
        }
    }
};

// The client needs an event loop for its network traffic and timers but no display, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(AiClientTest)
#include "test_ai_client.moc"
