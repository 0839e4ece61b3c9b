/*
 * Puts small settings files on disk, reads them through ProfileFile, and checks the values, the
 * defaults and what save() leaves behind. Many of the tests reuse one path, p.ini, which is
 * rewritten from scratch each time, and the ProfileFile is made only after the bytes are there.
 * Tests of saving change values, call save() and then look at the disk again through a new object,
 * the raw bytes or the folder listing. Those that need a full disk, an odd kind of file or a clean
 * folder set up a place of their own.
 */
#include "full_disk.h"
#include "profile_file.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using kelvarin::ProfileFile;

class ProfileFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // The file is closed when f goes out of scope on return, so the bytes are flushed before the
    // caller opens the path.
    QString write(const QByteArray& bytes) {
        const QString path = dir.filePath("p.ini");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

private slots:
    void integers_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << "42" << 42;
        QTest::newRow("negative") << "-7" << -7;
        QTest::newRow("hex lower") << "0x10" << 16;
        QTest::newRow("hex upper X") << "0X1f" << 31;
        // Hex may use all 32 bits and is taken as a signed number: 4294967295 becomes -1.
        QTest::newRow("hex full range") << "0xFFFFFFFF" << -1;
        QTest::newRow("just 0x is no number") << "0x" << 99;
        QTest::newRow("letters") << "abc" << 99;
        QTest::newRow("yes") << "yes" << 99;
        QTest::newRow("empty") << "" << 99;
        // This is 2^32, one more than 32 bits can hold. It gives the default instead of wrapping
        // round to 0.
        QTest::newRow("overflow") << "4294967296" << 99;
        // A number at the front is not enough, the whole value has to parse.
        QTest::newRow("trailing junk") << "12ab" << 99;
        QTest::newRow("fraction") << "1.5" << 99;
    }
    void integers() {
        QFETCH(QString, value);
        QFETCH(int, expected);
        const ProfileFile file(write("[S]\r\nk=" + value.toUtf8() + "\r\n"));
        // No valid row expects 99, so getting it back means the default was used.
        QCOMPARE(file.readInt("S", "k", 99), expected);
    }

    void booleans_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        QTest::newRow("0") << QByteArray("b=0") << true << false;
        // Any number other than 0 counts as on.
        QTest::newRow("2") << QByteArray("b=2") << false << true;
        // Tried with both defaults, since one row alone could not tell a word read as "on" from a
        // word ignored.
        QTest::newRow("yes keeps default on") << QByteArray("b=yes") << true << true;
        QTest::newRow("yes keeps default off") << QByteArray("b=yes") << false << false;
        QTest::newRow("missing") << QByteArray("other=1") << true << true;
    }
    void booleans() {
        QFETCH(QByteArray, line);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        const ProfileFile file(write("[S]\n" + line + "\n"));
        QCOMPARE(file.readBool("S", "b", defaultValue), expected);
    }

    void missingPartsGiveDefaults() {
        const ProfileFile none(dir.filePath("absent.ini"));
        QVERIFY(!none.exists());
        QCOMPARE(none.readString("S", "k", "d"), QString("d"));
        const ProfileFile file(write("[A]\nk=1\n[B]\nx=2\n"));
        QCOMPARE(file.readString("B", "k", "d"), QString("d")); // key in another section
        QCOMPARE(file.readString("C", "k", "d"), QString("d")); // no such section
        QCOMPARE(file.readString("a", "K", "d"), QString("1")); // names ignore case
        QVERIFY(!QFile::exists(dir.filePath("absent.ini")));
    }

    // Trimming stops at quotes: a b loses its outer spaces, while " x " loses only the quotes. Of
    // two lines with the same key the first one counts.
    void valuesAreTrimmedUnquotedAndCapped() {
        const QByteArray longValue(3000, 'x');
        const ProfileFile file(write("[S]\n  spaced  =  a b  \nquoted=\" x \"\nlong=" + longValue +
                                     "\nk=first\nk=second\n"));
        QCOMPARE(file.readString("S", "spaced", ""), QString("a b"));
        QCOMPARE(file.readString("S", "quoted", ""), QString(" x "));
        QCOMPARE(file.readString("S", "long", "").size(), ProfileFile::kMaxValueLength);
        QCOMPARE(file.readString("S", "k", ""), QString("first"));
    }

    void encodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The Chinese value makes a wrong guess visible, as plain ASCII reads the same in UTF-8
        // and GB18030.
        const QString text = QStringLiteral("[REPLY]\r\nedDefault=你好，亲~\r\n");
        QTest::newRow("utf-8") << text.toUtf8();
        QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QStringEncoder le(QStringConverter::Utf16LE);
        // The encoder adds no byte order mark by default, so it is put in front by hand.
        QTest::newRow("utf-16le bom") << QByteArray("\xFF\xFE") + QByteArray(le.encode(text));
        QStringEncoder be(QStringConverter::Utf16BE);
        QTest::newRow("utf-16be bom") << QByteArray("\xFE\xFF") + QByteArray(be.encode(text));
        QStringEncoder gb("GB18030");
        // There is no mark to go by here, but these bytes are not valid UTF-8, which sets the two
        // apart.
        QTest::newRow("gb18030") << QByteArray(gb.encode(text));
    }
    void encodings() {
        QFETCH(QByteArray, bytes);
        const ProfileFile file(write(bytes));
        QCOMPARE(file.readString("REPLY", "edDefault", ""), QStringLiteral("你好，亲~"));
    }

    void writtenValuesReadBackUnchanged_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("chinese") << QStringLiteral("亲，我临时开，稍后我留言给您谢谢支持！");
        // Has to be quoted when written, because a bare value is trimmed on reading.
        QTest::newRow("outer spaces") << QStringLiteral("  padded  ");
        // Reading strips a pair of quotes, so the value's own pair must survive that.
        QTest::newRow("quoted") << QStringLiteral("\"quoted\"");
        // Only the first '=' on a line separates key from value, and neither # nor ; may cut the
        // value short.
        QTest::newRow("equals and hash") << QStringLiteral("a=b#c;d");
        QTest::newRow("empty") << QString();
        QTest::newRow("emoji") << QStringLiteral("好的😀");
    }
    void writtenValuesReadBackUnchanged() {
        QFETCH(QString, value);
        // Starts with SYSTEM but no REPLY, so the three writes cover a new section, a replaced
        // value and a new key in a section already there.
        const QString path = write("; kept comment\r\n[SYSTEM]\r\nedCounter=5\r\n");
        ProfileFile file(path);
        file.writeString("REPLY", "edDefault", value);
        file.writeInt("SYSTEM", "edCounter", 7);
        file.writeBool("SYSTEM", "cbSound", true);
        QVERIFY(file.save());
        const ProfileFile back(path);
        // The default "x" tells an empty value that was stored from a key that was never written.
        QCOMPARE(back.readString("REPLY", "edDefault", "x"), value);
        QCOMPARE(back.readInt("SYSTEM", "edCounter", 0), 7);
        QCOMPARE(back.readBool("SYSTEM", "cbSound", false), true);
        QFile raw(path);
        raw.open(QIODevice::ReadOnly);
        const QByteArray bytes = raw.readAll();
        QVERIFY(bytes.startsWith("; kept comment"));
        // The old line must be replaced. A second one added below it would be ignored on reading,
        // and 5 would come back instead of 7.
        QCOMPARE(bytes.count("edCounter="), 1);
    }

    void saveReportsFailure() {
        // The folder for the file (and its temporary twin) does not exist.
        ProfileFile elsewhere(dir.filePath("no/such/dir/p.ini"));
        elsewhere.writeString("S", "k", "v");
        QString error;
        QVERIFY(!elsewhere.save(&error));
        QVERIFY(!error.isEmpty());
        // Saving does not create missing folders.
        QVERIFY(!QFile::exists(dir.filePath("no/such/dir/p.ini")));
    }

    // config.ini on a full disk: the save fails, says why in Chinese, and the file keeps what
    // it held.
    void saveOnAFullDiskKeepsTheOldFile() {
        kelvarin::test::FullDisk disk; // room for the old file, not for the new one
        if (!disk.isReady())
            QSKIP("a small disk of its own needs the right to mount a tmpfs");
        const QString path = disk.path("config.ini");
        {
            // The flush makes a lack of room for the old file show up here, and the block closes
            // it before ProfileFile reads it.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QVERIFY(old.write("[REPLY]\r\nedDefault=old\r\n") > 0 && old.flush());
        }
        ProfileFile file(path);
        // 长 takes 3 bytes in UTF-8, so this value alone comes to 196,608 bytes.
        file.writeString("REPLY", "edNotNow", QString(64 * 1024, QChar(u'长')));
        QString error;
        QVERIFY(!file.save(&error));
        QVERIFY2(error.contains(QStringLiteral("磁盘")) || error.contains(QStringLiteral("空间")),
                 qPrintable(error));
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // Compared byte for byte: the old file must not be emptied or partly overwritten before
        // the new content is complete.
        QCOMPARE(old.readAll(), QByteArray("[REPLY]\r\nedDefault=old\r\n"));
    }

    // Only a regular file of at most 1 MB is read; anything else gives the defaults and says
    // why, at once (a pipe must not block, a link to a device must not run forever).
    void hostileFilesGiveDefaults_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("folder") << "folder";
        QTest::newRow("two megabytes") << "large";
    }
    void hostileFilesGiveDefaults() {
        QFETCH(QString, kind);
        QTemporaryDir here;
        const QString path = here.filePath("config.ini");
        if (kind == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", path));
        else if (kind == "folder")
            QVERIFY(QDir(here.path()).mkdir("config.ini"));
        else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The setting stands at the very start, so reading just the first part would find 9.
            // The 4 expected below shows that a file over the limit is refused whole.
            f.write("[SYSTEM]\nedCounter=9\n" + QByteArray(2 << 20, ' '));
        }
        const ProfileFile file(path);
        // Something does lie at this path in every row; exists() tells whether a profile could be
        // read from it.
        QVERIFY(!file.exists());
        QVERIFY(!file.problem().isEmpty());
        QCOMPARE(file.readInt("SYSTEM", "edCounter", 4), 4);
    }

    // What a save cut short left beside the file goes at the next save; other files stay.
    void leftoverSavesAreRemoved() {
        QTemporaryDir here;
        const QString path = here.filePath("config.ini");
        // The two names with exactly six letters or digits after the dot look like a save's
        // temporary file. An ending of three or eight characters does not, and must stay.
        for (const char* name :
             {"config.ini.Ab12Cd", "config.ini.x9Y8z7", "config.ini.bak", "config.ini.toolong1"}) {
            QFile f(here.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // config.ini itself is not there yet, so this save also creates it.
        ProfileFile file(path);
        file.writeString("REPLY", "edDefault", "你好");
        QVERIFY(file.save());
        QStringList left = QDir(here.path()).entryList(QDir::Files);
        // Sorted so that the comparison does not depend on the order in which the folder is
        // listed.
        left.sort();
        QCOMPARE(left, (QStringList{"config.ini", "config.ini.bak", "config.ini.toolong1"}));
    }
};

QTEST_GUILESS_MAIN(ProfileFileTest)
#include "test_profile_file.moc"
