// Two shops at once in one window, each with its own browser profile, session and simulated
// workbench (buyers of its own): each shop answers its own buyers once with the rules meant
// for it, and trouble in one shop never stops the other.

#include "kelvarin_resources.h"
#include "shop_directory.h"
#include "shop_strip.h"
#include "shop_tabs.h"
#include "today_run.h"

#include <QNetworkCookie>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <csignal>
#include <sys/types.h>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// A top folder with a second shop "b" in shops/b/, the rule library shared.
struct TwoShops {
    QTemporaryDir top;
    std::unique_ptr<RuleStore> rules;
    ShopDirectory shops;
    std::vector<std::unique_ptr<BrowserProfile>> browsers;
    std::vector<std::unique_ptr<ShopSession>> sessions;
    std::unique_ptr<MainWindow> window;

    TwoShops(const QJsonObject& firstScenario, const QJsonObject& secondScenario) {
        static int run = 0; // one profile name per run: profiles of a process never share one
        ++run;
        const QDir d(top.path());
        d.mkpath("shops/b");
        writeFile(d.filePath("config.ini"),
                  "[SHOP]\nname=甲店\n[REPLY]\nedDefault=默认回复\n"
                  "[SYSTEM]\nedCounter=1\ncbSound=0\nreplyDelayMin=0\nreplyDelayMax=0\n");
        // The second shop keeps only its name and colour: the rest comes from the first.
        writeFile(d.filePath("shops/b/config.ini"), "[SHOP]\nname=乙店\ncolor=#e53935\n");
        rules = std::make_unique<RuleStore>(d.filePath("data.db"));
        rules->open();
        rules->addRule(rule("价格", QStringLiteral("十元")));
        Rule onlyB = rule("发货", QStringLiteral("乙店明天发货"));
        onlyB.shop = "b";
        rules->addRule(onlyB);

        sim::setAutoLoginDelay(0);
        shops = ShopDirectory::read(top.path());
        const QJsonObject scenarios[] = {firstScenario, secondScenario};
        for (int i = 0; i < 2; ++i) {
            const Shop& shop = shops.shops().at(i);
            browsers.push_back(std::make_unique<BrowserProfile>(
                shop.folder.browserStorage(),
                BrowserProfile::storageNameFor(shop.id, false) + QString::number(run)));
            sim::install(browsers.back()->profile());
            sim::setStartScenarioFor(browsers.back()->profile(),
                                     QJsonDocument(scenarios[i]).toJson());
            sessions.push_back(std::make_unique<ShopSession>(
                shop.folder, *rules, browsers.back().get(),
                BuildSettings{sim::siteOrigin(), "www.kelvarin.example", "http://127.0.0.1:9/"}));
            sessions.back()->setShop(shop.id, shop.name, shop.color, shops.scopeFor(shop.id));
        }
        window = std::make_unique<MainWindow>(*sessions[0]);
        window->addShop(*sessions[1]);
    }
    ~TwoShops() {
        MessageBox::setAutoAnswer(true);
        window.reset();
        sessions.clear();
        browsers.clear();
    }
    static void writeFile(const QString& path, const QByteArray& text) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
    ShopSession& shop(int i) { return *sessions.at(i); }
    // Both chat workbenches open (or the one that can), polling fast.
    bool start(int chats = 2) {
        window->show();
        return waitFor(
            [&] {
                int open = 0;
                for (auto& s : sessions) {
                    if (s->chatView()) {
                        s->dispatcher()->pollTimer().setInterval(150);
                        ++open;
                    }
                }
                return open >= chats;
            },
            20000);
    }
    QVariantList log(int i) {
        return evaluate(shop(i).chatView(), "window.simLog ? window.simLog() : []").toList();
    }
};

QJsonObject scenario(const QString& name, const QJsonArray& buyers,
                     const QJsonArray& incidents = {}, const QString& shopName = {}) {
    return QJsonObject{{"name", name},        {"shape", "today"}, {"strict", true},
                       {"readAfter", 300},    {"buyers", buyers}, {"incidents", incidents},
                       {"shopName", shopName}};
}

} // namespace

class SeveralShopsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { MessageBox::setAutoAnswer(true); }

    // Buyers of both shops are answered once each, in their own shop, the shop's own rules
    // included, while the second shop's page is hidden behind the first's; logins (cookies)
    // stay in their own profile; the tab captions and lights name the shops.
    void eachShopAnswersItsOwnBuyers() {
        TwoShops two(scenario("first", {buyer("甲一", "110000001", 170, {text("价格多少")}),
                                        buyer("甲二", "110000002", 160, {text("什么时候发货")})}),
                     scenario("second", {buyer("乙一", "220000001", 170, {text("价格多少")}),
                                         buyer("乙二", "220000002", 160, {text("什么时候发货")})}));
        QVERIFY(two.start());
        QTRY_VERIFY_WITH_TIMEOUT(entries(two.log(0), "text").size() >= 2 &&
                                     entries(two.log(1), "text").size() >= 2,
                                 40000);
        QTest::qWait(1500); // anything sent twice, or to the wrong shop, would show up now
        const auto first = entries(two.log(0), "text");
        const auto second = entries(two.log(1), "text");
        QCOMPARE(first.size(), 2);
        QCOMPARE(second.size(), 2);
        QCOMPARE(textOf(first, "110000001"), QStringLiteral("十元"));
        QCOMPARE(textOf(first, "110000002"), QStringLiteral("默认回复")); // not the other shop's
        QCOMPARE(textOf(second, "220000001"), QStringLiteral("十元"));
        QCOMPARE(textOf(second, "220000002"), QStringLiteral("乙店明天发货"));
        QCOMPARE(entries(two.log(1), "untrusted").size(), 0);
        // The second shop answered behind the first shop's page, its own page running as if
        // shown (a hidden page's timers would be slowed to once a second).
        QTabWidget* tabs = two.window->tabs();
        QCOMPARE(tabs->currentWidget(), two.shop(0).chatTab());
        QCOMPARE(evaluate(two.shop(1).chatView(), "document.visibilityState").toString(),
                 QStringLiteral("visible"));

        // Tabs and lights carry the shop's name; a light shows its shop.
        QCOMPARE(tabs->tabText(tabs->indexOf(two.shop(1).chatTab())),
                 ShopTabs::captionOf("乙店", "客服聊天"));
        QCOMPARE(tabs->tabBar()->tabTextColor(tabs->indexOf(two.shop(1).chatTab())),
                 QColor("#e53935"));
        ShopStrip* strip = two.window->shopStrip();
        QVERIFY(strip);
        QVERIFY(strip->lightOf(two.shop(1))->text().contains("乙店"));
        strip->lightOf(two.shop(1))->click();
        QCOMPARE(tabs->currentWidget(), two.shop(1).chatTab());
        QCOMPARE(two.window->shownSession(), &two.shop(1));
        QVERIFY(strip->summary().contains("甲店") && strip->summary().contains("乙店"));

        // Pause acts on the shown shop; "全部暂停 / 全部恢复" on all.
        two.window->togglePause();
        QVERIFY(two.shop(1).isPaused());
        QVERIFY(!two.shop(0).isPaused());
        strip->findChild<QPushButton*>("pauseAllButton")->click();
        QVERIFY(two.shop(0).isPaused() && two.shop(1).isPaused());
        strip->findChild<QPushButton*>("resumeAllButton")->click();
        QVERIFY(!two.shop(0).isPaused() && !two.shop(1).isPaused());
        // The switch is saved in the shop's own config.ini only.
        two.window->togglePause();
        QVERIFY(SettingsStore(two.shop(1).folder().configIni()).values().paused);
        QVERIFY(!SettingsStore(two.shop(0).folder().configIni()).values().paused);

        // What one shop's site keeps (its login in localStorage, cookies) stays in its profile.
        evaluate(two.shop(0).chatView(), "localStorage.setItem('who', 'first'); 1");
        QCOMPARE(evaluate(two.shop(0).chatView(), "localStorage.getItem('who')").toString(),
                 QStringLiteral("first"));
        QVERIFY(evaluate(two.shop(1).chatView(), "localStorage.getItem('who')").isNull());
        QNetworkCookie cookie("who", "first");
        cookie.setDomain("127.0.0.1");
        cookie.setPath("/");
        two.browsers[0]->profile()->cookieStore()->setCookie(cookie, QUrl("http://127.0.0.1/"));
        auto cookieNames = [](BrowserProfile& browser) {
            auto names = std::make_shared<QStringList>();
            QWebEngineCookieStore* store = browser.profile()->cookieStore();
            QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store,
                             [names](const QNetworkCookie& c) { *names << c.name(); });
            store->loadAllCookies();
            return names;
        };
        const auto firstCookies = cookieNames(*two.browsers[0]);
        const auto secondCookies = cookieNames(*two.browsers[1]);
        QTRY_VERIFY_WITH_TIMEOUT(firstCookies->contains("who"), 5000);
        QTest::qWait(300);
        QVERIFY(!secondCookies->contains("who"));
    }

    // One shop's chat page renderer killed: that shop's page is reloaded once, the incident
    // recorded in its own record and the merchant called, naming the shop; the other shop
    // never notices and answers on. Both answer again afterwards.
    void killedRendererIsReloadedWhileTheOtherAnswers() {
        TwoShops two(scenario("first", {buyer("甲一", "140000001", 170, {text("价格多少")})}),
                     scenario("second", {buyer("乙一", "240000001", 170, {text("价格多少")})}));
        QSignalSpy called(two.window.get(), &MainWindow::merchantCalled);
        QVERIFY(two.start());
        // Both replies seen through to their record line: the kill below comes between
        // replies (one cut short is the step executor test's silent page).
        QTRY_VERIFY_WITH_TIMEOUT(
            two.shop(0).today().answered == 1 && two.shop(1).today().answered == 1, 30000);
        QWebEnginePage* page = two.shop(0).chatView()->webView()->page();
        QSignalSpy reloaded(page, &QWebEnginePage::loadFinished);
        const qint64 pid = page->renderProcessPid();
        QVERIFY(pid > 0);
        QVERIFY(pid != two.shop(1).chatView()->webView()->page()->renderProcessPid());
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);

        QTRY_VERIFY_WITH_TIMEOUT(called.count() >= 1, 15000);
        const QString call = called.first().first().toString();
        QVERIFY2(call.startsWith(ShopTabs::captionOf("甲店", "")) && call.contains("崩溃"),
                 qPrintable(call));
        QTRY_VERIFY_WITH_TIMEOUT(reloaded.count() >= 1, 15000);
        // The other shop: a new buyer answered at once, no call about it.
        evaluate(two.shop(1).chatView(), "simAddMessage('乙二', {kind:'text', text:'价格呢'})");
        QTRY_COMPARE_WITH_TIMEOUT(entries(two.log(1), "text").size(), 2, 20000);
        // The reloaded shop answers its buyers again.
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(two.shop(0).chatView(), "window.simReady === true").toBool(), 10000);
        evaluate(two.shop(0).chatView(), "simAddMessage('甲二', {kind:'text', text:'价格呢'})");
        QTRY_VERIFY_WITH_TIMEOUT(entries(two.log(0), "text").values().size() >= 1 &&
                                     two.shop(0).today().answered >= 2,
                                 20000);
        QCOMPARE(called.count(), 1);
        // Recorded in the first shop's own record only.
        two.shop(0).record()->waitForWritten();
        two.shop(1).record()->waitForWritten();
        auto alerts = [](ShopSession& shop) {
            int n = 0;
            for (const ActivityEntry& e : shop.record()->page(ActivityFilter(), 0, 100))
                n += e.decision == activity::kAlert && e.detail.contains("崩溃") ? 1 : 0;
            return n;
        };
        QCOMPARE(alerts(two.shop(0)), 1);
        QCOMPARE(alerts(two.shop(1)), 0);
    }

    // Both shops logged in to the same marketplace shop: the merchant is told once, naming
    // both; the one that showed the name later sends nothing (its light says why) while the
    // other answers; once it logs in to another shop it answers its buyer.
    void twoShopsOnOneMarketplaceShopAnswerOnce() {
        TwoShops two(
            scenario("first", {buyer("甲一", "150000001", 170, {text("价格多少")})}, {}, "旗舰店A"),
            scenario("second", {buyer("乙一", "250000001", 170, {text("价格多少")})}, {},
                     "旗舰店A"));
        QSignalSpy called(two.window.get(), &MainWindow::merchantCalled);
        QVERIFY(two.start());
        QTRY_VERIFY_WITH_TIMEOUT(two.shop(0).isHeld() || two.shop(1).isHeld(), 20000);
        const int held = two.shop(0).isHeld() ? 0 : 1;
        const int answering = 1 - held;
        QTRY_COMPARE_WITH_TIMEOUT(entries(two.log(answering), "text").size(), 1, 20000);
        QTest::qWait(1200); // the held shop's buyer would have been answered by now
        QCOMPARE(entries(two.log(held), "text").size(), 0);
        QVERIFY(!two.shop(answering).isHeld());
        QCOMPARE(two.shop(held).runState(), RunState::SameShop);

        QStringList calls;
        for (const auto& call : called)
            if (call.first().toString().contains("两个店铺登录了同一个拼多多店铺"))
                calls << call.first().toString();
        QCOMPARE(calls.size(), 1);
        QVERIFY2(calls.first().contains("旗舰店A") && calls.first().contains("甲店") &&
                     calls.first().contains("乙店"),
                 qPrintable(calls.first()));
        const QString light = two.window->shopStrip()->lightOf(two.shop(held))->text();
        QVERIFY2(light.contains(QStringLiteral("（旗舰店A）")) &&
                     light.contains(QString::fromUtf16(lookOf(RunState::SameShop).label)),
                 qPrintable(light));

        // Logged in to another shop: released, and its buyer answered.
        evaluate(two.shop(held).chatView(), "simSetShopName('旗舰店B')");
        QTRY_VERIFY_WITH_TIMEOUT(!two.shop(held).isHeld(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(entries(two.log(held), "text").size(), 1, 20000);
        QVERIFY(two.window->shopStrip()->lightOf(two.shop(held))->text().contains("（旗舰店B）"));
        QCOMPARE(entries(two.log(answering), "text").size(), 1);
    }

    // Taken over elsewhere or a page the assistant does not know in one shop: that shop sends
    // nothing and calls the merchant, naming the shop; the other shop keeps answering.
    void troubleInOneShopLeavesTheOtherAnswering_data() {
        QTest::addColumn<QString>("trouble");
        QTest::newRow("taken over elsewhere") << "elsewhere";
        QTest::newRow("logged out") << "expired";
    }
    void troubleInOneShopLeavesTheOtherAnswering() {
        QFETCH(QString, trouble);
        QJsonObject first =
            scenario("first", {buyer("甲一", "130000001", 170, {text("价格多少")})});
        first.insert("incidents",
                     QJsonArray{QJsonObject{{"kind", trouble}, {"at", 0}, {"until", "never"}}});
        TwoShops two(first,
                     scenario("second", {buyer("乙一", "230000001", 170, {text("价格多少")}),
                                         buyer("乙二", "230000002", 120, {text("发货了吗")})}));
        QSignalSpy called(two.window.get(), &MainWindow::merchantCalled);
        QVERIFY(two.start());
        QTRY_VERIFY_WITH_TIMEOUT(called.count() >= 1, 30000);
        QVERIFY2(called.first().first().toString().startsWith(ShopTabs::captionOf("甲店", "")),
                 qPrintable(called.first().first().toString()));
        QTRY_COMPARE_WITH_TIMEOUT(entries(two.log(1), "text").size(), 2, 30000);
        QTest::qWait(1000);
        QCOMPARE(entries(two.log(0), "text").size(), 0);
        const auto second = entries(two.log(1), "text");
        QCOMPARE(textOf(second, "230000001"), QStringLiteral("十元"));
        QCOMPARE(textOf(second, "230000002"), QStringLiteral("乙店明天发货"));
        QVERIFY(two.shop(1).runState() == RunState::Running);
        QVERIFY(two.shop(0).runState() != RunState::Running);
    }
};

int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    initResources();
    SeveralShopsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_several_shops.moc"
