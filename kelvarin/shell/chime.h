#pragma once

#include <QObject>
#include <QString>

class QSoundEffect;

namespace kelvarin {

// The new-message sound: a wave file (the working folder's "dingdong.wav"), or the system
// beep when that file is missing or cannot be played.
class Chime : public QObject {
    Q_OBJECT
public:
    // file: the sound; none means the beep.
    explicit Chime(const QString& file = QString(), QObject* parent = nullptr);
    void setFile(const QString& file) { m_file = file; }
    void play();

private:
    QSoundEffect* m_effect = nullptr;
    QString m_file;
    QString m_source;
};

} // namespace kelvarin
