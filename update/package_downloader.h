#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QNetworkReply;
class QSaveFile;

namespace kelvarin::update {

// Downloads one package with one GET on the calling thread's event loop. The body is
// streamed into a temporary file beside the save path and renamed to it only when the
// transfer is complete (and, when an expected SHA-256 is given, matches it); only then
// is finished() emitted. Anything else ends in failed() with a message for the merchant,
// and the file at the save path is left as it was: among others a transfer that
// receives nothing for the stall timeout, or whose average rate over the rate window
// falls under the minimum rate (a server that sends a byte now and then). Destroying the downloader
// abandons a transfer still running and drops its temporary file.
class PackageDownloader : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultStallTimeoutMs = 30000;
    static constexpr qint64 kDefaultMinimumBytesPerSecond = 1024;
    static constexpr int kDefaultRateWindowMs = 60000;

    // expectedSha256 is hex (any case) or empty.
    PackageDownloader(const QString& url, const QString& savePath,
                      const QString& expectedSha256 = QString(), QObject* parent = nullptr);
    ~PackageDownloader() override;

    // A transfer that receives nothing for this long fails.
    void setStallTimeout(int ms) { m_stallTimeoutMs = ms; }
    // A transfer that receives less than bytesPerSecond on average over any windowMs fails.
    void setMinimumRate(qint64 bytesPerSecond, int windowMs);

    void start();

    // The percentage of done in total, rounded up, at most 100; 0 when total is 0.
    static int percentOf(qint64 done, qint64 total);

signals:
    // For every block received, when the server announced the length.
    void progress(int percent);
    void finished();
    void failed(const QString& message);

private:
    void onMetaDataChanged();
    void writeAvailable();
    void onReplyFinished();
    void checkRate();
    QString completeTransfer(); // the failure message, empty on success
    void fail(const QString& message);
    void stop(); // drops the reply and the temporary file

    const QString m_url;
    const QString m_savePath;
    const QByteArray m_expectedSha256; // lower-case hex
    int m_stallTimeoutMs = kDefaultStallTimeoutMs;
    qint64 m_minimumBytesPerSecond = kDefaultMinimumBytesPerSecond;
    int m_rateWindowMs = kDefaultRateWindowMs;

    QNetworkAccessManager m_network;
    QNetworkReply* m_reply = nullptr;
    std::unique_ptr<QSaveFile> m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_totalBytes = 0; // announced length, 0 when none is announced
    qint64 m_receivedBytes = 0;
    QString m_writeError;

    struct Sample {
        qint64 ms;
        qint64 bytes;
    };
    QTimer m_rateTimer;
    QElapsedTimer m_clock;
    QList<Sample> m_samples; // received bytes over the last rate window
};

} // namespace kelvarin::update
