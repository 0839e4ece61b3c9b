#pragma once

// Runs one of the real programs to its end in a folder, without a display (what a command
// line does on a server), and keeps what it printed.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kelvarin::test {

struct ProgramRun {
    int exitCode = -1; // -1: did not finish in time; -2: crashed
    QByteArray out;
    QString err;

    QString text() const { return QString::fromUtf8(out); }
};

inline ProgramRun runProgram(const QString& program, const QString& folder,
                             const QStringList& arguments, int timeoutMs = 30000) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
        env.remove(name);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

#ifdef KELVARIN_PROGRAM
// The Kelvarin program of this build.
inline ProgramRun runKelvarin(const QString& folder, const QStringList& arguments) {
    return runProgram(QStringLiteral(KELVARIN_PROGRAM), folder, arguments);
}
#endif

} // namespace kelvarin::test
