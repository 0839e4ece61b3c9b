// Screenshots of the dialogs on a real (Xvfb) display, for a person to look at, plus the
// checks that can be made of them: a CJK face is in use, and the boxes that sit inside a
// label's blank stretch really fall into that stretch.

#include "blank_stretch_label.h"
#include "editor_test_support.h"
#include "emoji_picker.h"
#include "rule_editor.h"
#include "rule_library_page.h"
#include "rule_tester_panel.h"
#include "settings.h"
#include "settings_dialog.h"

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTabWidget>

using namespace kelvarin;
using namespace kelvarin::test;

// Each screen is filled with sample rules, pictured, and then measured while it is still on
// display. The measuring helpers rely on real geometry, so they are called after show() and, for
// the tester, after its page has been brought to the front.
class EditorScreensTest : public QObject {
    Q_OBJECT

    QString m_shots;

    // The callers often change a text just before this. Waiting for the window and then running
    // the pending events lets the new text be laid out and painted before the picture is taken.
    void save(QWidget* widget, const QString& name) {
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        QApplication::processEvents();
        const QPixmap shot = widget->grab();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(QDir(m_shots).filePath(name)));
    }

    // The label whose text starts with `prefix`.
    static QLabel* labelStarting(QWidget* parent, const QString& prefix) {
        // The first match wins, and nullptr comes back when no label starts with the prefix.
        for (QLabel* label : parent->findChildren<QLabel*>())
            if (label->text().startsWith(prefix))
                return label;
        return nullptr;
    }

    // The edit covers only blank space of the label it stands in.
    static void sitsInBlankStretch(QLineEdit* edit, const QString& labelPrefix) {
        // The label is searched under the edit's own parent, so both are placed in the same
        // coordinates. A label of another type gives null from the cast and fails the check below.
        auto* label =
            qobject_cast<BlankStretchLabel*>(labelStarting(edit->parentWidget(), labelPrefix));
        QVERIFY(label);
        // Both ends may touch the edge of the blank. A box at x 191 that is 32 wide reaches 223,
        // so the blank has to start at 191 or before and end at 223 or after.
        QVERIFY2(edit->x() >= label->blankLeft() &&
                     edit->x() + edit->width() <= label->blankRight(),
                 qPrintable(QStringLiteral("%1: box %2..%3, blank %4..%5")
                                .arg(edit->objectName())
                                .arg(edit->x())
                                .arg(edit->x() + edit->width())
                                .arg(label->blankLeft())
                                .arg(label->blankRight())));
    }

    // A picture a merchant might send: a product card.
    static void writeProductPicture(const QString& path) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(250, 236, 220));
        QPainter p(&image);
        p.setBrush(QColor(220, 80, 60));
        p.setPen(Qt::NoPen);
        // The circle covers y 30 to 190 and leaves the band from 196 downwards free for the
        // caption.
        p.drawEllipse(QPoint(160, 110), 80, 80);
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 22));
        p.drawText(QRect(0, 196, 320, 40), Qt::AlignCenter, QStringLiteral("新品 ¥99"));
        // Painting has to be finished before the image is written to disk.
        p.end();
        QVERIFY(image.save(path, "JPEG"));
    }

    // Every label of the tester shows its whole text: nothing cut off at the panel's edge.
    static void testerTextsFit(RuleTesterPanel* tester) {
        for (QLabel* label : tester->findChildren<QLabel*>()) {
            // isVisible() is also false when a parent is hidden. With the tester's page in the
            // background every label would be skipped and the check would pass without measuring
            // anything.
            if (label->text().isEmpty() || !label->isVisible())
                continue;
            // The height the text needs when wrapped at the present width. If it is more than the
            // label has, the last lines are cut off.
            const int needed = label->heightForWidth(label->width());
            QVERIFY2(needed <= label->height(),
                     qPrintable(QStringLiteral("%1 needs %2 px, has %3: %4")
                                    .arg(label->objectName())
                                    .arg(needed)
                                    .arg(label->height())
                                    .arg(label->text())));
        }
    }

