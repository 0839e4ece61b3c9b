// The page "智能回复" of the settings dialog: the values in force shown and saved to
// config.ini, hours refused when unreadable, the key kept out of config.ini and handed to the
// key store, and "测试连接" against a loopback service started here.

#include "ai_key_store.h"
#include "index_wait.h"
#include "knowledge_store.h"
#include "message_box.h"
#include "rule_matcher.h"
#include "rule_tester_panel.h"
#include "scripted_ai_service.h"
#include "settings_store.h"
#include "smart_reply_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;

namespace {

// One distinctive text, typed into the key field and then searched for in the saved file's bytes.
const QString kKey = QStringLiteral("sk-page-93a1c4e0b7d2");

template <typename W> W* child(QWidget& page, const char* name) {
    W* w = page.findChild<W*>(QLatin1String(name));
    if (!w)
        qFatal("no %s", name);
    return w;
}

// A file that cannot be opened reads as empty. A check that something is absent would then pass by
// itself, so it needs a check beside it that expected text is present.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QtTest uses one object for all the test functions, so they share this directory and whatever
// files init() leaves in it.
class SmartReplyPageTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Runs before every test function and every data row. Automatic answers keep a message box
    // from blocking the run, and clearing the shown list means a later look at it sees this test's
    // boxes only. Only config.ini is removed; data.db stays.
    void init() {
        MessageBox::setAutoAnswer(true);
        MessageBox::clearShown();
        QFile::remove(dir.filePath("config.ini"));
    }

