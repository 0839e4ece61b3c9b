/*
 * Plays a sound file through one cached effect object, falling back to the system beep when the
 * path is empty, is no file or has failed to load.
 */
#include "chime.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace kelvarin {

Chime::Chime(const QString& file, QObject* parent) : QObject(parent), m_file(file) {}

void Chime::play() {
    const QString path = m_file;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        QApplication::beep();
        return;
    }
    // Loading happens again only when the path differs from the last one loaded, so setFile takes
    // hold at the next play.
    if (!m_effect || m_source != path) {
        delete m_effect;
        m_effect = new QSoundEffect(this);
        m_effect->setSource(QUrl::fromLocalFile(path));
        m_source = path;
    }
    if (m_effect->status() == QSoundEffect::Error) {
        QApplication::beep();
        return;
    }
    m_effect->play(); // asynchronous; a sound still loading plays once it is ready
}

} // namespace kelvarin
