#pragma once

#include <QMetaType>
#include <QString>

namespace kelvarin {

// One line of the activity record: a decision about a buyer's message, or an event of the
// page, the network or the program. Codes are short ASCII words so that journal.db reads
// well in any SQLite tool; labels are what the merchant sees.
struct ActivityEntry {
    enum class Kind { Message, Event };

    qint64 id = 0;       // assigned by the record
    qint64 atMs = 0;     // when the outcome was known (ms since the epoch)
    qint64 seenAtMs = 0; // when the message was first seen; 0 for events
    Kind kind = Kind::Message;
    QString uid;
    QString nickname;
    QString message;
    QString decision;  // see activity_codes
    qint64 ruleId = 0; // 0: no rule
    QString ruleKeywords;
    QString sent;         // the text (or a description of the picture/sticker) that went out
    QString outcome;      // see activity_codes; empty for events
    QString detail;       // why, in words
    int secondsLeft = -1; // the page's reply timer when the message was seen; -1 unknown
    // Answers beyond keywords: the stage that chose the reply ("rule", "knowledge", "ai",
    // "default", "handoff"; empty where no stage was asked), and the AI call it made, if any.
    QString stage;
    qint64 aiMs = -1;   // how long the AI took; -1: the AI was not asked
    int aiRequests = 0; // HTTP requests it took (0: refused without a call)
    int aiTokens = 0;
    QString aiFailure; // why the AI gave no usable answer; empty when it did
};

// The codes stored in the record.
namespace activity {
// Decisions about a message.
inline const QString kRule = QStringLiteral("rule");
inline const QString kDefault = QStringLiteral("default");
inline const QString kPicture = QStringLiteral("picture");
inline const QString kAddress = QStringLiteral("address");
inline const QString kUnknown = QStringLiteral("unknown");
inline const QString kRecommended = QStringLiteral("recommended");
inline const QString kStopUnmatched = QStringLiteral("stopUnmatched");
inline const QString kStopInput = QStringLiteral("stopInput");
inline const QString kSkipped = QStringLiteral("skipped");
inline const QString kPaused = QStringLiteral("paused");
inline const QString kHandedOver = QStringLiteral("handedOver");   // left to the merchant, called
inline const QString kKnowledge = QStringLiteral("knowledge");     // an entry of the knowledge base
inline const QString kAi = QStringLiteral("ai");                   // the AI model's reply
inline const QString kAiSuggested = QStringLiteral("aiSuggested"); // typed for the merchant
// Outcomes of a decision.
inline const QString kDelivered = QStringLiteral("delivered");
inline const QString kUnconfirmed = QStringLiteral("unconfirmed");
inline const QString kFailed = QStringLiteral("failed");
inline const QString kNotSent = QStringLiteral("notSent");
// Events.
inline const QString kLoggedOut = QStringLiteral("loggedOut");
inline const QString kTakenOver = QStringLiteral("takenOver");
inline const QString kPageChanged = QStringLiteral("pageChanged");
inline const QString kPageCovered = QStringLiteral("pageCovered");
inline const QString kPageBack = QStringLiteral("pageBack");
inline const QString kNetworkDown = QStringLiteral("networkDown");
inline const QString kNetworkBack = QStringLiteral("networkBack");
inline const QString kPauseOn = QStringLiteral("pauseOn");
inline const QString kPauseOff = QStringLiteral("pauseOff");
inline const QString kAwayOn = QStringLiteral("awayOn");
inline const QString kAwayOff = QStringLiteral("awayOff");
inline const QString kAlert = QStringLiteral("alert");
inline const QString kSettings = QStringLiteral("settings");
inline const QString kStalled = QStringLiteral("stalled");
inline const QString kFlowing = QStringLiteral("flowing");
// The merchant answered a buyer in person (on the phone, or by hand): left to them a while.
inline const QString kMerchantReplied = QStringLiteral("merchantReplied");

// What the merchant reads for a code; the code itself when it is not known.
QString label(const QString& code);
// Whether a decision means no rule answered the buyer's words.
bool isUnmatched(const QString& decision);
} // namespace activity

} // namespace kelvarin

Q_DECLARE_METATYPE(kelvarin::ActivityEntry)
