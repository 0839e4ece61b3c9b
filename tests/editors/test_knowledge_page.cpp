// The knowledge base page and its entry editor, driven through their controls: the list with
// its search and the expired entries, the tester's verdict, the sensitive-word warning, a
// refused entry, the synonym groups; and a picture of the page for a person to look at.

#include "editor_test_support.h"
#include "knowledge_entry_editor.h"
#include "knowledge_page.h"
#include "knowledge_store.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableWidget>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

KnowledgeEntry entry(const QStringList& questions, const QString& answer,
                     const QStringList& goods = {}, const QDate& validUntil = {},
                     const QString& stage = QString()) {
    KnowledgeEntry e;
    e.questions = questions;
    e.answer = answer;
    e.goodsIds = goods;
    e.validUntil = validUntil;
    e.stage = stage;
    return e;
}

QStringList column(QTableWidget* table, int c) {
    QStringList cells;
    for (int r = 0; r < table->rowCount(); ++r)
        cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return cells;
}

struct Shop {
    WorkDir work;
    KnowledgeStore store{work.path("data.db")};
    Shop() {
        if (!store.open())
            qFatal("knowledge tables could not be made");
        const QDate today = QDate::currentDate();
        store.importEntries(
            {entry({"多久发货", "什么时候发货"}, "下单后48小时内发货", {}, {}, "售前"),
             entry({"能开发票吗"}, "可以开电子发票", {}, today.addDays(30), "售后"),
             entry({"活动价多少"}, "活动价99元", {"1001"}, today.addDays(-1), "售前"),
             entry({"枕头多高"}, "约12厘米", {"1003"})},
            false);
    }
};

} // namespace

class KnowledgePageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initEditorResources(); }

    // Every entry is listed; the expired one is marked and is all "只看已过期" shows; the
    // search narrows by phrasing, answer or goods id.
    void listsSearchesAndMarksExpiredEntries() {
        Shop shop;
        KnowledgePage page(shop.store, shop.work.path());
        auto* table = page.findChild<QTableWidget*>("knowledgeTable");
        QCOMPARE(table->rowCount(), 4);
        const QStringList until = column(table, 5);
        QCOMPARE(until.filter("已过期").size(), 1);
        QVERIFY(until[2].endsWith("（已过期）"));
        QCOMPARE(table->item(2, 0)->foreground().color(), QColor(0xc0, 0x39, 0x2b));
        QCOMPARE(column(table, 3)[0], QStringLiteral("全部商品"));
        QVERIFY(page.findChild<QLabel*>("knowledgeSummary")->text().contains("1 条已过期"));

        page.findChild<QCheckBox*>("expiredOnly")->setChecked(true);
        QCOMPARE(column(table, 0), QStringList{"活动价多少"});
        page.findChild<QCheckBox*>("expiredOnly")->setChecked(false);

        auto* search = page.findChild<QLineEdit*>("knowledgeSearch");
        search->setText("发票");
        QCOMPARE(column(table, 0), QStringList{"能开发票吗"});
        search->setText("1003");
        QCOMPARE(column(table, 0), QStringList{"枕头多高"});
        search->clear();
        QCOMPARE(table->rowCount(), 4);
        // A change in the store shows at once.
        QVERIFY(shop.store.removeEntry(page.shownEntries().first().id).ok());
        QCOMPARE(table->rowCount(), 3);
    }

    // The tester names the nearest entry, its score and whether it clears the threshold; an
    // entry for other goods or an expired one is never what it finds.
    void testerShowsTheVerdict_data() {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("goodsId");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("absent");
        QTest::newRow("clears") << "请问多久能发货呀" << QString() << "达到阈值"
                                << "能开发票吗";
        QTest::newRow("clears, its answer") << "可以开发票吗" << QString() << "可以开电子发票"
                                            << "未达阈值";
        QTest::newRow("goods of its own") << "枕头有多高"
                                          << "1003"
                                          << "约12厘米"
                                          << "未达阈值";
        QTest::newRow("other goods") << "枕头有多高"
                                     << "1004"
                                     << "得分"
                                     << "约12厘米";
        QTest::newRow("expired") << "活动价多少"
                                 << "1001"
                                 << "得分"
                                 << "99元";
        QTest::newRow("below") << "发票抬头写错了怎么改" << QString() << "未达阈值"
                               << "达到阈值";
    }

    void testerShowsTheVerdict() {
        QFETCH(QString, sentence);
        QFETCH(QString, goodsId);
        QFETCH(QString, expected);
        QFETCH(QString, absent);
        Shop shop;
        KnowledgePage page(shop.store, shop.work.path());
        const QString verdict = page.testSentence(sentence, goodsId);
        QVERIFY2(verdict.contains(expected) && !verdict.contains(absent), qPrintable(verdict));
        if (!verdict.contains("没有相关的知识"))
            QVERIFY(
                verdict.contains(QStringLiteral("阈值 %1").arg(shop.store.threshold(), 0, 'f', 2)));
    }

    // A sensitive word in the answer is flagged as it is typed, and goes away with it.
    void warnsOfSensitiveWordsInTheAnswer() {
        Shop shop;
        KnowledgeEntryEditor editor(shop.store, shop.work.path(), std::nullopt);
        auto* answer = editor.findChild<QPlainTextEdit*>("knowledgeAnswer");
        answer->setPlainText("加我微信发你优惠券");
        QVERIFY2(editor.answerWarning().contains("微信"), qPrintable(editor.answerWarning()));
        answer->setPlainText("下单领优惠券");
        QVERIFY(editor.answerWarning().isEmpty());
    }

    // Saving: a refused entry keeps the dialog open with the reason and stores nothing; a
    // good one stores every field, the buyer's words first among its phrasings.
    void savesOrRefuses() {
        Shop shop;
        const int before = shop.store.count();
        KnowledgeEntryEditor editor(shop.store, shop.work.path(), std::nullopt);
        editor.prefillQuestion("  能发 顺丰吗 ");
        editor.save();
        QCOMPARE(shop.store.count(), before);
        QCOMPARE(editor.findChild<QLabel*>("knowledgeProblem")->text(),
                 QStringLiteral("请填写答案"));
        QCOMPARE(editor.result(), int(QDialog::Rejected));

        editor.findChild<QPlainTextEdit*>("knowledgeQuestions")->appendPlainText("可以发顺丰吗");
        editor.findChild<QPlainTextEdit*>("knowledgeAnswer")->setPlainText("可以，补差价12元");
        editor.findChild<QLineEdit*>("knowledgeGoods")->setText("1001，1002");
        editor.findChild<QCheckBox*>("knowledgeHasEnd")->setChecked(true);
        editor.save();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        const std::optional<KnowledgeEntry> saved = shop.store.entry(editor.savedId());
        QVERIFY(saved);
        QCOMPARE(saved->questions, (QStringList{"能发 顺丰吗", "可以发顺丰吗"}));
        QCOMPARE(saved->goodsIds, (QStringList{"1001", "1002"}));
        QVERIFY(saved->validUntil > QDate::currentDate());

        // Changing it keeps its id.
        KnowledgeEntryEditor change(shop.store, shop.work.path(), saved);
        change.findChild<QPlainTextEdit*>("knowledgeAnswer")->setPlainText("可以，补差价15元");
        change.save();
        QCOMPARE(shop.store.entry(saved->id)->answer, QStringLiteral("可以，补差价15元"));
        QCOMPARE(shop.store.count(), before + 1);
    }

    // The synonym groups as the merchant edits them take effect on the next lookup.
    void editsSynonymGroups() {
        Shop shop;
        KnowledgePage page(shop.store, shop.work.path());
        QVERIFY(page.testSentence("开收据吗").contains("未达阈值"));
        whenModal<QDialog>([](QDialog* dialog) {
            auto* groups = dialog->findChild<QPlainTextEdit*>("synonymGroups");
            groups->setPlainText(groups->toPlainText() + "\n发票/收据");
            dialog->accept();
        });
        page.editSynonyms();
        QVERIFY(shop.store.synonymGroups().contains("发票/收据"));
        const QString verdict = page.testSentence("开收据吗");
        QVERIFY2(verdict.contains("达到阈值") && verdict.contains("可以开电子发票"),
                 qPrintable(verdict));
    }

    // The page's import reads the file off the GUI thread; a good file replaces or adds to the
    // entries, a bad one changes nothing and says which row.
    void importsAFile() {
        Shop shop;
        KnowledgePage page(shop.store, shop.work.path());
        QSignalSpy finished(&page, &KnowledgePage::importFinished);
        auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile f(shop.work.path(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write("good.csv", "问题,答案,商品ID\r\n\"包邮吗\n运费多少\",全国包邮,\r\n"
                          "枕头多高,12厘米,\"1003,1004\"\r\n");
        write("bad.csv", "问题,答案,阶段\r\n包邮吗,全国包邮,\r\n退货,七天,售后期\r\n");

        page.importFrom(shop.work.path("bad.csv"), true);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last().at(0).toBool(), false);
        QVERIFY2(finished.last().at(1).toString().contains("第 3 行"),
                 qPrintable(finished.last().at(1).toString()));
        QCOMPARE(shop.store.count(), 4);

        page.importFrom(shop.work.path("good.csv"), false);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last().at(0).toBool(), true);
        QCOMPARE(shop.store.count(), 6);
        page.importFrom(shop.work.path("good.csv"), true);
        QVERIFY(finished.wait(10000));
        QCOMPARE(shop.store.count(), 2);
        QCOMPARE(page.findChild<QTableWidget*>("knowledgeTable")->rowCount(), 2);
        QCOMPARE(shop.store.lookup("枕头多高", "1004")->entry.answer, QStringLiteral("12厘米"));
    }

    // A picture of the page, with a tester verdict, for a person to look at.
    void leavesAPicture() {
        Shop shop;
        KnowledgePage page(shop.store, shop.work.path());
        page.resize(1000, 640);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.testSentence("请问多久能发货呀");
        const QString shots = qEnvironmentVariable(
            "KELVARIN_SHOTS_DIR", QCoreApplication::applicationDirPath() + "/shots");
        QVERIFY(QDir().mkpath(shots));
        QApplication::processEvents();
        QVERIFY(page.grab().save(QDir(shots).filePath("knowledge-page.png")));
    }
};

QTEST_MAIN(KnowledgePageTest)
#include "test_knowledge_page.moc"
