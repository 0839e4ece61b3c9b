// The record and the statistics of several shops in one window: every shop's lines merged by
// time with a column naming the shop, a filter to one shop, the statistics of one shop or all
// (and their export), a rule added from a line tested for the line's shop; one shop as ever,
// with no shop column. A picture of the two-shop record is saved for a person to look at.

#include "activity_view.h"
#include "rule_editor.h"
#include "shell_fixture.h"
#include "shop_directory.h"
#include "shop_strip.h"
#include "shop_tabs.h"
#include "statistics_view.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A top folder whose second shop "b" keeps its own record in shops/b/, in one window.
struct TwoShopRecords {
    QTemporaryDir top;
    std::unique_ptr<RuleStore> rules;
    std::vector<std::unique_ptr<BrowserProfile>> browsers;
    std::vector<std::unique_ptr<ShopSession>> sessions;
    std::unique_ptr<MainWindow> window;

    TwoShopRecords() {
        static int run = 0; // profiles of a process never share a name
        ++run;
        const QDir d(top.path());
        d.mkpath("shops/b");
        writeFile(d.filePath("config.ini"), "[SHOP]\nname=甲店\n[REPLY]\nedDefault=默认回复\n");
        writeFile(d.filePath("shops/b/config.ini"), "[SHOP]\nname=乙店\ncolor=#e53935\n");
        rules = std::make_unique<RuleStore>(d.filePath("data.db"));
        rules->open();
        const ShopDirectory shops = ShopDirectory::read(top.path());
        for (const Shop& shop : shops.shops()) {
            browsers.push_back(std::make_unique<BrowserProfile>(
                shop.folder.browserStorage(),
                BrowserProfile::storageNameFor(shop.id, false) + QString::number(run)));
            sim::install(browsers.back()->profile());
            sessions.push_back(std::make_unique<ShopSession>(
                shop.folder, *rules, browsers.back().get(),
                BuildSettings{sim::siteOrigin(), "www.kelvarin.example", "http://127.0.0.1:9/"}));
            sessions.back()->setShop(shop.id, shop.name, shop.color, shops.scopeFor(shop.id));
        }
        window = std::make_unique<MainWindow>(*sessions[0]);
        window->addShop(*sessions[1]);
    }
    ~TwoShopRecords() {
        MessageBox::setAutoAnswer(true);
        window.reset();
        sessions.clear();
        browsers.clear();
    }
};

// A buyer's message of today, decided `second` seconds after the fixture's morning.
void say(ShopSession& shop, int second, const QString& words, const QString& decision) {
    ActivityEntry e;
    e.atMs = QDate::currentDate().startOfDay().addSecs(60 + second).toMSecsSinceEpoch();
    e.seenAtMs = e.atMs - 2000;
    e.uid = QStringLiteral("buyer%1").arg(second);
    e.nickname = QStringLiteral("买家%1").arg(second);
    e.message = words;
    e.decision = decision;
    e.ruleId = decision == activity::kRule ? 1 : 0;
    e.sent = QStringLiteral("亲，在的");
    e.outcome = activity::kDelivered;
    shop.record()->append(e);
    shop.record()->waitForWritten();
}

QStringList shownLines(const ActivityModel& model) {
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row)
        lines << model.data(model.index(row, ActivityModel::Message), Qt::DisplayRole).toString() +
                     "@" +
                     model.data(model.index(row, ActivityModel::ShopColumn), Qt::DisplayRole)
                         .toString();
    return lines;
}

