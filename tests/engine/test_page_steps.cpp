/*
 * Checks the steps that replySteps() makes of a reply, and the scripts those steps carry. Expected
 * steps are built with the same scripts:: functions the code uses, so the step tests fix the
 * order, the delays and the arguments, while separate tests fix parts of the script text and its
 * quoting. The tests share one temporary folder, where a.jpg is written before the first of them
 * runs, because the picture rows depend on it being there.
 */
#include "page_scripts.h"
#include "page_steps.h"
#include "reply_notation.h"
#include "status_texts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;
using Kind = PageStep::Kind;

// QFETCH and addColumn keep values in a QVariant, which needs the type declared to Qt's meta-type
// system.
Q_DECLARE_METATYPE(kelvarin::PageSteps)

namespace {
PageStep s(Kind k, const QString& text = QString(), int ms = 0) {
    return {k, text, ms, StatusLine()};
}
PageStep refused(const StatusLine& why) {
    return {Kind::Status, QString(), 0, why};
}
PageSteps textSteps(const QString& text) {
    return {s(Kind::Script, scripts::fillReplyBox(text)), s(Kind::Enter), s(Kind::Enter)};
}
// Ends the expected list wherever waiting is above 1, unless the reply was refused.
const PageSteps kMoveOn = {s(Kind::Focus), s(Kind::ShiftTab)};
} // namespace

class PageStepsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase() {
        // Only has to exist under this name: the picture row expects its path in the step, and
        // b.jpg is the one left out as missing.
        QFile f(dir.filePath("a.jpg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("jpeg bytes");
    }

    void replySteps_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("transferAgent");
        QTest::addColumn<PageSteps>("steps");
        // The path can be built here because initTestCase() has run before any data function.
        const PageSteps picture = {s(Kind::PastePicture, dir.filePath("a.jpg")),
                                   s(Kind::Script, scripts::confirmPicture(350))};
        const PageSteps transfer =
            textSteps("转给同事") + PageSteps{s(Kind::Script, scripts::transfer(3, 350))};

        // A token has three fields parted by ###: the action, the kind of content and the content
        // itself.
        QTest::newRow("text") << "无###无###你好" << 1 << 1 << textSteps("你好");
        QTest::newRow("empty text still presses enter") << "无###无###" << 1 << 1 << textSteps("");
        QTest::newRow("text then next")
            << "无###无###你好" << 2 << 1 << textSteps("你好") + kMoveOn;
        QTest::newRow("picture") << "无###图片###a.jpg" << 1 << 1 << picture;
        // The confirming click happens inside the page 350 ms after the script starts. Without the
        // wait, the move would come before the click.
        QTest::newRow("picture waits for its confirmation before moving on")
            << "无###图片###a.jpg" << 3 << 1
            << picture + PageSteps{s(Kind::Wait, {}, 350 + kPageTimerMarginMs)} + kMoveOn;
        // Skipping the picture drops only its own steps; with 2 waiting the move is still made.
        QTest::newRow("upper-case JPG is skipped") << "无###图片###A.JPG" << 2 << 1 << kMoveOn;
        QTest::newRow("missing picture is skipped") << "无###图片###b.jpg" << 1 << 1 << PageSteps{};
        QTest::newRow("emoji 3") << "无###表情###3" << 1 << 1
                                 << PageSteps{s(Kind::Script, scripts::bigEmoji(3))};
        // The whole field must be a number: the 3 in "3a" is not used, and the refusal also
        // cancels the move.
        QTest::newRow("emoji not a number")
            << "无###表情###3a" << 2 << 1 << PageSteps{refused(status::kEmojiIndexInvalid + "3a")};
        // The mark action takes precedence over the picture field, so the empty file name is never
        // looked up and a fixed text is sent.
        QTest::newRow("mark") << "收藏###图片###" << 1 << 1
                              << PageSteps{s(Kind::Script, scripts::markAndFillReplyBox("[微笑]")),
                                           s(Kind::Enter), s(Kind::Enter)};
        QTest::newRow("transfer to third agent") << "转移###无###转给同事" << 1 << 3 << transfer;
        QTest::newRow("transfer waits before moving on")
            << "转移###无###转给同事" << 2 << 3
            << transfer + PageSteps{s(Kind::Wait, {}, 350 + kPageTimerMarginMs)} + kMoveOn;
        // The target is checked before anything is queued. Otherwise the text would go out without
        // the transfer it announces.
        QTest::newRow("transfer with bad target sends nothing")
            << "转移###无###x" << 2 << 0
            << PageSteps{refused(status::kTransferTargetInvalid + "0")};
        QTest::newRow("unknown action: only the move") << "hello" << 2 << 1 << kMoveOn;
    }
    void replySteps() {
        QFETCH(QString, token);
        QFETCH(int, waiting);
        QFETCH(int, transferAgent);
        QFETCH(PageSteps, steps);
        // Qualified because the slot has the same name and would hide the free function.
        const PageSteps actual =
            kelvarin::replySteps(test::replyFrom(token), ReplyContext{350, waiting, transferAgent,
                                                                      dir.path(), ClassicParts()});
        // A failed QCOMPARE leaves the function, so the loop below cannot index past the end of a
        // shorter list.
        QCOMPARE(actual.size(), steps.size());
        for (int i = 0; i < steps.size(); ++i) {
            QCOMPARE(int(actual[i].kind), int(steps[i].kind));
            QCOMPARE(actual[i].text, steps[i].text);
            QCOMPARE(actual[i].ms, steps[i].ms);
        }
    }

