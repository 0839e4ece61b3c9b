#pragma once

// Runs one of the real programs to its end in a folder, without a display (what a command
// line does on a server), and keeps what it printed.

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace kelvarin::test {

struct ProgramRun {
    int exitCode = -1; // -1: did not finish in time; -2: crashed
    QByteArray out;
    QString err;

    QString text() const { return QString::fromUtf8(out); }
};

// keepServing: this process's event loop runs while it waits, so a service of the test can
// answer the program meanwhile.
inline ProgramRun runProgram(const QString& program, const QString& folder,
                             const QStringList& arguments, int timeoutMs = 30000,
                             bool keepServing = false) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
        env.remove(name);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProgramRun run;
    bool finished = false;
    if (keepServing) {
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        finished = process.state() == QProcess::NotRunning;
    } else {
        finished = process.waitForFinished(timeoutMs);
    }
    if (!finished) {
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
inline ProgramRun runKelvarin(const QString& folder, const QStringList& arguments,
                              bool keepServing = false) {
    return runProgram(QStringLiteral(KELVARIN_PROGRAM), folder, arguments, 30000, keepServing);
}
#endif

} // namespace kelvarin::test
