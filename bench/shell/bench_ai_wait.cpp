// The event loop while AI calls are under way: a turn that asks the AI is planned, the
// question goes to a loopback service that answers slowly (or not at all, until the time-out),
// and a 5 ms timer measures how long the loop ever waited between two ticks. A wait over 16 ms
// would be a frame the window could not draw.
//
//   bench_ai_wait [slowMs=2000] [questions=20]

#include "ai_client.h"
#include "index_wait.h"
#include "rule_matcher.h"
#include "turn_planner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <list>

using namespace kelvarin;

namespace {

QByteArray answerBody() {
    const QJsonObject content{
        {"reply", "我们是工厂直营店"}, {"handoff", false}, {"confidence", 0.9}};
    return QJsonDocument(
               QJsonObject{
                   {"choices",
                    QJsonArray{QJsonObject{
                        {"message",
                         QJsonObject{{"role", "assistant"},
                                     {"content", QString::fromUtf8(QJsonDocument(content).toJson(
                                                     QJsonDocument::Compact))}}}}}}})
        .toJson(QJsonDocument::Compact);
}

ChatReport buyerReport(int n) {
    BuyerMessage m;
    m.text = QStringLiteral("你们老板是谁%1").arg(n);
    m.nickname = QStringLiteral("买家");
    m.countdownSeconds = 150;
    ChatReport r;
    r.shape = PageShape::Today;
    r.uid = QString::number(100000000 + n);
    r.messageId = QStringLiteral("m%1").arg(n);
    r.message = m;
    r.waitingRows = {{r.uid, 0, 150, -1}};
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int slowMs = argc > 1 ? std::max(0, atoi(argv[1])) : 2000;
    const int questions = argc > 2 ? std::max(1, atoi(argv[2])) : 20;

    // Every second question is never answered: the client's time-out ends it.
    QHttpServer server;
    std::list<QHttpServerResponder> held;
    int served = 0;
    server.route("/v1/chat/completions",
                 [&](const QHttpServerRequest&, QHttpServerResponder&& responder) {
                     if (served++ % 2) {
                         held.push_back(std::move(responder));
                         return;
                     }
                     auto* later = new std::optional<QHttpServerResponder>(std::move(responder));
                     QTimer::singleShot(slowMs, [later] {
                         (*later)->write(answerBody(), "application/json");
                         delete later;
                     });
                 });
    const quint16 port = server.listen(QHostAddress::LocalHost);
    if (!port) {
        std::fprintf(stderr, "no loopback port\n");
        return 1;
    }

    Settings settings = Settings::defaults();
    settings.aiEnabled = true;
    settings.replyDelayMinMs = settings.replyDelayMaxMs = 0;
    RuleDictionary dictionary;
    RuleMatcher matcher(dictionary);
    test::waitForCurrentIndex(matcher);
    TurnPlanner planner;
    TurnPlanner::Context context;
    context.settings = &settings;
    context.matcher = &matcher;
    context.defaultReplyInForce = QStringLiteral("在的亲");

    AiClient client;
    AiClientSettings limits;
    limits.baseUrl = QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
    limits.model = QStringLiteral("bench-model");
    limits.needsKey = false;
    limits.timeoutMs = slowMs + 500;
    limits.attempts = 1;
    limits.failuresToOpen = 1000;
    limits.dailyCap = 0;
    client.setSettings(limits);

    QVector<double> gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.append(double(now - last) / 1e6);
        last = now;
    });
    ticker.start();

    // The same loop with nothing under way first: on a busy machine the scheduler alone makes
    // gaps, which this figure tells apart from any the AI calls would add.
    QTimer::singleShot(3000, &app, &QCoreApplication::quit);
    app.exec();
    QVector<double> idle = gaps;
    gaps.clear();
    last = clock.nsecsElapsed();

    int asked = 0;
    int done = 0;
    int answered = 0;
    QElapsedTimer wall;
    wall.start();
    std::function<void()> askNext = [&] {
        const ChatReport r = buyerReport(asked++);
        const Turn turn = planner.plan(r, context, QDateTime::currentDateTime());
        client.ask(turn.stage->aiInput);
    };
    QObject::connect(&client, &AiClient::answered, [&](quint64, const AiOutcome& outcome) {
        answered += outcome.answer.has_value();
        ++done;
        if (asked < questions)
            askNext();
        else if (done == questions)
            app.quit();
    });
    // Two questions at a time, as two shops would.
    askNext();
    askNext();
    app.exec();
    ticker.stop();

    const auto describe = [](const char* what, QVector<double> g) {
        std::sort(g.begin(), g.end());
        const auto at = [&](double q) { return g.isEmpty() ? 0 : g[int(q * (g.size() - 1))]; };
        const int over16 = int(std::count_if(g.begin(), g.end(), [](double x) { return x > 16; }));
        std::printf("  %s, timer every 5 ms: %lld ticks, median gap %.2f ms, p99 %.2f ms, "
                    "longest %.2f ms, gaps over 16 ms: %d\n",
                    what, qlonglong(g.size()), at(0.5), at(0.99), g.isEmpty() ? 0 : g.last(),
                    over16);
    };
    std::printf(
        "AI calls under way: %d questions (%d answered after %d ms, %d timed out), %.1f s\n",
        questions, answered, slowMs, questions - answered, wall.elapsed() / 1000.0);
    describe("idle loop (baseline, 3 s)", idle);
    describe("loop with AI calls under way", gaps);
    return 0;
}
