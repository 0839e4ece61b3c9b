// The settings store: the one writer of config.ini, refusing what the schema does not allow
// and telling the running parts what changed.

#include "profile_file.h"
#include "settings_schema.h"
#include "settings_store.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;

namespace {

// A missing file and an empty one both give an empty array; the tests use this to compare the file
// before and after a refused write.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The tests look at three things together: the values in memory, the file on disk and the changed
// signal. A refused change must leave all three as they were, and an accepted one must keep them
// in step.
class SettingsStoreTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    QString path() const { return configPathIn(dir->path()); }
    void write(const QByteArray& text) {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

private slots:
    // QTest calls this before each test function and each data row, so all of them start in a new
    // folder without a config.ini; the old folder is deleted with its pointer.
    void init() { dir = std::make_unique<QTemporaryDir>(); }

    // Every number key, its bounds and one step past them, as the schema gives them.
    void refusesOutsideTheSchemaRange_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("allowed");
        // The rows come from the schema itself, so a number key added there is tested without a
        // change here. A range of 50 - 1000, for example, gives 50 and 1000 as allowed and 49 and
        // 1001 as refused.
        for (const SettingKey& k : settingsSchema()) {
            if (!k.isNumber())
                continue;
            // As a QByteArray the key can be joined to a suffix for the row name.
            const QByteArray name = k.key;
            QTest::newRow(name + " min") << k.keyName() << QString::number(k.minimum) << true;
            QTest::newRow(name + " max") << k.keyName() << QString::number(k.maximum) << true;
            QTest::newRow(name + " below")
                << k.keyName() << QString::number(k.minimum - 1) << false;
            QTest::newRow(name + " above")
                << k.keyName() << QString::number(k.maximum + 1) << false;
            QTest::newRow(name + " letters") << k.keyName() << "abc" << false;
        }
        // The store is stricter than the loader: Settings::load() reads 0x10 as 16, while set()
        // takes no hex.
        QTest::newRow("edCounter hex") << "edCounter"
                                       << "0x10" << false;
        QTest::newRow("edCounter empty") << "edCounter"
                                         << "" << false;
        // One space counts as empty, and the default reply may not be empty.
        QTest::newRow("edDefault empty") << "edDefault"
                                         << " " << false;
        // The away reply, in contrast, may be cleared.
        QTest::newRow("edNotNow empty") << "edNotNow"
                                        << "" << true;
        QTest::newRow("cbSound yes") << "cbSound"
                                     << "yes" << false;
    }
    void refusesOutsideTheSchemaRange() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, allowed);
        // A section the schema does not know; writing a setting must leave it in the file.
        write("[OTHER]\nkeep=me\n");
        const QByteArray before = contents(path());
        SettingsStore store(path());
        // Taken before the change, so that the last line can compare addresses: set() has to
        // update the Settings in place and not put another object there.
        const Settings& values = store.values();
        const QString inForce = store.text(key);
        // The spy has to be connected before set(), or it would miss the signal.
        QSignalSpy changes(&store, &SettingsStore::changed);
        const Status result = store.set(key, value);
        QCOMPARE(result.ok(), allowed);
        if (allowed) {
            QCOMPARE(store.text(key), value);
            // Read through a new ProfileFile, so the value comes from disk. The fallback "-" tells
            // a key that is missing from one stored empty, as edNotNow may be.
            QCOMPARE(ProfileFile(path()).readString(settingKey(key)->sectionName(), key, "-"),
                     value);
            QCOMPARE(ProfileFile(path()).readString("OTHER", "keep", ""), QStringLiteral("me"));
            // Setting the value already in force succeeds without a signal, for example 4 for
            // edCounter when the file sets none.
            QCOMPARE(changes.count(), store.text(key) == inForce ? 0 : 1);
        } else {
            // The message the dialog shows, made from the key's row.
            const SettingKey& k = *settingKey(key);
            // A required key left blank gets the general refusal to fill in everything; any other
            // bad value gets the one with the range of its own row.
            const QString expected =
                k.required && value.trimmed().isEmpty() ? fillAllRefusal() : k.refusalText();
            QCOMPARE(result.error(), expected);
            QVERIFY(result.error().contains(QString::number(k.maximum)) ||
                    result.error() == fillAllRefusal());
            QCOMPARE(store.text(key), inForce);
            // Comparing the bytes shows that a refusal does not even rewrite the file with the
            // same settings.
            QCOMPARE(contents(path()), before);
            QCOMPARE(changes.count(), 0);
        }
        QCOMPARE(&store.values(), &values); // the reference holders keep stays valid
    }

    // The numbers in captions and refusals come from the row.
    void captionsAndRefusalsFromTheRow() {
        const SettingKey& poll = *settingKey("edCounter");
        QCOMPARE(poll.labelText(), QStringLiteral("【1】软件检测信息时间，每          "
                                                  "秒检测一次（时间越短回复越快，4 - 300之间）；"));
        QCOMPARE(poll.refusalText(), QStringLiteral("时间间隔有效时间为 4 - 300秒之间！"));
        QCOMPARE(
            settingKey("delayTime")->refusalText(),
            QStringLiteral("请输入一个 50 - 1000之间的数值，机器越快可以输入的数值相对小些！"));
        QVERIFY(settingKey("maxPerRound")->refusalText().contains("1 - 500"));
        // The program's poll default, the struct's and the store's agree with the row.
        QCOMPARE(Settings().pollSeconds, 4);
        QCOMPARE(SettingsStore(path()).values().pollSeconds, 4);
        // bounded() moves a value to the nearest limit instead of refusing it. Its lower limit is
        // 1, below the 4 of the caption, in line with the loader, which accepts a poll of one
        // second.
        QCOMPARE(poll.bounded(0), 1);
        QCOMPARE(poll.bounded(9999), 300);
    }

    void switchesAreInForceAndRemembered() {
        write("[REPLY]\nedDefault=在的\n");
        SettingsStore store(path());
        QSignalSpy changes(&store, &SettingsStore::changed);
        QVERIFY(store.setSwitch("paused", true).ok());
        QVERIFY(store.values().paused);
        QCOMPARE(changes.count(), 1);
        // The signal carries the key as its first argument, which tells listeners what to read
        // again from values().
        QCOMPARE(changes[0][0].toString(), QStringLiteral("paused"));
        QVERIFY(store.setSwitch("paused", true).ok());
        QCOMPARE(changes.count(), 1); // no change, no signal
        const ProfileFile file(path());
        // Switches are kept in the STATE section as "1", apart from the settings; the next line
        // checks that writing one leaves the replies alone.
        QCOMPARE(file.readString("STATE", "paused", ""), QStringLiteral("1"));
        QCOMPARE(file.readString("REPLY", "edDefault", ""), QStringLiteral("在的"));
        // A second store on the same path stands for the next start of the program.
        QVERIFY(SettingsStore(path()).values().paused);
        QVERIFY(!store.setSwitch("edDefault", true).ok()); // not a switch
    }

    // A file that cannot be saved: the switch still holds for this run; a setting does not.
    void unsavableFile() {
        // A folder with the file's name makes both reading and writing fail, whatever rights the
        // test runs with.
        QVERIFY(QDir(dir->path()).mkdir("config.ini"));
        SettingsStore store(path());
        QSignalSpy changes(&store, &SettingsStore::changed);
        // The result is an error because nothing was saved, yet the switch is in force and its
        // signal is sent. A caller must not take the error to mean that the switch is still off.
        const Status sw = store.setSwitch("awayMode", true);
        QVERIFY(!sw.ok());
        QVERIFY(!sw.error().isEmpty());
        QVERIFY(store.values().awayMode);
        QCOMPARE(changes.count(), 1);
        QVERIFY(!store.set("edDefault", "新的").ok());
        QCOMPARE(store.values().defaultReply, Settings().defaultReply);
        // Still the one signal of the switch; the setting that could not be saved sends none.
        QCOMPARE(changes.count(), 1);
    }

    void replaceAllIsAllOrNothing() {
        write("[SYSTEM]\nedCounter=7\n");
        SettingsStore store(path());
        QSignalSpy changes(&store, &SettingsStore::changed);
        // A copy of the values in force, so the 7 from the file goes along with the two edits.
        Settings next = store.values();
        next.defaultReply = QStringLiteral("新的默认");
        next.pageDelayMs = 20; // below 50
        const QByteArray before = contents(path());
        // The whole set has to be checked before the first write: the new default reply is valid
        // by itself, but must not be kept when the delay beside it is refused.
        const Status refused = store.replaceAll(next);
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error(), settingKey("delayTime")->refusalText());
        QCOMPARE(contents(path()), before);
        QCOMPARE(store.values().defaultReply, Settings().defaultReply);
        QCOMPARE(changes.count(), 0);

        next.pageDelayMs = 400;
        QVERIFY(store.replaceAll(next).ok());
        QStringList changed;
        for (const QList<QVariant>& c : changes)
            changed << c[0].toString();
        // Sorting keeps the test independent of the order in which the signals arrive. Two keys
        // changed, so two names are expected, and edCounter, passed along unchanged, is not among
        // them.
        changed.sort();
        QCOMPARE(changed, (QStringList{"delayTime", "edDefault"}));
        QCOMPARE(store.values().pollSeconds, 7);
        const Settings read = Settings::load(path());
        // Compared key by key as text, so that a key which is stored and read back differently
        // fails here, even if it was not edited.
        for (const SettingKey& key : settingsSchema())
            QCOMPARE(settingText(read, key), settingText(store.values(), key));
        // Keys only the file sets are written only when they change.
        QVERIFY(!ProfileFile(path()).hasKey("SYSTEM", "maxPerRound"));
        // The switch was passed in with its default value, so no line for it may appear in the
        // file.
        QVERIFY(!ProfileFile(path()).hasKey("STATE", "paused"));
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "test_settings_store.moc"
