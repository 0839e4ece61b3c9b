/*
 * Gives a test a temporary folder laid out as a rule library and turns rules into strings, so that
 * two sets compare with one equality check. Library makes img and opens a store on data.db. A test
 * fills it, resets the public store pointer before the program works on the folder, and calls open
 * again to look at the result. The folder goes with the Library object, so its paths must not be
 * used after that.
 */
#pragma once

// A folder with its own data.db and img/, and the rules as plain values to compare.

#include "make_rule.h"
#include "rule_store.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kelvarin::test {

// What an export carries of a rule, field by field.
inline QString exchanged(const Rule& r) {
    // The separator keeps field borders in the comparison: "ab","c" and "a","bc" join to different
    // strings, where plain concatenation would give the same one.
    return QStringList{r.matchType,
                       r.keywords,
                       r.replyText,
                       r.pictureFile,
                       r.emojiIndex,
                       r.action,
                       QString::number(r.priority),
                       r.shop}
        .join(QStringLiteral("\x1f"));
}

inline QStringList exchanged(const QVector<Rule>& rules) {
    QStringList all;
    for (const Rule& r : rules)
        all.append(exchanged(r));
    return all;
}

class Library {
public:
    Library() {
        QDir(m_dir.path()).mkpath(QStringLiteral("img"));
        open();
    }

    void open() {
        store = std::make_unique<RuleStore>(path(QStringLiteral("data.db")));
        QString error;
        // qFatal ends the whole test program, since no test can go on without a store.
        if (!store->open(&error))
            qFatal("data.db: %s", qPrintable(error));
    }

    QDir dir() const { return QDir(m_dir.path()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    void addPicture(const QString& name, const QByteArray& data) {
        QFile file(path(QStringLiteral("img/") + name));
        // A failing QVERIFY returns from this helper only; the calling test is marked as failed
        // but runs on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QStringList imgFiles() const {
        // Hidden and system entries and subfolders are listed too, so leftovers of those kinds
        // show up as well.
        return QDir(path(QStringLiteral("img")))
            .entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::AllDirs |
                       QDir::NoDotAndDotDot);
    }

    // Every column as stored, ids included: what an untouched library keeps.
    QStringList storedRows() const {
        // Needs a live store: call this before store.reset() or after open().
        QSqlQuery q(store->database());
        q.exec("select id,sType,sKey,sReply,sReplyImg,sShop,sort,sAction,sTime,bigEmm "
               "from rules order by id");
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            // 10 is the number of columns in the select above; change both together. NULL and
            // empty text both come out as an empty cell.
            for (int i = 0; i < 10; ++i)
                cells << q.value(i).toString();
            rows << cells.join(u'|');
        }
        return rows;
    }

    std::unique_ptr<RuleStore> store;

private:
    QTemporaryDir m_dir;
};

// A picture with the parts a JPEG has: start, header, frame, scan, end.
inline QByteArray jpegBytes(int scanBytes = 3000) {
    // The length is passed because the bytes contain zeros, where a plain C string would end. By
    // default the result has 43 + 3000 + 2 = 3045 bytes.
    return QByteArray("\xFF\xD8"
                      "\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                      "\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00"
                      "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00",
                      2 + 18 + 13 + 10) +
           QByteArray(scanBytes, 'j') + QByteArray("\xFF\xD9", 2);
}

inline void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, so only a comparison with non-empty data also
    // proves that the file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kelvarin::test
