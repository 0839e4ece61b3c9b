/*
 * Turns the plan of an install into compact JSON and back. write() replaces the file in one step,
 * so a failed write leaves the previous journal in place. read() checks syntax, version, state and
 * every path before it returns a plan. Its callers tell "no journal" from "unusable journal" by
 * the error text alone, which is empty only for the first.
 */
#include "install_journal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace kelvarin::update {

namespace {

// Raising this makes read() refuse journals left behind under the old number.
constexpr int kFormatVersion = 1;

// These words are the file format: read() accepts exactly what this returns.
QString stateName(InstallJournal::State state) {
    return state == InstallJournal::State::RollingBack ? QStringLiteral("rolling-back")
                                                       : QStringLiteral("installing");
}

// Only paths inside the installation: the journal says where files go.
bool isPlainRelativePath(const QString& path) {
    // Refuses absolute paths, backslashes and drive letters, such as "/a", "a\b" and "C:/a".
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\') ||
        (path.size() >= 2 && path.at(1) == u':'))
        return false;
    const QStringList parts = path.split(u'/');
    // Whole parts are compared, so "a/../b" is refused but "..a" is not. The empty part catches
    // "a//b" and "a/".
    return !parts.contains(QStringLiteral("..")) && !parts.contains(QStringLiteral(".")) &&
           !parts.contains(QString());
}

} // namespace

bool InstallJournal::write(const QString& path, QString* error) const {
    QJsonArray fileList;
    // The size is stored as text because a JSON number is a double, exact only up to 2^53.
    for (const File& file : files)
        fileList.append(QJsonObject{
            {"path", file.path}, {"existed", file.existed}, {"size", QString::number(file.size)}});
    const QJsonObject root{{"version", kFormatVersion},
                           {"state", stateName(state)},
                           {"files", fileList},
                           {"createdDirs", QJsonArray::fromStringList(createdDirs)}};
    QSaveFile out(path); // flushed to disk before it takes the name
    // Each step runs only if the one before succeeded. The error pointer must not be null; it is
    // written only on failure.
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 || !out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

std::optional<InstallJournal> InstallJournal::read(const QString& path, QString* error) {
    error->clear();
    QFile in(path);
    if (!in.exists())
        return std::nullopt;
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &parseError);
    // Text that does not parse, or an array at the top, gives an empty object, whose version reads
    // as 0 and is refused below.
    const QJsonObject root = document.object();
    const QString state = root.value("state").toString();
    if (parseError.error != QJsonParseError::NoError ||
        root.value("version").toInt() != kFormatVersion ||
        (state != stateName(State::Installing) && state != stateName(State::RollingBack))) {
        *error = path;
        return std::nullopt;
    }
    InstallJournal journal;
    journal.state = state == stateName(State::RollingBack) ? State::RollingBack : State::Installing;
    // A missing path becomes an empty string, which the check below refuses.
    for (const QJsonValue& value : root.value("files").toArray()) {
        const QJsonObject file = value.toObject();
        journal.files.append({file.value("path").toString(), file.value("existed").toBool(),
                              file.value("size").toString().toLongLong()});
    }
    for (const QJsonValue& value : root.value("createdDirs").toArray())
        journal.createdDirs.append(value.toString());
    auto outside = [](const QString& p) { return !isPlainRelativePath(p); };
    // One bad path rejects the whole journal; dropping just that entry would leave a plan that no
    // longer covers the install.
    if (std::any_of(journal.files.cbegin(), journal.files.cend(),
                    [&](const File& f) { return outside(f.path); }) ||
        std::any_of(journal.createdDirs.cbegin(), journal.createdDirs.cend(), outside)) {
        *error =
            QStringLiteral("install journal %1 names a path outside the installation").arg(path);
        return std::nullopt;
    }
    return journal;
}

} // namespace kelvarin::update
