// The rule editor and the big-emoji picker, driven as a merchant would.

#include "editor_test_support.h"
#include "emoji_picker.h"
#include "picture_import.h"
#include "rule_edit_request.h"
#include "rule_editor.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <unistd.h>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

const QString kNeedKey = QStringLiteral("请输入关键词和选择匹配规则！");
const QString kNeedReply = QStringLiteral("请输入回复内容、图片或表情任意之一！");
const QString kSortRange = QStringLiteral("请输入一个有效值在 1 - 999 之间！");
const QString kDone = QStringLiteral("操作成功");

QString inUse(const QString& keyword) {
    return QStringLiteral("关键词： ") + keyword + QStringLiteral(" 已经存在，请修改后重试！");
}

// The editor's controls by name.
struct Form {
    explicit Form(TruleSeting& e)
        : edKey(e.findChild<QLineEdit*>("edKey")), ComboBox1(e.findChild<QComboBox*>("ComboBox1")),
          edSort(e.findChild<QLineEdit*>("edSort")),
          replyMemo(e.findChild<QPlainTextEdit*>("replyMemo")),
          edImg(e.findChild<QLineEdit*>("edImg")), edEmm(e.findChild<QLineEdit*>("edEmm")),
          Button1(e.findChild<QPushButton*>("Button1")),
          Button2(e.findChild<QPushButton*>("Button2")),
          Button3(e.findChild<QPushButton*>("Button3")),
          btnSave(e.findChild<QPushButton*>("btnSave")),
          btnCancel(e.findChild<QPushButton*>("btnCancel")),
          RadioButton1(e.findChild<QRadioButton*>("RadioButton1")),
          RadioButton2(e.findChild<QRadioButton*>("RadioButton2")),
          RadioButton3(e.findChild<QRadioButton*>("RadioButton3")) {}

    // Types into the fields (digits-only and list-only fields get what their filters pass).
    void type(const QString& key, const QString& sort, const QString& reply) {
        edKey->clear();
        typeText(edKey, key);
        edSort->clear();
        typeText(edSort, sort);
        typeText(replyMemo, reply);
    }
    void save() { QTest::mouseClick(btnSave, Qt::LeftButton); }

    QLineEdit* edKey;
    QComboBox* ComboBox1;
    QLineEdit* edSort;
    QPlainTextEdit* replyMemo;
    QLineEdit* edImg;
    QLineEdit* edEmm;
    QPushButton *Button1, *Button2, *Button3, *btnSave, *btnCancel;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3;
};

