/*
 * Turns buyers and messages into a scenario's JSON, runs the main window on it and reads back what
 * the page recorded. The constructor hands the fixture a callback that writes the rules, the
 * picture and the settings to disk. A test then calls start(), which shows the window and fills in
 * chat; log() and state() evaluate through that pointer, so they come after a start() that
 * returned true. The log is grouped by buyer with entries(), and textOf() reads one buyer's reply
 * out of the result.
 */
#pragma once

// Kelvarin on the chat workbench as it is today: a main window in a throw-away directory with
// a few rules and a config.ini, a scenario of buyers on the simulated page, and the page's log.

#include "chat_dispatcher.h"
#include "shell_fixture.h"
#include "web_test_support.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiMap>
#include <functional>

namespace kelvarin::test {

inline QJsonObject buyer(const QString& nick, const QString& uid, int countdown,
                         const QJsonArray& messages, const QString& masked = QString()) {
    QJsonObject b{{"nick", nick}, {"uid", uid}, {"countdown", countdown}, {"messages", messages}};
    // Without a masked name the key is left out of the JSON, rather than sent as an empty string.
    if (!masked.isEmpty())
        b.insert("masked", masked);
    return b;
}

inline QJsonObject text(const QString& t) {
    return QJsonObject{{"kind", "text"}, {"text", t}};
}

inline Rule rule(const char* keywords, const QString& reply, const char* emoji = "",
                 const char* action = "") {
    Rule r;
    r.matchType = QStringLiteral("包含");
    r.keywords = QString::fromUtf8(keywords);
    r.replyText = reply;
    // The same for each rule made here, so priority does not tell two matching rules apart.
    r.priority = 100;
    r.emojiIndex = QString::fromUtf8(emoji);
    r.action = QString::fromUtf8(action);
    return r;
}

// The page's log entries of one kind, per buyer uid.
inline QMultiMap<QString, QVariantMap> entries(const QVariantList& log, const QString& action) {
    // values(uid) returns the latest insertion first, so a buyer's entries come out in the reverse
    // of the log's order.
    QMultiMap<QString, QVariantMap> byUid;
    for (const QVariant& v : log) {
        const QVariantMap e = v.toMap();
        if (e.value("action").toString() == action)
            byUid.insert(e.value("uid").toString(), e);
    }
    return byUid;
}

struct TodayRun {
    ShellFixture fixture;
    // Null until start() succeeds; the view belongs to the window's session.
    BrowserView* chat = nullptr;

    // more: fills the folder further (a knowledge base...) before the session starts.
    // netProbe: the network watchdog's address (empty: the network is never tested).
    TodayRun(const QJsonObject& scenario, const QByteArray& config,
             const QByteArray& profile = QByteArray(),
             const std::function<void(const QDir&)>& more = {},
             const QString& netProbe = QStringLiteral("http://127.0.0.1:9/"))
        : fixture(
              [&](const QDir& d) {
                  // The callback captures the constructor's arguments by reference, so it may run
                  // only while the constructor does.
                  sim::setAutoLoginDelay(0);
                  sim::setStartScenario(QJsonDocument(scenario).toJson());
                  RuleStore rules(d.filePath("data.db"));
                  if (!rules.open())
                      qFatal("data.db");
                  // The reply holds a backslash followed by an n, two characters, not a line
                  // break.
                  rules.addRule(rule("价格", QStringLiteral("十元\\n包邮")));
                  rules.addRule(rule("表情", QString(), "3"));
                  rules.addRule(rule("收藏", QStringLiteral("已收藏"), "", "收藏"));
                  // Unlike the 3 above, 3a does not parse as a whole number.
                  rules.addRule(rule("坏表情", QString(), "3a"));
                  Rule picture = rule("来张图", QString());
                  // The rule holds the bare file name; the picture itself is saved under img/
                  // below.
                  picture.pictureFile = QStringLiteral("a.jpg");
                  rules.addRule(picture);
                  d.mkpath("img");
                  QImage image(48, 32, QImage::Format_RGB32);
                  image.fill(Qt::darkCyan);
                  image.save(d.filePath("img/a.jpg"), "JPEG");
                  if (!profile.isEmpty()) {
                      QFile file(d.filePath("page-profile.json"));
                      file.open(QIODevice::WriteOnly);
                      file.write(profile);
                  }
                  QFile ini(d.filePath("config.ini"));
                  ini.open(QIODevice::WriteOnly);
                  // The case's own values first: the first of a key wins.
                  ini.write(config +
                            "\n[REPLY]\nedDefault=默认回复\nedImg=看不清图片\nedUnknown=没收到\n"
                            "[SYSTEM]\nedCounter=1\ncbSound=0\nreplyDelayMin=0\n"
                            "replyDelayMax=0\n");
                  // Closed before more() runs, so that it finds the settings on disk.
                  ini.close();
                  if (more)
                      more(d);
              },
              {sim::siteOrigin(), "www.kelvarin.example", netProbe}) {}

    // False when chatOpened does not arrive within 15 seconds of waiting; chat then stays null.
    bool start() {
        QSignalSpy opened(fixture.window.get(), &MainWindow::chatOpened);
        fixture.window->show();
        if (!opened.wait(15000))
            return false;
        // The dispatcher is reached through the session, so its polling is set to 150 ms only once
        // the chat has opened.
        fixture.window->session()->dispatcher()->pollTimer().setInterval(150);
        chat = fixture.window->session()->chatView();
        return true;
    }
    // An empty list when the page loaded at the moment has no simLog.
    QVariantList log() { return evaluate(chat, "window.simLog ? window.simLog() : []").toList(); }
    QVariantMap state() {
        return evaluate(chat, "window.simState ? window.simState() : {}").toMap();
    }
};

// Anything but exactly one text gives a marker such as "<0 texts>" or "<2 texts>", so a failed
// comparison shows the count.
inline QString textOf(const QMultiMap<QString, QVariantMap>& texts, const QString& uid) {
    const QList<QVariantMap> sent = texts.values(uid);
    return sent.size() == 1 ? sent.first().value("text").toString()
                            : QString("<%1 texts>").arg(sent.size());
}

} // namespace kelvarin::test
