/*
 * Streams one HTTP body to disk on a worker thread, hashing it on the way. run() calls transfer(),
 * whose exec() loop delivers the network signals until the reply finishes or the destructor calls
 * quit(). Then come the checks, in order: write error, network error or status, checksum, and last
 * the commit that gives the file its name. Every return before the commit discards the temporary
 * file. An empty string from transfer() means success or an abandoned transfer, any other string
 * is the message for failed().
 */
#include "down_thread.h"

#include "update_texts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

#include <memory>

namespace kelvarin::update {

namespace {

// What the network layer may hold before we have written it out: the memory of the
// program stays the same whatever the size of the package.
constexpr qint64 kReadBufferSize = 1 << 20;
// 256 KiB, so a full read buffer of 1 MiB is written out in four blocks.
constexpr qint64 kBlockSize = 256 << 10;

QString reasonFor(const QNetworkReply& reply) {
    // The status goes first because a 404 also sets a network error, and the number says more.
    // Without any response it reads as 0 and the switch decides.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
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

// The digest is brought to the form toHex() produces, so " AB12 " is compared as "ab12".
TDownThread::TDownThread(const QString& AURL, const QString& ASavePath, QObject* AHandle,
                         const QString& expectedSha256, QObject* parent)
    : QThread(parent), FURL(AURL), FSavePath(ASavePath), FHandle(AHandle),
      m_expectedSha256(expectedSha256.trimmed().toLower().toLatin1()) {}

// The flag must be set before quit(), so that run() sees it once the loop ends and emits nothing.
// wait() is needed because a QThread must not be destroyed while it runs.
TDownThread::~TDownThread() {
    requestInterruption();
    quit();
    wait();
}

int TDownThread::percentOf(qint64 done, qint64 total) {
    if (total <= 0 || done <= 0)
        return 0;
    if (done >= total)
        return 100;
    // Adding total - 1 rounds up: 1 of 1000 gives 1, and 991 of 1000 already gives 100, so 100
    // does not prove that the transfer is complete.
    return static_cast<int>((done * 100 + total - 1) / total);
}

void TDownThread::run() {
    const QString failure = transfer();
    if (isInterruptionRequested())
        return; // abandoned: the form is going away and waits for nothing
    if (failure.isEmpty())
        emit workEnd();
    else
        emit failed(failure);
}

QString TDownThread::transfer() {
    const QUrl url(FURL);
    // A relative address such as "pkg/a.zip" is a valid QUrl, hence the separate test for a
    // scheme.
    if (!url.isValid() || url.scheme().isEmpty())
        return texts::kDownloadFailed.arg(texts::kReasonBadAddress);

    QSaveFile file(FSavePath);
    // If no temporary file can be made, open() fails instead of writing straight over FSavePath.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return texts::kSaveFailed.arg(file.errorString());

    // Created here and not in the constructor, so that it belongs to this thread and its event
    // loop.
    QNetworkAccessManager FIDHttp;
    QNetworkRequest request(url);
    request.setTransferTimeout(m_stallTimeoutMs);
    // Declared after the manager, so the reply is destroyed first; the manager would otherwise
    // delete it too.
    std::unique_ptr<QNetworkReply> reply(FIDHttp.get(request));
    reply->setReadBufferSize(kReadBufferSize);
    QNetworkReply* const r = reply.get();

    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    QString writeError;

    // Work begin: the announced length, 0 when the server announces none.
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        FWorkSize = length.isValid() ? length.toLongLong() : 0;
    });
    // Work: every block goes straight to the file; progress only against a known length.
    auto drain = [&] {
        while (writeError.isEmpty() && r->bytesAvailable() > 0) {
            const QByteArray block = r->read(kBlockSize);
            if (file.write(block) != block.size()) {
                writeError = texts::kSaveFailed.arg(file.errorString());
                r->abort();
                return;
            }
            hash.addData(block);
            received += block.size();
            // The handle lives in another thread, so progress is posted, not called. It must
            // outlive this thread.
            if (FWorkSize > 0 && FHandle)
                QCoreApplication::postEvent(FHandle,
                                            new ProgressEvent(percentOf(received, FWorkSize)));
        }
    };
    QObject::connect(r, &QNetworkReply::readyRead, r, drain);
    QObject::connect(r, &QNetworkReply::finished, r, [this] { quit(); });

    exec();

    if (!r->isFinished()) { // abandoned before the end: the temporary file is dropped
        r->abort();
        return QString();
    }
    // Bytes may still be buffered when the reply finishes; they must reach the file and the hash
    // before the checks.
    drain();
    // Comes before the network error, because the abort() in drain would otherwise be reported as
    // a timeout.
    if (!writeError.isEmpty())
        return writeError;
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (r->error() != QNetworkReply::NoError || status >= 300)
        return texts::kDownloadFailed.arg(reasonFor(*r));
    if (!m_expectedSha256.isEmpty() && hash.result().toHex() != m_expectedSha256)
        return texts::kChecksumMismatch;
    if (!file.commit())
        return texts::kSaveFailed.arg(file.errorString());
    return QString();
}

} // namespace kelvarin::update
