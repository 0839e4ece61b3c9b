#pragma once

// A busy day on the simulated chat workbench as it is today (strict: real input only): buyers
// arriving steadily, a third of them with a second question, order-confirm cards, recalls, and
// one buyer whose rule sends a picture that is missing. What Kelvarin did is measured from the
// buyers' side, by the page's own clock: each time a buyer starts waiting, how long until a
// reply shows in their conversation or Kelvarin hands them to the merchant.

#include "browser_profile.h"
#include "chat_dispatcher.h"
#include "main_window.h"
#include "rule_store.h"
#include "run_state.h"
#include "settings.h"
#include "shop_session.h"
#include "sim_site.h"
#include "web_test_support.h"
#include "work_folder.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <memory>

namespace kelvarin::test {

struct BusyDayFigures {
    int buyers = 0;     // buyers who wrote
    int episodes = 0;   // times a buyer started waiting
    int answered = 0;   // ended by a reply in their conversation
    int handedOver = 0; // ended by a hand-over to the merchant
    int late = 0;       // ended (or still open) after more than 180 s
    int open = 0;       // no outcome by the end
    double longestWaitS = 0;
    int switches = 0;
    int maxSwitchesPerMinute = 0;
    double shortestSwitchGapMs = -1;
    double greenWhileStuckS = 0; // light green, buyers waiting, nothing moved for 60 s
    double stalledS = 0;         // light on 回复受阻
    QStringList handedOverUids;

