// The rule editor and the big-emoji picker, driven as a merchant would.

#include "editor_test_support.h"
#include "emoji_field.h"
#include "emoji_picker.h"
#include "picture_import.h"
#include "reply_notation.h"
#include "rule_editor.h"
#include "rule_grid_model.h"
#include "rule_library_page.h"
#include "rule_tester_panel.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <unistd.h>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// The tests compare these texts whole with what the editor showed, so wording, spacing and
// full-width punctuation all count. An edited message in the editor has to be edited here too.
const QString kNeedKey = QStringLiteral("请输入关键词和选择匹配规则！");
// Shown when the keyword and the priority are filled in but reply text, picture and emoji are all
// empty; a reply of spaces and line breaks counts as empty.
const QString kNeedReply = QStringLiteral("请输入回复内容、图片或表情任意之一！");
// Both ends are allowed: 1 and 999 save, while 0 and 1000 get this message.
const QString kSortRange = QStringLiteral("请输入一个有效值在 1 - 999 之间！");
const QString kDone = QStringLiteral("操作成功");
const QString kEmptyKeyword =
    QStringLiteral("关键词中有空的关键词：开头和结尾不要加“#”，两个关键词之间只用一个“#”！");

// The keyword named is the single part between "#" signs that is taken, not the whole field:
// typing "b#c" against a stored "a#b" gives inUse("b").
QString inUse(const QString& keyword) {
    return QStringLiteral("关键词： ") + keyword + QStringLiteral(" 已经存在，请修改后重试！");
}

// The editor's controls by name.
struct Form {
    // Looks up each control by object name. findChild returns null when no child has that name and
    // type, so a control renamed in the dialog shows up here as a null pointer and crashes the
    // first test that uses it.
    explicit Form(RuleEditorDialog& e)
        : keywords(e.findChild<QLineEdit*>("keywords")),
          matchType(e.findChild<QComboBox*>("matchType")),
          priority(e.findChild<QLineEdit*>("priority")),
          replyText(e.findChild<QPlainTextEdit*>("replyText")),
          picture(e.findChild<QLineEdit*>("picture")), emoji(e.findChild<EmojiField*>("emoji")),
          separatorButton(e.findChild<QPushButton*>("separatorButton")),
          pictureButton(e.findChild<QPushButton*>("pictureButton")),
          emojiButton(e.findChild<QPushButton*>("emojiButton")),
          saveButton(e.findChild<QPushButton*>("saveButton")),
          cancelButton(e.findChild<QPushButton*>("cancelButton")),
          plainReply(e.findChild<QRadioButton*>("plainReply")),
          replyAndMark(e.findChild<QRadioButton*>("replyAndMark")),
          replyAndTransfer(e.findChild<QRadioButton*>("replyAndTransfer")) {}

    // Types into the fields (digits-only and list-only fields get what their filters pass).
    void type(const QString& key, const QString& sort, const QString& reply) {
        // The keyword and priority fields are emptied first, because a new form already holds the
        // priority 100. The reply box is not emptied: the text is added to what is there, so call
        // this on a new form or on one that a save has just cleared.
        keywords->clear();
        typeText(keywords, key);
        priority->clear();
        typeText(priority, sort);
        typeText(replyText, reply);
    }
    // A real mouse click, so the test goes through the button's own wiring. The outcome is then
    // read from the recorded messages, the table and the dictionary.
    void save() { QTest::mouseClick(saveButton, Qt::LeftButton); }

    // Borrowed pointers: the dialog owns its controls, so a Form must not be used after its dialog
    // is gone.
    QLineEdit* keywords;
    QComboBox* matchType;
    QLineEdit* priority;
    QPlainTextEdit* replyText;
    QLineEdit* picture;
    EmojiField* emoji;
    QPushButton *separatorButton, *pictureButton, *emojiButton, *saveButton, *cancelButton;
    QRadioButton *plainReply, *replyAndMark, *replyAndTransfer;
};

// QVERIFY in a helper returns from the helper only, so a failed write is recorded as a failure but
// the calling test carries on. The colour lets a test tell two pictures apart by their bytes.
void writeJpeg(const QString& path, QColor color = Qt::red) {
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(color);
    QVERIFY(image.save(path, "JPEG"));
}

// A file that cannot be opened gives the same empty array as an empty file, so at least one side
// of a comparison should be a file the test is known to have written.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Two shops open, as the window offers them.
const ShopChoices kTwoShops{{"main", "一店"}, {"shop2", "二店"}};

// Goes straight to the store, past the editor's checks, and takes the shop's id rather than its
// title. An empty shop makes a rule for all shops. The result is the new rule's id, with which a
// test can read the rule back.
qint64 addShopRule(RuleStore& store, const QString& keywords, const QString& reply,
                   const QString& shop, int priority = 50) {
    Rule rule;
    rule.matchType = QStringLiteral("包含");
    rule.keywords = keywords;
    rule.replyText = reply;
    rule.priority = priority;
    rule.shop = shop;
    return store.addRule(rule);
}

} // namespace

// Every test gets its own work folder and rule store, opens the dialog on them, drives it with
// clicks and keys, and then checks three places that have to agree: the messages shown, the rows
// in the table and the in-memory dictionary. Dialogs are locals of the test, so they are gone
// before cleanup() drops the store they refer to.
class RuleEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WorkDir> work;

    // Without a rule the editor opens for new rules and stays open after a save; with one it opens
    // to change that rule and closes after a save. It is shown with show() and not exec(), so the
    // test keeps control and can click while the dialog is up.
    std::unique_ptr<RuleEditorDialog> openEditor(std::optional<Rule> rule = std::nullopt) {
        auto editor = std::make_unique<RuleEditorDialog>(*work->data, std::move(rule));
        editor->show();
        return editor;
    }

