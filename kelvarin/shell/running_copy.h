#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace kelvarin {

// The Kelvarin of one working folder as its companions see it: whether it runs (it holds
// the folder's lock file), asking it to close (a "quit" line on its local socket), waiting
// until it has, and starting it again in the folder.
class RunningCopy {
public:
    static constexpr int kPollMs = 100;

    explicit RunningCopy(const QString& folder, const QString& program = defaultProgram());

    // The local socket and lock file of the copy that runs for a folder.
    static QString serverName(const QString& folder);
    static QString lockPath(const QString& folder);
    // Kelvarin in the folder of the running program (the companions live beside it).
    static QString defaultProgram();

    bool isRunning() const;
    // Asks the copy that runs to close; answered(true) when it agreed, on context's thread
    // (nothing when context goes first).
    void askToQuit(QObject* context, std::function<void(bool)> answered) const;
    // Calls done(true) once no copy runs, or done(false) after timeoutMs; polls on
    // context's thread and stops when context goes.
    void whenClosed(QObject* context, int timeoutMs, std::function<void(bool)> done) const;
    // Starts Kelvarin in the folder; false when it could not be started.
    bool start() const;

    const QString& program() const { return m_program; }

private:
    QString m_folder;
    QString m_program;
};

} // namespace kelvarin
