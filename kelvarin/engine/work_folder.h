#pragma once

#include <QString>

namespace kelvarin {

// The files of one working folder. Made once when the program starts (from the folder it
// was started in) and handed to whatever reads or writes there; nothing else asks the
// process for its current directory.
class WorkFolder {
public:
    WorkFolder() = default;
    // root is made absolute; libraryRoot is the first shop's folder, where the shared rule
    // library (data.db, img/) lives: the root itself unless given (an added shop's folder
    // shops/<id>/ gives the top folder).
    explicit WorkFolder(const QString& root, const QString& libraryRoot = QString());

    const QString& root() const { return m_root; }
    bool isNull() const { return m_root.isEmpty(); }

    QString configIni() const { return path("config.ini"); }
    // Where the settings this folder's config.ini leaves unset come from: the first shop's
    // config.ini for an added shop, none (empty) for the first shop itself.
    QString baseConfigIni() const;
    bool isAddedShop() const { return m_libraryRoot != m_root; }
    QString journalDb() const { return path("journal.db"); }
    QString browserStorage() const { return path("LocalStorage"); }
    QString pageProfile() const { return path("page-profile.json"); }
    QString chime() const { return path("dingdong.wav"); }
    QString updatePackage() const { return path("update.zip"); }
    QString dataDb() const { return libraryPath("data.db"); }
    QString pictures() const { return libraryPath("img"); }

    // A file of this folder by name.
    QString path(const QString& name) const;
    QString path(const char* name) const { return path(QString::fromLatin1(name)); }

private:
    QString libraryPath(const char* name) const;

    QString m_root;
    QString m_libraryRoot;
};

} // namespace kelvarin
