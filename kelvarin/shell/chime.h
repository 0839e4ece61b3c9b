#pragma once

#include <QObject>
#include <QString>

class QSoundEffect;

namespace kelvarin {

// The new-message sound: "dingdong.wav" in the current directory, or the system beep
// when that file is missing or cannot be played.
class Chime : public QObject {
    Q_OBJECT
public:
    explicit Chime(QObject* parent = nullptr);
    void play();

private:
    QSoundEffect* m_effect = nullptr;
    QString m_source;
};

} // namespace kelvarin
