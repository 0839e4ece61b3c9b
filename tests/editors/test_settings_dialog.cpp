// The settings dialog: the settings page against config.ini, and the rule list with the
// rule editor and the running rule dictionary.

#include "editor_test_support.h"
#include "emoji_field.h"
#include "profile_file.h"
#include "reply_notation.h"
#include "rule_editor.h"
#include "rule_grid_model.h"
#include "rule_library_page.h"
#include "rule_tester_panel.h"
#include "settings.h"
#include "settings_dialog.h"
#include "settings_schema.h"
#include "settings_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// These texts are compared whole with what the dialog shows, so a change of wording there has to
// be repeated here. The ranges they name are the ones that the refused and accepted values below
// probe from both sides.
const QString kFillAll = QStringLiteral("请填写全部选项！");
const QString kInterval = QStringLiteral("时间间隔有效时间为 4 - 300秒之间！");
const QString kDelay =
    QStringLiteral("请输入一个 50 - 1000之间的数值，机器越快可以输入的数值相对小些！");
const QString kTimeOut =
    QStringLiteral("强行自动回复的时间请输入 0 - 300 之间的秒数，不开启请输入0！");
const QString kSaved = QStringLiteral("设置成功");

// A file that is missing or cannot be opened reads as empty. So when config.ini is a folder, the
// comparison before and after a save is between two empty arrays, and the folder listing has to do
// the real checking.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Types a whole new text into an edit, as a merchant would.
void retype(QLineEdit* edit, const QString& text) {
    // Key presses pass through the field's own filter, which setText would bypass. With an empty
    // text the Backspace alone remains and leaves the field blank.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeText(edit, text);
}

} // namespace

