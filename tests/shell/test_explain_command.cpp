// "Kelvarin --explain" run as the real program, without a display, on a folder with rules, a
// knowledge base and settings of its own.

#include "knowledge_store.h"
#include "program_run.h"
#include "rule_store.h"
#include "scripted_ai_service.h"
#include "settings_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// The id is left unset here; addRule returns it once the rule is stored.
Rule rule(const QString& type, const QString& keywords, const QString& reply, int priority) {
    Rule r;
    r.matchType = type;
    r.keywords = keywords;
    r.replyText = reply;
    r.priority = priority;
    return r;
}

// An empty goods list ties the entry to no goods, so it can answer in every conversation. The
// invoice entry passes {"1001"} and must stay silent when the conversation is about 2002.
KnowledgeEntry entry(const QStringList& questions, const QString& answer,
                     const QStringList& goods = {}) {
    KnowledgeEntry e;
    e.questions = questions;
    e.answer = answer;
    e.goodsIds = goods;
    return e;
}

} // namespace

// initTestCase fills m_shop once, and explainsTheAnsweringStage runs the program on that folder
// for each of its rows. The other two tests work in temporary folders of their own, so a new test
// that changes settings or data should do the same, or the rows after it see a different shop.
class ExplainCommandTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_shop;
    // The store hands out the ids on insertion, so they are kept here to compare with the ids in
    // the program's JSON.
    qint64 m_priceRule = 0;
    qint64 m_colourEntry = 0;
    qint64 m_invoiceEntry = 0;

