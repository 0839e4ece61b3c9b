#pragma once

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QThread>

namespace kelvarin::update {

// The progress message the download thread posts to the form: the percentage of the
// transfer, rounded up. The number keeps the old window message's offset above the
// user range (WM_USER + 1001).
class ProgressEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1001);

    explicit ProgressEvent(int percent) : QEvent(kType), m_percent(percent) {}
    int percent() const { return m_percent; }

private:
    int m_percent;
};

// Downloads one package on its own thread with its own network client. The body is
// streamed into a temporary file beside FSavePath and renamed to FSavePath only when
// the transfer is complete (and, when an expected SHA-256 is given, matches it); only
// then is workEnd() emitted. Anything else ends in failed() with a message for the
// merchant, and FSavePath is left as it was.
class TDownThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kDefaultStallTimeoutMs = 30000;

    // AHandle receives the ProgressEvents; expectedSha256 is hex (any case) or empty.
    TDownThread(const QString& AURL, const QString& ASavePath, QObject* AHandle,
                const QString& expectedSha256 = QString(), QObject* parent = nullptr);
    // Abandons a transfer still running and waits for the thread to end.
    ~TDownThread() override;

    // A transfer that receives nothing for this long fails.
    void setStallTimeout(int ms) { m_stallTimeoutMs = ms; }

    // The percentage of done in total, rounded up, at most 100; 0 when total is 0.
    static int percentOf(qint64 done, qint64 total);

signals:
    void workEnd();
    void failed(const QString& message);

protected:
    void run() override;

private:
    QString transfer(); // returns the failure message, empty on success

    const QString FURL;
    const QString FSavePath;
    QObject* const FHandle;
    const QByteArray m_expectedSha256; // lower-case hex
    qint64 FWorkSize = 0;
    int m_stallTimeoutMs = kDefaultStallTimeoutMs;
};

} // namespace kelvarin::update
