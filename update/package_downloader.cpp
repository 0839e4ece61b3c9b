/*
 * Streams a package over HTTP into a temporary file, hashing it on the way. start() opens the file
 * and sends the request, writeAvailable() empties the reply block by block, and completeTransfer()
 * decides whether the file is committed. checkRate() watches the speed on a timer meanwhile. Both
 * ways of ending a transfer go through stop() before a signal is emitted.
 */
#include "package_downloader.h"

#include "update_texts.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

namespace kelvarin::update {

namespace {

// What the network layer may hold before we have written it out: the memory of the
// program stays the same whatever the size of the package.
constexpr qint64 kReadBufferSize = 1 << 20;
constexpr qint64 kBlockSize = 256 << 10;

QString reasonFor(const QNetworkReply& reply) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status comes first because it says more than the error code. Without an HTTP response
    // the attribute is empty, the status is 0 and the error code decides.
    if (status >= 300)
        return texts::kReasonHttpStatus.arg(status);
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return texts::kReasonRefused;
    case QNetworkReply::HostNotFoundError:
        return texts::kReasonHostNotFound;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the stall timeout cancels the transfer
        return texts::kReasonTimeout;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return texts::kReasonInterrupted;
    case QNetworkReply::SslHandshakeFailedError:
        return texts::kReasonTls;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return texts::kReasonBadAddress;
    default:
        return reply.errorString();
    }
}

} // namespace

PackageDownloader::PackageDownloader(const QString& url, const QString& savePath,
                                     const QString& expectedSha256, QObject* parent)
    : QObject(parent), m_url(url), m_savePath(savePath),
      m_expectedSha256(expectedSha256.trimmed().toLower().toLatin1()) {
    connect(&m_rateTimer, &QTimer::timeout, this, &PackageDownloader::checkRate);
}

void PackageDownloader::setMinimumRate(qint64 bytesPerSecond, int windowMs) {
    m_minimumBytesPerSecond = bytesPerSecond;
    m_rateWindowMs = windowMs;
}

PackageDownloader::~PackageDownloader() {
    stop();
}

int PackageDownloader::percentOf(qint64 done, qint64 total) {
    if (total <= 0 || done <= 0)
        return 0;
    if (done >= total)
        return 100;
    // Adding total - 1 rounds up: 1 of 1000 gives 1099 / 1000 = 1, and 995 of 1000 already gives
    // 100.
    return static_cast<int>((done * 100 + total - 1) / total);
}

void PackageDownloader::start() {
    if (m_reply)
        return;
    const QUrl url(m_url);
    if (!url.isValid() || url.scheme().isEmpty()) {
        // failed() is emitted before start() returns, so the caller has to connect beforehand.
        fail(texts::kDownloadFailed.arg(texts::kReasonBadAddress));
        return;
    }
    m_file = std::make_unique<QSaveFile>(m_savePath);
    // With the fallback, QSaveFile could write straight into the old file when no temporary one
    // can be made; without it, open() fails instead.
    m_file->setDirectWriteFallback(false);
    if (!m_file->open(QIODevice::WriteOnly)) {
        fail(texts::kSaveFailed.arg(m_file->errorString()));
        return;
    }
    m_hash.reset();
    m_totalBytes = 0;
    m_receivedBytes = 0;
    m_writeError.clear();

    QNetworkRequest request(url);
    request.setTransferTimeout(m_stallTimeoutMs);
    m_reply = m_network.get(request);
    m_reply->setReadBufferSize(kReadBufferSize);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &PackageDownloader::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &PackageDownloader::writeAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &PackageDownloader::onReplyFinished);
    m_clock.start();
    m_samples = {{0, 0}};
    // Four checks per window, every 15 s for the default 60 s; at least 1 ms, since a zero
    // interval would fire without pause.
    m_rateTimer.start(qMax(1, m_rateWindowMs / 4));
}

void PackageDownloader::onMetaDataChanged() {
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_totalBytes = length.isValid() ? length.toLongLong() : 0;
}

// Every block goes straight to the file; progress only against a known length.
void PackageDownloader::writeAvailable() {
    while (m_writeError.isEmpty() && m_reply->bytesAvailable() > 0) {
        const QByteArray block = m_reply->read(kBlockSize);
        if (m_file->write(block) != block.size()) {
            m_writeError = texts::kSaveFailed.arg(m_file->errorString());
            // m_writeError is set before this, so the write failure is reported and not the
            // cancelled transfer. finished() may be handled inside abort(), which clears m_reply
            // and m_file, hence the return.
            m_reply->abort(); // finished() follows
            return;
        }
        m_hash.addData(block);
        m_receivedBytes += block.size();
        if (m_totalBytes > 0)
            emit progress(percentOf(m_receivedBytes, m_totalBytes));
    }
}

// The average over the span from the newest sample at least a window old up to now.
void PackageDownloader::checkRate() {
    const qint64 now = m_clock.elapsed();
    m_samples.append({now, m_receivedBytes});
    // Drops the oldest sample while the next one is also a full window old. With checks every 15 s
    // and a 60 s window, the one at 75 s drops the sample of 0 s and measures from 15 s.
    while (m_samples.size() > 1 && m_samples.at(1).ms <= now - m_rateWindowMs)
        m_samples.removeFirst();
    const Sample& from = m_samples.first();
    if (now - from.ms < m_rateWindowMs)
        return;
    // Cross-multiplied to avoid rounding: at 1024 bytes per second over 60000 ms, 61440 bytes pass
    // and 61439 fail.
    if ((m_receivedBytes - from.bytes) * 1000 < m_minimumBytesPerSecond * (now - from.ms))
        fail(texts::kDownloadFailed.arg(texts::kReasonTooSlow));
}

void PackageDownloader::onReplyFinished() {
    const QString failure = completeTransfer();
    // Only after completeTransfer(), which needs the reply and the file, and before the signals,
    // so that a slot finds the downloader idle and can start it again.
    stop();
    if (failure.isEmpty())
        emit finished();
    else
        emit failed(failure);
}

QString PackageDownloader::completeTransfer() {
    writeAvailable();
    if (!m_writeError.isEmpty())
        return m_writeError;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_reply->error() != QNetworkReply::NoError || status >= 300)
        return texts::kDownloadFailed.arg(reasonFor(*m_reply));
    // toHex() gives lower case, which is why the constructor lowers the expected value. This check
    // stands before commit(), so a mismatch leaves the old file in place.
    if (!m_expectedSha256.isEmpty() && m_hash.result().toHex() != m_expectedSha256)
        return texts::kChecksumMismatch;
    if (!m_file->commit())
        return texts::kSaveFailed.arg(m_file->errorString());
    return QString();
}

void PackageDownloader::fail(const QString& message) {
    stop();
    emit failed(message);
}

void PackageDownloader::stop() {
    m_rateTimer.stop();
    if (m_reply) {
        // abort() emits finished(), which would lead back into onReplyFinished(), so the signals
        // are cut first. The reply may be the sender of the slot now running, hence deleteLater().
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_file.reset(); // an uncommitted temporary file is removed
}

} // namespace kelvarin::update
