// Unpacking a release package over the installation: replacement, new folders, and the
// refusal of hostile or broken packages before anything is written.
#include "install_journal.h"
#include "package_unpacker.h"
#include "tree_snapshot.h"
#include "update_texts.h"
#include "zip_writer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using kelvarin::testing::snapshotTree;
using kelvarin::testing::writeFile;
using kelvarin::testing::ZipWriter;
using kelvarin::update::spaceNeededToUnpack;
using kelvarin::update::unpackInto;
using kelvarin::update::UnpackLimits;
namespace texts = kelvarin::update::texts;

namespace {

using Tree = QMap<QString, QByteArray>;

// How a test package is made: entries in order.
struct Entry {
    enum Kind { File, Dir, Symlink } kind;
    QByteArray name;
    QByteArray data; // content, or the link target
};

} // namespace

// Lets the list travel through addColumn and QFETCH; it has to stand at global scope, before the
// first use.
Q_DECLARE_METATYPE(QList<Entry>)

class UpdateUnpackTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unpacksOverTheInstallation();
    void readsNamesStoredByChineseWindowsTools();
    void replacesALinkInsteadOfWritingThroughIt();
    void unpacksIntoAFolderReachedThroughALink();
    void refusesHostilePackages_data();
    void refusesHostilePackages();
    void refusesBrokenPackages_data();
    void refusesBrokenPackages();
    void putsEverythingBackWhenAFileCannotBePlaced();
    void refusesToInstallOverAnInstallItCannotRepair();
    void refusesPackagesThatUnpackTooLarge_data();
    void refusesPackagesThatUnpackTooLarge();

private:
    QString install(const QString& name) const { return m_root.filePath("install/" + name); }
    QString outside(const QString& name) const { return m_root.filePath("outside/" + name); }
    QString package() const { return m_root.filePath("package.zip"); }
    void writePackage(const QList<Entry>& entries,
                      ZipWriter::Compression compression = ZipWriter::Compression::Deflate);

    QTemporaryDir m_root;
    QString m_previousDir;
};

// Runs before each row, so each starts from the same three installed files. outside/secret lies
// beside the installation: a write that escapes shows there.
void UpdateUnpackTest::init() {
    QVERIFY(m_root.isValid());
    QDir(m_root.path()).removeRecursively();
    QDir().mkpath(m_root.path());
    writeFile(install("Kelvarin"), "old program");
    writeFile(install("data.db"), "the merchant's rules");
    writeFile(install("img/a.jpg"), "old picture");
    writeFile(outside("secret"), "not to be touched");
    m_previousDir = QDir::currentPath();
}

void UpdateUnpackTest::cleanup() {
    // The unpacker works in the folder it is given, never in the process's own.
    QCOMPARE(QDir::currentPath(), m_previousDir);
}

// Entries are written in the given order, which some tests rely on: a good entry ahead of a bad
// one shows whether anything was left in place after the refusal.
void UpdateUnpackTest::writePackage(const QList<Entry>& entries,
                                    ZipWriter::Compression compression) {
    ZipWriter zip(package(), compression);
    for (const Entry& e : entries) {
        switch (e.kind) {
        case Entry::File:
            zip.addFile(e.name, e.data);
            break;
        case Entry::Dir:
            zip.addDirectory(e.name);
            break;
        case Entry::Symlink:
            zip.addSymlink(e.name, e.data);
            break;
        }
    }
    QVERIFY(zip.close());
}

// Covers a replaced file, folders with and without an entry of their own, a name with "./" and
// "//" that must come out as docs/readme.txt, and a name outside ASCII. "lib/deep" and "docs" have
// no entry and are made from the file paths. The expected tree has data.db unchanged and no
// "empty".
void UpdateUnpackTest::unpacksOverTheInstallation() {
    writePackage({{Entry::File, "Kelvarin", "new program"},
                  {Entry::File, "img/a.jpg", "new picture"},
                  {Entry::Dir, "lib/", {}},
                  {Entry::File, "lib/deep/plugin.so", "plugin"},
                  {Entry::File, "./docs//readme.txt", "read me"},
                  {Entry::File, "说明.txt", "中文说明"},
                  {Entry::Dir, "empty/", {}}});

    const auto result = unpackInto(install(QString()), package());

    QVERIFY2(result.ok(), qPrintable(result.error()));
    const Tree expected{{"Kelvarin", "file:new program"},
                        {"data.db", "file:the merchant's rules"},
                        {"img", "dir"},
                        {"img/a.jpg", "file:new picture"},
                        {"lib", "dir"},
                        {"lib/deep", "dir"},
                        {"lib/deep/plugin.so", "file:plugin"},
                        {"docs", "dir"},
                        {"docs/readme.txt", "file:read me"},
                        {"说明.txt", "file:中文说明"}};
    QCOMPARE(snapshotTree(install(QString())), expected);
}