    // The scripts reach the page through the helpers every injected script shares (what
    // each one clicks and fills is run on a page stand-in in test_classic_scripts), and still
    // carry their fixed parts: the places in the lists and the page timers' delays.
    void scriptsKeepTheirFixedText() {
        for (const QString& script :
             {scripts::transfer(2, 350), scripts::fillReplyBox("hi"), scripts::bigEmoji(3),
              scripts::confirmPicture(50), scripts::pressRecommended()})
            QVERIFY(script.startsWith(scripts::pageHelpers()));
        QVERIFY(scripts::pageHelpers().contains("var kelvarinPage"));
        // The closing 350 is the page timer's delay, the same number the steps add their margin
        // to.
        QVERIFY(scripts::transfer(2, 350).contains(
            "kelvarinPage.find([\".item-btn-transfer\"],null,2).click();"
            "kelvarinPage.find([\".submit-span\"],null,12).click()},350)"));
        // Setting value from a script fires no event, so the input event is sent by hand for the
        // page to notice the text.
        QVERIFY(scripts::fillReplyBox("hi").contains(
            "var rTxt=kelvarinPage.find([\"#replyTextarea\"]);if(rTxt){rTxt.focus();"
            "rTxt.value=\"hi\";rTxt.dispatchEvent(new Event(\"input\"))}"));
        QVERIFY(scripts::bigEmoji(3).contains("kelvarinPage.find([\".chicken-item>img\"],null,3)"));
        QVERIFY(
            scripts::confirmPicture(50).contains("press(kelvarinPage.find([\".btn-ok\"]))},50)"));
    }

    void quotedBody_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        // The text holds a backslash and an n, two characters, and stays as it is so that
        // JavaScript reads it as a line break.
        QTest::newRow("stored line break") << "a\\nb"
                                           << "a\\nb";
        QTest::newRow("double quote") << "say \"hi\""
                                      << "say \\\"hi\\\"";
        QTest::newRow("lone backslash") << "C:\\dir"
                                        << "C:\\\\dir";
        // The first backslash is not followed by n and is doubled; the second one is, and is kept.
        // Three backslashes and an n come out.
        QTest::newRow("backslash before stored break") << "\\\\n"
                                                       << "\\\\\\n";
        // Older JavaScript engines take U+2028 for a line end, which would break off the string
        // literal.
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b"
                                        << "a\\u2028b";
        QTest::newRow("script end tag") << "</script>"
                                        << "</script>";
        QTest::newRow("real newline and cr") << "a\r\nb"
                                             << "a\\r\\nb";
        QTest::newRow("control char") << QString("a") + QChar(1) << "a\\u0001";
    }
    void quotedBody() {
        QFETCH(QString, text);
        QFETCH(QString, body);
        QCOMPARE(scripts::quotedBody(text), body);
    }

    // Page timers wait what the settings say, but never past a minute nor below nothing.
    void delaysAreBounded_data() {
        QTest::addColumn<int>("pageDelayMs");
        QTest::addColumn<int>("timerMs");
        QTest::newRow("as set") << 500 << 500;
        QTest::newRow("negative") << -5 << 0;
        // Without the cap, adding the margin to this value would overflow an int.
        QTest::newRow("largest int") << 2147483647 << int(kLongestPageDelayMs);
    }
    void delaysAreBounded() {
        QFETCH(int, pageDelayMs);
        QFETCH(int, timerMs);
        const PageSteps steps =
            kelvarin::replySteps(test::replyFrom("转移###无###转给同事"),
                                 ReplyContext{pageDelayMs, 2, 1, dir.path(), ClassicParts()});
        // Steps 0 to 2 fill the box and press Enter twice, so the transfer script is at 3. With 2
        // waiting there is a step 4 in any case: the wait, or the first step of the move when the
        // timer is 0.
        QCOMPARE(steps.at(3).text, scripts::transfer(1, timerMs));
        // A page timer still pending is waited for before moving on; none when it is 0.
        const int waitMs = steps.at(4).kind == Kind::Wait ? steps.at(4).ms : 0;
        QCOMPARE(waitMs, timerMs > 0 ? timerMs + kPageTimerMarginMs : 0);
    }
};

QTEST_GUILESS_MAIN(PageStepsTest)
#include "test_page_steps.moc"