void writeJpeg(const QString& path, QColor color = Qt::red) {
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(color);
    QVERIFY(image.save(path, "JPEG"));
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class RuleEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WorkDir> work;

    std::unique_ptr<TruleSeting> openEditor() {
        auto editor = std::make_unique<TruleSeting>(*work->data, work->dictionary);
        editor->show();
        return editor;
    }

private slots:
    void initTestCase() { initEditorResources(); }
    void init() {
        ruleEditRequest() = RuleEditRequest();
        work = std::make_unique<WorkDir>();
    }
    void cleanup() { work.reset(); }

    void controlsStandWhereTheFormPutsThem() {
        auto editor = openEditor();
        Form f(*editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("规则"));
        QCOMPARE(editor->size(), QSize(623, 550));
        QCOMPARE(f.edKey->geometry(), QRect(70, 17, 539, 27));
        QCOMPARE(f.Button1->geometry(), QRect(591, 18, 17, 25));
        QCOMPARE(f.ComboBox1->geometry(), QRect(70, 89, 107, 27));
        QCOMPARE(f.edSort->geometry(), QRect(286, 89, 43, 27));
        QCOMPARE(f.replyMemo->geometry(), QRect(16, 165, 593, 188));
        QCOMPARE(f.edImg->geometry(), QRect(70, 359, 147, 27));
        QCOMPARE(f.Button2->geometry(), QRect(223, 359, 75, 27));
        QCOMPARE(f.edEmm->geometry(), QRect(375, 359, 147, 27));
        QCOMPARE(f.Button3->geometry(), QRect(528, 359, 75, 27));
        QCOMPARE(editor->findChild<QGroupBox*>("GroupBox1")->geometry(), QRect(7, 387, 608, 66));
        QCOMPARE(f.RadioButton2->pos(), QPoint(95, 32));
        QCOMPARE(f.btnSave->geometry(), QRect(182, 496, 123, 46));
        QCOMPARE(f.btnCancel->geometry(), QRect(317, 496, 123, 46));
        // New mode.
        QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("包含"));
        QCOMPARE(f.edSort->text(), QStringLiteral("100"));
        QVERIFY(f.edKey->text().isEmpty());
        QVERIFY(f.RadioButton1->isChecked());
    }

    void tabOrder() {
        auto editor = openEditor();
        Form f(*editor);
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        f.edKey->setFocus();
        const QList<QWidget*> expected{f.ComboBox1, f.edSort,  f.replyMemo,   f.btnSave,
                                       f.btnCancel, f.Button1, f.edImg,       f.Button2,
                                       f.edEmm,     f.Button3, f.RadioButton1};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            QVERIFY2(focus == next || focus->parentWidget() == next,
                     qPrintable(focus->objectName() + " instead of " + next->objectName()));
        }
    }

    void keyFilters() {
        auto editor = openEditor();
        Form f(*editor);
        f.edSort->clear();
        typeText(f.edSort, "1a2-3 .");
        QCOMPARE(f.edSort->text(), QStringLiteral("123"));
        QTest::keyClick(f.edSort, Qt::Key_Backspace);
        QCOMPARE(f.edSort->text(), QStringLiteral("12"));
        QApplication::clipboard()->setText("abc");
        QTest::keyClick(f.edSort, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.edSort->text(), QStringLiteral("12"));

        // The match type is chosen from the list, never typed.
        QLineEdit* typeEdit = f.ComboBox1->lineEdit();
        typeText(typeEdit, "abc精");
        QTest::keyClick(typeEdit, Qt::Key_Backspace);
        QTest::keyClick(typeEdit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("包含"));
        QTest::keyClick(typeEdit, Qt::Key_Down);
        QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("精准"));

        typeText(f.edKey, "价格");
        QTest::mouseClick(f.Button1, Qt::LeftButton);
        typeText(f.edKey, "多少");
        QCOMPARE(f.edKey->text(), QStringLiteral("价格#多少"));
    }

    void refusals_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sort"); // as pasted: not filtered
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("emm");
        QTest::addColumn<QString>("message");
        QTest::newRow("no keyword") << ""
                                    << "100"
                                    << "r"
                                    << "" << kNeedKey;
        QTest::newRow("blank keyword") << "   "
                                       << "100"
                                       << "r"
                                       << "" << kNeedKey;
        QTest::newRow("no sort") << "k"
                                 << ""
                                 << "r"
                                 << "" << kNeedKey;
        QTest::newRow("blank sort") << "k"
                                    << "  "
                                    << "r"
                                    << "" << kNeedKey;
        QTest::newRow("nothing to answer") << "k"
                                           << "100"
                                           << " \n "
                                           << " " << kNeedReply;
        QTest::newRow("sort 0") << "k"
                                << "0"
                                << "r"
                                << "" << kSortRange;
        QTest::newRow("sort 1000") << "k"
                                   << "1000"
                                   << "r"
                                   << "" << kSortRange;
        QTest::newRow("sort not a number") << "k"
                                           << "abc"
                                           << "r"
                                           << "" << kSortRange;
        QTest::newRow("sort with a point") << "k"
                                           << "1.5"
                                           << "r"
                                           << "" << kSortRange;
        QTest::newRow("sort too long") << "k"
                                       << "99999999999"
                                       << "r"
                                       << "" << kSortRange;
        QTest::newRow("sort negative") << "k"
                                       << "-5"
                                       << "r"
                                       << "" << kSortRange;
    }
    void refusals() {
        QFETCH(QString, key);
        QFETCH(QString, sort);
        QFETCH(QString, reply);
        QFETCH(QString, emm);
        QFETCH(QString, message);
        work->addRule("包含", "别的", "x", 5);
        auto editor = openEditor();
        Form f(*editor);
        f.edKey->setText(key);
        f.edSort->setText(sort);
        f.replyMemo->setPlainText(reply);
        f.edEmm->setText(emm);
        f.save();
        QCOMPARE(shownTexts(), QStringList{message});
        QCOMPARE(work->rows().size(), 1);
        QCOMPARE(work->dictionary.size(), 1);
        QVERIFY(editor->isVisible());
        QCOMPARE(f.edKey->text(), key);
        QCOMPARE(f.edSort->text(), sort);
    }

    void sortBoundsAndStoredType_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("999") << "999" << 999;
        QTest::newRow("leading zeros") << "007" << 7;
    }
    void sortBoundsAndStoredType() {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        auto editor = openEditor();
        Form f(*editor);
        f.type("价格", typed, "十元");
        f.save();
        QCOMPARE(shownTexts(), QStringList{kDone});
        const auto rows = work->rows();
        QCOMPARE(rows.size(), 1);
        // The quoted literal '100' in an INTEGER column is stored as the integer 100.
        QCOMPARE(rows[0].sortType, QStringLiteral("integer"));
        QCOMPARE(rows[0].sort.toInt(), stored);
        QCOMPARE(rows[0].sActionType, QStringLiteral("text")); // '' and not NULL
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(rows[0].sTime)
                    .hasMatch());
        const auto entries = work->dictionary.entriesInPriorityOrder();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0]->sort, stored);
        QCOMPARE(entries[0]->id, rows[0].id);
    }

    // Bound values store exactly what the statement with quoted literals would have stored.
    void storesWhatQuotedLiteralsWould() {
        auto editor = openEditor();
        Form f(*editor);
        f.edKey->insert("it's 100%");
        f.edSort->setText("007");
        f.replyMemo->setPlainText("a'b\nc");
        f.save();
        QCOMPARE(shownTexts(), QStringList{kDone});
        const qint64 saved = work->rows().constFirst().id;
        auto quoted = [](QString v) { return "'" + v.replace("'", "''") + "'"; };
        QSqlQuery q(work->data->FDConnection1());
        QVERIFY(q.exec("Insert into rules(sType,sKey,sReply,sReplyImg,sort,bigEmm,sAction,sTime) "
                       "values(" +
                       QStringList{quoted("包含"), quoted("it's 100%!"), quoted("a'b\\nc"),
                                   quoted(""), quoted("007"), quoted(""), quoted(""), quoted("t")}
                           .join(',') +
                       ")"));
        const qint64 literal = q.lastInsertId().toLongLong();
        const QString columns = "sType,sReply,sReplyImg,sort,bigEmm,sAction";
        auto typed = [&](qint64 id) {
            QSqlQuery r(work->data->FDConnection1());
            r.prepare("select " + columns +
                      ",typeof(sType),typeof(sReply),typeof(sReplyImg),"
                      "typeof(sort),typeof(bigEmm),typeof(sAction) from rules where id=?");
            r.addBindValue(id);
            r.exec();
            r.next();
            QStringList values;
            for (int i = 0; i < 12; ++i)
                values << r.value(i).toString();
            return values;
        };
        QCOMPARE(typed(saved), typed(literal));
    }

    void duplicateKeywords_data() {
        QTest::addColumn<QStringList>("storedKeys");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: saved
        QTest::newRow("part of a stored keyword") << QStringList{"价格"} << "价" << inUse("价");
        QTest::newRow("a second part is stored") << QStringList{"a#b"} << "b#c" << inUse("b");
        QTest::newRow("trailing # with rules") << QStringList{"x"} << "q#" << inUse("");
        QTest::newRow("trailing # without rules") << QStringList{} << "q#" << QString();
        QTest::newRow("longer than the stored one") << QStringList{"价"} << "价格" << QString();
        QTest::newRow("ASCII case ignored") << QStringList{"ABC"} << "abc" << inUse("abc");
        QTest::newRow("quote bound, not spliced") << QStringList{"it's"} << "'" << inUse("'");
        QTest::newRow("no hit across rules")
            << QStringList{"红色", "蓝色"} << "绿色#黄色" << QString();
        QTest::newRow("first hit wins") << QStringList{"红色", "蓝色"} << "绿#蓝#红" << inUse("蓝");
    }
    void duplicateKeywords() {
        QFETCH(QStringList, storedKeys);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        for (const QString& key : storedKeys)
            work->addRule("包含", key, "旧", 5);
        auto editor = openEditor();
        Form f(*editor);
        f.edKey->setText(typed); // the "#" button and typing give the same text
        f.replyMemo->setPlainText("新的回复");
        f.save();
        if (message.isEmpty()) {
            QCOMPARE(shownTexts(), QStringList{kDone});
            QCOMPARE(work->rows().size(), storedKeys.size() + 1);
            QVERIFY(work->dictionary.contains(typed.trimmed()));
            return;
        }
        QCOMPARE(shownTexts(), QStringList{message});
        QCOMPARE(work->rows().size(), storedKeys.size());
        QCOMPARE(work->dictionary.size(), storedKeys.size());
        QCOMPARE(f.edKey->text(), typed);
        QCOMPARE(f.replyMemo->toPlainText(), QStringLiteral("新的回复"));
        // The rule list is left with every rule.
        QCOMPARE(work->data->FDQuery1().recordCount(), storedKeys.size());
    }

    void isAlredyInReportsTheFirstPartInUse() {
        work->addRule("包含", "退货#退款", "r", 5);
        auto editor = openEditor();
        auto check = [&](const QString& typed) {
            const std::optional<QString> hit = editor->isAlredyIn(typed);
            return hit ? *hit : QStringLiteral("<none>");
        };
        QCOMPARE(check("发货"), QStringLiteral("<none>"));
        QCOMPARE(check("退"), QStringLiteral("退"));
        QCOMPARE(check("发#款"), QStringLiteral("款"));
        QCOMPARE(check("发##款"), QString());      // the empty part is in every rule
        QCOMPARE(check("%"), QStringLiteral("%")); // a LIKE wildcard
        QCOMPARE(check("\\"), QStringLiteral("<none>"));
    }

    void newModeStaysOpenForTheNextRule() {
        auto editor = openEditor();
        Form f(*editor);
        QTest::keyClick(f.ComboBox1->lineEdit(), Qt::Key_Down); // 精准
        f.type(" 价格 ", "300", "十元");
        f.edEmm->setText("3");
        QTest::mouseClick(f.RadioButton3, Qt::LeftButton);
        f.save();
        QCOMPARE(shownTexts(), QStringList{kDone});
        QVERIFY(editor->isVisible());
        auto rows = work->rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].sType, QStringLiteral("精准"));
        QCOMPARE(rows[0].sKey, QStringLiteral("价格"));
        QCOMPARE(rows[0].sAction, QStringLiteral("转移"));
        QCOMPARE(rows[0].bigEmm, QStringLiteral("3"));
        QCOMPARE(work->dictionary.value("价格"), QStringLiteral("精准###十元######3###转移"));
        // Ready for the next rule; the emoji and the action stay.
        QVERIFY(f.edKey->text().isEmpty());
        QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("包含"));
        QCOMPARE(f.edSort->text(), QStringLiteral("100"));
        QVERIFY(f.replyMemo->toPlainText().isEmpty());
        QVERIFY(f.edImg->text().isEmpty());
        QCOMPARE(f.edEmm->text(), QStringLiteral("3"));
        QVERIFY(f.RadioButton3->isChecked());
        QCOMPARE(ruleEditRequest().id, QStringLiteral("0"));

        f.type("发货", "100", "今天发");
        f.save();
        rows = work->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].sKey, QStringLiteral("发货"));
        QCOMPARE(rows[1].sort.toInt(), 100);
        QCOMPARE(work->dictionary.size(), 2);
        // After an insert the rule list shows every rule in stored order.
        RuleQuery& query = work->data->FDQuery1();
        QCOMPARE(query.recordCount(), 2);
        QCOMPARE(query.row(0).sKey, QStringLiteral("价格"));

        QTest::mouseClick(f.btnCancel, Qt::LeftButton);
        QVERIFY(!editor->isVisible());
    }

    void changeModeLoadsSavesAndCloses() {
        work->addRule("包含", "低价", "x", 900);
        const qint64 id = work->addRule("精准", "价格", "第一行\\n第二行", 50, "收藏", "7");
        work->addRule("包含", "高价", "y", 1);
        RuleEditRequest& request = ruleEditRequest();
        request.id = QString::number(id);
        request.sType = "精准";
        request.sKey = "价格";
        request.sReply = "第一行\\n第二行";
        request.sort = "50";
        request.sReplyImg = "";
        request.bigEmm = "7";
        request.sAction = "收藏";
        auto editor = openEditor();
        Form f(*editor);
        QCOMPARE(f.edKey->text(), QStringLiteral("价格"));
        QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("精准"));
        QCOMPARE(f.edSort->text(), QStringLiteral("50"));
        QCOMPARE(f.replyMemo->toPlainText(), QStringLiteral("第一行\n第二行"));
        QCOMPARE(f.edEmm->text(), QStringLiteral("7"));
        QVERIFY(f.RadioButton2->isChecked());

        f.edKey->clear();
        typeText(f.edKey, "低价"); // another rule's keyword: no check when changing
        f.edSort->clear();
        typeText(f.edSort, "60");
        QTest::keyClick(f.replyMemo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(f.replyMemo, Qt::Key_Return);
        typeText(f.replyMemo, "第三行");
        QTest::mouseClick(f.RadioButton1, Qt::LeftButton);
        f.save();

        QCOMPARE(shownTexts(), QStringList{kDone});
        QVERIFY(!editor->isVisible());
        QCOMPARE(editor->result(), int(QDialog::Accepted));
        const auto rows = work->rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1].id, id);
        QCOMPARE(rows[1].sKey, QStringLiteral("低价"));
        QCOMPARE(rows[1].sReply, QStringLiteral("第一行\\n第二行\\n第三行"));
        QCOMPARE(rows[1].sort.toInt(), 60);
        QCOMPARE(rows[1].sortType, QStringLiteral("integer"));
        QCOMPARE(rows[1].sAction, QStringLiteral(""));
        QCOMPARE(rows[1].sTime, QStringLiteral("2020-01-02 03:04:05")); // unchanged
        QVERIFY(!work->dictionary.contains("价格"));
        QCOMPARE(work->dictionary.value("低价"),
                 QStringLiteral("精准###第一行\\n第二行\\n第三行######7###"));
        // The request is reset; emoji and action are kept.
        QCOMPARE(request.id, QStringLiteral("0"));
        QCOMPARE(request.sType, QStringLiteral("包含"));
        QCOMPARE(request.sort, QStringLiteral("100"));
        QVERIFY(request.sKey.isEmpty() && request.sReply.isEmpty());
        QCOMPARE(request.bigEmm, QStringLiteral("7"));
        QCOMPARE(request.sAction, QStringLiteral("收藏"));
        // After a change the rule list shows every rule by sort, highest first.
        RuleQuery& query = work->data->FDQuery1();
        QCOMPARE(query.recordCount(), 3);
        QCOMPARE(query.row(0).sKey, QStringLiteral("低价"));
        QCOMPARE(query.row(1).sKey, QStringLiteral("低价"));
        QCOMPARE(query.row(1).sort, 60);
    }

    void storedTypeOutsideTheListIsKept() {
        const qint64 id = work->addRule("模糊", "k", "r", 5);
        ruleEditRequest().id = QString::number(id);
        ruleEditRequest().sType = "模糊";
        ruleEditRequest().sKey = "k";
        ruleEditRequest().sReply = "r";
        ruleEditRequest().sort = "5";
        auto editor = openEditor();
        Form f(*editor);
        QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("模糊"));
        f.save();
        QCOMPARE(work->rows()[0].sType, QStringLiteral("模糊"));
    }

    void cancelWritesNothingAndResetsTheRequest() {
        const qint64 id = work->addRule("包含", "k", "r", 5);
        ruleEditRequest().id = QString::number(id);
        ruleEditRequest().sKey = "k";
        auto editor = openEditor();
        Form f(*editor);
        f.edKey->setText("changed");
        QTest::mouseClick(f.btnCancel, Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        QCOMPARE(work->rows()[0].sKey, QStringLiteral("k"));
        QCOMPARE(ruleEditRequest().id, QStringLiteral("0"));
        QVERIFY(ruleEditRequest().sKey.isEmpty());
    }

    // Texts reach the table and the dictionary exactly as typed, whatever they hold.
    void awkwardTextsStoredExactly_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reply");
        QTest::newRow("quotes") << "it's \"ok\""
                                << "'); DROP TABLE rules; --";
        QTest::newRow("percent and underscore") << "100%_off"
                                                << "50% 的_折扣";
        QTest::newRow("backslashes") << "C:\\path\\x"
                                     << "a\\b\\\\c\\";
        QTest::newRow("emoji") << "笑😀脸"
                               << "👍 好的 🎉";
        QTest::newRow("no-break space") << "a\u00a0b"
                                        << "x\u00a0y";
        QTest::newRow("10000 characters")
            << QString(10000, QChar(u'键')) << QString(10000, QChar(u'回'));
    }
    void awkwardTextsStoredExactly() {
        QFETCH(QString, key);
        QFETCH(QString, reply);
        auto editor = openEditor();
        Form f(*editor);
        f.edKey->insert(key); // pasted
        f.replyMemo->insertPlainText(reply);
        f.save();
        QCOMPARE(shownTexts(), QStringList{kDone});
        const auto rows = work->rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].sKey, key);
        QCOMPARE(rows[0].sReply, reply);
        QCOMPARE(RuleDictionary::splitValue(work->dictionary.value(key)).sReply, reply);
        // ... and come back unchanged when the rule is opened for a change.
        ruleEditRequest().id = QString::number(rows[0].id);
        ruleEditRequest().sKey = rows[0].sKey;
        ruleEditRequest().sReply = rows[0].sReply;
        auto again = openEditor();
        Form g(*again);
        QCOMPARE(g.edKey->text(), key);
        QCOMPARE(g.replyMemo->toPlainText().size(), reply.size());
    }

    void pictureImport() {
        const QString outside = work->path("outside.jpg");
        writeJpeg(outside);
        QDir(work->path()).mkdir("img");
        writeJpeg(work->path("img/kept.jpg"), Qt::blue);

        auto editor = openEditor();
        Form f(*editor);
        f.type("图1", "100", "");
        f.edImg->setText("  " + outside + " ");
        f.save();
        f.type("图2", "100", "");
        f.edImg->setText("kept.jpg");
        f.save();
        f.type("图3", "100", "");
        f.edImg->setText(work->path("missing.jpg"));
        f.save();
        QCOMPARE(shownTexts(), (QStringList{kDone, kDone, kDone}));

        const auto rows = work->rows();
        QCOMPARE(rows.size(), 3);
        QVERIFY2(QRegularExpression("^\\d{14}\\.jpg$").match(rows[0].sReplyImg).hasMatch(),
                 qPrintable(rows[0].sReplyImg));
        QCOMPARE(contents(work->path("img/" + rows[0].sReplyImg)), contents(outside));
        QCOMPARE(rows[1].sReplyImg, QStringLiteral("kept.jpg"));
        QCOMPARE(rows[2].sReplyImg, work->path("missing.jpg"));
        QCOMPARE(QDir(work->path("img")).entryList(QDir::Files).size(), 2);
        QCOMPARE(RuleDictionary::splitValue(work->dictionary.value("图1")).sReplyImg,
                 rows[0].sReplyImg);
    }

    void pictureThatCannotBeTaken_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("not a JPEG") << "png";
        QTest::newRow("text file named .jpg") << "text";
        QTest::newRow("img is no folder") << "img file";
        QTest::newRow("img is read-only") << "img read-only";
        QTest::newRow("disk full") << "full";
    }
    void pictureThatCannotBeTaken() {
        QFETCH(QString, situation);
        const QString source = work->path("source.jpg");
        if (situation == "png") {
            QImage image(20, 20, QImage::Format_RGB32);
            image.fill(Qt::green);
            QVERIFY(image.save(source, "PNG"));
        } else if (situation == "text") {
            QFile t(source);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("not a picture");
        } else {
            QImage noise(400, 400, QImage::Format_RGB32);
            for (int y = 0; y < 400; ++y)
                for (int x = 0; x < 400; ++x)
                    noise.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
            QVERIFY(noise.save(source, "JPEG", 100));
        }
        if (situation == "img file") {
            QFile blocker(work->path("img"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (situation == "img read-only") {
            // Permissions do not hold root back; a folder of /proc takes no new files at all.
            if (geteuid() == 0) {
                QVERIFY(QFile::link("/proc/self/fdinfo", work->path("img")));
            } else {
                QVERIFY(QDir(work->path()).mkdir("img"));
                QVERIFY(
                    QFile::setPermissions(work->path("img"), QFile::ReadOwner | QFile::ExeOwner));
            }
        } else {
            QVERIFY(QDir(work->path()).mkdir("img"));
        }

        auto editor = openEditor();
        Form f(*editor);
        f.type("图片", "100", "");
        f.edImg->setText(source);
        {
            std::unique_ptr<FileSizeLimit> full;
            if (situation == "full")
                full = std::make_unique<FileSizeLimit>(1024);
            f.save();
        }
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY(MessageBox::shown()[0].text.contains(situation == "png" || situation == "text"
                                                         ? QStringLiteral("不是有效的 JPG 图片")
                                                         : QStringLiteral("规则未保存")));
        QVERIFY(work->rows().isEmpty());
        QCOMPARE(work->dictionary.size(), 0);
        QCOMPARE(f.edImg->text(), source);
        if (situation != "img file" && situation != "img read-only")
            QVERIFY(QDir(work->path("img")).entryList(QDir::Files).isEmpty());
        if (situation == "img read-only" && geteuid() != 0)
            QFile::setPermissions(work->path("img"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void importNeverOverwritesAnotherPicture() {
        const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9));
        QDir dir(work->path());
        dir.mkdir("img");
        writeJpeg(work->path("img/20240506070809.jpg"), Qt::blue);
        writeJpeg(work->path("new.jpg"));
        const PictureImport result = importPicture(work->path("new.jpg"), dir, now);
        QVERIFY(result.ok());
        QCOMPARE(result.name, QStringLiteral("20240506070810.jpg"));
        QCOMPARE(contents(work->path("img/20240506070810.jpg")), contents(work->path("new.jpg")));
        QVERIFY(contents(work->path("img/20240506070809.jpg")) != contents(work->path("new.jpg")));
        // Nothing chosen, nothing copied.
        const PictureImport none = importPicture("", dir, now);
        QVERIFY(none.ok() && none.name.isEmpty() && none.copiedTo.isEmpty());
    }

    void pictureDialogFillsOrClearsTheField() {
        const QString picture = work->path("chosen.jpg");
        writeJpeg(picture);
        auto editor = openEditor();
        Form f(*editor);
        whenModal<QFileDialog>([&](QFileDialog* dialog) {
            QVERIFY(dialog->nameFilters().constFirst().startsWith(QStringLiteral("图片(*.JPG)")));
            dialog->selectFile(picture);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QTest::mouseClick(f.Button2, Qt::LeftButton);
        QCOMPARE(f.edImg->text(), picture);
        whenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
        QTest::mouseClick(f.Button2, Qt::LeftButton);
        QVERIFY(f.edImg->text().isEmpty());
    }

    void emojiIndexTable_data() {
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("index");
        for (int i = 1; i <= 14; ++i)
            QTest::addRow("Image%d", i) << i << QString::number(i - 1);
        QTest::newRow("Image15") << 15 << "15";
    }
    void emojiIndexTable() {
        QFETCH(int, image);
        QFETCH(QString, index);
        QCOMPARE(TemmF::indexOfImage(image), index);
        auto editor = openEditor();
        Form f(*editor);
        f.edEmm->setText("old");
        whenModal<TemmF>([image](TemmF* picker) {
            auto* picture = picker->findChild<QLabel*>(QStringLiteral("Image%1").arg(image));
            QVERIFY(picture);
            QTest::mouseClick(picture, Qt::LeftButton);
        });
        QTest::mouseClick(f.Button3, Qt::LeftButton);
        QCOMPARE(f.edEmm->text(), index);
    }

    void pickerCloseButtonChangesNothing() {
        auto editor = openEditor();
        Form f(*editor);
        f.edEmm->setText("4");
        whenModal<TemmF>([](TemmF* picker) {
            QTest::mouseClick(picker->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
        });
        QTest::mouseClick(f.Button3, Qt::LeftButton);
        QCOMPARE(f.edEmm->text(), QStringLiteral("4"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void pickerLayoutAndPlace() {
        const QPoint point(500, 200);
        TemmF picker(point);
        QVERIFY(picker.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(picker.windowTitle(), QStringLiteral("表情选择"));
        QCOMPARE(picker.size(), QSize(401, 262));
        QCOMPARE(picker.pos(), QPoint(300, 210));
        for (int n = 1; n <= 15; ++n) {
            auto* picture = picker.findChild<QLabel*>(QStringLiteral("Image%1").arg(n));
            QVERIFY(picture);
            QCOMPARE(picture->geometry(), QRect((n - 1) % 5 * 80, (n - 1) / 5 * 80, 81, 81));
            QVERIFY(picture->hasScaledContents());
            QCOMPARE(TemmF::pictureOfImage(n), QStringLiteral(":/emoji/%1.png").arg(n - 1));
        }
        QCOMPARE(picker.findChild<QPushButton*>("btnClose")->geometry(), QRect(0, 237, 401, 25));
    }
};

QTEST_MAIN(RuleEditorTest)
#include "test_rule_editor.moc"