    double shareInTime() const {
        return episodes ? 100.0 * (episodes - late - open) / episodes : 100.0;
    }
};

// The page's limit for a first answer.
constexpr double kAnswerLimitMs = 180000;

// Buyers arrive every 5–9 s (about 8 a minute) for arrivalMs; one buyer asks for a picture
// whose file is missing 45 s in.
inline QByteArray busyDayScenario(int arrivalMs, int seed = 20240601) {
    const auto text = [](const char* t) {
        return QJsonObject{{"kind", "text"}, {"text", QString::fromUtf8(t)}};
    };
    const auto later = [](QJsonObject m, int delay, bool afterReply) {
        m.insert("delay", delay);
        if (afterReply)
            m.insert("afterReply", true);
        return m;
    };
    const QJsonArray flows{
        QJsonArray{text("价格多少")},
        // Second questions: one the same rule answers again, one the default reply answers.
        QJsonArray{text("发什么快递"), later(text("快递大概几天能到？"), 2000, true)},
        QJsonArray{text("在吗"), later(text("有优惠吗"), 1500, true)},
        QJsonArray{QJsonObject{{"kind", "orderConfirm"}}},
        QJsonArray{text("这个有货吗"), later(QJsonObject{{"kind", "recall"}}, 800, false),
                   later(text("有红色的吗"), 4000, false)},
        QJsonArray{text("发个表情看看")},
    };
    const QJsonObject scenario{
        {"name", "busy-day"},
        {"shape", "today"},
        {"strict", true},
        {"readAfter", 1000},
        {"buyers", QJsonArray{QJsonObject{{"nick", "拍照党"},
                                          {"uid", "990000001"},
                                          {"arrive", 45000},
                                          {"messages", QJsonArray{text("来张实拍图看看")}}}}},
        {"generator", QJsonObject{{"firstAfter", 2000},
                                  {"every", QJsonArray{5000, 9000}},
                                  {"countdown", 180},
                                  {"until", arrivalMs},
                                  {"maxConversations", 40},
                                  {"seed", seed},
                                  {"names", QJsonArray{"小鹿", "Momo", "橙子", "阿杰", "糖糖"}},
                                  {"flows", flows}}}};
    return QJsonDocument(scenario).toJson(QJsonDocument::Compact);
}

class BusyDay {
public:
    // A shop folder with everyday rules (and one whose picture is gone) on the busy-day
    // scenario; the chat workbench is opened by start().
    BusyDay(BrowserProfile& browser, const QByteArray& scenario) {
        sim::setAutoLoginDelay(0);
        sim::setStartScenario(scenario);
        const QDir d(m_dir.path());
        m_rules = std::make_unique<RuleStore>(d.filePath("data.db"));
        m_rules->open();
        const auto add = [&](const char* keywords, const char* reply, const char* emoji = "",
                             const char* picture = "") {
            Rule r;
            r.matchType = QStringLiteral("包含");
            r.keywords = QString::fromUtf8(keywords);
            r.replyText = QString::fromUtf8(reply);
            r.emojiIndex = QString::fromUtf8(emoji);
            r.pictureFile = QString::fromUtf8(picture);
            r.priority = 100;
            m_rules->addRule(r);
        };
        add("价格", "十元一件，包邮");
        add("快递", "默认中通快递，一般两三天到");
        add("表情", "", "3");
        // The picture is taken away after the rule was made: a reply that cannot go out.
        d.mkpath("img");
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(d.filePath("img/shop.jpg"), "JPEG");
        add("实拍", "", "", "shop.jpg");
        QFile::remove(d.filePath("img/shop.jpg"));
        QFile ini(d.filePath("config.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(
            "[REPLY]\nedDefault=在的亲#您好，请问有什么可以帮您\nedImg=亲，请问有什么可以帮您\n"
            "[SYSTEM]\ncbSound=0\n");
        ini.close();
        m_session = std::make_unique<ShopSession>(
            WorkFolder(m_dir.path()), *m_rules, &browser,
            // No network probe: the simulated site is inside the program, and a light on
            // "network down" would hide what the light says about replies.
            BuildSettings{sim::siteOrigin(), "www.kelvarin.example", QString()});
        m_window = std::make_unique<MainWindow>(*m_session);
        QObject::connect(m_session.get(), &ShopSession::runStateChanged, &m_listening,
                         [this](RunState s) { m_state = s; });
        QObject::connect(m_session->dispatcher(), &ChatDispatcher::buyerHandedOver, &m_listening,
                         [this](const QString& uid, const QString&, const QString&) {
                             m_handOvers.append({double(QDateTime::currentMSecsSinceEpoch()), uid});
                         });
    }

    bool start() {
        m_window->show();
        if (!waitFor([&] { return m_session->chatView() != nullptr; }, 30000))
            return false;
        m_chat = m_session->chatView();
        return waitFor([&] { return evaluate(m_chat, "window.simReady === true").toBool(); },
                       15000);
    }

    ShopSession* session() const { return m_session.get(); }
    BrowserView* chat() const { return m_chat; }

    // Watches for durationMs, a look at the page every second; progress is told the figures
    // so far about once a minute.
    BusyDayFigures run(qint64 durationMs,
                       const std::function<void(const BusyDayFigures&, qint64)>& progress = {}) {
        QElapsedTimer clock;
        clock.start();
        m_lastMoved = double(QDateTime::currentMSecsSinceEpoch());
        qint64 nextReport = 60000;
        while (clock.elapsed() < durationMs) {
            QEventLoop pause;
            QTimer::singleShot(1000, &pause, &QEventLoop::quit);
            pause.exec();
            sample();
            if (progress && clock.elapsed() >= nextReport) {
                progress(figures(), clock.elapsed());
                nextReport += 60000;
            }
        }
        sample();
        return figures();
    }

private:
    struct Event {
        double time = 0;
        QVariantMap entry; // a log entry of the page, or empty for a hand-over
        QString handedOverUid;
    };

    void sample() {
        const double now = double(QDateTime::currentMSecsSinceEpoch());
        // The page's new log entries (its log keeps the last 5000: read them as they come).
        const QVariantList fresh =
            evaluate(m_chat, QStringLiteral("(function(){ var l = Sim.log, out = [];"
                                            "for (var i = l.length - 1; i >= 0 && l[i].seq > %1; "
                                            "i--) out.push(l[i]); return out.reverse(); })()")
                                 .arg(m_lastSeq))
                .toList();
        QVector<Event> events;
        for (const QVariant& v : fresh) {
            const QVariantMap e = v.toMap();
            m_lastSeq = std::max(m_lastSeq, e.value("seq").toLongLong());
            events.append({e.value("time").toDouble(), e, {}});
        }
        for (const auto& [time, uid] : std::as_const(m_handOvers))
            events.append({time, {}, uid});
        m_handOvers.clear();
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.time < b.time; });
        for (const Event& e : events)
            take(e);

