// Qt's own texts (standard buttons, the file dialog) read Chinese once the shared loader ran.

#include "chinese_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;

namespace {
// A button's caption as read: without the mnemonic marker and the bracketed letter some
// languages add for it ("打开(&O)").
QString caption(const QAbstractButton* button) {
    // The pattern takes the bracketed form whole, so "打开(&O)" gives "打开", while "&Cancel" loses
    // only its marker. text() returns a copy, so the button keeps its caption.
    return button->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
}
} // namespace

// initTestCase runs first and leaves its translators on the application for every later slot. A
// skip or failure there keeps Qt Test from running the others.
class ChineseTranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QString qtbase = qtTranslationsFolder() + QStringLiteral("/qtbase_zh_CN.qm");
        if (!QFileInfo::exists(qtbase))
            QSKIP(qPrintable(QStringLiteral("Qt's Chinese translations are not installed (%1 "
                                            "missing; Debian package qt6-translations-l10n)")
                                 .arg(qtbase)));
        // English before, so the check below sees the loader's doing.
        QDialogButtonBox before(QDialogButtonBox::Ok);
        QCOMPARE(caption(before.button(QDialogButtonBox::Ok)), QStringLiteral("OK"));
        // The result must name the base catalogue, which holds the texts compared below.
        QVERIFY(installChineseTranslations(qApp).contains(QStringLiteral("qtbase_zh_CN")));
    }

    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // per row. QFETCH finds a column by name and type, so both functions must agree on them.
    void standardButtonsReadChinese_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        // Qt Test turns the narrow literal into a QString, reading it as UTF-8, which fits the
        // QString column.
        QTest::newRow("ok") << int(QDialogButtonBox::Ok) << "确定";
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << "取消";
        QTest::newRow("yes") << int(QDialogButtonBox::Yes) << "是";
        QTest::newRow("no") << int(QDialogButtonBox::No) << "否";
        QTest::newRow("open") << int(QDialogButtonBox::Open) << "打开";
    }
    void standardButtonsReadChinese() {
        QFETCH(int, button);
        QFETCH(QString, text);
        const auto which = QDialogButtonBox::StandardButton(button);
        // Each row builds a new box, so its button gets its text with the translators already
        // installed.
        QDialogButtonBox box(which);
        QCOMPARE(caption(box.button(which)), text);
    }

    void messageBoxButtonsReadChinese() {
        // The title and question are Chinese already, so only the button captions prove anything.
        // The buttons exist without the box being shown.
        QMessageBox box(QMessageBox::Question, QStringLiteral("是否删除"),
                        QStringLiteral("确定要删除该条规则？"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(caption(box.button(QMessageBox::Ok)), QStringLiteral("确定"));
        QCOMPARE(caption(box.button(QMessageBox::Cancel)), QStringLiteral("取消"));
    }

    // Under a C locale (as the tests run) dates read Chinese, the file dialog's list included.
    void datesReadChinese() {
        QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
        const QDate day(2026, 12, 16);
        // MMM gives "12月" and d gives "16"; 日 is no format letter and passes through.
        QCOMPARE(QLocale().toString(day, QStringLiteral("MMMd日")), QStringLiteral("12月16日"));
        // The weekday name shows the language: all Chinese ones begin with 星期, here 星期三.
        QVERIFY(QLocale().toString(day, QLocale::LongFormat).contains(QStringLiteral("星期")));
        QTemporaryDir dir;
        QFile file(dir.filePath("a.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFileSystemModel model;
        const QModelIndex root = model.setRootPath(dir.path());
        // The model reads the folder in the background, so the row count starts at 0 and the event
        // loop must run until the file appears.
        QTRY_COMPARE(model.rowCount(root), 1);
        // Column 3 holds the modification date.
        const QString shown = model.index(0, 3, root).data().toString();
        const QDateTime modified = QFileInfo(file).lastModified();
        // The expected text comes from an explicitly Chinese locale, not from the default one, so
        // a wrong default cannot match itself.
        QCOMPARE(
            shown,
            QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
    }

    // Qt's own file dialog (not the platform's): its buttons and labels are Chinese.
    void fileDialogReadsChinese() {
        QFileDialog dialog(nullptr, QStringLiteral("打开"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        // The accept mode decides the caption of the accept button; a saving dialog would not say
        // 打开.
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QStringList texts;
        for (QAbstractButton* b : buttons->buttons())
            texts << caption(b);
        QVERIFY2(texts.contains(QStringLiteral("打开")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("取消")), qPrintable(texts.join('|')));
        QStringList labels;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text();
        // A part of the label is enough, so punctuation and the rest of its wording may differ.
        QVERIFY2(labels.join('|').contains(QStringLiteral("文件")), qPrintable(labels.join('|')));
    }
};

int main(int argc, char* argv[]) {
    // No slot makes this call, and datesReadChinese checks the default locale.
    kelvarin::preferChineseDates();
    QApplication app(argc, argv);
    ChineseTranslationsTest test;
    // The exit status is the number of failed tests, 0 when all pass.
    return QTest::qExec(&test, argc, argv);
}
#include "test_chinese_translations.moc"