void UpdateUnpackTest::readsNamesStoredByChineseWindowsTools() {
    {
        // The names go in encoded as CP936, so the unpacker has to decode them to arrive at the
        // same file name as the UTF-8 literals here.
        ZipWriter zip(package(), ZipWriter::Compression::Deflate, "CP936");
        zip.addFile("帮助/说明.txt", "GBK name");
        QVERIFY(zip.close());
    }
    QFile stored(package());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // Without this check, a writer that stored UTF-8 would let the test pass with no decoding
    // tried.
    QVERIFY(!stored.readAll().contains("说明")); // really stored as GBK bytes

    const auto result = unpackInto(install(QString()), package());

    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(snapshotTree(install(QString())).value("帮助/说明.txt"), QByteArray("file:GBK name"));
}

// Opening the existing name for writing would follow the link and overwrite outside/secret. Both
// ends are checked: the name is a plain file afterwards, and the target keeps its content.
void UpdateUnpackTest::replacesALinkInsteadOfWritingThroughIt() {
    QFile::remove(install("Kelvarin"));
    QVERIFY(QFile::link(outside("secret"), install("Kelvarin")));
    writePackage({{Entry::File, "Kelvarin", "new program"}});

    const auto result = unpackInto(install(QString()), package());

    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(snapshotTree(install(QString())).value("Kelvarin"), QByteArray("file:new program"));
    QCOMPARE(snapshotTree(outside(QString())).value("secret"),
             QByteArray("file:not to be touched"));
}

// The merchant's folder may be reached through a link of their own (a second disk): that is
// no link the package put there, and the files land in the folder itself.
void UpdateUnpackTest::unpacksIntoAFolderReachedThroughALink() {
    const QString linked = m_root.filePath("linked");
    QVERIFY(QFile::link(install(QString()), linked));
    writePackage({{Entry::File, "Kelvarin", "new program"}, {Entry::File, "lib/x.so", "x"}});

    const auto result = unpackInto(linked, package());

    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(snapshotTree(install(QString())).value("Kelvarin"), QByteArray("file:new program"));
    QCOMPARE(snapshotTree(install(QString())).value("lib/x.so"), QByteArray("file:x"));
    // The link must survive; replacing it by a folder would part the merchant's path from the real
    // installation.
    QVERIFY(QFileInfo(linked).isSymLink());
}

void UpdateUnpackTest::refusesHostilePackages_data() {
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("linkInInstallation"); // made before unpacking, to outside/

    const QByteArray absolute = outside("escaped.txt").toUtf8();
    QTest::newRow("parent element")
        << QList<Entry>{{Entry::File, "../outside/escaped.txt", "x"}}
        << texts::kReasonDotDot.arg("../outside/escaped.txt") << QString();
    QTest::newRow("parent deeper in the path")
        << QList<Entry>{{Entry::File, "img/../../outside/escaped.txt", "x"}}
        << texts::kReasonDotDot.arg("img/../../outside/escaped.txt") << QString();
    // libarchive reads Windows separators as "/".
    QTest::newRow("windows parent")
        << QList<Entry>{{Entry::File, "..\\outside\\escaped.txt", "x"}}
        << texts::kReasonDotDot.arg("../outside/escaped.txt") << QString();
    QTest::newRow("absolute") << QList<Entry>{{Entry::File, absolute, "x"}}
                              << texts::kReasonAbsolute.arg(QString::fromUtf8(absolute))
                              << QString();
    // On Unix this would be an ordinary relative name with a folder "C:", so a check for a leading
    // slash would let it through.
    QTest::newRow("drive letter") << QList<Entry>{{Entry::File, "C:/escaped.txt", "x"}}
                                  << texts::kReasonAbsolute.arg("C:/escaped.txt") << QString();
    // The reason names the link and not the file after it: the link entry alone is enough to
    // refuse the package, as the next row shows without a second entry.
    QTest::newRow("symlink entry, then a file through it")
        << QList<Entry>{{Entry::Symlink, "plugins", outside(QString()).toUtf8()},
                        {Entry::File, "plugins/escaped.txt", "x"}}
        << texts::kReasonLinkEntry.arg("plugins") << QString();
    QTest::newRow("symlink entry over a file")
        << QList<Entry>{{Entry::Symlink, "data.db", outside("secret").toUtf8()}}
        << texts::kReasonLinkEntry.arg("data.db") << QString();
    // Here the package holds no link; the one it would write through is already in the
    // installation. A link in the middle of a path is refused, while one at the very end is
    // replaced, as in replacesALinkInsteadOfWritingThroughIt.
    QTest::newRow("through a link in the installation")
        << QList<Entry>{{Entry::File, "plugins/escaped.txt", "x"}}
        << texts::kReasonThroughLink.arg("plugins/escaped.txt") << QStringLiteral("plugins");
}

