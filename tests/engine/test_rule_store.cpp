#include "rule_store.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;

class RuleStoreTest : public QObject {
    Q_OBJECT

    static void insert(TDataModule1& data, const QVariantList& row) {
        QVERIFY(data.FDQuery1().exec(
            "insert into rules(sType,sKey,sReply,sReplyImg,sort,bigEmm,sAction) "
            "values(?,?,?,?,?,?,?)",
            row));
    }

private slots:
    void missingDatabaseGetsTheTable() {
        QTemporaryDir dir;
        const QString path = dir.filePath("data.db");
        {
            TDataModule1 data(path);
            QString error;
            QVERIFY2(data.DataModuleCreate(&error), qPrintable(error));
            QCOMPARE(data.FDQuery1().recordCount(), 0);
            RuleDictionary dict;
            QVERIFY(data.fillDictionary(dict));
            QCOMPARE(dict.size(), 0);
            insert(data, {"包含", "价格", "十元", QVariant(), 5, QVariant(), QVariant()});
        }
        QVERIFY(QFile::exists(path));
        TDataModule1 again(path);
        QVERIFY(again.DataModuleCreate(nullptr));
        QCOMPARE(again.FDQuery1().recordCount(), 1);
        QCOMPARE(again.FDQuery1().row(0).sKey, QStringLiteral("价格"));
    }

    void notADatabaseIsAnErrorAndLeftAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath("data.db");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        const QByteArray junk = QByteArray("this is not sqlite at all ").repeated(100);
        f.write(junk);
        f.close();
        {
            TDataModule1 data(path);
            QString error;
            QVERIFY(!data.DataModuleCreate(&error));
            QVERIFY(!error.isEmpty());
            QCOMPARE(data.FDQuery1().recordCount(), 0);
            RuleDictionary dict;
            QVERIFY(!data.fillDictionary(dict));
            QCOMPARE(dict.size(), 0);
        }
        f.open(QIODevice::ReadOnly);
        QCOMPARE(f.readAll(), junk);
    }

    void dictionaryFollowsTheRows() {
        QTemporaryDir dir;
        TDataModule1 data(dir.filePath("data.db"));
        QVERIFY(data.DataModuleCreate(nullptr));
        const QString longReply(10000, QChar(u'长'));
        insert(data, {"包含", "发货", "high", QVariant(), 100, QVariant(), QVariant()});
        insert(data, {"包含", "发货", "low", QVariant(), 5, QVariant(), QVariant()});
        insert(data, {"精准", "a#b", "it's 100% \"quoted\" \\ 😀", "p.jpg", 50, "3", "收藏"});
        insert(data, {"包含", "长", longReply, QVariant(), 1, QVariant(), QVariant()});
        RuleDictionary dict;
        // A statement closes the rule query; the dictionary is built from an open one.
        QVERIFY(!data.fillDictionary(dict));
        QVERIFY(data.FDQuery1().open(RuleQuery::kAllBySortDesc));
        QVERIFY(data.fillDictionary(dict));
        QCOMPARE(dict.size(), 3);
        // Of two rows with one key the one with the smaller sort is kept.
        QCOMPARE(dict.value("发货"), QStringLiteral("包含###low#########"));
        QCOMPARE(dict.value("a#b"),
                 QStringLiteral("精准###it's 100% \"quoted\" \\ 😀###p.jpg###3###收藏"));
        const RuleFields f = RuleDictionary::splitValue(dict.value("长"));
        QCOMPARE(f.sReply, longReply);
        QVERIFY(f.sReplyImg.isEmpty() && f.bigEmm.isEmpty() && f.sAction.isEmpty());
        // The rule query is by sort, highest first.
        QCOMPARE(data.FDQuery1().recordCount(), 4);
        QCOMPARE(data.FDQuery1().row(0).sReply, QStringLiteral("high"));
        QCOMPARE(data.FDQuery1().row(3).sort, 1);
    }

    void priorityOrderIsSortThenId() {
        RuleDictionary dict;
        dict.insertOrReplace("c", "v", 10, 3);
        dict.insertOrReplace("a", "v", 10, 1);
        dict.insertOrReplace("z", "v", 999, 9);
        dict.insertOrReplace("b", "v", 1, 2);
        QStringList keys;
        for (const auto* e : dict.entriesInPriorityOrder())
            keys << e->key;
        QCOMPARE(keys, QStringList({"z", "a", "c", "b"}));
        const quint64 before = dict.revision();
        dict.remove("a");
        QVERIFY(dict.revision() != before);
        QVERIFY(!dict.contains("a"));
    }
};

QTEST_GUILESS_MAIN(RuleStoreTest)
#include "test_rule_store.moc"
