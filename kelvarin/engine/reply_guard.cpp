#include "reply_guard.h"

#include "chat_report.h"

namespace kelvarin {

namespace {
// A merchant row this soon after our own send is ours.
constexpr int kOwnRowSecs = 60;
} // namespace

QString ReplyGuard::messageKey(const ChatReport& report) {
    // Without an id the text and the place in the conversation stand in for it.
    return report.messageId.isEmpty()
               ? report.messageText() + QStringLiteral("@") +
                     QString::number(report.message ? report.message->waiting : 0)
               : report.messageId;
}

ReplyGuard::Verdict ReplyGuard::check(const ChatReport& report, const QString& text,
                                      const QDateTime& now) const {
    const auto it = m_buyers.constFind(report.uid);
    if (it == m_buyers.constEnd())
        return Verdict::Send;
    const Buyer& b = *it;
    if (b.leftToMerchantUntil.isValid() && now < b.leftToMerchantUntil)
        return Verdict::LeftToMerchant;
    if (b.answered.contains(messageKey(report)))
        return Verdict::AlreadyAnswered;
    if (!text.isEmpty() && text == b.lastText && b.lastSentAt.isValid() &&
        b.lastSentAt.secsTo(now) < kRepeatWindowSecs)
        return Verdict::RepeatedText;
    int recent = 0;
    for (const QDateTime& at : b.sends)
        recent += at.secsTo(now) < 60;
    return recent >= kMaxSendsPerMinute ? Verdict::TooFast : Verdict::Send;
}

void ReplyGuard::recordSent(const ChatReport& report, const QString& text, const QDateTime& now,
                            bool confirmed) {
    Buyer& b = m_buyers[report.uid];
    b.unconfirmedUntil = confirmed ? QDateTime() : now.addSecs(60);
    b.answered.insert(messageKey(report));
    if (!text.isEmpty())
        b.lastText = text;
    b.lastSentAt = now;
    b.sends.append(now);
    while (!b.sends.isEmpty() && b.sends.first().secsTo(now) >= 60)
        b.sends.removeFirst();
}

void ReplyGuard::observe(const ChatReport& report, const QDateTime& now) {
    if (report.uid.isEmpty() || !report.isMessageReport())
        return;
    const bool seenBefore = m_buyers.contains(report.uid);
    Buyer& b = m_buyers[report.uid];
    if (report.message->kind != MessageKind::Merchant || report.messageId.isEmpty())
        return;
    if (b.merchantRows.contains(report.messageId))
        return;
    b.merchantRows.insert(report.messageId);
    const bool ours = b.lastSentAt.isValid() && b.lastSentAt.secsTo(now) < kOwnRowSecs;
    // Rows already there when a conversation is first seen are its history.
    if (seenBefore && !ours)
        b.leftToMerchantUntil = now.addSecs(m_pauseSecs);
}

bool ReplyGuard::isLeftToMerchant(const QString& uid, const QDateTime& now) const {
    const auto it = m_buyers.constFind(uid);
    return it != m_buyers.constEnd() && it->leftToMerchantUntil.isValid() &&
           now < it->leftToMerchantUntil;
}

void ReplyGuard::leaveToMerchant(const QString& uid, const QDateTime& now) {
    m_buyers[uid].leftToMerchantUntil = now.addSecs(m_pauseSecs);
}

bool ReplyGuard::isUnconfirmed(const QString& uid, const QDateTime& now) const {
    const auto it = m_buyers.constFind(uid);
    return it != m_buyers.constEnd() && it->unconfirmedUntil.isValid() &&
           now < it->unconfirmedUntil;
}

StatusLine ReplyGuard::statusOf(Verdict verdict) {
    switch (verdict) {
    case Verdict::Send:
    case Verdict::AlreadyAnswered:
        return {};
    case Verdict::RepeatedText:
        return {ShopStatus::RepeatedText, {}};
    case Verdict::TooFast:
        return {ShopStatus::TooFast, {}};
    case Verdict::LeftToMerchant:
        return {ShopStatus::LeftToMerchant, {}};
    }
    return {};
}

} // namespace kelvarin