void UpdateUnpackTest::refusesHostilePackages() {
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, reason);
    QFETCH(QString, linkInInstallation);
    if (!linkInInstallation.isEmpty())
        QVERIFY(QFile::link(outside(QString()), install(linkInInstallation)));
    // A harmless entry first: it must not be written either.
    entries.prepend({Entry::File, "Kelvarin", "new program"});
    writePackage(entries);
    const Tree installed = snapshotTree(install(QString()));
    const Tree untouched = snapshotTree(outside(QString()));

    const auto result = unpackInto(install(QString()), package());

    QVERIFY(!result.ok());
    QCOMPARE(result.error(), texts::kUnsafePackage.arg(reason));
    QCOMPARE(snapshotTree(install(QString())), installed);
    QCOMPARE(snapshotTree(outside(QString())), untouched);
}

void UpdateUnpackTest::refusesBrokenPackages_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a zip") << "garbage";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("cut short") << "truncate";
    QTest::newRow("bad checksum in a later file") << "flip";
}

void UpdateUnpackTest::refusesBrokenPackages() {
    QFETCH(QString, damage);
    // 64 KB of one letter make the second file by far the larger part of the package. Stored and
    // not deflated, its bytes can be found in the archive as they are.
    const QByteArray second(64 << 10, 'z');
    writePackage(
        {{Entry::File, "Kelvarin", "new program"}, {Entry::File, "lib/second.bin", second}},
        ZipWriter::Compression::Store);
    QFile file(package());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    if (damage == "garbage") {
        bytes = QByteArray(4096, '\0');
        // The fixed seed gives the same garbage in each run; 1024 numbers of 4 bytes fill the 4096
        // bytes exactly.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), 1024);
    } else if (damage == "empty") {
        bytes.clear();
    } else if (damage == "truncate") {
        // Keeping 60% cuts inside the second file's data, as that is nearly the whole package: the
        // first file is still complete and must not be placed all the same. The list of entries at
        // the end of the zip is lost.
        bytes.truncate(bytes.size() * 6 / 10);
    } else {
        const qsizetype at = bytes.indexOf(second.left(1024));
        QVERIFY(at > 0);
        // One byte changes and no length does, so the archive keeps its structure and the damage
        // shows in the second file's checksum.
        bytes[at + 1000] = 'y';
    }
    // readAll left the position at the end and resize does not move it; without the seek the new
    // bytes would follow a gap of zeros.
    file.resize(0);
    file.seek(0);
    file.write(bytes);
    file.close();
    const Tree installed = snapshotTree(install(QString()));

    const auto result = unpackInto(install(QString()), package());

    QVERIFY(!result.ok());
    QVERIFY2(result.error().startsWith(QStringLiteral("升级包无法解压（")),
             qPrintable(result.error()));
    QCOMPARE(snapshotTree(install(QString())), installed);
}

// The order matters: a new folder two levels deep and a replaced file come before the entry that
// fails, so the undo has folders to remove and an old file to bring back.
void UpdateUnpackTest::putsEverythingBackWhenAFileCannotBePlaced() {
    // "img" is a folder in the installation; a file of that name cannot replace it.
    writePackage({{Entry::File, "newdir/sub/x.txt", "new"},
                  {Entry::File, "Kelvarin", "new program"},
                  {Entry::File, "img", "a file where a folder is"}});
    const Tree installed = snapshotTree(install(QString()));

    const auto result = unpackInto(install(QString()), package());

    QVERIFY(!result.ok());
    QCOMPARE(result.error(), texts::kInstallFailed.arg("img"));
    QCOMPARE(snapshotTree(install(QString())), installed);
}

void UpdateUnpackTest::refusesToInstallOverAnInstallItCannotRepair() {
    const QString journal = install(kelvarin::update::installNames::kJournal);
    // A journal that cannot be parsed does not tell which files are old or new, so the unpacker
    // may neither repair nor go on. The message carries the journal's path, and the broken journal
    // itself has to stay.
    writeFile(journal, "{ cut off");
    writePackage({{Entry::File, "Kelvarin", "new program"}});
    const Tree before = snapshotTree(install(QString()));

    const auto result = unpackInto(install(QString()), package());

    QVERIFY(!result.ok());
    QCOMPARE(result.error(), texts::kInstallUnfinished.arg(journal));
    QCOMPARE(snapshotTree(install(QString())), before);
}

