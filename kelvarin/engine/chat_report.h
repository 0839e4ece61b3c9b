#pragma once

#include "ai_exchange.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

namespace kelvarin {

// A conversation waiting in the chat list of today's page.
struct WaitingRow {
    WaitingRow() = default;
    WaitingRow(QString uid, int group, int seconds, int overMinutes, QString preview = {})
        : uid(std::move(uid)), group(group), seconds(seconds), overMinutes(overMinutes),
          preview(std::move(preview)) {}

    QString uid;
    int group = 0;        // which waiting list it is in, in the profile's order
    int seconds = -1;     // seconds left to answer; -1 when not counting down
    int overMinutes = -1; // minutes waited beyond the reply time; -1 when not over
    QString preview;      // the newest message as the list shows it: changes when it does
    QString nickname;     // as the list shows it (masked, and not unique: uid is the key)
    bool again = false;   // in the list of buyers who wrote again after an answer
};

// A row Kelvarin's own send left on today's page, as the send's check saw it appear.
struct SentRow {
    QString uid; // the conversation it was sent to
    QString id;  // the row's message id
};

// A row the merchant's side wrote in the open conversation (today's page): by hand, on the
// phone, or Kelvarin's own.
struct MerchantRow {
    QString id;   // the row's message id; empty when the page gives none
    QString text; // its text as the page shows it
};

// Which layout of the chat workbench the probe read.
enum class PageShape { Unknown, Today, Classic };

// What the probe found instead of a message to decide on.
enum class PageMarker {
    None,          // a message report
    NobodyWaiting, // no conversation waits
    Offline,       // the page lost its connection
    LoginExpired,  // the page says the login has expired
    LoggedOut,     // the login page shows
    TakenOver,     // the account is in use elsewhere
    PageChanged,   // the page lacks parts the probe needs
    NothingOpen,   // buyers wait, but no conversation is open (or its messages not yet shown)
    Covered,       // a dialog of the platform covers the workbench
};

// What the newest row of the open conversation holds.
enum class MessageKind {
    Text,          // the buyer's own words
    Merchant,      // the merchant (or a robot) wrote last: nothing to answer
    Card,          // a card the buyer sent
    Sticker,       // a picture or sticker the buyer sent
    GoodsCard,     // a goods card
    SystemNotice,  // a notice of the platform
    AddressChange, // the buyer changed the address
    Unknown,       // a row the page cannot show as text
};

// The newest message of the open conversation and what surrounds it.
struct BuyerMessage {
    MessageKind kind = MessageKind::Text;
    QString rowClass; // the class of the newest row, as the page names it
    QString text;     // the buyer's words as the rules see them (Text only)
    QString nickname;
    QString replyBox;   // what the reply box holds
    double waiting = 0; // conversations waiting (a disputed one counts half in each list)
    bool recommendedShown = false; // the page offers its recommended reply
    qint32 countdownSeconds = 0;   // time left to answer
};

// What the probe found on the chat page. Every value is its own field, so no text a buyer
// types can move another or pass for a marker.
struct ChatReport {
    PageShape shape = PageShape::Unknown;
    PageMarker marker = PageMarker::None;
    std::optional<BuyerMessage> message;
    QString uid;              // today's page: the buyer of the open conversation
    QString messageId;        // today's page: the id of the message answered, if it has one
    QStringList missingRoles; // the roles a page that changed shape no longer shows
    QVector<WaitingRow> waitingRows;
    // Today's page: the goods card last shown in the open conversation (empty: none), and
    // its last few messages, oldest first, the buyer's marked as the buyer's.
    QString goodsId;
    QString goodsName;
    QVector<ChatTurn> recentTurns;
    QVector<MerchantRow> merchantRows; // today's page: the open conversation's, oldest first
    bool merchantRowsListed = false;   // the probe listed them (the list may be empty)
    // Today's page: the conversations the list shows in no waiting group (answered), with
    // their previews; and the rows Kelvarin's confirmed sends left, by message id.
    QVector<WaitingRow> answeredRows;
    bool answeredRowsListed = false; // the probe read the whole list (it may be empty)
    QVector<SentRow> ownRows;
    QString shopName; // the marketplace shop the workbench is logged in to (empty: not shown)

    // The probe's script result; an empty report when it reported nothing usable. Buyer
    // words the probe marks as such are stripped here (stripBuyerText), so the rules see them
    // as every other caller of this does.
    static ChatReport fromScriptResult(const QVariant& result);

    bool isEmpty() const { return marker == PageMarker::None && !message; }
    bool isMessageReport() const { return message.has_value(); }
    bool isToday() const { return shape == PageShape::Today; }

    // The message's text as the record shows it: the buyer's words, or the kind of row in
    // brackets ("[客服]", "[中卡]", ...). Empty without a message.
    QString messageText() const;
    QString nickname() const { return message ? message->nickname : QString(); }
    QString replyBoxText() const { return message ? message->replyBox : QString(); }
    qint32 waitingCount() const; // whole conversations waiting
    qint32 countdownSeconds() const { return message ? message->countdownSeconds : 0; }
};

// The bracketed word the record shows for a kind of row ("[客服]" ...); empty for Text.
QString kindWord(MessageKind kind);

// A buyer's words as the rules see them: every space and every ASCII punctuation mark but
// the full stop and the apostrophe removed, and the Chinese marks 、。！，？ too. Full-width
// spaces, line breaks and tabs stay.
QString stripBuyerText(const QString& text);

// A report number: its whole part (3.5 reads 3), 0 when it is no number, saturated to the
// 32-bit range.
qint32 reportInteger(double value);

} // namespace kelvarin

Q_DECLARE_METATYPE(kelvarin::ChatReport)
