#include "settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using kelvarin::Settings;

class SettingsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString write(const QByteArray& text) {
        const QString path = kelvarin::configPathIn(dir.path());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return path;
    }

private slots:
    void missingFileGivesDefaultsAndStaysMissing() {
        const QString path = kelvarin::configPathIn(dir.filePath("empty"));
        const Settings s = Settings::load(path);
        QCOMPARE(s.edDefault, QStringLiteral("你好，亲"));
        QCOMPARE(s.edImg, QStringLiteral("图片信息我这里接收的不是很好，麻烦亲用文字描述一下哦~"));
        QCOMPARE(s.edUnknown, QStringLiteral("亲可以用文字描述一下吗？这条信息我没接收到"));
        QCOMPARE(s.edNotNow, QStringLiteral("亲，我临时开，稍后我留言给您谢谢支持！"));
        QCOMPARE(s.edCounter, 4);
        QCOMPARE(s.delayTime, QStringLiteral("350"));
        QCOMPARE(s.edTimeOut, 150);
        QCOMPARE(s.shiftOn, QStringLiteral("1"));
        QVERIFY(!s.cbInput && !s.cbUnknown && !s.cbAutoStart && !s.cbAutoAdd && !s.cbF8Msg);
        QVERIFY(s.cbSound);
        QVERIFY(!QFile::exists(path));
    }

    void keysAreReadFromTheirOwnSection() {
        // edNotNow belongs to REPLY and delayTime to SYSTEM: elsewhere they are ignored.
        write("[SYSTEM]\nedNotNow=elsewhere\nedCounter=0x10\ncbSound=0\n"
              "[REPLY]\ndelayTime=999\nedDefault=hi#there\n");
        const Settings s = Settings::load(kelvarin::configPathIn(dir.path()));
        QCOMPARE(s.edNotNow, QStringLiteral("亲，我临时开，稍后我留言给您谢谢支持！"));
        QCOMPARE(s.delayTime, QStringLiteral("350"));
        QCOMPARE(s.edCounter, 16);
        QCOMPARE(s.cbSound, false);
        QCOMPARE(s.edDefault, QStringLiteral("hi#there"));
    }

    void junkValues_data() {
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<int>("edCounter");
        QTest::addColumn<bool>("cbSound");
        QTest::addColumn<QString>("shiftOn");
        QTest::newRow("letters") << QByteArray("edCounter=abc\ncbSound=yes\nshiftOn=x") << 4 << true
                                 << "x";
        QTest::newRow("two") << QByteArray("edCounter=7\ncbSound=2\nshiftOn=3") << 7 << true << "3";
        QTest::newRow("zero") << QByteArray("cbSound=0") << 4 << false << "1";
    }
    void junkValues() {
        QFETCH(QByteArray, system);
        QFETCH(int, edCounter);
        QFETCH(bool, cbSound);
        QFETCH(QString, shiftOn);
        const Settings s = Settings::load(write("[SYSTEM]\n" + system + "\n"));
        QCOMPARE(s.edCounter, edCounter);
        QCOMPARE(s.cbSound, cbSound);
        QCOMPARE(s.shiftOn, shiftOn);
    }

    void brokenFilesStillLoad() {
        // Binary junk, a truncated line and an unterminated section read as defaults.
        QByteArray junk(512, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 37) & 0xff);
        QCOMPARE(Settings::load(write(junk)).edCounter, 4);
        QCOMPARE(Settings::load(write("[SYSTEM\nedCounter=9")).edCounter, 4);
        QCOMPARE(Settings::load(write("[SYSTEM]\nedCount")).edCounter, 4);
        QCOMPARE(Settings::load(write("")).edDefault, QStringLiteral("你好，亲"));
    }

    void longReplyIsCut() {
        const QByteArray reply = QString(3000, QChar(u'好')).toUtf8();
        const Settings s = Settings::load(write("[REPLY]\nedImg=" + reply + "\n"));
        QCOMPARE(s.edImg, QString(2047, QChar(u'好')));
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "test_settings.moc"
