#include "single_instance.h"

#include "running_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kelvarin {

namespace {

constexpr int kAnswerWithinMs = 2000;
constexpr int kProbeWithinMs = 300;

const QString kSocketPrefix = QStringLiteral("kelvarin-");

// The temporary files QSaveFile leaves when the program is killed while writing: the target's
// name and six letters or digits. Only the files this program writes that way.
bool isLeftoverTemporary(const QString& name, const QStringList& targets) {
    static const QRegularExpression pattern(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return false;
    const QString target = m.captured(1);
    for (const QString& wanted : targets)
        if (wanted.startsWith(u'*') ? target.endsWith(wanted.mid(1), Qt::CaseInsensitive)
                                    : target == wanted)
            return true;
    return false;
}

int removeTemporaries(const QDir& dir, const QStringList& targets) {
    int removed = 0;
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files)
        if (!file.isSymLink() && file.isFile() && isLeftoverTemporary(file.fileName(), targets) &&
            QFile::remove(file.filePath()))
            ++removed;
    return removed;
}

bool isSocket(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
#else
    Q_UNUSED(path);
    return false; // named pipes go with their last handle
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), m_serverName(RunningCopy::serverName(folder)),
      m_lock(RunningCopy::lockPath(folder)) {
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
        cleanUpAfterKilledCopies();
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
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Only a copy that asks is answered: a look whether this socket is alive
            // (cleanUpAfterKilledCopies of another folder) brings no window forward.
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine();
                if (line.startsWith("show")) {
                    socket->write("shown\n");
                    socket->flush();
                    emit activationRequested();
                } else if (line.startsWith("quit")) {
                    const bool going = m_quitHandler && m_quitHandler();
                    socket->write(going ? "quitting\n" : "staying\n");
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::activateRunning() const {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kAnswerWithinMs))
        return false;
    socket.write("show\n");
    socket.flush();
    return socket.waitForReadyRead(kAnswerWithinMs) && socket.readLine().startsWith("shown");
}

QStringList SingleInstance::cleanUpAfterKilledCopies() {
    QStringList removed;
    // Sockets in the temporary folder whose program is gone: nobody answers on them.
    const QDir temp(QDir::tempPath());
    static const QRegularExpression socketName(QStringLiteral("^kelvarin-[0-9a-f]{20}$"));
    for (const QString& name : temp.entryList(QDir::System | QDir::Hidden | QDir::Files)) {
        if (name == m_serverName || !socketName.match(name).hasMatch() ||
            !isSocket(temp.filePath(name)))
            continue;
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(kProbeWithinMs)) {
            probe.disconnectFromServer();
            continue;
        }
        if (probe.error() == QLocalSocket::ConnectionRefusedError &&
            QLocalServer::removeServer(name))
            removed << temp.filePath(name);
    }
    // Temporary files of writes cut short in this folder (settings, page profile, pictures).
    const QDir folder(QFileInfo(m_lock.fileName()).absolutePath());
    const QStringList settings = {QStringLiteral("config.ini"),
                                  QStringLiteral("page-profile.json")};
    auto sweep = [&removed](const QDir& dir, const QStringList& targets) {
        const QStringList before = dir.entryList(QDir::Files | QDir::Hidden);
        removeTemporaries(dir, targets);
        for (const QString& name : before)
            if (!dir.exists(name))
                removed << dir.filePath(name);
    };
    sweep(folder, settings);
    sweep(QDir(folder.filePath(QStringLiteral("img"))), {QStringLiteral("*.jpg")});
    const QDir shops(folder.filePath(QStringLiteral("shops")));
    for (const QString& shop : shops.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sweep(QDir(shops.filePath(shop)), settings);
    return removed;
}

} // namespace kelvarin
