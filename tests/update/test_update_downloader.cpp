// The package downloader against a loopback server: what reaches the save path, when,
// and what a failure leaves behind.
#include "package_downloader.h"
#include "test_http_server.h"
#include "tree_snapshot.h"
#include "update_texts.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using kelvarin::testing::snapshotTree;
using kelvarin::testing::TestHttpServer;
using kelvarin::testing::writeFile;
using kelvarin::update::PackageDownloader;
namespace texts = kelvarin::update::texts;
using Mode = TestHttpServer::Mode;
using Tree = QMap<QString, QByteArray>;

// Drives PackageDownloader against a server in the same process and judges it by the folder it
// leaves behind. Before a test function or data row runs, init() puts an older package at the save
// path and starts a new server. The test then sets a route, attaches signal spies, starts the
// download and compares a snapshot of the whole folder with the expected one. A stray temporary
// file therefore fails a test just as a damaged package does. The metatype declaration lets Mode
// travel through the data tables.
Q_DECLARE_METATYPE(TestHttpServer::Mode)

namespace {

constexpr int kWaitMs = 15000;
const QString kRoute = QStringLiteral("/update.zip");
// Lies at the save path before a download starts, so a failure test can tell an untouched package
// from one that was truncated, removed or replaced.
const QByteArray kOldPackage = "the package of the last update";

// Fills whole 32-bit words only, so size has to be a multiple of 4: 3 << 20 bytes are 786432
// words. A fixed seed gives the same bytes on each run.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QList<int> percentsOf(const QSignalSpy& spy) {
    QList<int> percents;
    for (const QList<QVariant>& signal : spy)
        percents.append(signal.first().toInt());
    return percents;
}

} // namespace

class UpdateDownloaderTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void percentIsRoundedUp_data();
    void percentIsRoundedUp();
    void savesOnlyACompleteBody_data();
    void savesOnlyACompleteBody();
    void keepsAPartialBodyAwayAndDropsItWhenAbandoned();
    void stalledTransferFails();
    void averageRateUnderTheMinimumFails_data();
    void averageRateUnderTheMinimumFails();

private:
    QString saved() const { return m_dir->filePath("update.zip"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestHttpServer> m_server;
    // Built once with the test object and shared by the tests; 3 MiB is large enough for progress
    // to be reported in several steps.
    const QByteArray m_body = randomBytes(3 << 20, 5);
};

// Each assignment drops the folder or server of the previous run, so no route, request count or
// leftover file carries over.
void UpdateDownloaderTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    writeFile(saved(), kOldPackage);
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->listen());
}

// A fraction counts as a full percent: 1 of 200 is 0.5 and gives 1, 101 of 200 is 50.5 and gives
// 51. So 100 can appear with a byte still missing, as 199 of 200 shows, and is no proof of
// completion.
void UpdateDownloaderTest::percentIsRoundedUp_data() {
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("nothing yet") << 0LL << 200LL << 0;
    QTest::newRow("one byte") << 1LL << 200LL << 1;
    QTest::newRow("exact half") << 100LL << 200LL << 50;
    QTest::newRow("just past half") << 101LL << 200LL << 51;
    QTest::newRow("last byte missing") << 199LL << 200LL << 100;
    QTest::newRow("complete") << 200LL << 200LL << 100;
    QTest::newRow("more than announced") << 300LL << 200LL << 100;
    // Both numbers exceed 32 bits, so a narrower intermediate value would give a wrong percentage.
    QTest::newRow("huge package") << 3'000'000'001LL << 6'000'000'000LL << 51;
    // With no announced length the total is 0; the answer is 0 rather than a division by zero.
    QTest::newRow("no length") << 500LL << 0LL << 0;
}

void UpdateDownloaderTest::percentIsRoundedUp() {
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QCOMPARE(PackageDownloader::percentOf(done, total), percent);
}

void UpdateDownloaderTest::savesOnlyACompleteBody_data() {
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("rightChecksum");
    QTest::addColumn<QString>("failure"); // empty: the body is saved
    QTest::newRow("length announced") << Mode::Normal << 200 << true << QString();
    QTest::newRow("no length announced") << Mode::NoLength << 200 << true << QString();
    QTest::newRow("dropped halfway") << Mode::DropHalfway << 200 << true
                                     << texts::kDownloadFailed.arg(texts::kReasonInterrupted);
    // The body arrives whole here, so it is the status alone that must keep it from the save path.
    QTest::newRow("server error") << Mode::Normal << 500 << true
                                  << texts::kDownloadFailed.arg(texts::kReasonHttpStatus.arg(500));
    QTest::newRow("wrong checksum") << Mode::Normal << 200 << false << texts::kChecksumMismatch;
}

