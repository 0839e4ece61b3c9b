/*
 * Checks how settings are read from config.ini, and that whatever the file holds, loading ends
 * with usable values. The tests write a small file into one temporary folder, load it and compare
 * the resulting Settings with the program defaults or with the values given. Replaced values are
 * expected by key in replacedKeys, while a file that cannot be read at all is reported in
 * fileProblem. The folder is shared by all tests of the class, so a test that needs certain
 * contents writes them itself before loading.
 */
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using kelvarin::Settings;

class SettingsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Truncating drops what an earlier row left behind. The QFile is closed when the function
    // returns, so the text is on disk before the caller loads the path.
    QString write(const QByteArray& text) {
        const QString path = kelvarin::configPathIn(dir.path());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return path;
    }

private slots:
    void missingFileGivesDefaultsAndStaysMissing() {
        // The subfolder "empty" is not created, so neither the file nor its folder exists.
        const QString path = kelvarin::configPathIn(dir.filePath("empty"));
        const Settings s = Settings::load(path);
        QCOMPARE(s.defaultReply, QStringLiteral("你好，亲"));
        QCOMPARE(s.pictureReply,
                 QStringLiteral("图片信息我这里接收的不是很好，麻烦亲用文字描述一下哦~"));
        QCOMPARE(s.unknownReply, QStringLiteral("亲可以用文字描述一下吗？这条信息我没接收到"));
        QCOMPARE(s.awayReply, QStringLiteral("亲，我临时离开，稍后我留言给您谢谢支持！"));
        QCOMPARE(s.pollSeconds, 4);
        QCOMPARE(s.pageDelayMs, 350);
        QCOMPARE(s.forceReplyBelowSeconds, 150);
        QCOMPARE(s.transferAgent, 1);
        // A missing key is not a replaced one: defaults that come from a missing file are not
        // reported.
        QVERIFY(s.replacedKeys.isEmpty());
        QVERIFY(!s.stopWhenReplyBoxFilled && !s.stopWhenUnmatched && !s.autoStart &&
                !s.autoAcceptAddressChange && !s.preferRecommendedReply);
        QVERIFY(s.playSound);
        // Loading must not write the defaults back to disk.
        QVERIFY(!QFile::exists(path));
    }

    void keysAreReadFromTheirOwnSection() {
        // edNotNow belongs to REPLY and delayTime to SYSTEM: elsewhere they are ignored.
        write("[SYSTEM]\nedNotNow=elsewhere\nedCounter=0x10\ncbSound=0\n"
              "[REPLY]\ndelayTime=999\nedDefault=hi#there\n");
        const Settings s = Settings::load(kelvarin::configPathIn(dir.path()));
        QCOMPARE(s.awayReply, QStringLiteral("亲，我临时离开，稍后我留言给您谢谢支持！"));
        QCOMPARE(s.pageDelayMs, 350);
        // Numbers may be written in hex: 0x10 is 16.
        QCOMPARE(s.pollSeconds, 16);
        QCOMPARE(s.playSound, false);
        // A "#" inside a value does not start a comment; the text is kept whole.
        QCOMPARE(s.defaultReply, QStringLiteral("hi#there"));
    }

    // A value the program cannot use is replaced by its default and named, so that no
    // file can stop the poll or the page steps.
    void junkValues_data() {
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<int>("pollSeconds");
        QTest::addColumn<bool>("playSound");
        QTest::addColumn<int>("transferAgent");
        QTest::addColumn<int>("pageDelayMs");
        QTest::addColumn<QStringList>("replaced");
        QTest::newRow("letters") << QByteArray("edCounter=abc\ncbSound=yes\nshiftOn=x") << 4 << true
                                 << 1 << 350 << QStringList{"edCounter", "cbSound", "shiftOn"};
        // Any usable number other than 0 switches the sound on, here 2. A delay of 50 is accepted
        // as it stands.
        QTest::newRow("usable") << QByteArray("edCounter=7\ncbSound=2\nshiftOn=3\ndelayTime=50")
                                << 7 << true << 3 << 50 << QStringList{};
        // One second is accepted from the file, although the caption of the setting offers 4 -
        // 300.
        QTest::newRow("one second poll")
            << QByteArray("edCounter=1") << 1 << true << 1 << 350 << QStringList{};
        // 0 is a proper value for the switch but not for the poll, which goes back to its default
        // 4 and not to the nearest value allowed.
        QTest::newRow("zero") << QByteArray("cbSound=0\nedCounter=0") << 4 << false << 1 << 350
                              << QStringList{"edCounter"};
        QTest::newRow("negative") << QByteArray("edCounter=-5\ndelayTime=-1\nshiftOn=0") << 4
                                  << true << 1 << 350
                                  << QStringList{"edCounter", "delayTime", "shiftOn"};
        // 99999999999 does not fit a 32-bit int and must not wrap round into something usable. The
        // keys are named in the order they are read, not in the file's, where delayTime comes
        // first.
        QTest::newRow("huge") << QByteArray("delayTime=2147483647\nedCounter=99999999999\n"
                                            "edTimeOut=301\nshiftOn=16")
                              << 4 << true << 1 << 350
                              << QStringList{"edCounter", "edTimeOut", "delayTime", "shiftOn"};
        QTest::newRow("hex in range")
            << QByteArray("delayTime=0x64") << 4 << true << 1 << 100 << QStringList{};
    }
    void junkValues() {
        QFETCH(QByteArray, system);
        QFETCH(int, pollSeconds);
        QFETCH(bool, playSound);
        QFETCH(int, transferAgent);
        QFETCH(int, pageDelayMs);
        QFETCH(QStringList, replaced);
        const Settings s = Settings::load(write("[SYSTEM]\n" + system + "\n"));
        QCOMPARE(s.pollSeconds, pollSeconds);
        QCOMPARE(s.playSound, playSound);
        QCOMPARE(s.transferAgent, transferAgent);
        QCOMPARE(s.pageDelayMs, pageDelayMs);
        // The order of the names counts in this comparison, as well as the names themselves.
        QCOMPARE(s.replacedKeys, replaced);
    }

    void brokenFilesStillLoad() {
        // Binary junk, a truncated line and an unterminated section read as defaults.
        QByteArray junk(512, '\0');
        // 37 is odd, so the 512 bytes run through all 256 byte values twice, zero bytes and line
        // breaks included, and are the same on each run.
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 37) & 0xff);
        QCOMPARE(Settings::load(write(junk)).pollSeconds, 4);
        // Without the closing bracket there is no SYSTEM section, so the 9 below it is not taken.
        QCOMPARE(Settings::load(write("[SYSTEM\nedCounter=9")).pollSeconds, 4);
        QCOMPARE(Settings::load(write("[SYSTEM]\nedCount")).pollSeconds, 4);
        QCOMPARE(Settings::load(write("")).defaultReply, QStringLiteral("你好，亲"));
        // An empty file is no problem to report; it simply sets nothing.
        QVERIFY(Settings::load(write("")).fileProblem.isEmpty());
        // A folder where the file should be: the defaults, and the reason for the caption.
        QTemporaryDir other;
        QVERIFY(QDir(other.path()).mkdir("config.ini"));
        const Settings fromFolder = Settings::load(kelvarin::configPathIn(other.path()));
        QCOMPARE(fromFolder.pollSeconds, 4);
        QVERIFY(!fromFolder.fileProblem.isEmpty());
    }

    void longReplyIsCut() {
        // 3000 characters make 9000 bytes in UTF-8. The cut leaves 2047 characters, not bytes, so
        // no character is split.
        const QByteArray reply = QString(3000, QChar(u'好')).toUtf8();
        const Settings s = Settings::load(write("[REPLY]\nedImg=" + reply + "\n"));
        QCOMPARE(s.pictureReply, QString(2047, QChar(u'好')));
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "test_settings.moc"
