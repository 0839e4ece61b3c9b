/*
 * Finds a companion program beside the running executable and starts it detached, so it can
 * outlive this process.
 */
#include "companion_launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace kelvarin {

QString companionPath(const QString& programName) {
#ifdef Q_OS_WIN
    const QString file = programName + QStringLiteral(".exe");
#else
    const QString file = programName;
#endif
    // Based on the executable's folder, not the current one, so workingFolder never changes which
    // file starts.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(file);
}

bool launchCompanion(const QString& programName, const QString& workingFolder) {
    return QProcess::startDetached(companionPath(programName), {QStringLiteral("velmora")},
                                   workingFolder);
}

} // namespace kelvarin