void UpdateUnpackTest::refusesPackagesThatUnpackTooLarge_data() {
    // A few KB of package that unpack to megabytes of zeros.
    QTest::addColumn<qint64>("size");         // of the one big file
    QTest::addColumn<qint64>("declaredSize"); // what the package says; -1: the truth
    QTest::addColumn<qint64>("limit");        // bytes
    QTest::addColumn<qint64>("spaceShortBy"); // of what is needed to unpack the declared size
    QTest::addColumn<QString>("message");     // empty: unpacked

    constexpr qint64 MB = 1 << 20;
    const qint64 needed = spaceNeededToUnpack(3 * MB);
    QTest::newRow("declares more than the limit")
        << 3 * MB << -1LL << 2 * MB << 0LL
        << texts::kPackageTooLarge.arg(texts::kReasonOverLimit.arg(3).arg(2));
    // One byte short must still read as a difference, so the message rounds the need up and the
    // free space down: were the need exactly 4 MB, it would say 4 and 3. The limit of 4 MB lies
    // above the 3 MB declared, so the space check is what refuses.
    QTest::newRow("declares more than the disk has free")
        << 3 * MB << -1LL << 4 * MB << 1LL
        << texts::kNotEnoughSpace.arg((needed + MB - 1) / MB).arg((needed - 1) / MB);
    // The size fields say 1000 bytes; the data inflates to 3 MB.
    QTest::newRow("unpacks to more than it declares")
        << 3 * MB << 1000LL << 2 * MB << 0LL
        << texts::kPackageTooLarge.arg(texts::kReasonBeyondDeclared.arg("assets/big.bin"));
    // Both bounds are inclusive: 3 MB against a limit of 3 MB, and free space equal to the need,
    // still unpack.
    QTest::newRow("exactly the limit and the free space")
        << 3 * MB << -1LL << 3 * MB << 0LL << QString();
}

void UpdateUnpackTest::refusesPackagesThatUnpackTooLarge() {
    QFETCH(qint64, size);
    QFETCH(qint64, declaredSize);
    QFETCH(qint64, limit);
    QFETCH(qint64, spaceShortBy);
    QFETCH(QString, message);
    // 3 MB is 00 00 30 00 in little-endian bytes, a pattern that could turn up by chance; with 17
    // added it is 11 00 30 00. This size is used when the package is to misstate itself, so that
    // the true size can be found and overwritten.
    const qint64 oddSize = size + 17; // a figure that appears nowhere else in the package
    {
        ZipWriter zip(package());
        zip.addGeneratedFile(
            "assets/big.bin", declaredSize < 0 ? size : oddSize,
            [](char* buffer, qint64, qint64 length) { std::fill_n(buffer, length, '\0'); });
        QVERIFY(zip.close());
    }
    QFile file(package());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.size() < 64 << 10);
    if (declaredSize >= 0) { // every size field of the entry: local, central, descriptor
        QByteArray bytes = file.readAll();
        const auto le32 = [](qint64 value) {
            QByteArray bytes(4, Qt::Uninitialized);
            qToLittleEndian(quint32(value), bytes.data());
            return bytes;
        };
        // Were the fields laid out otherwise, the replacement would miss one or hit something
        // else; the count catches that. Old and new values both take 4 bytes, 1000 being e8 03 00
        // 00, so no offset in the zip moves and the file can be overwritten in place.
        QCOMPARE(bytes.count(le32(oddSize)), 3);
        bytes.replace(le32(oddSize), le32(declaredSize));
        file.seek(0);
        file.write(bytes);
    }
    file.close();
    const Tree installed = snapshotTree(install(QString()));
    UnpackLimits limits;
    limits.maxUnpackedBytes = limit;
    const qint64 available = spaceNeededToUnpack(size) - spaceShortBy;
    // Gives a fixed figure whatever folder is asked about, so the result does not depend on the
    // disk of the machine running the test.
    limits.availableBytes = [=](const QString&) { return available; };

    const auto result = unpackInto(install(QString()), package(), limits);

    if (message.isEmpty()) {
        QVERIFY2(result.ok(), qPrintable(result.error()));
        QCOMPARE(QFileInfo(install("assets/big.bin")).size(), size);
    } else {
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), message);
        QCOMPARE(snapshotTree(install(QString())), installed); // nothing beside it either
    }
}

QTEST_GUILESS_MAIN(UpdateUnpackTest)
#include "test_update_unpack.moc"