private slots:
    void initTestCase() { initEditorResources(); }
    // Qt Test calls init() and cleanup() around each test function and around each data row, so
    // rows of a table cannot see one another's rules or pictures.
    void init() { work = std::make_unique<WorkDir>(); }
    void cleanup() { work.reset(); }

    // Geometry is given relative to the parent widget. That is why the radio button inside the
    // action group has a small position of its own while the other numbers are places in the
    // dialog.
    void controlsStandWhereTheFormPutsThem() {
        auto editor = openEditor();
        Form f(*editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("规则"));
        // The form keeps its place; the picture preview and the rule tester stand to its right.
        QCOMPARE(editor->size(), QSize(935, 550));
        // The field spans x 70 to 608 and the "#" button 591 to 607, so the button lies on top of
        // the field's right end. Moving one means moving the other.
        QCOMPARE(f.keywords->geometry(), QRect(70, 17, 539, 27));
        QCOMPARE(f.separatorButton->geometry(), QRect(591, 18, 17, 25));
        QCOMPARE(f.matchType->geometry(), QRect(70, 89, 107, 27));
        QCOMPARE(f.priority->geometry(), QRect(286, 89, 43, 27));
        QCOMPARE(f.replyText->geometry(), QRect(16, 165, 593, 188));
        QCOMPARE(f.picture->geometry(), QRect(70, 359, 147, 27));
        QCOMPARE(f.pictureButton->geometry(), QRect(223, 359, 75, 27));
        QCOMPARE(f.emoji->geometry(), QRect(375, 359, 147, 27));
        QCOMPARE(f.emojiButton->geometry(), QRect(528, 359, 75, 27));
        QCOMPARE(editor->findChild<QGroupBox*>("actionGroup")->geometry(), QRect(7, 387, 608, 66));
        QCOMPARE(f.replyAndMark->pos(), QPoint(95, 32));
        QCOMPARE(f.saveButton->geometry(), QRect(182, 496, 123, 46));
        QCOMPARE(f.cancelButton->geometry(), QRect(317, 496, 123, 46));
        // New mode.
        QCOMPARE(f.matchType->currentText(), QStringLiteral("包含"));
        // A new rule starts at priority 100, so a test that leaves this field alone saves with
        // 100.
        QCOMPARE(f.priority->text(), QStringLiteral("100"));
        QVERIFY(f.keywords->text().isEmpty());
        QVERIFY(f.plainReply->isChecked());
    }

    void tabOrder() {
        auto editor = openEditor();
        Form f(*editor);
        // Key focus exists only in an active window. Without this wait focusWidget() could be null
        // and the first Tab would have no receiver.
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        f.keywords->setFocus();
        // The order follows the work, not the layout: the fields a plain text rule needs come
        // first, then save and cancel, and only then the "#" button, picture, emoji and action.
        const QList<QWidget*> expected{f.matchType,   f.priority,      f.replyText,
                                       f.saveButton,  f.cancelButton,  f.separatorButton,
                                       f.picture,     f.pictureButton, f.emoji,
                                       f.emojiButton, f.plainReply};
        // Each Tab goes to whichever widget has the focus now, so one wrong step fails at once.
        // The parent is accepted too, since a compound control such as the editable combo box may
        // give the focus to an inner child. The step from the reply box to the save button also
        // shows that Tab leaves the box instead of being typed into it.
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
        f.priority->clear();
        // Only the digits get through: of "1a2-3 ." the field keeps 1, 2 and 3. Backspace must
        // still work, which the next step checks.
        typeText(f.priority, "1a2-3 .");
        QCOMPARE(f.priority->text(), QStringLiteral("123"));
        QTest::keyClick(f.priority, Qt::Key_Backspace);
        QCOMPARE(f.priority->text(), QStringLiteral("12"));
        // Pasting by keyboard is held to the same rule as typing. setText() goes round this
        // filter, and the refusal tests use that to reach the checks made on saving.
        QApplication::clipboard()->setText("abc");
        QTest::keyClick(f.priority, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.priority->text(), QStringLiteral("12"));

        // The match type is chosen from the list, never typed.
        QLineEdit* typeEdit = f.matchType->lineEdit();
        // The combo box has a line edit, so it could be typed into. Letters, Backspace and a paste
        // must all leave the chosen type as it was, and only moving through the list, here with
        // the Down key, changes it.
        typeText(typeEdit, "abc精");
        QTest::keyClick(typeEdit, Qt::Key_Backspace);
        QTest::keyClick(typeEdit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.matchType->currentText(), QStringLiteral("包含"));
        QTest::keyClick(typeEdit, Qt::Key_Down);
        QCOMPARE(f.matchType->currentText(), QStringLiteral("精准"));

        typeText(f.keywords, "价格");
        // The button puts "#" into the keyword field and leaves it ready for more typing, so the
        // next word lands after the sign: "价格", then "#", then "多少".
        QTest::mouseClick(f.separatorButton, Qt::LeftButton);
        typeText(f.keywords, "多少");
        QCOMPARE(f.keywords->text(), QStringLiteral("价格#多少"));
    }

    void refusals_data() {
        QTest::addColumn<QString>("key");
        // The values are set directly, so they can be ones the key filter would never let through,
        // such as "abc" or "-5". Saving has to check them again by itself.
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
        // An empty or blank priority gets the "fill in" message and not the range message: whether
        // something is there is decided before whether it is a valid number.
        QTest::newRow("no sort") << "k"
                                 << ""
                                 << "r"
                                 << "" << kNeedKey;
        QTest::newRow("blank sort") << "k"
                                    << "  "
                                    << "r"
                                    << "" << kNeedKey;
        // Spaces and line breaks alone do not count as a reply. With no picture and no emoji
        // either, the rule would have nothing to send.
        QTest::newRow("nothing to answer") << "k"
                                           << "100"
                                           << " \n "
                                           << "" << kNeedReply;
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
        // The value is refused and not rounded to 1 or 2.
        QTest::newRow("sort with a point") << "k"
                                           << "1.5"
                                           << "r"
                                           << "" << kSortRange;
        // Eleven digits do not fit a 32-bit int. The failed conversion has to end in the range
        // message and not in a wrapped or zero value being stored.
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
        // One unrelated rule is stored first, so the counts of 1 below show both that the refused
        // rule was not added and that the existing one was not touched.
        work->addRule("包含", "别的", "x", 5);
        auto editor = openEditor();
        Form f(*editor);
        f.keywords->setText(key);
        f.priority->setText(sort);
        f.replyText->setPlainText(reply);
        // Choosing the empty index means "no emoji" and is accepted, unlike an index the picker
        // does not offer.
        QVERIFY(f.emoji->choose(emm));
        f.save();
        // Exactly one message: saving stops at the first problem and does not list the rest.
        QCOMPARE(shownTexts(), QStringList{message});
        QCOMPARE(work->rows().size(), 1);
        QCOMPARE(work->data->dictionary().size(), 1);
        // The form stays open with the text as entered, blanks included, so the merchant can
        // correct it without typing it again.
        QVERIFY(editor->isVisible());
        QCOMPARE(f.keywords->text(), key);
        QCOMPARE(f.priority->text(), sort);
    }

    void sortBoundsAndStoredType_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("999") << "999" << 999;
        // The stored value is the number, so "007" has to come back as 7 both from the table and
        // from the dictionary.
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
        // SQLite's typeof tells an empty string ("text") from NULL ("null"), a difference that is
        // lost once the value has become a QString.
        QCOMPARE(rows[0].actionType, QStringLiteral("text")); // '' and not NULL
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(rows[0].createdAt)
                    .hasMatch());
        // A save updates the table and the dictionary together. The dictionary entry must carry
        // the row's own id, or the two could no longer be matched up.
        const auto entries = work->data->dictionary().entriesInPriorityOrder();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0]->sort, stored);
        QCOMPARE(entries[0]->id, rows[0].id);
    }

    // Bound values store exactly what the statement with quoted literals would have stored.
    void storesWhatQuotedLiteralsWould() {
        auto editor = openEditor();
        Form f(*editor);
        // insert() puts the text in as one piece, as a paste would, with the apostrophe and the
        // percent sign that a hand-built statement would have to deal with.
        f.keywords->insert("it's 100%");
        f.priority->setText("007");
        f.replyText->setPlainText("a'b\nc");
        f.save();
        QCOMPARE(shownTexts(), QStringList{kDone});
        const qint64 saved = work->rows().constFirst().id;
        // SQL writes an apostrophe inside a literal as two, so it's becomes 'it''s'.
        auto quoted = [](QString v) { return "'" + v.replace("'", "''") + "'"; };
        QSqlQuery q(work->data->database());
        // The row to compare with. Its keyword has an extra "!" to keep the two rows different,
        // and sKey and sTime are left out of the comparison below. The reply holds a backslash and
        // an "n" in place of the line break, which is the form the editor stores.
        QVERIFY(q.exec("Insert into rules(sType,sKey,sReply,sReplyImg,sort,bigEmm,sAction,sTime) "
                       "values(" +
                       QStringList{quoted("包含"), quoted("it's 100%!"), quoted("a'b\\nc"),
                                   quoted(""), quoted("007"), quoted(""), quoted(""), quoted("t")}
                           .join(',') +
                       ")"));
        const qint64 literal = q.lastInsertId().toLongLong();
        const QString columns = "sType,sReply,sReplyImg,sort,bigEmm,sAction";
        auto typed = [&](qint64 id) {
            QSqlQuery r(work->data->database());
            // Twelve values per row: six columns and then the storage type of each. The types are
            // needed because text alone cannot tell NULL from '' or the integer 7 from the string
            // "7".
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
        // Equal lists mean that "007", for example, took on the column's integer type in both
        // rows.
        QCOMPARE(typed(saved), typed(literal));
    }

    void duplicateKeywords_data() {
        QTest::addColumn<QStringList>("storedKeys");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: saved
        // The search runs one way: a typed part is looked for inside the stored keywords. "价" is
        // found in "价格" and refused, while "价格" is not found in a stored "价" and saves, as a later
        // row shows.
        QTest::newRow("part of a stored keyword") << QStringList{"价格"} << "价" << inUse("价");
        // The typed text is cut at "#" and each part is looked up alone. "b#c" as a whole occurs
        // nowhere in "a#b", but its part "b" does.
        QTest::newRow("a second part is stored") << QStringList{"a#b"} << "b#c" << inUse("b");
        // An empty keyword part is refused before any look-up: it would be found in every rule
        // and, stored, would answer buyers whose words stripping leaves empty.
        QTest::newRow("trailing # with rules") << QStringList{"x"} << "q#" << kEmptyKeyword;
        QTest::newRow("trailing # without rules") << QStringList{} << "q#" << kEmptyKeyword;
        QTest::newRow("longer than the stored one") << QStringList{"价"} << "价格" << QString();
        // Letter case is ignored for ASCII, and the message repeats the keyword as typed, not as
        // stored.
        QTest::newRow("ASCII case ignored") << QStringList{"ABC"} << "abc" << inUse("abc");
        // An apostrophe is a keyword like any other: it is found in "it's" and reported, where a
        // statement built by joining strings would break.
        QTest::newRow("quote bound, not spliced") << QStringList{"it's"} << "'" << inUse("'");
        QTest::newRow("no hit across rules")
            << QStringList{"红色", "蓝色"} << "绿色#黄色" << QString();
        // The typed order decides, not the stored one. "绿" is in neither rule, "蓝" is found in
        // "蓝色" and ends the search, so "红" is not reported although its rule was stored first.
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
        f.keywords->setText(typed); // the "#" button and typing give the same text
        f.replyText->setPlainText("新的回复");
        f.save();
        if (message.isEmpty()) {
            // An empty message in the data row means the rule is expected to save, so one more row
            // and a dictionary entry under the typed keyword must appear.
            QCOMPARE(shownTexts(), QStringList{kDone});
            QCOMPARE(work->rows().size(), storedKeys.size() + 1);
            QVERIFY(work->data->dictionary().contains(typed.trimmed()));
            return;
        }
        QCOMPARE(shownTexts(), QStringList{message});
        // A refusal leaves both the table and the dictionary at the size they had, and the form
        // keeps keyword and reply.
        QCOMPARE(work->rows().size(), storedKeys.size());
        QCOMPARE(work->data->dictionary().size(), storedKeys.size());
        QCOMPARE(f.keywords->text(), typed);
        QCOMPARE(f.replyText->toPlainText(), QStringLiteral("新的回复"));
    }

    // The "#" button with nothing typed after it leaves an empty keyword: refused with the
    // validator's reason, nothing written, the form kept; a keyword typed after it saves.
    void separatorButtonLeavesNoEmptyKeyword() {
        auto editor = openEditor();
        Form f(*editor);
        // Everything but the keyword is valid here, so the refusal that follows can only come from
        // the empty part after the "#".
        f.type("在吗", "100", "在的");
        QTest::mouseClick(f.separatorButton, Qt::LeftButton);
        QCOMPARE(f.keywords->text(), QStringLiteral("在吗#"));
        f.save();
        QCOMPARE(shownTexts(), QStringList{kEmptyKeyword});
        QVERIFY(work->rows().isEmpty());
        QCOMPARE(work->data->dictionary().size(), 0);
        QVERIFY(editor->isVisible());
        // Shown messages pile up until they are cleared. Without this the next comparison would
        // still see the refusal in front of the success text.
        MessageBox::clearShown();
        typeText(f.keywords, "在不在");
        f.save();
        QCOMPARE(shownTexts(), QStringList{kDone});
        QCOMPARE(work->rows().constFirst().keywords, QStringLiteral("在吗#在不在"));
    }

    // A keyword over 20 characters is warned about under the field while typed; the rule
    // still saves.
    void longKeywordIsWarnedAbout_data() {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<bool>("warned");
        // The limit counts each keyword on its own and lies between 20 and 21 characters. In the
        // second row the first keyword is short, so the warning must come from the part after the
        // "#".
        QTest::newRow("20 characters") << QString(20, QChar(u'二')) << false;
        QTest::newRow("21 characters, second keyword")
            << "价格#" + QString(21, QChar(u'长')) << true;
        QTest::newRow("78 characters") << QString(78, QChar(u'长')) << true;
    }
    void longKeywordIsWarnedAbout() {
        QFETCH(QString, keywords);
        QFETCH(bool, warned);
        auto editor = openEditor();
        editor->show();
        Form f(*editor);
        QVERIFY(editor->keywordWarning().isEmpty());
        // Setting the text is enough to bring up the warning; no save is needed. The label is
        // checked with isVisible(), which is true only while the dialog itself is shown.
        f.keywords->setText(keywords);
        f.replyText->setPlainText("r");
        auto* label = editor->findChild<QLabel*>("keywordWarning");
        QVERIFY(label);
        QCOMPARE(label->isVisible(), warned);
        QCOMPARE(editor->keywordWarning().isEmpty(), !warned);
        if (warned) {
            QVERIFY2(editor->keywordWarning().contains(QStringLiteral("20 个字")),
                     qPrintable(editor->keywordWarning()));
            // It stays within the form beside the preview column.
            QVERIFY(label->geometry().right() <= 609);
            // The text must fit the label on one line, since a plain label would cut off the end.
            // Lengthening the message can fail this check.
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        }
        f.save();
        QCOMPARE(shownTexts(), QStringList{kDone});
        QCOMPARE(work->rows().size(), 1);
        QVERIFY(!label->isVisible()); // the form is cleared for the next rule
    }

    // A reply that names a sensitive word (built in, or the merchant's own) is warned about;
    // the rule is still saved as the merchant wrote it.
    void sensitiveReplyIsWarnedAbout_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("word");
        QTest::newRow("plain") << "亲，下单就好"
                               << "";
        // The space inside "微 信" does not hide the word, and the warning names it in its normal
        // spelling.
        QTest::newRow("built in") << "加我微 信聊"
                                  << "微信";
        QTest::newRow("the merchant's own") << "私聊我"
                                            << "私聊";
    }
    void sensitiveReplyIsWarnedAbout() {
        QFETCH(QString, reply);
        QFETCH(QString, word);
        Settings shop = Settings::defaults();
        // The merchant's own words come with the shop's settings. The editor is handed a pointer
        // to them, so this object is declared before the editor and outlives it.
        shop.extraSensitiveWords = QStringLiteral("私聊");
        auto editor = openEditor();
        editor->setTesterSettings({&shop, {}});
        editor->show();
        Form f(*editor);
        f.keywords->setText("问问");
        f.replyText->setPlainText(reply);
        // An empty word in the data row stands for "no warning", so both sides are empty or
        // neither is.
        QCOMPARE(editor->sensitiveWarning().isEmpty(), word.isEmpty());
        if (!word.isEmpty()) {
            QVERIFY2(editor->sensitiveWarning().contains(word),
                     qPrintable(editor->sensitiveWarning()));
            auto* label = editor->findChild<QLabel*>("sensitiveWarning");
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        }
        f.save();
        // The warning is advice only: the row is there in all three cases.
        QCOMPARE(work->rows().size(), 1);
    }

    void firstKeywordInUseReportsTheFirstPartInUse() {
        work->addRule("包含", "退货#退款", "r", 5);
        // Turns "no hit" into a visible marker. This is needed because the empty string is itself
        // a possible hit, as the "发##款" case shows, and must not look like finding nothing.
        auto check = [&](const QString& typed) {
            const std::optional<QString> hit = work->data->firstKeywordInUse(typed);
            return hit ? *hit : QStringLiteral("<none>");
        };
        QCOMPARE(check("发货"), QStringLiteral("<none>"));
        QCOMPARE(check("退"), QStringLiteral("退"));
        // "发" does not occur in "退货#退款", so the search goes on to "款", which does.
        QCOMPARE(check("发#款"), QStringLiteral("款"));
        QCOMPARE(check("发##款"), QString());      // the empty part is in every rule
        // The percent sign is not escaped, so it matches any stored keyword. A backslash is not an
        // escape character here and is found only where it is really stored.
        QCOMPARE(check("%"), QStringLiteral("%")); // a LIKE wildcard
        QCOMPARE(check("\\"), QStringLiteral("<none>"));
    }

    void newModeStaysOpenAndClearsEveryField() {
        auto editor = openEditor();
        Form f(*editor);
        QTest::keyClick(f.matchType->lineEdit(), Qt::Key_Down); // 精准
        // The spaces round the keyword are dropped on saving, so the row and the dictionary both
        // hold "价格".
        f.type(" 价格 ", "300", "十元");
        QVERIFY(f.emoji->choose("3"));
        QTest::mouseClick(f.replyAndTransfer, Qt::LeftButton);
        f.save();
        QCOMPARE(shownTexts(), QStringList{kDone});
        QVERIFY(editor->isVisible());
        auto rows = work->rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].matchType, QStringLiteral("精准"));
        QCOMPARE(rows[0].keywords, QStringLiteral("价格"));
        QCOMPARE(rows[0].action, QStringLiteral("转移"));
        QCOMPARE(rows[0].emojiIndex, QStringLiteral("3"));
        // The dictionary's fields joined with "###" in the order type, reply, picture, emoji,
        // action. No picture was chosen, so two separators meet and give the six "#" signs between
        // "十元" and "3".
        QCOMPARE(test::valueOf(work->data->dictionary().fields("价格")),
                 QStringLiteral("精准###十元######3###转移"));
        // Ready for the next rule: nothing of the saved one is left in the form.
        QVERIFY(f.keywords->text().isEmpty());
        QCOMPARE(f.matchType->currentText(), QStringLiteral("包含"));
        QCOMPARE(f.priority->text(), QStringLiteral("100"));
        QVERIFY(f.replyText->toPlainText().isEmpty());
        QVERIFY(f.picture->text().isEmpty());
        QVERIFY(f.emoji->isEmpty());
        QVERIFY(f.plainReply->isChecked());

        // A second rule from the same dialog. Only keyword, priority and reply are filled in, so
        // any emoji or action in its row could only be left over from the first.
        f.type("发货", "100", "今天发");
        f.save();
        rows = work->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].keywords, QStringLiteral("发货"));
        QCOMPARE(rows[1].sort.toInt(), 100);
        // The next rule does not inherit the first one's emoji or transfer.
        QCOMPARE(rows[1].emojiIndex, QString());
        QCOMPARE(rows[1].action, QString());
        QCOMPARE(work->data->dictionary().size(), 2);

        QTest::mouseClick(f.cancelButton, Qt::LeftButton);
        QVERIFY(!editor->isVisible());
    }

    void changeModeLoadsSavesAndCloses() {
        // The rules at 900 and 1 stand on either side of the one being changed, so the order of
        // the library can be checked afterwards as well as its contents.
        work->addRule("包含", "低价", "x", 900);
        const qint64 id = work->addRule("精准", "价格", "第一行\\n第二行", 50, "收藏", "7");
        work->addRule("包含", "高价", "y", 1);
        auto editor = openEditor(work->data->rule(id));
        Form f(*editor);
        QCOMPARE(f.keywords->text(), QStringLiteral("价格"));
        QCOMPARE(f.matchType->currentText(), QStringLiteral("精准"));
        QCOMPARE(f.priority->text(), QStringLiteral("50"));
        // The table holds a backslash and an "n" for each line break; the editor turns them into
        // real line breaks on loading and back again on saving.
        QCOMPARE(f.replyText->toPlainText(), QStringLiteral("第一行\n第二行"));
        QCOMPARE(f.emoji->index(), QStringLiteral("7"));
        QVERIFY(f.replyAndMark->isChecked());

        f.keywords->clear();
        // A new rule with this keyword would be refused. Changing an existing one skips the
        // look-up, so two rules may end up with the same keyword.
        typeText(f.keywords, "低价"); // another rule's keyword: no check when changing
        f.priority->clear();
        typeText(f.priority, "60");
        // Ctrl+End moves the cursor behind the last line. Without it the new line could go in at
        // the start of the loaded text.
        QTest::keyClick(f.replyText, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(f.replyText, Qt::Key_Return);
        typeText(f.replyText, "第三行");
        // Going back to the plain reply has to clear the stored "收藏", so the action becomes an
        // empty string.
        QTest::mouseClick(f.plainReply, Qt::LeftButton);
        f.save();

        QCOMPARE(shownTexts(), QStringList{kDone});
        QVERIFY(!editor->isVisible());
        QCOMPARE(editor->result(), int(QDialog::Accepted));
        const auto rows = work->rows();
        QCOMPARE(rows.size(), 3);
        // Same position and same id: the row is updated in place and not deleted and added again,
        // which is also why its creation time stays.
        QCOMPARE(rows[1].id, id);
        QCOMPARE(rows[1].keywords, QStringLiteral("低价"));
        QCOMPARE(rows[1].replyText, QStringLiteral("第一行\\n第二行\\n第三行"));
        QCOMPARE(rows[1].sort.toInt(), 60);
        QCOMPARE(rows[1].sortType, QStringLiteral("integer"));
        QCOMPARE(rows[1].action, QStringLiteral(""));
        QCOMPARE(rows[1].createdAt, QStringLiteral("2020-01-02 03:04:05")); // unchanged
        // The old keyword must leave the dictionary, or buyers would still get the answer of a
        // rule that no longer has it.
        QVERIFY(!work->data->dictionary().contains("价格"));
        QCOMPARE(test::valueOf(work->data->dictionary().fields("低价")),
                 QStringLiteral("精准###第一行\\n第二行\\n第三行######7###"));
        // The library, in the matcher's order, holds the change.
        const QVector<Rule> rules = work->data->rules();
        QCOMPARE(rules.size(), 3);
        // Highest priority first: 900, then the changed rule at 60, then 1. Both of the first two
        // are now called "低价", so the priority is what tells them apart.
        QCOMPARE(rules[0].keywords, QStringLiteral("低价"));
        QCOMPARE(rules[1].keywords, QStringLiteral("低价"));
        QCOMPARE(rules[1].priority, 60);
    }

    // A type the list does not offer is still shown and written back. If the combo box fell back
    // to its first entry, opening a rule and saving it would quietly change how it matches.
    void storedTypeOutsideTheListIsKept() {
        const qint64 id = work->addRule("模糊", "k", "r", 5);
        auto editor = openEditor(work->data->rule(id));
        Form f(*editor);
        QCOMPARE(f.matchType->currentText(), QStringLiteral("模糊"));
        f.save();
        QCOMPARE(work->rows()[0].matchType, QStringLiteral("模糊"));
    }

    void cancelWritesNothing() {
        const qint64 id = work->addRule("包含", "k", "r", 5);
        auto editor = openEditor(work->data->rule(id));
        Form f(*editor);
        f.keywords->setText("changed");
        QTest::mouseClick(f.cancelButton, Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        QCOMPARE(work->rows()[0].keywords, QStringLiteral("k"));
        // Type and reply, then nine "#" signs: three separators with empty picture, emoji and
        // action between and after them.
        QCOMPARE(test::valueOf(work->data->dictionary().fields("k")),
                 QStringLiteral("包含###r#########"));
    }

    // Texts reach the table and the dictionary exactly as typed, whatever they hold.
    void awkwardTextsStoredExactly_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reply");
        QTest::newRow("quotes") << "it's \"ok\""
                                << "'); DROP TABLE rules; --";
        QTest::newRow("percent and underscore") << "100%_off"
                                                << "50% 的_折扣";
        // Single, double and trailing backslashes must not be read as escapes. A backslash
        // followed by "n" is the stored form of a line break, so the reply here uses other letters
        // after it.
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
        // Put in as one piece, past key-by-key typing, which also keeps the 10000-character row
        // quick.
        f.keywords->insert(key); // pasted
        f.replyText->insertPlainText(reply);
        f.save();
        QCOMPARE(shownTexts(), QStringList{kDone});
        const auto rows = work->rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].keywords, key);
        QCOMPARE(rows[0].replyText, reply);
        QCOMPARE(work->data->dictionary().fields(key).replyText, reply);
        // ... and come back unchanged when the rule is opened for a change.
        auto again = openEditor(work->data->rule(rows[0].id));
        Form g(*again);
        QCOMPARE(g.keywords->text(), key);
        // Only the length is compared, because toPlainText() gives an ordinary space for a
        // no-break space. The exact text has already been checked in the table and the dictionary.
        QCOMPARE(g.replyText->toPlainText().size(), reply.size());
    }

    void pictureImport() {
        const QString outside = work->path("outside.jpg");
        writeJpeg(outside);
        // Pictures belonging to the rules live in "img" under the work folder. One file is put
        // there beforehand and one outside it, because the two are treated differently.
        QDir(work->path()).mkdir("img");
        writeJpeg(work->path("img/kept.jpg"), Qt::blue);

        auto editor = openEditor();
        Form f(*editor);
        f.type("图1", "100", "");
        // The spaces round the path are dropped. The file lies outside "img", so saving copies it
        // in and stores the name of the copy.
        f.picture->setText("  " + outside + " ");
        f.save();
        f.type("图2", "100", "");
        // A bare name that already exists in "img" is stored as it is, with no second copy.
        f.picture->setText("kept.jpg");
        f.save();
        f.type("图3", "100", "");
        // A path that leads to no file does not stop the save: the text is stored unchanged and
        // nothing is copied.
        f.picture->setText(work->path("missing.jpg"));
        f.save();
        QCOMPARE(shownTexts(), (QStringList{kDone, kDone, kDone}));

        const auto rows = work->rows();
        QCOMPARE(rows.size(), 3);
        // The copy gets a name of fourteen digits, the date and time, and not the name of the
        // source file.
        QVERIFY2(QRegularExpression("^\\d{14}\\.jpg$").match(rows[0].pictureFile).hasMatch(),
                 qPrintable(rows[0].pictureFile));
        QCOMPARE(contents(work->path("img/" + rows[0].pictureFile)), contents(outside));
        QCOMPARE(rows[1].pictureFile, QStringLiteral("kept.jpg"));
        QCOMPARE(rows[2].pictureFile, work->path("missing.jpg"));
        // Two files: kept.jpg and the one copy. A third would mean that one of the other two saves
        // had copied something.
        QCOMPARE(QDir(work->path("img")).entryList(QDir::Files).size(), 2);
        QCOMPARE(work->data->dictionary().fields("图1").pictureFile, rows[0].pictureFile);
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
        // PNG data under a .jpg name: the picture is judged by its content and not by its file
        // ending.
        if (situation == "png") {
            QImage image(20, 20, QImage::Format_RGB32);
            image.fill(Qt::green);
            QVERIFY(image.save(source, "PNG"));
        } else if (situation == "text") {
            QFile t(source);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("not a picture");
        } else {
            // A busy pattern at full quality compresses badly, so the file is well over the
            // 1024-byte limit used for the full disk and the copy has to fail part-way.
            QImage noise(400, 400, QImage::Format_RGB32);
            for (int y = 0; y < 400; ++y)
                for (int x = 0; x < 400; ++x)
                    noise.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
            QVERIFY(noise.save(source, "JPEG", 100));
        }
        if (situation == "img file") {
            // A plain file occupies the name "img", so the folder can neither be used nor created.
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
        f.picture->setText(source);
        {
            // The limit is held only while saving. It ends with this block, so the checks and
            // later files are not affected by it.
            std::unique_ptr<FileSizeLimit> full;
            if (situation == "full")
                full = std::make_unique<FileSizeLimit>(1024);
            f.save();
        }
        // One message per failure: bad picture data is reported as an invalid JPG, while a copy
        // that fails for any other reason says that the rule was not saved.
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY(MessageBox::shown()[0].text.contains(situation == "png" || situation == "text"
                                                         ? QStringLiteral("不是有效的 JPG 图片")
                                                         : QStringLiteral("规则未保存")));
        // The picture comes before the rule: if it cannot be taken, neither the table nor the
        // dictionary may hold a rule that points to it.
        QVERIFY(work->rows().isEmpty());
        QCOMPARE(work->data->dictionary().size(), 0);
        QCOMPARE(f.picture->text(), source);
        // No half-written copy may stay behind. The two cases left out have no ordinary folder of
        // their own to look into, or one that took no file.
        if (situation != "img file" && situation != "img read-only")
            QVERIFY(QDir(work->path("img")).entryList(QDir::Files).isEmpty());
        // Gives the folder its write permission back after the check.
        if (situation == "img read-only" && geteuid() != 0)
            QFile::setPermissions(work->path("img"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void importNeverOverwritesAnotherPicture() {
        // A fixed time makes the file name predictable: 2024-05-06 07:08:09 gives
        // 20240506070809.jpg. That name is taken below, so the import moves on by one second to
        // 20240506070810.jpg.
        const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9));
        QDir dir(work->path());
        dir.mkdir("img");
        writeJpeg(work->path("img/20240506070809.jpg"), Qt::blue);
        writeJpeg(work->path("new.jpg"));
        const PictureImport result = importPicture(work->path("new.jpg"), dir, now);
        QVERIFY(result.ok());
        QCOMPARE(result.name, QStringLiteral("20240506070810.jpg"));
        QCOMPARE(contents(work->path("img/20240506070810.jpg")), contents(work->path("new.jpg")));
        // The two pictures differ in colour, so equal bytes here would mean the existing file had
        // been overwritten.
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
        // The handler is set up before the click, because the click opens a modal dialog and does
        // not return until that dialog is closed.
        whenModal<QFileDialog>([&](QFileDialog* dialog) {
            QVERIFY(dialog->nameFilters().constFirst().startsWith(QStringLiteral("图片(*.JPG)")));
            // The dialog reads a folder in the background and clears a name typed before the
            // folder is read: the folder is opened first, and the name typed once it is read.
            auto* folder = dialog->findChild<QFileSystemModel*>();
            // This is the name field of Qt's own file dialog, so the test needs that dialog and
            // not the one of the desktop.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(folder && name);
            const QString where = QFileInfo(picture).absolutePath();
            QSignalSpy read(folder, &QFileSystemModel::directoryLoaded);
            dialog->setDirectory(where);
            // Either sign will do: the signal, or rows already in the model. A folder that was
            // read earlier may send no new signal.
            QTRY_VERIFY_WITH_TIMEOUT(!read.isEmpty() || folder->rowCount(folder->index(where)) > 0,
                                     5000);
            QTest::qWait(50);
            name->setText(QFileInfo(picture).fileName());
            // The dialog takes up the typed name with a delay. Accepting before selectedFiles()
            // shows the picture could return something else.
            QTRY_COMPARE(dialog->selectedFiles().value(0), picture);
            // QFileDialog's accept() is protected, so it is called by name; reject() is public and
            // can be called directly below.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QTest::mouseClick(f.pictureButton, Qt::LeftButton);
        QCOMPARE(f.picture->text(), picture);
        // Cancelling the file dialog empties the field, which is also the way to take a picture
        // off a rule. The emoji picker differs: closing it keeps the choice.
        whenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
        QTest::mouseClick(f.pictureButton, Qt::LeftButton);
        QVERIFY(f.picture->text().isEmpty());
    }

    void emojiIndexTable_data() {
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("index");
        // Images 1 to 14 write the indexes 0 to 13, one less than their number, but image 15
        // writes 15. So no picture writes 14, and the rule "number minus one" must not be applied
        // to the last one.
        for (int i = 1; i <= 14; ++i)
            QTest::addRow("Image%d", i) << i << QString::number(i - 1);
        QTest::newRow("Image15") << 15 << "15";
    }
    void emojiIndexTable() {
        QFETCH(int, image);
        QFETCH(QString, index);
        QCOMPARE(EmojiPicker::indexOfImage(image), index);
        auto editor = openEditor();
        Form f(*editor);
        // Starts from a value no picture has, so the index read afterwards can only come from the
        // click.
        f.emoji->showStored("old");
        whenModal<EmojiPicker>([image](EmojiPicker* picker) {
            auto* picture = picker->findChild<QLabel*>(QStringLiteral("emoji%1").arg(image));
            QVERIFY(picture);
            QTest::mouseClick(picture, Qt::LeftButton);
        });
        QTest::mouseClick(f.emojiButton, Qt::LeftButton);
        QCOMPARE(f.emoji->index(), index);
        QVERIFY(f.emoji->isUsable());
    }

    void pickerCloseButtonChangesNothing() {
        auto editor = openEditor();
        Form f(*editor);
        // An emoji is chosen first, so the test can tell "unchanged" from "empty" after the picker
        // is closed.
        QVERIFY(f.emoji->choose("4"));
        whenModal<EmojiPicker>([](EmojiPicker* picker) {
            QTest::mouseClick(picker->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
        });
        QTest::mouseClick(f.emojiButton, Qt::LeftButton);
        QCOMPARE(f.emoji->index(), QStringLiteral("4"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void pickerLayoutAndPlace() {
        const QPoint point(500, 200);
        EmojiPicker picker(point);
        QVERIFY(picker.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(picker.windowTitle(), QStringLiteral("表情选择"));
        QCOMPARE(picker.size(), QSize(401, 262));
        // The picker is centred under the given point and ten pixels below it: 500 minus half of
        // 401, rounded down to 200, is 300, and 200 plus 10 is 210.
        QCOMPARE(picker.pos(), QPoint(300, 210));
        for (int n = 1; n <= 15; ++n) {
            auto* picture = picker.findChild<QLabel*>(QStringLiteral("emoji%1").arg(n));
            QVERIFY(picture);
            // Five pictures to a row, 80 pixels apart and 81 wide, so neighbours share a one-pixel
            // edge. Picture 7 stands in the second column of the second row, at (80, 80). Five
            // columns give 4 × 80 + 81 = 401, the width of the picker.
            QCOMPARE(picture->geometry(), QRect((n - 1) % 5 * 80, (n - 1) / 5 * 80, 81, 81));
            QVERIFY(picture->hasScaledContents());
            // The picture files are numbered without a gap, so image 15 is shown from 14.png
            // although the index it writes is 15. File number and stored index must be kept apart.
            QCOMPARE(EmojiPicker::pictureOfImage(n), QStringLiteral(":/emoji/%1.png").arg(n - 1));
        }
        QCOMPARE(picker.findChild<QPushButton*>("closeButton")->geometry(), QRect(0, 237, 401, 25));
    }

    // The big-emoji field takes what the picker offers and shows it as a picture.
    void emojiFieldTakesOnlyWhatThePickerOffers() {
        auto editor = openEditor();
        Form f(*editor);
        f.emoji->setFocus();
        typeText(f.emoji, "3"); // nothing to type into
        QVERIFY(f.emoji->isEmpty());
        // The text has to be exactly one of the offered indexes. A space, a sign or a leading zero
        // is refused even where the number would fit, and a refused choice leaves the field as it
        // was.
        for (const char* bad : {"14", "16", "abc", " 3", "-1", "03"})
            QVERIFY2(!f.emoji->choose(QString::fromUtf8(bad)), bad);
        QVERIFY(f.emoji->isEmpty());
        QVERIFY(f.emoji->choose("15"));
        QCOMPARE(f.emoji->index(), QStringLiteral("15"));
        // A picture, not a number.
        QVERIFY(!f.emoji->findChild<QLabel*>("emojiPicture")->pixmap().isNull());
        // No label in the field may show the index, since the number means nothing to the
        // merchant.
        for (const QLabel* label : f.emoji->findChildren<QLabel*>())
            QVERIFY2(!label->text().contains("15"), qPrintable(label->text()));
        QVERIFY(!editor->findChild<QLabel*>("emojiPreview")->pixmap().isNull());
        // Two ways to take the emoji off again: the Delete key in the field and its clear button.
        QTest::keyClick(f.emoji, Qt::Key_Delete);
        QVERIFY(f.emoji->isEmpty());
        QVERIFY(f.emoji->choose("0"));
        QTest::mouseClick(f.emoji->findChild<QAbstractButton*>("emojiClear"), Qt::LeftButton);
        QVERIFY(f.emoji->isEmpty());
    }

    // A stored index the panel does not have is shown as unusable and cannot be saved again.
    void unusableStoredEmojiIsRefused_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("14, which no picture writes") << "14";
        QTest::newRow("beyond the panel") << "99";
        QTest::newRow("not a number") << "abc";
        // A blank is not the same as no emoji: it is kept as stored and refused like the other bad
        // values.
        QTest::newRow("spaces") << " ";
    }
    void unusableStoredEmojiIsRefused() {
        QFETCH(QString, stored);
        const qint64 id = work->addRule("包含", "表情", "文字", 5, "", stored);
        auto editor = openEditor(work->data->rule(id));
        Form f(*editor);
        // The stored value is shown as it is and not dropped, so the merchant learns that the rule
        // has a bad emoji instead of losing it unnoticed.
        QCOMPARE(f.emoji->index(), stored);
        QVERIFY(!f.emoji->isUsable());
        QVERIFY(f.emoji->findChild<QLabel*>("emojiPicture")->pixmap().isNull());
        f.save();
        QCOMPARE(shownTexts().size(), 1);
        // The message points to the "快速选择" button, where a usable emoji can be chosen.
        QVERIFY2(shownTexts()[0].contains(QStringLiteral("快速选择")), qPrintable(shownTexts()[0]));
        QVERIFY(editor->isVisible());
        // The row still has its old value: the refused save changed nothing.
        QCOMPARE(work->rows()[0].emojiIndex, stored);
        // Choosing one from the picker (or none) makes the rule savable.
        MessageBox::clearShown();
        QVERIFY(f.emoji->choose("2"));
        f.save();
        QCOMPARE(shownTexts(), QStringList{kDone});
        QCOMPARE(work->rows()[0].emojiIndex, QStringLiteral("2"));
    }

    // Texts that would push a "#" into the next field make a rule that sends nothing.
    void textsThatShiftFieldsAreRefused_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("field"); // named in the message; empty: saved
        // Fields are joined with "###". A reply that ends in "#" makes four in a row; cutting at
        // the first three leaves one "#" at the front of the picture field.
        QTest::newRow("reply ending in #") << "欢迎光临#"
                                           << ""
                                           << "回复内容";
        // The text would be read as two fields, with "b" taken for the picture.
        QTest::newRow("reply holding ###") << "a###b"
                                           << ""
                                           << "回复内容";
        QTest::newRow("picture ending in #") << ""
                                             << "a.jpg#"
                                             << "图片地址";
        // A "#" at the start does no harm: after the separator there are four signs, the first
        // three are cut off and "#1号链接" keeps its own.
        QTest::newRow("# inside is fine") << "#1号链接 和 #2号"
                                          << ""
                                          << "";
    }
    void textsThatShiftFieldsAreRefused() {
        QFETCH(QString, reply);
        QFETCH(QString, picture);
        QFETCH(QString, field);
        auto editor = openEditor();
        Form f(*editor);
        f.keywords->setText("链接");
        f.replyText->setPlainText(reply);
        f.picture->setText(picture);
        f.save();
        if (field.isEmpty()) {
            QCOMPARE(shownTexts(), QStringList{kDone});
            QCOMPARE(work->data->dictionary().fields("链接").replyText, reply);
            return;
        }
        QCOMPARE(shownTexts().size(), 1);
        // The message begins with the name of the field at fault, so the merchant knows whether to
        // correct the reply or the picture.
        QVERIFY2(shownTexts()[0].startsWith(field), qPrintable(shownTexts()[0]));
        QVERIFY(work->rows().isEmpty());
        QCOMPARE(work->data->dictionary().size(), 0);
    }

    void pictureRuleShowsItsPicture() {
        QDir(work->path()).mkdir("img");
        writeJpeg(work->path("img/kept.jpg"), Qt::blue);
        writeJpeg(work->path("outside.jpg"));
        // The rule stores only the file name; the preview has to look for it in the "img" folder.
        const qint64 id = work->addRule("包含", "图", "", 5, "", "", "kept.jpg");
        auto editor = openEditor(work->data->rule(id));
        Form f(*editor);
        auto* preview = editor->findChild<QLabel*>("picturePreview");
        QVERIFY(!preview->pixmap().isNull());
        // A picture chosen but not yet saved shows too; a name that is no file says so.
        f.picture->setText(work->path("outside.jpg"));
        QVERIFY(!preview->pixmap().isNull());
        f.picture->setText("missing.jpg");
        // The earlier picture must go as well as the text appear, or the form would show a picture
        // the rule does not have.
        QVERIFY(preview->pixmap().isNull());
        QCOMPARE(preview->text(), QStringLiteral("找不到图片"));
    }

    // With several shops the editor keeps a rule for one of them, "全部店铺" unless chosen; a
    // stored shop no open shop has is shown and kept as it is; with one shop nothing changes.
    void shopChooserRoundTrip() {
        auto editor = openEditor();
        // The last member is the list of open shops. With two of them the chooser appears; an
        // editor that is given none keeps it hidden, as the end of this test shows.
        editor->setTesterSettings({nullptr, {}, nullptr, kTwoShops});
        QComboBox* shop = editor->shopChooser();
        QVERIFY(shop->isVisible());
        // Beside the extra actions, covering none of them.
        const auto* actions = editor->findChild<QGroupBox*>("actionGroup");
        const auto* shopGroup = editor->findChild<QGroupBox*>("shopGroup");
        QVERIFY(actions->geometry().right() < shopGroup->geometry().left());
        Form layout(*editor);
        // The button's geometry is relative to the group, so it is compared with the group's own
        // inner area and not with its place in the dialog.
        QVERIFY(layout.replyAndTransfer->geometry().right() < actions->contentsRect().right());
        QVERIFY(shopGroup->geometry().right() < editor->tester()->geometry().left());
        QCOMPARE(shop->currentText(), QStringLiteral("全部店铺"));
        // Two shops and "全部店铺", which stands first and is chosen at index 0.
        QCOMPARE(shop->count(), 3);
        Form f(*editor);
        f.type("发货", "50", "二店明天发");
        shop->setCurrentIndex(shop->findText("二店"));
        f.save();
        f.type("价格", "50", "十元");
        // The shop is the one choice that outlives a save, while the other fields are cleared for
        // the next rule. It has to be set back by hand for a rule meant for all shops.
        QCOMPARE(shop->currentText(), QStringLiteral("二店")); // the next rule, same shop
        shop->setCurrentIndex(0);
        f.save();
        QVector<Rule> rules = work->data->rules();
        QCOMPARE(rules.size(), 2);
        // The rule keeps the shop's id and not the title in the list, so "二店" is stored as "shop2"
        // and "全部店铺" as an empty string.
        QCOMPARE(rules[0].shop, QStringLiteral("shop2"));
        QCOMPARE(rules[1].shop, QString());

        auto change = openEditor(rules[0]);
        change->setTesterSettings({nullptr, {}, nullptr, kTwoShops});
        QCOMPARE(change->shopChooser()->currentText(), QStringLiteral("二店"));
        change->shopChooser()->setCurrentIndex(change->shopChooser()->findText("一店"));
        Form(*change).save();
        QCOMPARE(work->data->rule(rules[0].id)->shop, QStringLiteral("main"));

        // "gone7" is the id of no open shop. Saving without touching the chooser must not move the
        // rule to all shops, where it would start answering buyers it was never meant for.
        const qint64 old = addShopRule(*work->data, "退货", "七天", "gone7");
        auto kept = openEditor(work->data->rule(old));
        kept->setTesterSettings({nullptr, {}, nullptr, kTwoShops});
        QCOMPARE(kept->shopChooser()->currentText(), QStringLiteral("gone7"));
        Form(*kept).save();
        QCOMPARE(work->data->rule(old)->shop, QStringLiteral("gone7"));

        auto single = openEditor();
        QVERIFY(!single->shopChooser()->isVisible());
        Form g(*single);
        g.type("好评", "50", "谢谢");
        g.save();
        // Without a chooser a new rule is stored for all shops.
        QCOMPARE(work->data->rules().last().shop, QString());
    }

    // The tester answers for the shop chosen, with that shop's rules and the rules of all
    // shops only; "全部店铺" tests the whole library.
    void testerAnswersWithTheShopsRules_data() {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("answeredBy"); // keywords of the rule, "" for none
        QTest::newRow("second shop's rule") << "shop2"
                                            << "发货了吗"
                                            << "发货";
        // The keyword matches, but the rule belongs to the other shop, so no rule may answer.
        QTest::newRow("first shop's rule not in second") << "shop2"
                                                         << "退货"
                                                         << "";
        QTest::newRow("first shop's rule") << "main"
                                           << "退货"
                                           << "退货";
        QTest::newRow("second shop's rule not in first") << "main"
                                                         << "发货了吗"
                                                         << "";
        QTest::newRow("every shop's rule in first") << "main"
                                                    << "价格"
                                                    << "价格";
        QTest::newRow("every shop's rule in second") << "shop2"
                                                     << "价格"
                                                     << "价格";
        // An empty shop stands for the whole library, so the second shop's rule is found although
        // no shop was chosen.
        QTest::newRow("whole library") << ""
                                       << "发货了吗"
                                       << "发货";
    }

    void testerAnswersWithTheShopsRules() {
        QFETCH(QString, shop);
        QFETCH(QString, sentence);
        QFETCH(QString, answeredBy);
        // One rule for each shop and one for both. Their keywords do not overlap, so each sentence
        // can be answered by one rule at most.
        addShopRule(*work->data, "发货", "二店明天发", "shop2");
        addShopRule(*work->data, "退货", "一店七天", "main");
        addShopRule(*work->data, "价格", "十元", "");
        RuleLibraryPage page(*work->data);
        page.setTesterSettings({nullptr, {}, nullptr, kTwoShops});
        RuleTesterPanel* tester = page.tester();
        tester->setShop(shop);
        tester->sentenceEdit()->setText(sentence);
        // The decision may hold no rule at all; that case is turned into an empty string to match
        // the data.
        const auto& rule = tester->preview()->decision.rule;
        QCOMPARE(rule ? rule->keywords : QString(), answeredBy);

        // The editor's tester, with the rule in the form, answers the same way.
        auto editor = openEditor();
        editor->setTesterSettings({nullptr, {}, nullptr, kTwoShops});
        editor->tester()->setShop(shop);
        editor->tester()->sentenceEdit()->setText(sentence);
        const auto& inEditor = editor->tester()->preview()->decision.rule;
        QCOMPARE(inEditor ? inEditor->keywords : QString(), answeredBy);
    }

    // The list names each rule's shop in a last column and shows one shop's rules on request.
    void ruleListShowsAndFiltersShops() {
        // The priorities 90, 80 and 70 fix the order of the list, so whole lists can be compared.
        addShopRule(*work->data, "发货", "二店明天发", "shop2", 90);
        addShopRule(*work->data, "退货", "一店七天", "main", 80);
        addShopRule(*work->data, "价格", "十元", "", 70);
        RuleLibraryPage page(*work->data);
        RuleGridModel* grid = page.grid();
        // Counted before the shops are known. The shop column is added at the end, so its index
        // equals this count and the other columns keep theirs.
        const int plainColumns = grid->columnCount();
        page.setTesterSettings({nullptr, {}, nullptr, kTwoShops});
        QCOMPARE(grid->columnCount(), plainColumns + 1);
        const int shopColumn = plainColumns;
        QCOMPARE(grid->headerData(shopColumn, Qt::Horizontal).toString(), QStringLiteral("店铺"));
        auto shown = [&] {
            QStringList rows;
            for (int r = 0; r < grid->rowCount(); ++r)
                rows << grid->index(r, 2).data().toString() + u'/' +
                            grid->index(r, shopColumn).data().toString();
            return rows;
        };
        QCOMPARE(shown(), QStringList({"发货/二店", "退货/一店", "价格/全部店铺"}));
        QComboBox* filter = page.shopFilter();
        filter->setCurrentIndex(filter->findText("二店"));
        // Choosing one shop hides the other shop's rules but keeps those for all shops, because
        // they answer in the chosen shop too.
        QCOMPARE(shown(), QStringList({"发货/二店", "价格/全部店铺"}));
        filter->setCurrentIndex(filter->findText("一店"));
        QCOMPARE(shown(), QStringList({"退货/一店", "价格/全部店铺"}));
        filter->setCurrentIndex(filter->findText("全部店铺"));
        QCOMPARE(grid->rowCount(), 3);
    }

    // The editor's tester decides with the library plus the rule as the form holds it.
    void testerTriesTheUnsavedRule() {
        // Both stored rules have priority 50, so a form rule at 60 is tried before them and one at
        // 10 after them.
        work->addRule("包含", "发货", "库里的回复", 50);
        const qint64 price = work->addRule("包含", "价格", "十元", 50);
        auto editor = openEditor();
        Form f(*editor);
        RuleTesterPanel* tester = editor->tester();
        tester->sentenceEdit()->setText("发货时间？");
        QCOMPARE(tester->preview()->decision.rule->keywords, QStringLiteral("发货"));

        f.type("发货时间", "60", "明天发\n下午到");
        // Runs the test at once with the form as it is now, so the preview read next belongs to
        // the latest change.
        editor->retestNow();
        QCOMPARE(tester->preview()->decision.rule->keywords, QStringLiteral("发货时间"));
        // The preview has a real line break, as the buyer would get it, and not the backslash and
        // "n" of the stored form.
        QCOMPARE(tester->preview()->output.texts, QStringList{"明天发\n下午到"});
        QCOMPARE(editor->findChild<QPlainTextEdit*>("testReply")->toPlainText(),
                 QStringLiteral("明天发\n下午到"));
        QVERIFY(!work->data->dictionary().contains("发货时间")); // nothing saved by testing
        QTest::mouseClick(f.replyAndTransfer, Qt::LeftButton);
        editor->retestNow();
        QVERIFY(editor->findChild<QLabel*>("testAction")->text().contains(QStringLiteral("转移")));

        // A lower priority than the stored rule's: the stored one still answers.
        f.priority->setText("10");
        editor->retestNow();
        QCOMPARE(tester->preview()->decision.rule->keywords, QStringLiteral("发货"));

        // Changing a rule's keywords: its old keyword no longer answers.
        auto change = openEditor(work->data->rule(price));
        Form g(*change);
        change->tester()->sentenceEdit()->setText("价格多少");
        QCOMPARE(change->tester()->preview()->decision.rule->keywords, QStringLiteral("价格"));
        // The form's version takes the place of the stored rule instead of standing beside it.
        // "价格多少" does not contain "多少钱" and the other rule wants "发货", so nothing matches and the
        // default reply is the outcome.
        g.keywords->setText("多少钱");
        change->retestNow();
        QVERIFY(!change->tester()->preview()->decision.rule);
        QCOMPARE(int(change->tester()->preview()->decision.basis),
                 int(DispatchDecision::Basis::DefaultReply));
    }

    void testerShowsPicturesAndStopMode() {
        QDir(work->path()).mkdir("img");
        writeJpeg(work->path("img/a.jpg"));
        work->addRule("包含", "图", "", 5, "", "", "a.jpg");
        work->addRule("包含", "笑", "", 5, "", "4");
        Settings settings = Settings::defaults();
        // Changes what happens to a sentence without a matching rule: no reply is sent, where the
        // default reply would otherwise be the outcome.
        settings.stopWhenUnmatched = true;
        auto editor = openEditor();
        // The editor gets a pointer to these settings, so they are declared before it and live
        // longer.
        editor->setTesterSettings({&settings, nullptr});
        RuleTesterPanel* tester = editor->tester();
        auto* picture = editor->findChild<QLabel*>("testPicture");
        tester->sentenceEdit()->setText("发张图");
        // A rule without text that has a picture gives a picture as its output; in the same way,
        // the next rule, which has only an emoji, gives an emoji.
        QCOMPARE(int(tester->preview()->output.kind), int(ReplyOutput::Kind::Picture));
        QVERIFY(!picture->pixmap().isNull());
        tester->sentenceEdit()->setText("笑一个");
        QCOMPARE(int(tester->preview()->output.kind), int(ReplyOutput::Kind::Emoji));
        QVERIFY(!picture->pixmap().isNull());
        // This sentence contains neither "图" nor "笑". The emoji shown just before must disappear,
        // or the tester would seem to send it.
        tester->sentenceEdit()->setText("别的事");
        QCOMPARE(int(tester->preview()->decision.basis),
                 int(DispatchDecision::Basis::StopUnmatched));
        QVERIFY(picture->pixmap().isNull());
        QVERIFY(
            editor->findChild<QLabel*>("testVerdict")->text().contains(QStringLiteral("不回复")));
    }
};

// Supplies main() with a QApplication, which widgets need. The include after it brings in the code
// moc makes for the test class; that is needed because the class is declared in a source file and
// not in a header.
QTEST_MAIN(RuleEditorTest)
#include "test_rule_editor.moc"