void UpdateDownloaderTest::savesOnlyACompleteBody() {
    QFETCH(Mode, mode);
    QFETCH(int, status);
    QFETCH(bool, rightChecksum);
    QFETCH(QString, failure);
    m_server->setRoute(kRoute, {m_body, {}, mode, status});
    // The digest is lower-case hex of the full body; the wrong one has the right length, 64
    // digits, so it fails by comparison and not by its form.
    const QByteArray sum =
        rightChecksum ? QCryptographicHash::hash(m_body, QCryptographicHash::Sha256).toHex()
                      : QByteArray(64, 'a');
    PackageDownloader downloader(m_server->url(kRoute), saved(), QString::fromLatin1(sum));
    // The spies are attached before start(), so not even an early signal can be missed.
    QSignalSpy progress(&downloader, &PackageDownloader::progress);
    QSignalSpy finished(&downloader, &PackageDownloader::finished);
    QSignalSpy failed(&downloader, &PackageDownloader::failed);

    downloader.start();
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() + failed.size() == 1, kWaitMs);

    if (failure.isEmpty()) {
        QCOMPARE(finished.size(), 1);
        // Comparing the complete tree proves two things at once: the old package was replaced, and
        // no partial file remains beside it.
        QCOMPARE(snapshotTree(m_dir->path()), Tree({{"update.zip", "file:" + m_body}}));
        const QList<int> percents = percentsOf(progress);
        if (mode == Mode::NoLength) {
            // A percentage needs a total, so without a Content-Length no progress signal is
            // expected.
            QVERIFY(percents.isEmpty());
        } else {
            QVERIFY(percents.size() > 1);
            // Equal neighbours pass, but the percentage may not fall.
            QVERIFY(std::is_sorted(percents.cbegin(), percents.cend()));
            QCOMPARE(percents.last(), 100);
        }
    } else {
        QCOMPARE(failed.first().first().toString(), failure);
        // The last package stays as it was and nothing is left beside it.
        QCOMPARE(snapshotTree(m_dir->path()), Tree({{"update.zip", "file:" + kOldPackage}}));
    }
}

void UpdateDownloaderTest::keepsAPartialBodyAwayAndDropsItWhenAbandoned() {
    m_server->setRoute(kRoute, {m_body, {}, Mode::Stall, 200});
    auto downloader = std::make_unique<PackageDownloader>(m_server->url(kRoute), saved());
    QSignalSpy progress(downloader.get(), &PackageDownloader::progress);
    downloader->start();
    // Stall sends half of the body, which is exactly 50 percent, and then nothing, so the download
    // is caught in mid-transfer.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().first().toInt() >= 50, kWaitMs);

    // Half the body has arrived; where it waits (a hidden or unnamed file) is the
    // system's business, but not at the save path.
    QCOMPARE(snapshotTree(m_dir->path()).value("update.zip"), "file:" + kOldPackage);
    // Destroys the downloader while its transfer is open. No event loop runs before the next
    // check, so the partial data has to be gone when the destructor returns.
    downloader.reset();

    QCOMPARE(snapshotTree(m_dir->path()), Tree({{"update.zip", "file:" + kOldPackage}}));
}

void UpdateDownloaderTest::stalledTransferFails() {
    m_server->setRoute(kRoute, {m_body, {}, Mode::Stall, 200});
    PackageDownloader downloader(m_server->url(kRoute), saved());
    // Replaces the default stall timeout with 300 ms so that the silence after half the body ends
    // the download quickly.
    downloader.setStallTimeout(300);
    QSignalSpy failed(&downloader, &PackageDownloader::failed);
    QSignalSpy finished(&downloader, &PackageDownloader::finished);

    downloader.start();

    QVERIFY(failed.wait(kWaitMs));
    QCOMPARE(failed.first().first().toString(), texts::kDownloadFailed.arg(texts::kReasonTimeout));
    QVERIFY(finished.isEmpty());
    QCOMPARE(snapshotTree(m_dir->path()), Tree({{"update.zip", "file:" + kOldPackage}}));
}

void UpdateDownloaderTest::averageRateUnderTheMinimumFails_data() {
    // 1 KB/s over a window of a second stands for 1 KB/s over a minute.
    QTest::addColumn<qint64>("bytesPerTick"); // sent every 100 ms
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<bool>("fails");
    // Never silent for long enough to trip the stall timeout, yet hopeless.
    QTest::newRow("a byte now and then") << 1LL << 4096LL << true;
    // 90 bytes every 100 ms are 900 bytes a second, below the 1024 required. The 8192 bytes would
    // take about 9 seconds, less than kWaitMs, so without the rate check this row would finish and
    // fail the test.
    QTest::newRow("just under the minimum") << 90LL << 8192LL << true;
    // Many windows long, far above the minimum.
    QTest::newRow("slow but steady") << 8192LL << 256LL * 1024 << false;
}

void UpdateDownloaderTest::averageRateUnderTheMinimumFails() {
    QFETCH(qint64, bytesPerTick);
    QFETCH(qint64, bodySize);
    QFETCH(bool, fails);
    const QByteArray body = m_body.left(bodySize);
    m_server->setRoute(kRoute, {body, {}, Mode::Trickle, 200, bytesPerTick, 100});
    PackageDownloader downloader(m_server->url(kRoute), saved());
    // 1024 bytes per second, averaged over 1000 ms. The stall timeout keeps its default, so the
    // expected failure text has to come from the rate check.
    downloader.setMinimumRate(1024, 1000);
    QSignalSpy failed(&downloader, &PackageDownloader::failed);
    QSignalSpy finished(&downloader, &PackageDownloader::finished);

    downloader.start();
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() + failed.size() == 1, kWaitMs);

    if (fails) {
        QCOMPARE(failed.first().first().toString(),
                 texts::kDownloadFailed.arg(texts::kReasonTooSlow));
        QCOMPARE(snapshotTree(m_dir->path()), Tree({{"update.zip", "file:" + kOldPackage}}));
    } else {
        QCOMPARE(finished.size(), 1);
        QCOMPARE(snapshotTree(m_dir->path()), Tree({{"update.zip", "file:" + body}}));
    }
}

QTEST_GUILESS_MAIN(UpdateDownloaderTest)
#include "test_update_downloader.moc"