    // What the file holds is shown; what the merchant changes is saved and in force at once.
    void showsAndSaves() {
        QFile ini(dir.filePath("config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[AI]\nenabled=1\nmode=2\nhours=08:00-20:00\nprovider=kimi\n"
                  "[HANDOFF]\nunansweredInRow=5\n[KNOWLEDGE]\nthreshold=70\n");
        // Closed before the store is made, so the whole text is on disk when the settings are
        // read.
        ini.close();
        SettingsStore settings(dir.filePath("config.ini"));
        AiKeyStore keys;
        SmartReplyPage page(settings);
        page.setKeyStore(&keys);
        QVERIFY(child<QCheckBox>(page, "aiEnabled")->isChecked());
        // The mode number in the file is the combo box index: 2 is shown as index 2, and choosing
        // index 1 below saves mode=1. Reordering the items would change what existing files mean.
        QCOMPARE(child<QComboBox>(page, "aiMode")->currentIndex(), 2);
        QCOMPARE(child<QLineEdit>(page, "aiHours")->text(), QStringLiteral("08:00-20:00"));
        // The provider is compared by its item data, the id written in the file, and not by the
        // label the merchant sees.
        QCOMPARE(child<QComboBox>(page, "aiProvider")->currentData().toString(),
                 QStringLiteral("kimi"));
        QCOMPARE(child<QSpinBox>(page, "handOffCount")->value(), 5);
        QCOMPARE(child<QSpinBox>(page, "knowledgeThreshold")->value(), 70);

        child<QCheckBox>(page, "knowledgeEnabled")->setChecked(false);
        child<QComboBox>(page, "aiMode")->setCurrentIndex(1);
        child<QLineEdit>(page, "handOffWords")->setText("投诉,找店长");
        child<QPlainTextEdit>(page, "sensitiveWords")->setPlainText("私聊\n加群");
        child<QLineEdit>(page, "aiKey")->setText(kKey);
        // Both spies are attached before the click, since a signal sent during it would otherwise
        // be missed.
        QSignalSpy stored(&keys, &AiKeyStore::saved);
        QSignalSpy saved(&page, &SmartReplyPage::saved);
        child<QPushButton>(page, "save")->click();
        // Counted with no wait, so saving the settings has to finish within the click; the key
        // store's signal may come later and is waited for below.
        QCOMPARE(saved.size(), 1);
        QVERIFY(!settings.values().knowledgeEnabled);
        QCOMPARE(settings.values().aiMode, 1);
        QCOMPARE(settings.values().handOffWords, QStringLiteral("投诉,找店长"));
        // The box holds one word per line while the setting is a single comma-separated text, so
        // the two lines become "私聊,加群".
        QCOMPARE(settings.values().extraSensitiveWords, QStringLiteral("私聊,加群"));
        const QByteArray file = fileBytes(dir.filePath("config.ini"));
        QVERIFY(file.contains("mode=1"));
        QVERIFY(file.contains("[KNOWLEDGE]"));
        // The key went to the key store, never to the file; the field forgets it.
        QVERIFY(stored.wait(5000) || !stored.isEmpty());
        // The key is stored under the provider chosen on the page, here the "kimi" read from the
        // file.
        QCOMPARE(stored.first().at(0).toString(), QStringLiteral("kimi"));
        QVERIFY(!file.contains(kKey.toUtf8()));
        QVERIFY(child<QLineEdit>(page, "aiKey")->text().isEmpty());
        QCOMPARE(child<QLineEdit>(page, "aiKey")->echoMode(), QLineEdit::Password);
    }

    void refusesUnreadableHours() {
        SettingsStore settings(dir.filePath("config.ini"));
        SmartReplyPage page(settings);
        child<QComboBox>(page, "aiMode")->setCurrentIndex(2);
        child<QLineEdit>(page, "aiHours")->setText("白天");
        QSignalSpy saved(&page, &SmartReplyPage::saved);
        child<QPushButton>(page, "save")->click();
        QCOMPARE(saved.size(), 0);
        QVERIFY(!MessageBox::shown().isEmpty());
        // init() removed the file, so its absence shows that neither building the page nor the
        // refused save wrote anything, the valid mode change included.
        QVERIFY(!QFile::exists(dir.filePath("config.ini")));
    }

    // The connection test asks the service's model list (no chat call) with the typed key.
    void testsTheConnection() {
        testing::ScriptedAiService service;
        // The service has to be listening before its base address is given to the page.
        QVERIFY(service.listen());
        SettingsStore settings(dir.filePath("config.ini"));
        AiKeyStore keys;
        SmartReplyPage page(settings);
        page.setKeyStore(&keys);
        auto* provider = child<QComboBox>(page, "aiProvider");
        // Chosen by item data, so the test does not depend on the order of the providers.
        provider->setCurrentIndex(provider->findData("custom"));
        child<QLineEdit>(page, "aiBaseUrl")->setText(service.base());
        child<QLineEdit>(page, "aiModel")->setText("test-model");
        child<QLineEdit>(page, "aiKey")->setText(kKey);
        QSignalSpy tested(&page, &SmartReplyPage::connectionTested);
        child<QPushButton>(page, "aiTest")->click();
        // The answer arrives through the event loop, which wait() runs for up to five seconds. The
        // signal carries success first and a message second, and the message is printed if the
        // check fails.
        QVERIFY(tested.wait(5000));
        QVERIFY2(tested.first().at(0).toBool(), qPrintable(tested.first().at(1).toString()));
        QCOMPARE(service.chatRequests, 0);
        QVERIFY(child<QLabel>(page, "aiTestResult")->text().startsWith("连接成功"));

        // A model the service does not list fails, in words.
        child<QLineEdit>(page, "aiModel")->setText("no-such-model");
        child<QPushButton>(page, "aiTest")->click();
        QVERIFY(tested.wait(5000));
        // The spy still holds the first, successful result, so the new one is read with last().
        QVERIFY(!tested.last().at(0).toBool());
        QVERIFY(child<QLabel>(page, "aiTestResult")->text().startsWith("连接失败"));
    }

    // The rule tester shows every stage's answer for a sentence and which one answers.
    void testerShowsEveryStage_data() {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("answeredBy");
        QTest::addColumn<QString>("shows");
        QTest::newRow("rule") << "价格多少"
                              << "规则"
                              << "价格";
        QTest::newRow("knowledge") << "能开发票吗"
                                   << "知识库"
                                   << "可以开电子发票";
        // The test sets up no rule, knowledge entry or setting for this word; "投诉" comes from the
        // default hand-off words.
        QTest::newRow("hand-off") << "我要投诉"
                                  << "转人工"
                                  << "投诉";
        // Nothing matches this sentence, and with default settings the AI stage reports that it is
        // off, so the default reply answers.
        QTest::newRow("default") << "今天天气"
                                 << "默认回复"
                                 << "AI 回复未开启";
    }
    void testerShowsEveryStage() {
        QFETCH(QString, sentence);
        QFETCH(QString, answeredBy);
        QFETCH(QString, shows);
        RuleDictionary dictionary;
        // The rule matches by containing the keyword: "价格多少" contains "价格", so the rule stage
        // answers that row.
        dictionary.insertOrReplace("价格", {"包含", "十元一件", "", "", ""}, 1, 1);
        RuleMatcher matcher(dictionary);
        // The matcher has to catch up with the rule just inserted before the panel asks it;
        // otherwise the "rule" row could miss.
        QVERIFY(test::waitForCurrentIndex(matcher));
        KnowledgeStore knowledge(dir.filePath("data.db"));
        QVERIFY(knowledge.open().ok());
        // data.db outlives each row, so the first row adds the entry and the later ones find a
        // count of 1. Without this check every row would add the same question again.
        if (knowledge.count() == 0) {
            KnowledgeEntry e;
            e.questions = QStringList{"能开发票吗"};
            e.answer = QStringLiteral("可以开电子发票");
            QVERIFY(knowledge.addEntry(e).ok());
        }
        // The panel is given the addresses of the settings, matcher and knowledge store. They are
        // declared before it and so are destroyed after it.
        const Settings settings = Settings::defaults();
        RuleTesterPanel panel(QStringLiteral("规则测试"), Qt::Vertical);
        panel.setMatcher(&matcher);
        panel.setSettings({&settings, {}, &knowledge});
        panel.sentenceEdit()->setText(sentence);
        // Read straight after the sentence is set, with no button or wait: the panel has to work
        // out its stages as the text changes.
        const QString stages = child<QLabel>(panel, "testStages")->text();
        QVERIFY2(stages.contains(QStringLiteral("由“%1”回答").arg(answeredBy)), qPrintable(stages));
        QVERIFY2(stages.contains(shows), qPrintable(stages));
        QCOMPARE(stages.count(QLatin1Char('\n')), 5); // five stages and the verdict
    }
};

QTEST_MAIN(SmartReplyPageTest)
#include "test_smart_reply_page.moc"
