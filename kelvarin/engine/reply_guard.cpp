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
    // Any text sent to this buyer within the window, not only the last one: a rule, the
    // default, then the rule again is the same text twice in the buyer's eyes.
    for (const auto& [at, sent] : b.texts) {
        if (!text.isEmpty() && text == sent && at.secsTo(now) < kRepeatWindowSecs)
            return Verdict::RepeatedText;
    }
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
    while (!b.texts.isEmpty() && b.texts.first().first.secsTo(now) >= kRepeatWindowSecs)
        b.texts.removeFirst();
    if (!text.isEmpty())
        b.texts.append({now, text});
    // The row this send leaves is Kelvarin's; it is looked for in the next reports. One with
    // no text (a picture, an emoji; or nothing sent at all) is known only by its row's id.
    b.ownSends.append({text, QString()});
    while (b.ownSends.size() > kMaxOwnSends)
        b.ownSends.removeFirst();
    b.lastSentAt = now;
    b.sends.append(now);
    while (!b.sends.isEmpty() && b.sends.first().secsTo(now) >= 60)
        b.sends.removeFirst();
}

QVector<MerchantAnswer> ReplyGuard::observe(const ChatReport& report, const QDateTime& now) {
    QVector<MerchantAnswer> answers;
    learnOwnRows(report);
    observeRows(report, now, answers);
    observeList(report, now, answers);
    return answers;
}

// The ids of the rows Kelvarin's sends left, as the sends' checks saw them: each belongs to
// the newest send to that buyer that has none yet (a send is checked before the next goes).
void ReplyGuard::learnOwnRows(const ChatReport& report) {
    for (const SentRow& own : report.ownRows) {
        if (m_knownOwnIds.contains(own.id))
            continue;
        m_knownOwnIds.insert(own.id);
        m_knownOwnOrder.append(own.id);
        while (m_knownOwnOrder.size() > kMaxKnownOwnIds)
            m_knownOwnIds.remove(m_knownOwnOrder.takeFirst());
        Buyer& b = m_buyers[own.uid];
        b.ownRowIds.append(own.id);
        while (b.ownRowIds.size() > kMaxOwnSends)
            b.ownRowIds.removeFirst();
        for (auto send = b.ownSends.rbegin(); send != b.ownSends.rend(); ++send) {
            if (send->rowId.isEmpty()) {
                send->rowId = own.id;
                break;
            }
        }
    }
}

// Kelvarin's own row is the one its send left: by the id the page gave that row where the
// send's check saw one; else (the page gives no ids, or the send was not seen in time) by
// the same text, each send accounting for one row (a send without text has none to go by).
// A merchant row with another id is the merchant's, whatever its text and however soon after
// Kelvarin's own.
bool ReplyGuard::takeOwnRow(Buyer& b, const MerchantRow& row) {
    if (!row.id.isEmpty() && b.ownRowIds.contains(row.id)) {
        const auto send = std::find_if(b.ownSends.begin(), b.ownSends.end(),
                                       [&](const OwnSend& s) { return s.rowId == row.id; });
        if (send != b.ownSends.end())
            b.ownSends.erase(send);
        return true;
    }
    const auto send = std::find_if(b.ownSends.begin(), b.ownSends.end(), [&](const OwnSend& s) {
        return s.rowId.isEmpty() && !s.text.isEmpty() && shows(row, s.text);
    });
    if (send == b.ownSends.end())
        return false;
    b.ownSends.erase(send);
    return true;
}

void ReplyGuard::observeRows(const ChatReport& report, const QDateTime& now,
                             QVector<MerchantAnswer>& answers) {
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
        // Any row no send of Kelvarin's left is the merchant's, wherever and whenever it was
        // written (on the phone too, while another conversation was open).
        if (readBefore && !takeOwnRow(b, row))
            byMerchant = true;
    }
    if (byMerchant)
        merchantAnswered({report.uid, report.nickname(), report.messageText()}, now, answers);
}

// The list shows who waits and who was answered, whichever conversation is open. The list
// as first read is history; afterwards, a buyer answered with no send of Kelvarin's since
// the list last showed them waiting was answered by the merchant.
void ReplyGuard::observeList(const ChatReport& report, const QDateTime& now,
                             QVector<MerchantAnswer>& answers) {
    if (!report.answeredRowsListed)
        return;
    // Many answered conversations new to the list at once are the list filling (loading,
    // scrolled): history too. The merchant answers a few at a time.
    int appeared = 0;
    for (const WaitingRow& row : report.answeredRows)
        appeared += !m_listed.contains(row.uid);
    const bool firstRead = !m_listReadAt.isValid();
    const bool newIsHistory = firstRead || appeared > kMaxAppearingAnswered;
    for (const WaitingRow& row : report.waitingRows)
        seeListed(row, row.again ? Listed::Again : Listed::Waiting, firstRead, true, now, answers);
    for (const WaitingRow& row : report.answeredRows)
        seeListed(row, Listed::Answered, firstRead, newIsHistory, now, answers);
    m_listReadAt = now;
    if (m_listed.size() > kMaxListed) {
        // Those the list no longer shows are forgotten first.
        for (auto it = m_listed.begin(); it != m_listed.end();)
            it = it->at < now ? m_listed.erase(it) : std::next(it);
    }
}

void ReplyGuard::seeListed(const WaitingRow& row, Listed state, bool firstRead, bool newIsHistory,
                           const QDateTime& now, QVector<MerchantAnswer>& answers) {
    if (row.uid.isEmpty())
        return;
    const auto last = m_listed.constFind(row.uid);
    const bool known = last != m_listed.constEnd();
    // Answered since: from waiting to answered, or to waiting again after an answer; a
    // conversation new to the list that is answered already.
    bool answered = false;
    if (!firstRead && known)
        answered = (last->state == Listed::Waiting && state != Listed::Waiting) ||
                   (last->state == Listed::Again && state == Listed::Answered);
    else if (!newIsHistory)
        answered = state == Listed::Answered;
    if (answered) {
        const QDateTime since = known ? last->at : m_listReadAt;
        const auto b = m_buyers.constFind(row.uid);
        const bool sentSince =
            b != m_buyers.constEnd() && b->lastSentAt.isValid() && b->lastSentAt >= since;
        if (!sentSince)
            merchantAnswered({row.uid, row.nickname,
                              known && last->state != Listed::Answered ? last->preview : QString()},
                             now, answers);
    }
    m_listed.insert(row.uid, {state, row.preview, now});
}

void ReplyGuard::merchantAnswered(const MerchantAnswer& answer, const QDateTime& now,
                                  QVector<MerchantAnswer>& answers) {
    const bool leftAlready = isLeftToMerchant(answer.uid, now);
    m_buyers[answer.uid].leftToMerchantUntil = now.addSecs(m_pauseSecs);
    if (!leftAlready && m_pauseSecs > 0)
        answers.append(answer);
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
