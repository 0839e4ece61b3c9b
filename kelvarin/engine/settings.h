#pragma once

#include <QString>
#include <QStringList>

namespace kelvarin {

// The values of config.ini as the program uses them. Which key each member comes from, its
// type, defaults and range: settings_schema.h. The running program's copy belongs to
// SettingsStore, which alone writes config.ini.
struct Settings {
    // Every key at its program default.
    Settings();

    QString defaultReply;
    QString pictureReply;
    QString unknownReply;
    QString awayReply;
    qint32 pollSeconds;
    qint32 pageDelayMs;
    qint32 forceReplyBelowSeconds;
    bool stopWhenReplyBoxFilled;
    bool stopWhenUnmatched;
    bool autoStart;
    bool playSound;
    bool autoAcceptAddressChange;
    qint32 transferAgent; // counted from 1
    bool preferRecommendedReply;
    // Today's chat page; in config.ini, not in the dialog.
    qint32 sendKey;                   // 0 Enter, 1 Ctrl+Enter, 2 the send button
    qint32 pauseAfterMerchantMinutes; // a buyer the merchant answered is theirs this long
    qint32 replyDelayMinMs;           // a random pause before each reply, in this range
    qint32 replyDelayMaxMs;
    qint32 maxConversationsPerRound; // then a break of one poll before going on
    qint32 alertBelowSeconds; // an unanswered buyer this close to the limit calls the merchant
    // The tool bar's switches; in config.ini, saved when the merchant flips them.
    bool paused;
    bool awayMode;

    // Answers beyond keywords ("智能回复"): the knowledge base, the AI model, hand-off and the
    // merchant's own sensitive words.
    bool knowledgeEnabled;
    qint32 knowledgeThreshold; // percent
    bool aiEnabled;
    qint32 aiMode;   // 0 send, 1 suggest only (typed for the merchant), 2 send within aiHours
    QString aiHours; // "09:00-22:00"
    QString aiProvider;
    QString aiBaseUrl;
    QString aiModel;
    qint32 aiTimeoutSeconds;
    qint32 aiDailyCap;
    QString aiInstructions;
    QString handOffWords;          // separated by commas, spaces or line breaks
    qint32 handOffUnansweredInRow; // 0: never
    QString handOffText;           // sent once on a hand-off; empty: nothing sent
    bool handOffTransfer;          // the conversation is transferred instead
    QString extraSensitiveWords;   // added to the built-in list

    // Keys whose value in the file was out of range or no number and was replaced by the
    // program default (empty when every value was usable).
    QStringList replacedKeys;
    // Why config.ini, though there, was not read at all (then every value is its default).
    QString fileProblem;

    // Every key at its program default, as when config.ini is missing.
    static Settings defaults();
    // Reads every key from the file at path; never creates or changes it.
    static Settings load(const QString& path);
    // An added shop's settings: each key not in the file at path is taken from the file at
    // basePath (the first shop's config.ini), then from the program default.
    static Settings load(const QString& path, const QString& basePath);
};

// The path of config.ini in the given directory (the current directory at start-up).
QString configPathIn(const QString& directory);

} // namespace kelvarin