private slots:
    // A failed check here makes Qt Test skip the test functions, so none of them runs on a
    // half-filled folder.
    void initTestCase() {
        QVERIFY(m_shop.isValid());
        RuleStore rules(m_shop.filePath("data.db"));
        QVERIFY(rules.open());
        // "这件多少钱呀" contains 多少钱 but not 价格 and is still expected to match, so one of the keywords
        // joined by # is enough. The sentence also contains 钱, the keyword of the rule added next;
        // priority 5 has to win over 1.
        m_priceRule = rules.addRule(rule("包含", "多少钱#价格", "十元一件", 5));
        QVERIFY(m_priceRule > 0);
        QVERIFY(rules.addRule(rule("包含", "钱", "低优先级", 1)) > 0);
        // Rules and knowledge live in the same data.db, which is why withAi can carry both over
        // with one file copy.
        KnowledgeStore knowledge(m_shop.filePath("data.db"));
        QVERIFY(knowledge.open());
        const Result<qint64> colour = knowledge.addEntry(
            entry({"这个床单会不会掉色", "洗了会褪色吗"}, "纯棉活性印染，正常洗涤不掉色。"));
        // The result has to be checked before it is dereferenced, since a failed insertion holds
        // no id.
        QVERIFY(colour);
        m_colourEntry = *colour;
        const Result<qint64> invoice =
            knowledge.addEntry(entry({"能开发票吗"}, "可以开电子发票，下单后联系客服。", {"1001"}));
        QVERIFY(invoice);
        m_invoiceEntry = *invoice;
        SettingsStore settings(m_shop.filePath("config.ini"));
        // This is the text the two "default" rows expect back.
        QVERIFY(settings.set("edDefault", "亲，在的，请问有什么可以帮您"));
    }

    // What detail means depends on stage. For knowledge it holds the label "colour" or "invoice",
    // which the test body turns into the stored id.
    void explainsTheAnsweringStage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("detail"); // rule keywords, entry id, trigger word
        QTest::newRow("keyword rule first") << QStringList{"--explain", "这件多少钱呀"} << "rule"
                                            << "十元一件"
                                            << "多少钱#价格";
        QTest::newRow("knowledge, another phrasing")
            << QStringList{"--explain", "这个床单会不会掉色"} << "knowledge"
            << "纯棉活性印染，正常洗涤不掉色。"
            << "colour";
        // This row and the next ask the same question and differ in the goods alone: 1001 is in
        // the entry's list and gets its answer, 2002 is not and falls through to the default
        // reply.
        QTest::newRow("entry for the goods in the conversation")
            << QStringList{"--explain", "能开发票吗", "--goods", "1001"} << "knowledge"
            << "可以开电子发票，下单后联系客服。"
            << "invoice";
        QTest::newRow("entry for other goods: default")
            << QStringList{"--explain", "能开发票吗", "--goods", "2002"} << "default"
            << "亲，在的，请问有什么可以帮您"
            << "";
        QTest::newRow("nothing known: default")
            << QStringList{"--explain", "今天天气怎么样"} << "default"
            << "亲，在的，请问有什么可以帮您"
            << "";
        // A hand-off word wins even over a rule that matches the same sentence.
        QTest::newRow("hand-off before rules")
            << QStringList{"--explain", "多少钱都不要了，我要投诉"} << "handoff"
            << "亲，已为您转接人工客服，请稍等~"
            << "投诉";
    }

    void explainsTheAnsweringStage() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, stage);
        QFETCH(QString, reply);
        QFETCH(QString, detail);
        const ProgramRun run = runKelvarin(m_shop.path(), arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QJsonParseError parse{};
        // Unreadable output gives an empty object, and its fields would read as empty strings. The
        // parse error is checked first so that a failure shows the raw output instead.
        const QJsonObject out = QJsonDocument::fromJson(run.out, &parse).object();
        QVERIFY2(parse.error == QJsonParseError::NoError, run.out.constData());
        QCOMPARE(out.value("stage").toString(), stage);
        QCOMPARE(out.value("reply").toString(), reply);
        if (stage == "rule") {
            QCOMPARE(out.value("rule").toObject().value("id").toInteger(), m_priceRule);
            QCOMPARE(out.value("rule").toObject().value("keywords").toString(), detail);
        } else if (stage == "knowledge") {
            const qint64 id = detail == "colour" ? m_colourEntry : m_invoiceEntry;
            QCOMPARE(out.value("entry").toObject().value("id").toInteger(), id);
            QVERIFY(!out.value("entry").toObject().value("question").toString().isEmpty());
            QVERIFY(out.value("score").toDouble() >= out.value("threshold").toDouble());
            QVERIFY(out.value("score").toDouble() > 0);
            // The invoice question is read as the shared invoice intent.
            if (detail == "invoice")
                QCOMPARE(out.value("intent").toObject().value("name").toString(), "invoice");
        } else if (stage == "handoff") {
            QCOMPARE(out.value("trigger").toString(), detail);
        } else {
            QVERIFY(!out.contains("rule") && !out.contains("entry"));
        }
        // A sentence of no shared intent names none.
        if (arguments.contains("今天天气怎么样"))
            QVERIFY(!out.contains("intent"));
    }

    // Without --with-ai the AI is never called, only named; with it, its answer passes the
    // guardrails as in the chat: a good one is the reply, a promise nobody backs is not.
    void withAi() {
        // The service lives through all three runs, so chatRequests adds up over them: 0 after the
        // first, 1 after the second.
        testing::ScriptedAiService service;
        // A question containing 保修 is answered with a promise of a full refund. Other questions
        // get goodReply, as the second run shows.
        service.steps = {{"保修", testing::ScriptedAiService::Answer::Reply, "坏了给您全额退款"}};
        QVERIFY(service.listen());
        // The AI settings go into a separate folder so that m_shop keeps its own config.ini.
        // edDefault is not set here, so the last run checks the stage and the reason, not the
        // default text.
        QTemporaryDir folder;
        QVERIFY(QFile::copy(m_shop.filePath("data.db"), folder.filePath("data.db")));
        SettingsStore settings(folder.filePath("config.ini"));
        QVERIFY(settings.set("AI/enabled", "1"));
        QVERIFY(settings.set("provider", "ollama"));
        QVERIFY(settings.set("baseUrl", service.base()));
        QVERIFY(settings.set("model", "test-model"));

        ProgramRun run = runKelvarin(folder.path(), {"--explain", "你们老板是谁"}, true);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QJsonObject out = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(out.value("stage").toString(), QStringLiteral("ai"));
        QCOMPARE(service.chatRequests, 0);
        QCOMPARE(out.value("stages").toArray().size(), 5);

        run = runKelvarin(folder.path(), {"--explain", "你们老板是谁", "--with-ai"}, true);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        out = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(out.value("stage").toString(), QStringLiteral("ai"));
        QCOMPARE(out.value("reply").toString(), service.goodReply);
        QCOMPARE(service.chatRequests, 1);

        run = runKelvarin(folder.path(), {"--explain", "保修多久", "--with-ai"}, true);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        out = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(out.value("stage").toString(), QStringLiteral("default"));
        // The refused answer does not vanish: the reason names the word 退款, and ai.said still
        // holds the full text although the stage has fallen back to default.
        QVERIFY(out.value("reason").toString().contains("退款"));
        QCOMPARE(out.value("ai").toObject().value("said").toString(),
                 QStringLiteral("坏了给您全额退款"));
    }

    // Exit code 1 stands for a library that is missing or cannot be read, 2 for a call without a
    // sentence. The says column is a fragment looked for in the error output.
    void refusesWhatItCannotRead_data() {
        QTest::addColumn<QByteArray>("library"); // data.db's bytes; empty: no file
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("no library")
            << QByteArray() << QStringList{"--explain", "多少钱"} << 1 << "data.db";
        QTest::newRow("not a database")
            << QByteArray(4096, 'x') << QStringList{"--explain", "多少钱"} << 1 << "无法读取";
        // A single blank counts as no sentence. data.db is missing here too, yet the usage message
        // and code 2 are expected, so the arguments must be checked before the library.
        QTest::newRow("no sentence")
            << QByteArray() << QStringList{"--explain", " "} << 2 << "用法";
        QTest::newRow("with AI, no library")
            << QByteArray() << QStringList{"--explain", "多少钱", "--with-ai"} << 1 << "data.db";
    }

    void refusesWhatItCannotRead() {
        QFETCH(QByteArray, library);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QTemporaryDir folder;
        if (!library.isEmpty()) {
            // The file object ends with this block, which closes it and flushes the bytes before
            // the program starts.
            QFile file(folder.filePath("data.db"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(library);
        }
        const ProgramRun run = runKelvarin(folder.path(), arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        // Errors go to the error stream alone, so whoever reads JSON from the standard output gets
        // nothing rather than half a document.
        QVERIFY(run.out.isEmpty());
        // Nothing is made in a folder the command only reads.
        if (library.isEmpty())
            QVERIFY(!QFile::exists(folder.filePath("data.db")));
    }
};

// The guiless main creates no GUI application, so the test itself needs no display. The moc file
// is included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(ExplainCommandTest)
#include "test_explain_command.moc"
