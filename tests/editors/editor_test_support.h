#pragma once

// Shared fixture for the editor tests: a fresh working directory with its own data.db,
// the rule dictionary, row helpers and a way to act on a modal dialog once it is up.

#include "message_box.h"
#include "rule_dictionary.h"
#include "rule_store.h"

#include "kelvarin_resources.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QInputMethodEvent>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include <csignal>
#include <sys/resource.h>

namespace kelvarin::test {

inline void initEditorResources() {
    kelvarin::initResources();
}

// A stored row, every column as SQLite holds it (typeof() kept for the checks of what a
// quoted literal would have stored).
struct StoredRow {
    qint64 id = 0;
    QString matchType, keywords, replyText, pictureFile, action, createdAt, emojiIndex;
    QVariant sort;
    QString sortType, actionType;
};

class WorkDir {
public:
    WorkDir() {
        data = std::make_unique<RuleStore>(m_dir.filePath("data.db"));
        QString error;
        if (!data->open(&error))
            qFatal("data.db: %s", qPrintable(error));
        MessageBox::setAutoAnswer(true);
        MessageBox::clearShown();
    }
    ~WorkDir() {
        data.reset();
        MessageBox::setAutoAnswer(false);
        MessageBox::clearShown();
    }

    QString path(const QString& name = QString()) const {
        return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
    }

    // Inserts a row directly (not through an editor) and reads the dictionary again, as
    // start-up would; returns its id.
    qint64 addRule(const QString& matchType, const QString& keywords, const QString& reply,
                   int sort, const QString& action = QString(), const QString& emoji = QString(),
                   const QString& picture = QString(), qint64 id = -1) {
        QSqlQuery q(data->database());
        q.prepare(
            id < 0 ? "insert into rules(sType,sKey,sReply,sReplyImg,sort,bigEmm,sAction,sTime)"
                     " values(?,?,?,?,?,?,?,'2020-01-02 03:04:05')"
                   : "insert into rules(sType,sKey,sReply,sReplyImg,sort,bigEmm,sAction,sTime,id)"
                     " values(?,?,?,?,?,?,?,'2020-01-02 03:04:05',?)");
        for (const QVariant& v :
             QVariantList{matchType, keywords, reply, picture, sort, emoji, action})
            q.addBindValue(v);
        if (id >= 0)
            q.addBindValue(id);
        if (!q.exec())
            qFatal("insert: %s", qPrintable(q.lastQuery()));
        data->reloadDictionary();
        return q.lastInsertId().toLongLong();
    }

    QList<StoredRow> rows() const {
        QSqlQuery q(data->database());
        q.exec("select id,sType,sKey,sReply,sReplyImg,sAction,sTime,bigEmm,sort,typeof(sort),"
               "typeof(sAction) from rules order by id");
        QList<StoredRow> all;
        while (q.next()) {
            StoredRow r;
            r.id = q.value(0).toLongLong();
            r.matchType = q.value(1).toString();
            r.keywords = q.value(2).toString();
            r.replyText = q.value(3).toString();
            r.pictureFile = q.value(4).toString();
            r.action = q.value(5).toString();
            r.createdAt = q.value(6).toString();
            r.emojiIndex = q.value(7).toString();
            r.sort = q.value(8);
            r.sortType = q.value(9).toString();
            r.actionType = q.value(10).toString();
            all.append(r);
        }
        return all;
    }

    std::unique_ptr<RuleStore> data;

private:
    QTemporaryDir m_dir;
};

// Types text as a merchant would: ASCII through key presses, everything else (Chinese,
// emoji) as the commits of an input method.
inline void typeText(QWidget* widget, const QString& text) {
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            QTest::keyClick(widget, c.toLatin1());
            continue;
        }
        const int length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QInputMethodEvent commit;
        commit.setCommitString(text.mid(i, length));
        QApplication::sendEvent(widget, &commit);
        i += length - 1;
    }
}

// The texts of the message boxes shown since the last clear.
inline QStringList shownTexts() {
    QStringList texts;
    for (const MessageBox::Shown& s : MessageBox::shown())
        texts.append(s.text);
    return texts;
}

// Runs `action` on the first modal dialog of type T to come up (the caller then starts
// whatever opens it and blocks). A dialog still open a while after the action is rejected,
// so that a failed check cannot hang the test.
template <typename T> void whenModal(std::function<void(T*)> action, int timeoutMs = 5000) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, action] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (!dialog)
            return;
        QPointer<T> guard(dialog);
        action(dialog);
        QTimer::singleShot(3000, [guard] {
            if (guard && guard->isVisible())
                guard->reject();
        });
    });
    timer->start();
}

// Lets files grow to at most `bytes` while it lives, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

} // namespace kelvarin::test
