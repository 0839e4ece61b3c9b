/*
 * Finds, closes and restarts the Kelvarin process of one folder from outside it. The folder's path
 * alone yields both the lock file and the socket name, so nothing has to be exchanged beforehand.
 * askToQuit and whenClosed return before their work is done and need an event loop on the
 * context's thread. A restart goes askToQuit, whenClosed, start: an agreed quit is not yet an
 * exit, and start does not look for a running copy.
 */
#include "running_copy.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTimer>

namespace kelvarin {

namespace {

constexpr int kAnswerWithinMs = 2000;

// Links and relative spellings of a folder come out as one path, hence one socket and one lock.
// canonicalFilePath is empty for a folder that does not exist.
QString canonicalFolder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir(folder).absolutePath() : canonical;
}

} // namespace

RunningCopy::RunningCopy(const QString& folder, const QString& program)
    : m_folder(folder), m_program(program) {}

QString RunningCopy::serverName(const QString& folder) {
    return QStringLiteral("kelvarin-") +
           QString::fromLatin1(
               QCryptographicHash::hash(canonicalFolder(folder).toUtf8(), QCryptographicHash::Sha1)
                   .toHex()
                   .left(20));
}

QString RunningCopy::lockPath(const QString& folder) {
    return QDir(canonicalFolder(folder)).filePath(QStringLiteral("Kelvarin.lock"));
}

QString RunningCopy::defaultProgram() {
#ifdef Q_OS_WIN
    const QString file = QStringLiteral("Kelvarin.exe");
#else
    const QString file = QStringLiteral("Kelvarin");
#endif
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(file);
}

bool RunningCopy::isRunning() const {
    QLockFile lock(lockPath(m_folder));
    lock.setStaleLockTime(0); // stale only when its process is gone
    // Getting the lock proves that nobody held it, so it is given back at once.
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    if (lock.error() == QLockFile::LockFailedError)
        return true;
    // No lock file can be made here (read-only folder): the socket alone tells.
    QLocalSocket socket;
    socket.connectToServer(serverName(m_folder));
    // Blocks the caller for up to two seconds.
    return socket.waitForConnected(kAnswerWithinMs);
}

void RunningCopy::askToQuit(QObject* context, std::function<void(bool)> answered) const {
    auto* socket = new QLocalSocket(context);
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    // Exactly one answer, whatever comes first.
    auto answer = [socket, answered](bool agreed) {
        // Disconnected before abort(), whose own signals could otherwise answer a second time.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
        answered(agreed);
    };
    QObject::connect(socket, &QLocalSocket::connected, socket, [socket] {
        socket->write("quit\n");
        socket->flush();
    });
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, answer] {
        // A partial line stays buffered until its newline arrives.
        if (socket->canReadLine())
            answer(socket->readLine().startsWith("quitting"));
    });
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket, [answer] { answer(false); });
    QObject::connect(timeout, &QTimer::timeout, socket, [answer] { answer(false); });
    timeout->start(kAnswerWithinMs);
    // Comes last because a failure can be reported inside this call, so answered may run before
    // askToQuit returns.
    socket->connectToServer(serverName(m_folder));
}

void RunningCopy::whenClosed(QObject* context, int timeoutMs,
                             std::function<void(bool)> done) const {
    auto* poll = new QTimer(context);
    poll->setInterval(kPollMs);
    const QDeadlineTimer deadline(timeoutMs);
    // A copy, so the polling outlives this object.
    const RunningCopy copy = *this;
    auto check = [poll, deadline, copy, done] {
        const bool closed = !copy.isRunning();
        // Closed wins over an expired deadline. With 250 ms the checks fall near 100, 200 and 300,
        // and the third gives up.
        if (!closed && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        done(closed);
    };
    QObject::connect(poll, &QTimer::timeout, context, check);
    poll->start();
}

bool RunningCopy::start() const {
    return QProcess::startDetached(m_program, {}, m_folder);
}

} // namespace kelvarin
