#pragma once

#include <QString>
#include <QStringList>

namespace kelvarin {

// The values read from config.ini at start-up; the dialog's save updates them in place.
// Which key each member comes from, its type, defaults and range: settings_schema.h.
struct Settings {
    QString defaultReply;
    QString pictureReply;
    QString unknownReply;
    QString awayReply;
    qint32 pollSeconds = 4;
    qint32 pageDelayMs = 350;
    qint32 forceReplyBelowSeconds = 150;
    bool stopWhenReplyBoxFilled = false;
    bool stopWhenUnmatched = false;
    bool autoStart = false;
    bool playSound = true;
    bool autoAcceptAddressChange = false;
    qint32 transferAgent = 1; // counted from 1
    bool preferRecommendedReply = false;
    // Today's chat page; in config.ini, not in the dialog.
    qint32 sendKey = 0;                   // 0 Enter, 1 Ctrl+Enter, 2 the send button
    qint32 pauseAfterMerchantMinutes = 5; // a buyer the merchant answered is theirs this long
    qint32 replyDelayMinMs = 500;         // a random pause before each reply, in this range
    qint32 replyDelayMaxMs = 1500;
    qint32 maxConversationsPerRound = 20; // then a break of one poll before going on
    qint32 alertBelowSeconds = 60; // an unanswered buyer this close to the limit calls the merchant
    // The tool bar's switches; in config.ini, saved when the merchant flips them.
    bool paused = false;
    bool awayMode = false;

    // Keys whose value in the file was out of range or no number and was replaced by the
    // program default (empty when every value was usable).
    QStringList replacedKeys;
    // Why config.ini, though there, was not read at all (then every value is its default).
    QString fileProblem;

    // Every key at its program default, as when config.ini is missing.
    static Settings defaults();
    // Reads every key from the file at path; never creates or changes it.
    static Settings load(const QString& path);
};

// The path of config.ini in the given directory (the current directory at start-up).
QString configPathIn(const QString& directory);

} // namespace kelvarin