QString csvOf(StatisticsView& view, const QString& path) {
    QSignalSpy exported(&view, &StatisticsView::exported);
    view.exportTo(path);
    if (!exported.wait(10000) || !exported.first().at(1).toString().isEmpty())
        return QStringLiteral("<not exported>");
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

class ShopRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { MessageBox::setAutoAnswer(true); }

    void severalShopsShareTheRecordAndTheStatistics() {
        TwoShopRecords two;
        ShopSession& first = *two.sessions[0];
        ShopSession& second = *two.sessions[1];
        say(first, 1, "买家问一", activity::kRule);
        say(second, 2, "买家问二", activity::kDefault);
        say(first, 3, "买家问三", activity::kDefault);
        say(second, 4, "买家问四", activity::kRule);
        MainWindow& w = *two.window;
        ActivityView* view = w.activityView();
        ActivityModel* model = view->model();
        view->search(QStringLiteral("买家问")); // the sessions' own events aside

        // Every shop's lines, newest first by time, each naming its shop, in its colour.
        QCOMPARE(shownLines(*model),
                 (QStringList{"买家问四@乙店", "买家问三@甲店", "买家问二@乙店", "买家问一@甲店"}));
        QCOMPARE(model->headerData(ActivityModel::ShopColumn, Qt::Horizontal, Qt::DisplayRole)
                     .toString(),
                 QStringLiteral("店铺"));
        QCOMPARE(view->table()->horizontalHeader()->visualIndex(ActivityModel::ShopColumn), 1);
        QCOMPARE(model->data(model->index(0, ActivityModel::ShopColumn), Qt::ForegroundRole)
                     .value<QBrush>()
                     .color(),
                 QColor("#e53935"));

        // The filter: every shop, or one.
        QComboBox* filter = view->shopFilter();
        QVERIFY(filter->isVisibleTo(view));
        QCOMPARE(filter->count(), 3);
        QCOMPARE(filter->itemText(0), QStringLiteral("全部店铺"));
        filter->setCurrentIndex(filter->findText(QStringLiteral("乙店")));
        QCOMPARE(shownLines(*model), (QStringList{"买家问四@乙店", "买家问二@乙店"}));
        // A line written meanwhile goes on top, in its shop only.
        say(first, 5, "买家问五", activity::kDefault);
        say(second, 6, "买家问六", activity::kDefault);
        QTRY_COMPARE(shownLines(*model),
                     (QStringList{"买家问六@乙店", "买家问四@乙店", "买家问二@乙店"}));
        view->showShop(QString());
        QCOMPARE(shownLines(*model).mid(0, 3),
                 (QStringList{"买家问六@乙店", "买家问五@甲店", "买家问四@乙店"}));

        // "添加为规则" on the second shop's line: the rule's words, tested as that shop answers.
        view->showShop(QStringLiteral("b"));
        view->table()->selectRow(2); // 买家问二
        QString tested;
        QString words;
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<RuleEditorDialog*>(QApplication::activeModalWidget());
            QVERIFY(editor);
            words = editor->findChild<QLineEdit*>("keywords")->text();
            tested = editor->tester()->shopChooser()->currentText();
            editor->close();
        });
        view->findChild<QPushButton*>()->click();
        QCOMPARE(words, QStringLiteral("买家问二"));
        QCOMPARE(tested, QStringLiteral("乙店"));

        // Statistics of all shops, counted as one record, or of one; the export follows.
        StatisticsView* statistics = w.statisticsView();
        QSignalSpy refreshed(statistics, &StatisticsView::refreshed);
        w.resize(1400, 900);
        w.show();
        qobject_cast<QDockWidget*>(statistics->parentWidget())->raise();
        QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty() && !statistics->isBusy(), 10000);
        QVERIFY(statistics->shopChooser()->isVisibleTo(statistics));
        QCOMPARE(statistics->chosenShop(), QString());
        QCOMPARE(statistics->valueOf("买家消息"), QStringLiteral("6"));
        QCOMPARE(statistics->valueOf("规则回复"), QStringLiteral("2"));
        const QString all = csvOf(*statistics, two.top.filePath("all.csv"));
        QVERIFY2(all.contains(QStringLiteral("概况,店铺,全部店铺,")), qPrintable(all.left(300)));
        QVERIFY(all.contains(QStringLiteral("买家问二,默认回复,,,亲，在的,已送达,,,乙店")));
        refreshed.clear();
        statistics->chooseShop(QStringLiteral("b"));
        QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty() && !statistics->isBusy(), 10000);
        QCOMPARE(statistics->valueOf("买家消息"), QStringLiteral("3"));
        QCOMPARE(statistics->valueOf("规则回复"), QStringLiteral("1"));
        // A question no rule answered in that shop becomes a rule tested for that shop.
        QTableWidget* unanswered = statistics->unansweredTable();
        QVERIFY(unanswered->rowCount() >= 1);
        QVERIFY(unanswered->item(0, 0)->text().startsWith(QStringLiteral("买家问")));
        disconnect(statistics, &StatisticsView::addRuleRequested, &w, nullptr);
        QSignalSpy add(statistics, &StatisticsView::addRuleRequested);
        qobject_cast<QPushButton*>(unanswered->cellWidget(0, 2))->click();
        QCOMPARE(add.count(), 1);
        QCOMPARE(add.first().at(1).toString(), QStringLiteral("b"));
        const QString one = csvOf(*statistics, two.top.filePath("b.csv"));
        QVERIFY(one.contains(QStringLiteral("概况,店铺,乙店,")));
        QVERIFY(one.contains(QStringLiteral("买家问二")));
        QVERIFY(!one.contains(QStringLiteral("买家问一")));

        // A picture of the record of two shops, for a person to look at.
        view->showShop(QString());
        qobject_cast<QDockWidget*>(view->parentWidget())->raise();
        w.resizeDocks({qobject_cast<QDockWidget*>(view->parentWidget())}, {330}, Qt::Vertical);
        QTest::qWait(500);
        const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
        QDir().mkpath(dir);
        QVERIFY(w.grab().save(dir + "/shop-records.png"));
        qInfo("screenshot: %s/shop-records.png", qPrintable(dir));
    }

    // With the shop column the record still fits the window's usual width, and the docks give
    // their height to rows, not to a title the tabs under them already show.
    void severalShopsRecordFitsTheWindow() {
        TwoShopRecords two;
        for (int i = 0; i < 12; ++i) // more lines than rows shown: the rows scroll
            say(*two.sessions[i % 2], i + 1, QStringLiteral("买家问%1").arg(i), activity::kRule);
        MainWindow& w = *two.window;
        w.setWindowState(Qt::WindowNoState);
        w.resize(1254, 842);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(100); // the dock is fitted once the window is laid out
        const QTableView* table = w.activityView()->table();
        QTRY_COMPARE(table->horizontalScrollBar()->maximum(), 0);
        QVERIFY2(table->viewport()->height() >= 2 * table->verticalHeader()->defaultSectionSize(),
                 qPrintable(QString::number(table->viewport()->height())));
        // Above the rows only the filter bar and the header: no title bar in between.
        const auto* dock = w.findChild<QDockWidget*>("activityDock");
        QVERIFY(dock);
        QVERIFY2(table->mapTo(dock, QPoint(0, 0)).y() < 2 * table->horizontalHeader()->height(),
                 qPrintable(QString::number(table->mapTo(dock, QPoint(0, 0)).y())));
    }

    // A page the first shop opens after the second shop's pages still stands among the first
    // shop's tabs: the tabs keep the order of the shops, whichever shop logged in first.
    void tabsStandInTheOrderOfTheShops() {
        TwoShopRecords two;
        ShopStrip* strip = two.window->shopStrip();
        QVERIFY(strip);
        QWidget* second = strip->tabsOf(*two.sessions[1])->addPageTab("客服聊天", false);
        QWidget* first = strip->tabsOf(*two.sessions[0])->addPageTab("客服聊天", false);
        const QTabWidget* tabWidget = two.window->tabs();
        QVERIFY(tabWidget->indexOf(first) < tabWidget->indexOf(second));
        QCOMPARE(tabWidget->tabText(tabWidget->indexOf(first)), QStringLiteral("【甲店】客服聊天"));
        for (int i = tabWidget->indexOf(second); i < tabWidget->count(); ++i)
            QVERIFY2(tabWidget->tabText(i).startsWith(QStringLiteral("【乙店】")),
                     qPrintable(tabWidget->tabText(i)));
    }

    // One shop looks as it always did: no shop column, no shop filter or chooser.
    void oneShopHasNoShopColumn() {
        ShellFixture fixture;
        say(*fixture.session, 1, "买家问一", activity::kDefault);
        MainWindow& w = *fixture.window;
        ActivityModel* model = w.activityView()->model();
        model->takeNewLines();
        QCOMPARE(model->columnCount(), int(ActivityModel::ColumnCount));
        QVERIFY(!w.activityView()->shopFilter()->isVisibleTo(w.activityView()));
        QVERIFY(!w.statisticsView()->shopChooser()->isVisibleTo(w.statisticsView()));
        QSignalSpy add(w.activityView(), &ActivityView::addRuleRequested);
        w.activityView()->search(QStringLiteral("买家问"));
        QCOMPARE(model->rowCount(), 1);
        w.activityView()->table()->selectRow(0);
        disconnect(w.activityView(), &ActivityView::addRuleRequested, &w, nullptr);
        w.activityView()->findChild<QPushButton*>()->click();
        QCOMPARE(add.count(), 1);
        QCOMPARE(add.first().at(1).toString(), QString()); // no shop to name
    }
};

int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    ShopRecordsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_shop_records.moc"
