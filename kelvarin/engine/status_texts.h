#pragma once

#include <QMetaType>
#include <QString>

namespace kelvarin {

// What the caption says after the title. Each status has one caption text (statusCaption)
// and is either a problem of one moment, which the next delivered reply proves over, or a
// state that lasts until something else replaces it.
enum class ShopStatus {
    None,
    NetworkLost,
    NetworkBack,
    NobodyWaiting,
    Offline,
    LoginExpired,
    // The page cannot be acted on: nothing is sent until it can.
    LoggedOut,
    TakenOverElsewhere,
    PageChanged,
    PageCovered,
    // The merchant paused the replies.
    Paused,
    // Acting on today's page.
    CannotAct,
    ConversationChanged,
    Unconfirmed,
    BoxNotReady,
    NotTaken,
    StopUnmatched,
    StopInput,
    // What the reply guard holds back.
    RepeatedText,
    TooFast,
    LeftToMerchant,
    // Text in the reply box that Kelvarin did not put there: the merchant is on it.
    MerchantWriting,
    // An AI suggestion meant for an empty reply box found it filled.
    SuggestionNotTyped,
    // Replies that could not be carried out.
    PictureUnreadable,
    TransferTargetInvalid,
    EmojiIndexInvalid,
    // The program's own files.
    SettingsUnread,
    SettingsReplaced,
    PageProfileInvalid,
};

// The caption text of a status, leading spaces included; "%1" marks where the detail goes
// when it does not simply follow.
QString statusCaption(ShopStatus status);
// A problem of one moment: a reply that goes out proves it is over.
bool clearedByDelivery(ShopStatus status);
// Every status, for the table's own checks.
QVector<ShopStatus> allShopStatuses();

// A status with what it concerns (the picture, the emoji number, the page element).
struct StatusLine {
    ShopStatus kind = ShopStatus::None;
    QString detail;

    bool isEmpty() const { return kind == ShopStatus::None; }
    // The caption text with the detail in its place.
    QString caption() const;
    // The caption without its leading spaces, for the record and alerts.
    QString text() const { return caption().trimmed(); }
    bool clearedByDelivery() const { return kelvarin::clearedByDelivery(kind); }
    StatusLine operator+(const QString& more) const { return {kind, detail + more}; }
    bool operator==(const StatusLine& o) const { return kind == o.kind && detail == o.detail; }
    bool operator!=(const StatusLine& o) const { return !(*this == o); }
};

namespace status {
inline const StatusLine kNetworkLost{ShopStatus::NetworkLost, {}};
inline const StatusLine kNetworkBack{ShopStatus::NetworkBack, {}};
inline const StatusLine kNobodyWaiting{ShopStatus::NobodyWaiting, {}};
inline const StatusLine kOffline{ShopStatus::Offline, {}};
inline const StatusLine kLoginExpired{ShopStatus::LoginExpired, {}};
inline const StatusLine kLoggedOut{ShopStatus::LoggedOut, {}};
inline const StatusLine kTakenOverElsewhere{ShopStatus::TakenOverElsewhere, {}};
inline const StatusLine kPageChanged{ShopStatus::PageChanged, {}};
inline const StatusLine kPageCovered{ShopStatus::PageCovered, {}};
inline const StatusLine kPaused{ShopStatus::Paused, {}};
inline const StatusLine kCannotAct{ShopStatus::CannotAct, {}};
inline const StatusLine kConversationChanged{ShopStatus::ConversationChanged, {}};
inline const StatusLine kUnconfirmed{ShopStatus::Unconfirmed, {}};
inline const StatusLine kBoxNotReady{ShopStatus::BoxNotReady, {}};
inline const StatusLine kNotTaken{ShopStatus::NotTaken, {}};
inline const StatusLine kStopUnmatched{ShopStatus::StopUnmatched, {}};
inline const StatusLine kStopInput{ShopStatus::StopInput, {}};
inline const StatusLine kMerchantWriting{ShopStatus::MerchantWriting, {}};
inline const StatusLine kSuggestionNotTyped{ShopStatus::SuggestionNotTyped, {}};
inline const StatusLine kPictureUnreadable{ShopStatus::PictureUnreadable, {}};
inline const StatusLine kTransferTargetInvalid{ShopStatus::TransferTargetInvalid, {}};
inline const StatusLine kSettingsUnread{ShopStatus::SettingsUnread, {}};
inline const StatusLine kSettingsReplaced{ShopStatus::SettingsReplaced, {}};
inline const StatusLine kEmojiIndexInvalid{ShopStatus::EmojiIndexInvalid, {}};
inline const StatusLine kPageProfileInvalid{ShopStatus::PageProfileInvalid, {}};
} // namespace status

// "岚舟浏览器 官网：" + vendor address + status.
QString windowCaption(const QString& vendorAddress, const StatusLine& status);

} // namespace kelvarin

Q_DECLARE_METATYPE(kelvarin::StatusLine)
