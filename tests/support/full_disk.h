#pragma once

// A folder on a small disk of its own that is full but for a few kilobytes: a tmpfs mounted
// for the test (which needs the right to mount; the test is skipped without it).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace kelvarin::test {

class FullDisk {
public:
    // freeBytes: about what is left for the file under test.
    explicit FullDisk(qint64 freeBytes = 8 * 1024) {
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=1m"), QStringLiteral("kelvarin-full"),
                               m_dir.path()}) != 0)
            return;
        m_mounted = true;
        QFile filler(m_dir.filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        filler.resize(qMax<qint64>(0, filler.size() - freeBytes));
    }
    ~FullDisk() {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
    }

    bool isReady() const { return m_mounted; }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // What is there, the filler aside.
    QStringList files() const {
        return QDir(m_dir.path())
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
            .filter(QRegularExpression(QStringLiteral("^(?!\\.filler$)")));
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace kelvarin::test