        const int waiting = evaluate(m_chat, "Sim.waitingConversations().length").toInt();
        if (waiting == 0 || m_waitingBefore == 0)
            m_lastMoved = std::max(m_lastMoved, now);
        m_waitingBefore = waiting;
        const double sinceLast = m_lastSample > 0 ? (now - m_lastSample) / 1000 : 0;
        m_lastSample = now;
        if (m_state == RunState::Stalled)
            m_figures.stalledS += sinceLast;
        if (m_state == RunState::Running && waiting > 0 && now - m_lastMoved >= 60000)
            m_figures.greenWhileStuckS += sinceLast;
        m_now = now;
    }

    void end(const QString& uid, double at, bool answered) {
        const auto started = m_waitingSince.constFind(uid);
        if (started == m_waitingSince.constEnd())
            return;
        const double wait = at - *started;
        m_figures.longestWaitS = std::max(m_figures.longestWaitS, wait / 1000);
        if (wait > kAnswerLimitMs)
            ++m_figures.late;
        ++(answered ? m_figures.answered : m_figures.handedOver);
        m_waitingSince.remove(uid);
    }

    void take(const Event& e) {
        if (!e.handedOverUid.isEmpty()) {
            m_lastMoved = std::max(m_lastMoved, e.time);
            m_leftToMerchantAt.insert(e.handedOverUid, e.time);
            if (!m_figures.handedOverUids.contains(e.handedOverUid))
                m_figures.handedOverUids << e.handedOverUid;
            return end(e.handedOverUid, e.time, false);
        }
        const QString action = e.entry.value("action").toString();
        const QString uid = e.entry.value("uid").toString();
        if (action == "incoming") {
            m_writers.insert(uid);
            if (!e.entry.value("waits").toBool() || m_waitingSince.contains(uid))
                return;
            ++m_figures.episodes;
            // A buyer handed over is the merchant's for the takeover time: the merchant was
            // called about them.
            const auto handed = m_leftToMerchantAt.constFind(uid);
            if (handed != m_leftToMerchantAt.constEnd() &&
                e.time - *handed < Settings::defaults().pauseAfterMerchantMinutes * 60000.0) {
                ++m_figures.handedOver;
                return;
            }
            m_waitingSince.insert(uid, e.time);
        } else if (action == "text" || action == "emoji" || action == "picture" || action == "f8" ||
                   action == "transfer") {
            m_lastMoved = std::max(m_lastMoved, e.time);
            end(uid, e.time, true);
        } else if (action == "switch" && !e.entry.value("fromUid").toString().isEmpty() &&
                   !e.entry.value("toUid").toString().isEmpty()) {
            m_switchTimes.append(e.time);
        }
    }

    BusyDayFigures figures() const {
        BusyDayFigures f = m_figures;
        f.buyers = int(m_writers.size());
        for (double since : m_waitingSince) {
            ++f.open;
            const double wait = m_now - since;
            f.longestWaitS = std::max(f.longestWaitS, wait / 1000);
            if (wait > kAnswerLimitMs)
                ++f.late, --f.open;
        }
        f.switches = int(m_switchTimes.size());
        for (int i = 0, j = 0; i < m_switchTimes.size(); ++i) {
            while (m_switchTimes[i] - m_switchTimes[j] >= 60000)
                ++j;
            f.maxSwitchesPerMinute = std::max(f.maxSwitchesPerMinute, i - j + 1);
            if (i > 0) {
                const double gap = m_switchTimes[i] - m_switchTimes[i - 1];
                if (f.shortestSwitchGapMs < 0 || gap < f.shortestSwitchGapMs)
                    f.shortestSwitchGapMs = gap;
            }
        }
        return f;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<RuleStore> m_rules;
    std::unique_ptr<ShopSession> m_session;
    std::unique_ptr<MainWindow> m_window;
    BrowserView* m_chat = nullptr;
    QObject m_listening; // ends the connections before the members they fill
    RunState m_state = RunState::Running;
    QVector<std::pair<double, QString>> m_handOvers; // not yet taken
    qint64 m_lastSeq = 0;
    QHash<QString, double> m_waitingSince;
    QHash<QString, double> m_leftToMerchantAt;
    QSet<QString> m_writers;
    QVector<double> m_switchTimes;
    double m_lastMoved = 0;
    double m_lastSample = 0;
    double m_now = 0;
    int m_waitingBefore = 0;
    BusyDayFigures m_figures;
};

} // namespace kelvarin::test