private slots:
    void initTestCase() {
        initEditorResources();
        m_shots = qEnvironmentVariable("KELVARIN_SHOTS_DIR",
                                       QCoreApplication::applicationDirPath() + "/shots");
        QVERIFY(QDir().mkpath(m_shots));
    }

    void settingsDialog() {
        WorkDir work;
        work.addRule("包含", "价格#多少钱", "亲，这款现在活动价99元\\n下单立减10元哦~", 500);
        work.addRule("精准", "发货", "今天下午四点前下单当天发货", 300, "收藏");
        work.addRule("包含", "退货#退款#换货", "", 200, "转移", "3");
        // The ids of these two rules are kept to give them hit counts further down. The file
        // written next must bear the stored name and lie in "img", or the list has no picture to
        // show.
        const qint64 picture = work.addRule("包含", "图片", "", 100, "", "", "20240506070809.jpg");
        const qint64 emoji = work.addRule("包含", "谢谢", "", 90, "", "6");
        QVERIFY(QDir(work.path()).mkpath("img"));
        writeProductPicture(work.path("img/20240506070809.jpg"));
        SettingsStore record(configPathIn(work.path()));
        SettingsDialog dialog(record, *work.data);
        dialog.rulePage()->setHitCounts({{picture, 3}, {emoji, 41}});
        dialog.show();
        // QFontInfo tells which face is really used after substitution, while font() alone would
        // give the requested name even if that face were not installed.
        const QFontInfo face(dialog.findChild<QLineEdit*>("edDefault")->font());
        QVERIFY2(face.family() == "微软雅黑" || face.family() == "Noto Sans CJK SC",
                 qPrintable(face.family()));
        sitsInBlankStretch(dialog.findChild<QLineEdit*>("edCounter"), "【1】");
        sitsInBlankStretch(dialog.findChild<QLineEdit*>("edTimeOut"), "【4】");
        QLineEdit* delay = dialog.findChild<QLineEdit*>("delayTime");
        QLabel* delayLabel = labelStarting(delay->parentWidget(), "【5】");
        // This box stands behind its label, not within the text as the two above, so the label has
        // to end before the box begins.
        QVERIFY(delayLabel->geometry().right() < delay->x());
        save(&dialog, "settings-general.png");
        // The tester sits on the second page, and its labels can be measured only once that page
        // is shown.
        dialog.findChild<QTabWidget*>("pages")->setCurrentIndex(1);
        RuleTesterPanel* tester = dialog.rulePage()->tester();
        tester->sentenceEdit()->setText("这个价格多少？能便宜点吗");
        save(&dialog, "settings-rules.png");
        testerTextsFit(tester);
        dialog.findChild<QLineEdit*>("ruleSearch")->setText("退");
        // The sentence contains "图片", whose rule the search for "退" hides from the list. The two
        // inputs are set apart on purpose to picture them together.
        tester->sentenceEdit()->setText("发张图片看看");
        save(&dialog, "settings-rules-search.png");
        testerTextsFit(tester);
    }

    void ruleEditorAndPicker() {
        WorkDir work;
        const qint64 id = work.addRule("包含", "价格#多少钱", "亲，活动价99元\\n下单立减10元哦~",
                                       500, "收藏", "4");
        work.addRule("包含", "包邮", "亲，全场包邮哦\\n偏远地区除外", 300);
        RuleEditorDialog editor(*work.data, work.data->rule(id));
        editor.show();
        editor.tester()->sentenceEdit()->setText("价格多少，有优惠吗？");
        save(&editor, "rule-editor.png");
        testerTextsFit(editor.tester());

        EmojiPicker picker(editor.mapToGlobal(QPoint(560, 370)), &editor);
        picker.show();
        // The pictures are numbered from 1, so the last one, kPictureCount, is included.
        for (int n = 1; n <= EmojiPicker::kPictureCount; ++n) {
            auto* picture = picker.findChild<QLabel*>(QStringLiteral("emoji%1").arg(n));
            QVERIFY2(!picture->pixmap().isNull(), qPrintable(picture->objectName()));
        }
        save(&picker, "emoji-picker.png");
        // The picker is a child of the editor and is closed before it.
        picker.reject();
        editor.reject();

        // A new picture rule, not yet saved, tried in the tester; no rule for another text.
        QVERIFY(QDir(work.path()).mkpath("img"));
        writeProductPicture(work.path("chosen.jpg"));
        // Without a stored rule the editor starts a new one. The picture is given as a full path
        // outside "img", as when a file has just been chosen.
        RuleEditorDialog fresh(*work.data, std::nullopt);
        fresh.findChild<QLineEdit*>("keywords")->setText("新品#上新");
        fresh.findChild<QLineEdit*>("picture")->setText(work.path("chosen.jpg"));
        fresh.show();
        fresh.retestNow();
        // "有上新吗" contains "上新", the second keyword of the unsaved rule; "在不在" further down
        // contains neither keyword and so shows the case without a match.
        fresh.tester()->sentenceEdit()->setText("有上新吗");
        save(&fresh, "rule-editor-picture.png");
        testerTextsFit(fresh.tester());
        fresh.tester()->sentenceEdit()->setText("在不在");
        save(&fresh, "rule-editor-default.png");
        testerTextsFit(fresh.tester());
        fresh.reject();
    }
};

QTEST_MAIN(EditorScreensTest)
#include "test_screens.moc"
