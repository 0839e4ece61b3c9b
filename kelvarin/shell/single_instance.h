#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace kelvarin {

// One Kelvarin per working folder: two copies on one data.db and one browser profile would
// fight over the chat session. The first copy holds a lock file in the folder and listens
// on a local socket named after the folder, through which a later copy asks it to come to
// the front (by sending "show"); a companion (update, Purgelet) asks it to close by sending
// "quit" once it is ready to work on the folder.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when no other copy runs for the folder; this one is then the copy that runs.
    bool claim();
    // Asks the copy that runs to show its window; true when it answered.
    bool activateRunning() const;

    // Decides whether a companion's "quit" is followed (it then closes the program); the
    // companion hears the answer. Without one, nobody is told to go.
    void setQuitHandler(std::function<bool()> handler) { m_quitHandler = std::move(handler); }

    const QString& serverName() const { return m_serverName; }

    // What a killed copy leaves: its socket in the temporary folder (of any folder's copy,
    // when nothing answers on it any more) and the temporary files of writes it did not
    // finish in this folder. Done by claim(); the paths removed.
    QStringList cleanUpAfterKilledCopies();

signals:
    // A later copy asked for the window.
    void activationRequested();

private:
    void listen();

    QString m_serverName;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
    std::function<bool()> m_quitHandler;
};

} // namespace kelvarin