// Every test gets a fresh folder with its own rule library and, on first use, one settings store
// that plays the running program. Dialogs are opened without blocking and are local to a test, so
// they are gone before cleanup() destroys the store and the library they refer to.
class SettingsDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WorkDir> work;
    std::unique_ptr<SettingsStore> store; // the running program's settings

    QString configPath() const { return configPathIn(work->path()); }

    // The running program's settings, read from config.ini as at start-up.
    SettingsStore& settings() {
        // The file is read at the first call and not again here. So the order matters: writeConfig
        // before the first call gives a program started with those values, writeConfig after it
        // gives a program whose file was changed behind its back.
        if (!store)
            store = std::make_unique<SettingsStore>(configPath());
        return *store;
    }
    const Settings& record() { return settings().values(); }

    // The dialog works on the same store and library that the test examines, so the effects of a
    // save can be seen without reopening anything. show() returns at once and leaves the test in
    // control.
    std::unique_ptr<SettingsDialog> openDialog() {
        auto dialog = std::make_unique<SettingsDialog>(settings(), *work->data);
        dialog->show();
        return dialog;
    }

    // The controls carry the names of their config.ini keys, which lets the tests go from a key to
    // its control. A name that is not found gives nullptr.
    static QLineEdit* edit(SettingsDialog& d, const char* name) {
        return d.findChild<QLineEdit*>(name);
    }
    static QCheckBox* check(SettingsDialog& d, const char* name) {
        return d.findChild<QCheckBox*>(name);
    }
    static QComboBox* combo(SettingsDialog& d) { return d.findChild<QComboBox*>("shiftOn"); }
    static void click(SettingsDialog& d, const char* button) {
        // Looking for the common base class finds push buttons and tool buttons alike. A wrong
        // name is reported, but the QVERIFY then leaves only this helper.
        QAbstractButton* b = d.findChild<QAbstractButton*>(button);
        QVERIFY2(b, button);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static QTableView* grid(SettingsDialog& d) { return d.findChild<QTableView*>("ruleTable"); }
    static void selectRow(SettingsDialog& d, int row) {
        QTableView* g = grid(d);
        // Column 2 is used because column 0 is hidden and has no area to click. visualRect is in
        // viewport coordinates, so the click must go to the viewport and not to the table. The
        // rule page has to be in front for the position to be real.
        const QRect cell = g->visualRect(g->model()->index(row, 2));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(g->currentIndex().row(), row);
    }
    static void showRules(SettingsDialog& d) {
        // Page 0 holds the general settings and page 1 the rules; the grid gets clickable geometry
        // once its page is current.
        d.findChild<QTabWidget*>("pages")->setCurrentIndex(1);
    }

    void writeConfig(const QList<std::tuple<QString, QString, QString>>& entries) {
        ProfileFile file(configPath());
        for (const auto& [section, key, value] : entries)
            file.writeString(section, key, value);
        QVERIFY(file.save());
    }

private slots:
    void initTestCase() { initEditorResources(); }
    // Runs before each test and before each row of a data table, so no row sees files or rules
    // left by the one before.
    void init() {
        work = std::make_unique<WorkDir>();
        store.reset();
    }
    void cleanup() {
        // The store is dropped before the folder in which its config.ini lies.
        store.reset();
        work.reset();
    }

    void showsTheValuesInForceWithoutConfig() {
        auto dialog = openDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("系统管理"));
        QCOMPARE(dialog->size(), QSize(1194, 702));
        auto* pages = dialog->findChild<QTabWidget*>("pages");
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(pages->tabText(0), QStringLiteral("常规设置"));
        QCOMPARE(pages->tabText(1), QStringLiteral("规则库管理"));
        // What the program works with when config.ini lacks a key.
        QCOMPARE(edit(*dialog, "edDefault")->text(), QStringLiteral("你好，亲"));
        QCOMPARE(edit(*dialog, "edImg")->text(),
                 QStringLiteral("图片信息我这里接收的不是很好，麻烦亲用文字描述一下哦~"));
        QCOMPARE(edit(*dialog, "edUnknown")->text(),
                 QStringLiteral("亲可以用文字描述一下吗？这条信息我没接收到"));
        QCOMPARE(edit(*dialog, "edNotNow")->text(),
                 QStringLiteral("亲，我临时离开，稍后我留言给您谢谢支持！"));
        QCOMPARE(edit(*dialog, "edCounter")->text(), QStringLiteral("4"));
        QCOMPARE(edit(*dialog, "edTimeOut")->text(), QStringLiteral("150"));
        QCOMPARE(edit(*dialog, "delayTime")->text(), QStringLiteral("350"));
        QCOMPARE(combo(*dialog)->currentText(), QStringLiteral("1"));
        // The list runs from "1", so the entry at index i reads i + 1: the first is "1", and index
        // 11, chosen in a later test, is "12".
        QCOMPARE(combo(*dialog)->count(), 15);
        QVERIFY(check(*dialog, "cbSound")->isChecked());
        for (const char* name : {"cbInput", "cbUnknown", "cbAutoStart", "cbAutoAdd", "cbF8Msg"})
            QVERIFY2(!check(*dialog, name)->isChecked(), name);
        // The box is shown but cannot be clicked. Its stored value therefore has to survive a save
        // untouched, which the round trip checks with the value 1.
        QVERIFY(!check(*dialog, "cbAutoStart")->isEnabled());
        // These positions are fixed to the pixel because the first two boxes stand in gaps left in
        // their labels' text. Moving one without the other would cover words.
        QCOMPARE(edit(*dialog, "edCounter")->geometry(), QRect(191, 37, 32, 27));
        QCOMPARE(edit(*dialog, "edTimeOut")->geometry(), QRect(91, 139, 43, 27));
        QCOMPARE(edit(*dialog, "delayTime")->geometry(), QRect(606, 173, 48, 27));
        QCOMPARE(combo(*dialog)->geometry(), QRect(206, 302, 67, 27));
        QCOMPARE(dialog->findChild<QPushButton*>("saveButton")->geometry(),
                 QRect(521, 19, 153, 41));
        QVERIFY(!QFile::exists(configPath())); // opening writes nothing
    }

    // Each key the file lacks, or holds a value the program cannot use, shows what is in force;
    // saving without a change changes nothing the program does.
    void showsInForceValuesForMissingKeys_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("replies only") << QByteArray("[REPLY]\nedDefault=在的\n");
        QTest::newRow("system only") << QByteArray("[SYSTEM]\ncbSound=0\nshiftOn=3\n");
        // None of the three can be used: "abc" is no number, "yes" is neither 0 nor 1, and 99 is
        // beyond the 15 choices.
        QTest::newRow("unusable values")
            << QByteArray("[SYSTEM]\nedTimeOut=abc\ncbAutoAdd=yes\nshiftOn=99\n");
        QTest::newRow("away text of old") << QByteArray("[REPLY]\nedNotNow=亲，我临时开\n");
    }
    void showsInForceValuesForMissingKeys() {
        QFETCH(QByteArray, ini);
        // An empty array stands for no file at all and not for an empty one. The bytes are written
        // directly so that unusable values reach the file as they are, and the file is closed at
        // the end of the block, before the settings are first read.
        if (!ini.isEmpty()) {
            QFile f(configPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        // This must be a copy, as record() returns a reference to the live values, and after the
        // save that would be compared with itself.
        const Settings before = record();
        auto dialog = openDialog();
        for (const SettingKey& key : settingsSchema()) {
            // The schema also holds keys without a control. For the rest the control is found by
            // the key's name, and its content is turned into the text form of the setting: a check
            // box gives "1" or "0", the others their text.
            if (!key.inDialog)
                continue;
            QWidget* control = dialog->findChild<QWidget*>(key.key);
            QString shown;
            if (auto* e = qobject_cast<QLineEdit*>(control))
                shown = e->text();
            else if (auto* c = qobject_cast<QComboBox*>(control))
                shown = c->currentText();
            else if (auto* b = qobject_cast<QCheckBox*>(control))
                shown = b->isChecked() ? "1" : "0";
            QCOMPARE(shown, settingText(before, key));
        }
        // The spy is attached after the dialog is open and before the save. A count of 0 shows
        // that saving unchanged values does not tell the running program of a change.
        QSignalSpy changes(&settings(), &SettingsStore::changed);
        click(*dialog, "saveButton");
        QCOMPARE(shownTexts(), QStringList{kSaved});
        QCOMPARE(changes.count(), 0);
        // The file is read afresh and compared beside the live values, so a default that was
        // written wrongly would show up here even if the running program still had it right.
        const Settings after = Settings::load(configPath());
        for (const SettingKey& key : settingsSchema()) {
            QCOMPARE(settingText(record(), key), settingText(before, key));
            QCOMPARE(settingText(after, key), settingText(before, key));
        }
        // The save has put usable values in place of those such as "abc", so the next load has
        // nothing to replace.
        QVERIFY(after.replacedKeys.isEmpty());
    }

    void showsWhatConfigHolds() {
        writeConfig({{"REPLY", "edDefault", "在的亲#您好"},
                     {"REPLY", "edNotNow", ""},
                     {"SYSTEM", "edCounter", "12"},
                     {"SYSTEM", "delayTime", "800"},
                     {"SYSTEM", "cbSound", "0"},
                     {"SYSTEM", "cbAutoStart", "1"},
                     {"SYSTEM", "shiftOn", "7"}});
        auto dialog = openDialog();
        QCOMPARE(edit(*dialog, "edDefault")->text(), QStringLiteral("在的亲#您好"));
        // A key that is present but empty is a choice and shows as empty; the default text appears
        // only when the key is missing.
        QVERIFY(edit(*dialog, "edNotNow")->text().isEmpty());
        QCOMPARE(edit(*dialog, "edCounter")->text(), QStringLiteral("12"));
        QCOMPARE(edit(*dialog, "delayTime")->text(), QStringLiteral("800"));
        QVERIFY(!check(*dialog, "cbSound")->isChecked());
        QVERIFY(check(*dialog, "cbAutoStart")->isChecked());
        QCOMPARE(combo(*dialog)->currentText(), QStringLiteral("7"));
    }

    void digitFieldsTakeOnlyDigits() {
        auto dialog = openDialog();
        for (const char* name : {"edCounter", "edTimeOut", "delayTime"}) {
            QLineEdit* e = edit(*dialog, name);
            e->clear();
            // Letters, the blank and the minus are dropped, so "1x2 -3a" leaves "123". The
            // Backspace after it shows that editing keys still get through the filter.
            typeText(e, "1x2 -3a");
            QCOMPARE(e->text(), QStringLiteral("123"));
            QTest::keyClick(e, Qt::Key_Backspace);
            QCOMPARE(e->text(), QStringLiteral("12"));
        }
    }

    // The numbers lie just outside the ranges: 3 and 301, 49 and 1001. An empty reply or interval
    // is answered by the general request to fill in everything, while an empty delay or time-out
    // gets the message with its own range. A reply made of blanks counts as empty.
    void refusals_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value"); // set as if pasted: not filtered
        QTest::addColumn<QString>("message");
        QTest::newRow("no default reply") << "edDefault"
                                          << "" << kFillAll;
        QTest::newRow("blank picture reply") << "edImg"
                                             << "   " << kFillAll;
        QTest::newRow("no unknown reply") << "edUnknown"
                                          << "" << kFillAll;
        QTest::newRow("no interval") << "edCounter"
                                     << "" << kFillAll;
        QTest::newRow("interval 3") << "edCounter"
                                    << "3" << kInterval;
        QTest::newRow("interval 301") << "edCounter"
                                      << "301" << kInterval;
        QTest::newRow("interval not a number") << "edCounter"
                                               << "abc" << kInterval;
        // Read as hexadecimal this would be 16 and within 4 to 300, so the refusal shows that only
        // decimal digits are taken.
        QTest::newRow("interval 0x10") << "edCounter"
                                       << "0x10" << kInterval;
        QTest::newRow("delay 49") << "delayTime"
                                  << "49" << kDelay;
        QTest::newRow("delay 1001") << "delayTime"
                                    << "1001" << kDelay;
        QTest::newRow("no delay") << "delayTime"
                                  << "" << kDelay;
        QTest::newRow("delay not a number") << "delayTime"
                                            << "3.5" << kDelay;
        // The program could not work with these: they would be put back to the default at
        // the next start, behind the merchant's back.
        QTest::newRow("time-out 999") << "edTimeOut"
                                      << "999" << kTimeOut;
        QTest::newRow("no time-out") << "edTimeOut"
                                     << "" << kTimeOut;
    }
    void refusals() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        settings(); // running before the file was edited by hand
        writeConfig({{"REPLY", "edDefault", "旧"}});
        // The file holds "旧" while the running program still has the default reply, so the two can
        // be told apart afterwards. A refused save must change neither of them.
        const QByteArray before = contents(configPath());
        auto dialog = openDialog();
        // setText stands for a paste: it gets past the key filter, so the check made on saving has
        // to catch the value by itself.
        edit(*dialog, qPrintable(field))->setText(value);
        click(*dialog, "saveButton");
        // One message is expected, even though a save could find more than one thing to object to,
        // and the dialog stays open so that the entry can be corrected.
        QCOMPARE(shownTexts(), QStringList{message});
        QVERIFY(dialog->isVisible());
        QCOMPARE(contents(configPath()), before);
        QCOMPARE(record().defaultReply, Settings::defaults().defaultReply);
    }

    // The ends of each range belong to it. A time-out of 0 is valid and means off, and the away
    // reply is the one text that may be left empty.
    void boundsAccepted_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("interval 4") << "edCounter"
                                    << "4";
        QTest::newRow("interval 300") << "edCounter"
                                      << "300";
        QTest::newRow("delay 50") << "delayTime"
                                  << "50";
        QTest::newRow("delay 1000") << "delayTime"
                                    << "1000";
        QTest::newRow("time-out 0") << "edTimeOut"
                                    << "0";
        QTest::newRow("time-out 300") << "edTimeOut"
                                      << "300";
        QTest::newRow("away reply empty") << "edNotNow"
                                          << "";
    }
    void boundsAccepted() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        auto dialog = openDialog();
        // The value is typed here and not set, so it has to pass both the key filter and the check
        // on saving.
        retype(edit(*dialog, qPrintable(field)), value);
        click(*dialog, "saveButton");
        QCOMPARE(shownTexts(), QStringList{kSaved});
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // The away reply is kept with the other replies; the three numbers are kept under SYSTEM.
        const QString section = field == "edNotNow" ? "REPLY" : "SYSTEM";
        const QString key = field == "edCounter"   ? "edCounter"
                            : field == "delayTime" ? "delayTime"
                            : field == "edTimeOut" ? "edTimeOut"
                                                   : "edNotNow";
        // The fallback "<missing>" tells a key that was written empty from one that was not
        // written: for the empty away reply the expected result is "", which an absent key would
        // not give.
        QCOMPARE(ProfileFile(configPath()).readString(section, key, "<missing>"), value);
    }

    // What the dialog writes, the main program reads back unchanged.
    void roundTripThroughConfig() {
        // Set before the dialog opens, so the program starts with them. cbAutoStart must come from
        // the file because its box cannot be clicked, and the section OTHER, which is not the
        // program's own, has to come through the save intact.
        writeConfig({{"SYSTEM", "cbAutoStart", "1"},
                     {"SYSTEM", "cbAutoAdd", "1"},
                     {"OTHER", "keep", "me"}});
        auto dialog = openDialog();
        // The blanks at both ends are to be gone after saving, while the "#" between the two
        // replies has to stay.
        retype(edit(*dialog, "edDefault"), "  您好，在的#亲，请说 ");
        // Quotes, "=", ";", "#" and the backslash can have a meaning in an ini file, and the emoji
        // takes two UTF-16 units. All of them must be read back exactly as entered.
        edit(*dialog, "edImg")->setText("\"引号\" = 值; #号 \\反斜杠 😀");
        retype(edit(*dialog, "edUnknown"), "看不到哦");
        retype(edit(*dialog, "edNotNow"), "稍等");
        retype(edit(*dialog, "edCounter"), "10");
        retype(edit(*dialog, "edTimeOut"), "30");
        retype(edit(*dialog, "delayTime"), "500");
        // A click turns a box over, so the result depends on its start. cbInput, cbUnknown and
        // cbF8Msg are off by default and go on; cbSound is on by default and cbAutoAdd is on from
        // the file, and both go off.
        for (const char* name : {"cbInput", "cbUnknown", "cbSound", "cbAutoAdd", "cbF8Msg"})
            QTest::mouseClick(check(*dialog, name), Qt::LeftButton);
        combo(*dialog)->setCurrentIndex(11);
        click(*dialog, "saveButton");
        QCOMPARE(shownTexts(), QStringList{kSaved});

        // Loaded anew from the file, so these checks do not lean on what the running store has in
        // memory.
        const Settings read = Settings::load(configPath());
        QCOMPARE(read.defaultReply, QStringLiteral("您好，在的#亲，请说"));
        QCOMPARE(read.pictureReply, QStringLiteral("\"引号\" = 值; #号 \\反斜杠 😀"));
        QCOMPARE(read.unknownReply, QStringLiteral("看不到哦"));
        QCOMPARE(read.awayReply, QStringLiteral("稍等"));
        QCOMPARE(read.pollSeconds, 10);
        QCOMPARE(read.forceReplyBelowSeconds, 30);
        QCOMPARE(read.pageDelayMs, 500);
        QCOMPARE(read.transferAgent, 12);
        QVERIFY(read.stopWhenReplyBoxFilled && read.stopWhenUnmatched &&
                read.preferRecommendedReply);
        QVERIFY(!read.playSound && !read.autoAcceptAddressChange);
        QVERIFY(read.autoStart); // disabled: written back as loaded
        const ProfileFile file(configPath());
        QCOMPARE(file.readString("OTHER", "keep", ""), QStringLiteral("me"));
        // Each key belongs in one section. A copy in the other one would not be noticed by
        // loading, so its absence is checked directly.
        QCOMPARE(file.readString("REPLY", "delayTime", "<none>"), QStringLiteral("<none>"));
        QCOMPARE(file.readString("SYSTEM", "edNotNow", "<none>"), QStringLiteral("<none>"));

        // The running program takes every saved value at once.
        for (const SettingKey& key : settingsSchema())
            QCOMPARE(settingText(record(), key), settingText(read, key));

        // Opened again, the dialog shows what was saved.
        auto again = openDialog();
        QCOMPARE(edit(*again, "edImg")->text(), read.pictureReply);
        QCOMPARE(combo(*again)->currentText(), QStringLiteral("12"));
        QVERIFY(!check(*again, "cbSound")->isChecked());
    }

    void longReplyTextsAreCutWhereTheProgramReads() {
        auto dialog = openDialog();
        edit(*dialog, "edDefault")->setText(QString(10000, QChar(u'长')));
        click(*dialog, "saveButton");
        // The text of 10000 characters is cut to the length that can be read back. The live value
        // must be cut as well; otherwise the program would answer with the long text until its
        // next start and with the short one after it.
        QCOMPARE(record().defaultReply.size(), ProfileFile::kMaxValueLength);
        QCOMPARE(Settings::load(configPath()).defaultReply, record().defaultReply);
    }

    void failedSaveWritesNothing_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("config.ini is a folder") << "folder";
        QTest::newRow("disk full") << "full";
    }
    // In both cases the program keeps running on its default reply, and the save has to fail
    // without touching the live values, the file or the rest of the folder.
    void failedSaveWritesNothing() {
        QFETCH(QString, situation);
        settings(); // running before the file was edited by hand
        if (situation == "folder")
            QVERIFY(QDir(work->path()).mkdir("config.ini"));
        else
            writeConfig({{"REPLY", "edDefault", "旧的"}});
        const QByteArray before = contents(configPath());
        auto dialog = openDialog();
        // 3000 characters need far more than the 16 bytes of growth allowed below, so the write is
        // certain to reach the limit.
        edit(*dialog, "edDefault")->setText(QString(3000, QChar(u'新')));
        {
            // The limit is held for this block alone and ends before the checks, so that it does
            // not disturb later file work. In the folder case the pointer stays null and the save
            // fails by itself.
            std::unique_ptr<FileSizeLimit> full;
            if (situation == "full")
                full = std::make_unique<FileSizeLimit>(before.size() + 16);
            click(*dialog, "saveButton");
        }
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY2(MessageBox::shown()[0].text.startsWith(QStringLiteral("设置保存失败")),
                 qPrintable(MessageBox::shown()[0].text));
        QCOMPARE(MessageBox::shown()[0].icon, QMessageBox::Critical);
        QVERIFY(dialog->isVisible());
        QCOMPARE(contents(configPath()), before);
        QCOMPARE(record().defaultReply, Settings::defaults().defaultReply);
        // Hidden files are listed too, so a temporary file left behind by the failed save would
        // show. When config.ini is a folder it is not among the files, and data.db remains alone.
        const QStringList expected =
            situation == "full" ? QStringList{"config.ini", "data.db"} : QStringList{"data.db"};
        QCOMPARE(QDir(work->path()).entryList(QDir::Files | QDir::Hidden), expected);
    }

    void gridShowsTheLibrary() {
        work->addRule("包含", "价格", QString(60, QChar(u'回')), 5, "收藏", "12345678901");
        // The match type is 12 characters long here and is shown as 10. In the rule above, the
        // reply of 60 is cut to 50 and the emoji text of 11 to 10. The cuts concern the display;
        // the editor gets the stored values.
        work->addRule("精准精准精准精准精准精准", "发货", "今天", 900);
        auto dialog = openDialog();
        showRules(*dialog);
        QTableView* g = grid(*dialog);
        QAbstractItemModel* m = g->model();
        const QStringList titles{"",         "匹配类型", "关键词（多个用#分割）",
                                 "回复内容", "图片名称", "动作",
                                 "大表情",   "排序",     "命中次数"};
        // The 0 for the hidden column only keeps the two lists in step and is not compared.
        const QList<int> widths{0, 62, 425, 334, 126, 44, 55, 35, 64};
        QCOMPARE(m->columnCount(), titles.size());
        for (int c = 0; c < titles.size(); ++c) {
            QCOMPARE(m->headerData(c, Qt::Horizontal).toString(), titles[c]);
            if (c == 0)
                QVERIFY(g->isColumnHidden(0));
            else
                QCOMPARE(g->columnWidth(c), widths[c]);
        }
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("发货")); // sort 900 first
        QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("精准精准精准精准精准"));
        QCOMPARE(m->index(1, 3).data().toString(), QString(50, QChar(u'回')));
        QCOMPARE(m->index(1, 5).data().toString(), QStringLiteral("收藏"));
        QCOMPARE(m->index(1, 6).data().toString(), QStringLiteral("1234567890"));
        QCOMPARE(m->index(1, 7).data().toString(), QStringLiteral("5"));
        QVERIFY(g->editTriggers() == QAbstractItemView::NoEditTriggers);
    }

    void addThroughTheEditor() {
        work->addRule("包含", "旧规则", "r", 5);
        auto dialog = openDialog();
        showRules(*dialog);
        // The handler is registered before the click, because the click does not return while the
        // editor is open. In it the rule is saved first and cancel is pressed after that: the
        // saved rule has to stay, with one success message.
        whenModal<RuleEditorDialog>([](RuleEditorDialog* editor) {
            typeText(editor->findChild<QLineEdit*>("keywords"), "新规则");
            typeText(editor->findChild<QPlainTextEdit*>("replyText"), "新回复");
            QTest::mouseClick(editor->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
            QTest::mouseClick(editor->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        });
        click(*dialog, "addButton");
        QCOMPARE(shownTexts(), QStringList{"操作成功"});
        // The fields are joined by "###" in the order type, reply, picture, emoji, action. The
        // last three are empty, so three separators in a row, nine "#", follow the reply.
        QCOMPARE(test::valueOf(work->data->dictionary().fields("新规则")),
                 QStringLiteral("包含###新回复#########"));
        // The list keeps one order, the matcher's: the new rule's priority 100 comes first.
        QCOMPARE(grid(*dialog)->model()->rowCount(), 2);
        QCOMPARE(grid(*dialog)->model()->index(0, 2).data().toString(), QStringLiteral("新规则"));
        QVERIFY(dialog->isVisible());
    }

    void changeTheSelectedRow() {
        // The doubled backslash puts a backslash and an "n" into the stored reply, not a line
        // break. The editor shows it as a real break and has to turn it back on saving, as the
        // dictionary text further down confirms.
        const QString longReply = QString(60, QChar(u'长')) + "\\n尾";
        work->addRule("包含", "一", "r1", 30);
        const qint64 id = work->addRule("精准", "二", longReply, 20, "转移", "15", "a.jpg");
        work->addRule("包含", "三", "r3", 10);
        auto dialog = openDialog();
        showRules(*dialog);
        // Priority 20 lies between 30 and 10, so the rule to change is in row 1. The row above and
        // the one below would show up a change made to the wrong rule.
        selectRow(*dialog, 1);
        whenModal<RuleEditorDialog>([&](RuleEditorDialog* editor) {
            // The stored values, not the shortened display texts.
            QCOMPARE(editor->findChild<QPlainTextEdit*>("replyText")->toPlainText(),
                     QString(60, QChar(u'长')) + "\n尾");
            QCOMPARE(editor->findChild<QLineEdit*>("picture")->text(), QStringLiteral("a.jpg"));
            QCOMPARE(editor->findChild<EmojiField*>("emoji")->index(), QStringLiteral("15"));
            QCOMPARE(editor->findChild<QLineEdit*>("priority")->text(), QStringLiteral("20"));
            retype(editor->findChild<QLineEdit*>("keywords"), "二改");
            retype(editor->findChild<QLineEdit*>("priority"), "99");
            QTest::mouseClick(editor->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        });
        // A double click on a row changes it, like the button.
        QTableView* g = grid(*dialog);
        const QPoint cell = g->visualRect(g->model()->index(1, 2)).center();
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(shownTexts(), QStringList{"操作成功"});
        // Changing the keywords changes the dictionary's key, so the old entry must go or the
        // program would still answer to "二".
        QVERIFY(!work->data->dictionary().contains("二"));
        QCOMPARE(test::valueOf(work->data->dictionary().fields("二改")),
                 QStringLiteral("精准###") + longReply + QStringLiteral("###a.jpg###15###转移"));
        const auto rows = work->rows();
        // The stored rule keeps its id and its place among the rows, while in the grid it moves
        // from row 1 to row 0, as its new priority 99 is above 30.
        QCOMPARE(rows[1].id, id);
        QCOMPARE(rows[1].keywords, QStringLiteral("二改"));
        QCOMPARE(grid(*dialog)->model()->index(0, 2).data().toString(), QStringLiteral("二改"));
    }

    // A stored rule with id 0 is a rule like any other (it was once taken for "new rule").
    void rowWithIdZeroCanBeChanged() {
        work->addRule("包含", "零", "r", 5, {}, {}, {}, 0);
        auto dialog = openDialog();
        showRules(*dialog);
        whenModal<RuleEditorDialog>([](RuleEditorDialog* editor) {
            QVERIFY(!editor->isNewRule());
            retype(editor->findChild<QLineEdit*>("keywords"), "零改");
            QTest::mouseClick(editor->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        });
        // No row is clicked first: with a single rule in the list the button acts on that one.
        // Afterwards there is still one row with id 0, so the rule was changed and not added a
        // second time.
        click(*dialog, "changeButton");
        QCOMPARE(shownTexts(), QStringList{"操作成功"});
        const auto rows = work->rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].id, 0);
        QCOMPARE(rows[0].keywords, QStringLiteral("零改"));
    }

    void deleteOneRule() {
        work->addRule("包含", "一", "r1", 30);
        work->addRule("包含", "二", "r2", 20);
        work->addRule("包含", "三", "r3", 10);
        auto dialog = openDialog();
        showRules(*dialog);
        selectRow(*dialog, 1);

        // The answer is set before the click because the question is asked and answered within it.
        // After Cancel both the stored rules and the dictionary must still have three entries.
        MessageBox::setNextAnswer(QMessageBox::Cancel);
        click(*dialog, "deleteButton");
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown()[0].title, QStringLiteral("是否删除"));
        QCOMPARE(MessageBox::shown()[0].text, QStringLiteral("确定要删除该条规则？"));
        QCOMPARE(MessageBox::shown()[0].icon, QMessageBox::Question);
        QCOMPARE(work->rows().size(), 3);
        QCOMPARE(work->data->dictionary().size(), 3);

        MessageBox::setNextAnswer(QMessageBox::Ok);
        // The selection has outlived the cancelled attempt, so the same row 1, "二", is deleted
        // without choosing it again.
        click(*dialog, "deleteButton");
        const auto rows = work->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].keywords, QStringLiteral("一"));
        QCOMPARE(rows[1].keywords, QStringLiteral("三"));
        QVERIFY(!work->data->dictionary().contains("二"));
        QCOMPARE(work->data->dictionary().size(), 2);
        // The grid keeps the other rules.
        QCOMPARE(grid(*dialog)->model()->rowCount(), 2);
        QCOMPARE(grid(*dialog)->model()->index(1, 2).data().toString(), QStringLiteral("三"));
    }

    void deleteAllEmptiesTheDictionary() {
        work->addRule("包含", "一", "r1", 30);
        work->addRule("包含", "二", "r2", 20);
        auto dialog = openDialog();
        showRules(*dialog);
        MessageBox::setNextAnswer(QMessageBox::Cancel);
        click(*dialog, "deleteAllButton");
        QCOMPARE(MessageBox::shown()[0].title, QStringLiteral("全部删除"));
        QCOMPARE(MessageBox::shown()[0].text, QStringLiteral("确定要清空全部规则？"));
        QCOMPARE(work->rows().size(), 2);
        QCOMPARE(work->data->dictionary().size(), 2);

        // The first question is cleared away, so the list compared at the end begins with the
        // second one.
        MessageBox::clearShown();
        click(*dialog, "deleteAllButton"); // answered OK
        QVERIFY(work->rows().isEmpty());
        QCOMPARE(work->data->dictionary().size(), 0);
        QCOMPARE(grid(*dialog)->model()->rowCount(), 0);

        // On an empty list each command gives a notice and asks nothing, so there is no question
        // to confirm. Both delete commands share one text.
        click(*dialog, "changeButton");
        click(*dialog, "deleteButton");
        click(*dialog, "deleteAllButton");
        QCOMPARE(shownTexts(), (QStringList{"确定要清空全部规则？", "无可修改的数据！",
                                            "无可删除数据！", "无可删除数据！"}));
    }

    // Replies with their line breaks, pictures and big emojis as pictures, and the hits the
    // activity record counts.
    void gridShowsPicturesLineBreaksAndHits() {
        QDir(work->path()).mkdir("img");
        // Larger than a cell is meant to show, and not square, so the model has to scale it down
        // to fit kPictureSide in both directions.
        QImage photo(300, 200, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        QVERIFY(photo.save(work->path("img/p.jpg"), "JPEG"));
        const qint64 text = work->addRule("包含", "文字", "第一行\\n第二行", 50);
        const qint64 picture = work->addRule("包含", "图", "", 40, "", "", "p.jpg");
        const qint64 sticker = work->addRule("包含", "笑", "", 30, "", "15");
        // This rule names a file that is not created and an emoji number that has no picture; it
        // is the case in which nothing can be drawn.
        work->addRule("包含", "坏", "", 20, "", "14", "missing.jpg");
        auto dialog = openDialog();
        showRules(*dialog);
        QTableView* g = grid(*dialog);
        QAbstractItemModel* m = g->model();
        // The display text has a real line break, while the edit role still gives the stored
        // backslash and "n". Code that needs the stored rule has to read the edit role.
        QCOMPARE(m->index(0, 3).data().toString(), QStringLiteral("第一行\n第二行"));
        QCOMPARE(m->index(0, 3).data(Qt::EditRole).toString(), QStringLiteral("第一行\\n第二行"));
        QVERIFY(g->rowHeight(0) > g->verticalHeader()->defaultSectionSize()); // two lines
        // A cell without a decoration gives an invalid variant, which value() turns into a null
        // pixmap, so isNull() covers both cases.
        auto decoration = [&](int row, int column) {
            return m->index(row, column).data(Qt::DecorationRole).value<QPixmap>();
        };
        QVERIFY(decoration(0, 4).isNull());
        const QPixmap thumbnail = decoration(1, 4);
        QVERIFY(!thumbnail.isNull());
        QVERIFY(thumbnail.width() <= RuleGridModel::kPictureSide &&
                thumbnail.height() <= RuleGridModel::kPictureSide);
        QCOMPARE(m->index(1, 4).data().toString(), QStringLiteral("p.jpg"));
        QVERIFY(!decoration(2, 6).isNull());
        QVERIFY(m->index(2, 6).data().toString().isEmpty()); // the picture, not the number
        // What cannot be shown says so: no picture, the stored text, a hint.
        QVERIFY(decoration(3, 4).isNull());
        QVERIFY(decoration(3, 6).isNull());
        QCOMPARE(m->index(3, 6).data().toString(), QStringLiteral("14"));
        QVERIFY(!m->index(3, 6).data(Qt::ToolTipRole).toString().isEmpty());

        // Hits: empty until the activity record hands them over, then 0 where none.
        const int hits = m->columnCount() - 1;
        for (int row = 0; row < 4; ++row)
            QVERIFY(m->index(row, hits).data().toString().isEmpty());
        // The picture rule is left out of the map and shows "0" once the counts are there. The id
        // picture + 1000 belongs to none of the four rules, and its 3 must not turn up in a row.
        dialog->rulePage()->setHitCounts({{text, 7}, {sticker, 12}, {picture + 1000, 3}});
        QCOMPARE(m->index(0, hits).data().toString(), QStringLiteral("7"));
        QCOMPARE(m->index(1, hits).data().toString(), QStringLiteral("0"));
        QCOMPARE(m->index(2, hits).data().toString(), QStringLiteral("12"));
        // The edit role gives the hits as a number, beside the text that is displayed.
        QCOMPARE(m->index(2, hits).data(Qt::EditRole).toInt(), 12);
    }

    // Stored rules the editor would refuse now are marked in the list with the reason, so
    // they can be mended before they are exported; valid rules carry no mark.
    void brokenRulesAreMarked_data() {
        QTest::addColumn<QStringList>("rule"); // type, keywords, reply, emoji
        QTest::addColumn<QString>("reason");   // empty: valid
        QTest::newRow("valid") << QStringList{"包含", "价格", "十元", ""} << "";
        QTest::newRow("empty keyword part")
            << QStringList{"精准", "在吗#", "在的", ""}
            << "关键词中有空的关键词：开头和结尾不要加“#”，两个关键词之间只用一个“#”！";
        // "###" separates the fields of a dictionary entry, so a reply that contains it could not
        // be told from the fields around it.
        QTest::newRow("reply holding ###") << QStringList{"包含", "活动", "###双十二活动###", ""}
                                           << "回复内容不能含有“###”，也不能以“#”结尾！";
        QTest::newRow("emoji 14") << QStringList{"包含", "笑", "", "14"}
                                  << "这个大表情在表情面板里没有，请用“快速选择”重新选择，或点 × "
                                     "不发大表情！";
    }
    void brokenRulesAreMarked() {
        QFETCH(QStringList, rule);
        QFETCH(QString, reason);
        // The rule is put into the library without passing through the editor, which would refuse
        // the broken ones.
        work->addRule(rule[0], rule[1], rule[2], 5, QString(), rule[3]);
        auto dialog = openDialog();
        showRules(*dialog);
        QAbstractItemModel* m = grid(*dialog)->model();
        QCOMPARE(m->rowCount(), 1);
        // The mark is the editor's reason with a prefix. For a valid rule it is empty, and the row
        // must then look like any other, without a coloured background.
        const QString mark = reason.isEmpty() ? QString() : "规则无效：" + reason;
        QCOMPARE(m->index(0, 2).data(RuleGridModel::ProblemRole).toString(), mark);
        const QString shown = m->index(0, 2).data().toString();
        if (reason.isEmpty()) {
            QCOMPARE(shown, rule[1]);
            QVERIFY(!m->index(0, 3).data(Qt::BackgroundRole).isValid());
            return;
        }
        // In the display the keywords come first and the reason follows them. The edit role,
        // checked below, must stay free of the mark, or it would get into the rule when that text
        // is used.
        QVERIFY2(shown.startsWith(rule[1]) && shown.contains(mark), qPrintable(shown));
        // Unlike the other screenshots, these are made only when the variable is set. The blanks
        // of the row's name become hyphens, so "emoji 14" is saved as
        // "rule-list-broken-emoji-14.png".
        if (const QString shots = qEnvironmentVariable("KELVARIN_SHOTS_DIR"); !shots.isEmpty()) {
            // For a person to look at: the marked rule as the list shows it.
            QVERIFY(QDir().mkpath(shots));
            QVERIFY(dialog->grab().save(QDir(shots).filePath(
                QStringLiteral("rule-list-broken-%1.png")
                    .arg(QString(QTest::currentDataTag()).replace(u' ', u'-')))));
        }
        QCOMPARE(m->index(0, 2).data(Qt::EditRole).toString(), rule[1]); // the stored text
        // Starts at 1 because column 0 is hidden. The whole visible row is coloured, and the
        // reason can be read from whichever cell the mouse is on.
        for (int c = 1; c < m->columnCount(); ++c) {
            QVERIFY(m->index(0, c).data(Qt::BackgroundRole).isValid());
            QVERIFY(m->index(0, c).data(Qt::ToolTipRole).toString().startsWith(mark));
        }
    }

    void searchFiltersByKeywordOrReply_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown"); // keywords, in list order
        QTest::newRow("nothing typed") << "" << QStringList{"价格#多少钱", "发货", "Logo"};
        QTest::newRow("a keyword") << "多少" << QStringList{"价格#多少钱"};
        // The word is in the second line of the reply, so the search has to look at the full text
        // and not just at its beginning.
        QTest::newRow("reply text") << "顺丰" << QStringList{"发货"};
        QTest::newRow("letter case ignored") << "logo" << QStringList{"Logo"};
        QTest::newRow("no rule") << "退款" << QStringList{};
    }
    void searchFiltersByKeywordOrReply() {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        work->addRule("包含", "价格#多少钱", "十元", 30);
        work->addRule("包含", "发货", "明天\\n顺丰发货", 20);
        work->addRule("包含", "Logo", "可以定制", 10);
        auto dialog = openDialog();
        showRules(*dialog);
        auto* box = dialog->findChild<QLineEdit*>("ruleSearch");
        QVERIFY(box);
        box->setText(search);
        // The grid's model counts the rows that pass the search, so the loop collects what is
        // shown, in priority order 30, 20, 10.
        QAbstractItemModel* m = grid(*dialog)->model();
        QStringList keywords;
        for (int row = 0; row < m->rowCount(); ++row)
            keywords << m->index(row, 2).data().toString();
        QCOMPARE(keywords, shown);
    }

    // Commands act on the rule shown, and "清空所有" on every rule, shown or not.
    void commandsActOnTheSearchedList() {
        work->addRule("包含", "一", "r1", 30);
        work->addRule("包含", "二", "r2", 20);
        work->addRule("包含", "三", "r3", 10);
        auto dialog = openDialog();
        showRules(*dialog);
        // "r3" occurs in the reply of "三" alone, so that rule is row 0 of the searched list, while
        // row 0 of the whole library is "一". A command that took the row number for a place in the
        // library would delete the wrong rule.
        dialog->findChild<QLineEdit*>("ruleSearch")->setText("r3");
        QCOMPARE(grid(*dialog)->model()->rowCount(), 1);
        MessageBox::setNextAnswer(QMessageBox::Ok);
        click(*dialog, "deleteButton");
        QStringList left;
        for (const StoredRow& r : work->rows())
            left << r.keywords;
        QCOMPARE(left, (QStringList{"一", "二"}));
        // The search is still in force and matches nothing now, although two rules are left in the
        // library. The next command has to remove these two unseen ones.
        QCOMPARE(grid(*dialog)->model()->rowCount(), 0);
        click(*dialog, "deleteAllButton"); // answered OK
        QVERIFY(work->rows().isEmpty());
    }

    // The page's tester: the saved library, the running settings, the default reply in force.
    void testerOnTheRulePage() {
        work->addRule("包含", "价格", "十元\\n包邮", 30, "收藏");
        QVERIFY(settings().set("edDefault", "你好亲").ok());
        QVERIFY(settings().set("edNotNow", "稍后回复#马上来").ok());
        auto dialog = openDialog();
        showRules(*dialog);
        RuleTesterPanel* tester = dialog->rulePage()->tester();
        tester->sentenceEdit()->setText("价格，多少？");
        // The punctuation is dropped before matching, so "价格，多少？" is heard as "价格多少". The reply
        // below is shown with real line breaks in place of the stored "\\n".
        QCOMPARE(tester->preview()->heard, QStringLiteral("价格多少"));
        QCOMPARE(tester->preview()->decision.rule->keywords, QStringLiteral("价格"));
        QCOMPARE(dialog->findChild<QPlainTextEdit*>("testReply")->toPlainText(),
                 QStringLiteral("十元\n包邮"));
        QVERIFY(dialog->findChild<QLabel*>("testAction")->text().contains(QStringLiteral("收藏")));
        QVERIFY(
            dialog->findChild<QLabel*>("testHeard")->text().contains(QStringLiteral("价格多少")));

        // No rule fits this sentence, so the default reply from the settings answers.
        tester->sentenceEdit()->setText("在吗");
        QCOMPARE(tester->preview()->output.texts, QStringList{"你好亲"});
        // The dialog asks this function for the default reply, which lets another text take the
        // place of the stored edDefault. The sentence is not typed again, and the "#" splits the
        // text into two messages.
        dialog->setDefaultReplyInForce([] { return QStringLiteral("稍后回复#马上来"); });
        QCOMPARE(tester->preview()->output.texts, (QStringList{"稍后回复", "马上来"}));

        // A rule saved meanwhile answers at once.
        Rule added;
        added.matchType = "精准";
        added.keywords = "在吗";
        added.replyText = "在的";
        added.priority = 5;
        QVERIFY(work->data->addRule(added) > 0);
        // The sentence is still "在吗": the preview follows the library by itself and gives the new
        // rule instead of the default reply.
        QCOMPARE(tester->preview()->decision.rule->keywords, QStringLiteral("在吗"));

        // With cbUnknown on, a sentence without a match stops the reply instead of falling back to
        // the default text, and the tester has to say that nothing is sent.
        QVERIFY(settings().set("cbUnknown", "1").ok());
        tester->sentenceEdit()->setText("随便");
        QCOMPARE(int(tester->preview()->decision.basis),
                 int(DispatchDecision::Basis::StopUnmatched));
        QCOMPARE(dialog->findChild<QPlainTextEdit*>("testReply")->toPlainText(),
                 QStringLiteral("（不发送任何内容）"));
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "test_settings_dialog.moc"
