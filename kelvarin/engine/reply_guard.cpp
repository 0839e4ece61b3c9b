#include "reply_guard.h"

#include "chat_report.h"
#include "reply.h"

#include <algorithm>

namespace kelvarin {

namespace {

// The merchant rows a report shows: the list the probe gives, else the newest row when the
// merchant's side wrote it (its text unknown).
QVector<MerchantRow> merchantRowsOf(const ChatReport& report) {
    if (report.merchantRowsListed)
        return report.merchantRows;
    if (report.message->kind == MessageKind::Merchant && !report.messageId.isEmpty())
        return {MerchantRow{report.messageId, QString()}};
    return {};
}

// Whether row is the one a send of text produced: the page shows the text's first line (a
// row whose text the probe did not give cannot be told from it).
bool shows(const MerchantRow& row, const QString& text) {
    // What was sent is the stored text; the page shows its line breaks as line breaks.
    const QString firstLine = withLineBreaks(text).section(QLatin1Char('\n'), 0, 0).trimmed();
    return row.text.isEmpty() || firstLine.isEmpty() || row.text.contains(firstLine);
}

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
    if (!text.isEmpty()) {
        b.lastText = text;
        // The row this send leaves is Kelvarin's; it is looked for in the next reports.
        b.ownSends.append(text);
    }
    b.lastSentAt = now;
    b.sends.append(now);
    while (!b.sends.isEmpty() && b.sends.first().secsTo(now) >= 60)
        b.sends.removeFirst();
}

void ReplyGuard::observe(const ChatReport& report, const QDateTime& now) {
    if (report.uid.isEmpty() || !report.isMessageReport())
        return;
    Buyer& b = m_buyers[report.uid];
    // Rows already there when a conversation is first read are its history.
    const bool readBefore = b.rowsRead;
    b.rowsRead = true;
    bool byMerchant = false;
    for (const MerchantRow& row : merchantRowsOf(report)) {
        const QString key = row.id.isEmpty() ? QStringLiteral("text:") + row.text : row.id;
        if (b.merchantRows.contains(key))
            continue;
        b.merchantRows.insert(key);
        if (!readBefore)
            continue;
        // Kelvarin's own row is the one its send left: same conversation, after the send, the
        // same text; each send accounts for one row. Any other is the merchant's, wherever
        // and whenever it was written (on the phone too, while another conversation was open).
        const auto own = std::find_if(b.ownSends.begin(), b.ownSends.end(),
                                      [&](const QString& text) { return shows(row, text); });
        if (own != b.ownSends.end())
            b.ownSends.erase(own);
        else
            byMerchant = true;
    }
    if (byMerchant)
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

bool ReplyGuard::noteNotTaken(const ChatReport& report, const QDateTime& now) {
    Buyer& b = m_buyers[report.uid];
    b.unconfirmedUntil = now.addSecs(kRetryHoldSecs);
    const QString key = messageKey(report);
    if (b.notTaken.contains(key))
        return false;
    b.notTaken.insert(key);
    return true;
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
