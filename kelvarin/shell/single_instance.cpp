#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace kelvarin {

namespace {

QString canonicalFolder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir(folder).absolutePath() : canonical;
}

constexpr int kAnswerWithinMs = 2000;

} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      m_serverName(QStringLiteral("kelvarin-") +
                   QString::fromLatin1(QCryptographicHash::hash(canonicalFolder(folder).toUtf8(),
                                                                QCryptographicHash::Sha1)
                                           .toHex()
                                           .left(20))),
      m_lock(QDir(canonicalFolder(folder)).filePath(QStringLiteral("Kelvarin.lock"))) {
    // A lock is stale only when the process holding it is gone, however long it has run.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

bool SingleInstance::claim() {
    if (m_lock.tryLock(0)) {
        listen();
        return true;
    }
    if (m_lock.error() == QLockFile::LockFailedError)
        return false;
    // A folder where no lock file can be made (read-only): the socket alone tells.
    if (activateRunning())
        return false;
    listen();
    return true;
}

void SingleInstance::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_serverName); // left by a copy that was killed
    m_server->listen(m_serverName);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            socket->write("shown\n");
            socket->flush();
            socket->disconnectFromServer();
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            emit activationRequested();
        }
    });
}

bool SingleInstance::activateRunning() const {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kAnswerWithinMs))
        return false;
    return socket.waitForReadyRead(kAnswerWithinMs) && socket.readLine().startsWith("shown");
}

} // namespace kelvarin
