#include "turn_planner.h"

#include "page_role_names.h"
#include "status_texts.h"
#include "today_steps.h"

namespace kelvarin {

namespace {

using Action = DispatchDecision::Action;

} // namespace

QString failureOf(const PageStep& step) {
    return step.failStatus.text();
}

Turn TurnPlanner::plan(const ChatReport& report, const Context& context, const QDateTime& now) {
    Turn turn;
    const PageHealth::Change health = m_health.update(report);
    if (health.changed)
        turn.healthChange = health.state;
    if (m_health.isHealthy()) {
        turn.decision = decideChatReport(report, *context.settings, *context.matcher,
                                         context.defaultReplyInForce);
        m_log.noteSeen(report, now.toMSecsSinceEpoch());
    }
    const DispatchDecision& d = turn.decision;
    turn.chime = d.chime;
    if (d.waitingCount)
        m_waitingCount = *d.waitingCount;

    // Whether replies are moving: with nobody waiting there is nothing to hold up.
    m_mayStall = !context.paused && !context.away && m_health.isHealthy();
    if (!report.isEmpty())
        m_buyersWaiting = report.marker != PageMarker::NobodyWaiting &&
                          (!report.waitingRows.isEmpty() || m_waitingCount > 0);
    if (!m_buyersWaiting || !m_lastProgressAt.isValid() || !m_mayStall)
        m_lastProgressAt = now;

    if (context.paused) {
        // Read and recorded, nothing done: not even a switch of the merchant's conversation.
        record(turn.lines, report, d,
               {decisionCode(d.basis), activity::kNotSent, QString(),
                QStringLiteral("已暂停自动回复")},
               now);
        turn.urgentBuyers = urgentBuyers(report, context, false);
        turn.settled = true;
        return turn;
    }
    turn.status = d.status;
    if (report.isToday())
        planToday(report, context, now, turn);
    else
        planClassic(report, context, turn);
    return turn;
}

void TurnPlanner::planClassic(const ChatReport& report, const Context& context, Turn& turn) {
    const DispatchDecision& d = turn.decision;
    switch (d.action) {
    case Action::None:
        break;
    case Action::NextConversation:
        turn.steps = nextConversationSteps();
        break;
    case Action::PressRecommended:
        turn.steps = pressRecommended();
        break;
    case Action::Reply:
        turn.steps = replySteps(d.reply, ReplyContext{context.settings->pageDelayMs, m_waitingCount,
                                                      context.settings->transferAgent,
                                                      context.pictureDirectory});
        break;
    }
    turn.replying = d.action == Action::Reply || d.action == Action::PressRecommended;
    turn.reply = d.action == Action::Reply ? d.reply : Reply{};
    turn.urgentBuyers = urgentBuyers(report, context, turn.replying);
}

// Today's page takes only real input, keys buyers by uid, and is answered under the guards.
void TurnPlanner::planToday(const ChatReport& report, const Context& context, const QDateTime& now,
                            Turn& turn) {
    const Settings& settings = *context.settings;
    const DispatchDecision& d = turn.decision;
    m_guard.setMerchantPause(qBound(0, settings.pauseAfterMerchantMinutes, 1440) * 60);
    m_guard.observe(report, now);
    QString nextUid = nextBuyer(report, settings, now, &turn.lookAgainInMs);

    PageSteps& steps = turn.steps;
    if (d.action == Action::NextConversation) {
        settle(report);
        steps = openConversationSteps(nextUid);
    } else if (d.action == Action::None) {
        // A stop mode: the merchant answers this one.
        settle(report);
        record(turn.lines, report, d,
               {decisionCode(d.basis), activity::kNotSent, {}, d.status.text()}, now);
    } else if (d.action == Action::Reply || d.action == Action::PressRecommended) {
        Reply reply = d.action == Action::Reply ? d.reply : Reply{};
        QString sentText = reply.boxText();
        ReplyGuard::Verdict verdict = m_guard.check(report, sentText, now);
        // A default reply with alternatives may say it another way instead of repeating.
        for (int tries = 0; verdict == ReplyGuard::Verdict::RepeatedText && tries < 8; ++tries) {
            const DispatchDecision again =
                decideChatReport(report, settings, *context.matcher, context.defaultReplyInForce);
            if (again.action != Action::Reply)
                break;
            reply = again.reply;
            sentText = reply.boxText();
            verdict = m_guard.check(report, sentText, now);
        }
        // The rule's answer would repeat itself: the next answer in line is the default reply.
        if (verdict == ReplyGuard::Verdict::RepeatedText && d.action == Action::Reply) {
            for (const QString& text : defaultReplyAlternatives(context.defaultReplyInForce)) {
                const Reply fallback = Reply::ofText(text);
                if (m_guard.check(report, fallback.boxText(), now) != ReplyGuard::Verdict::Send)
                    continue;
                reply = fallback;
                sentText = fallback.boxText();
                verdict = ReplyGuard::Verdict::Send;
                turn.decision.basis = DispatchDecision::Basis::DefaultReply;
                turn.decision.rule.reset();
                break;
            }
        }
        turn.reply = reply;
        turn.sentText = sentText;
        if (verdict == ReplyGuard::Verdict::RepeatedText) {
            // Nothing left to say that was not just said: the merchant takes this buyer.
            turn.handOvers << handOver(turn.lines, report, d, reply,
                                       QStringLiteral("再回复就会重复刚发过的内容"), now);
            turn.status = ReplyGuard::statusOf(verdict);
            steps = openConversationSteps(nextUid);
        } else if (verdict != ReplyGuard::Verdict::Send) {
            const StatusLine why = ReplyGuard::statusOf(verdict);
            if (!why.isEmpty())
                turn.status = why;
            // A message answered before is no news, nor one handed over already; every other
            // refusal is.
            const bool handedOver = m_handedOver.contains(ReplyGuard::messageKey(report));
            if (verdict != ReplyGuard::Verdict::AlreadyAnswered &&
                !(verdict == ReplyGuard::Verdict::LeftToMerchant && handedOver))
                record(turn.lines, report, d,
                       {activity::kSkipped, activity::kNotSent, describeReply(reply), why.text()},
                       now);
            settle(report);
            steps = openConversationSteps(nextUid);
        } else if (d.action == Action::PressRecommended) {
            steps =
                PageSteps{{PageStep::Kind::Click,
                           QStringLiteral("return kelvarinActions.point(\"recommendButton\", 0);"),
                           0,
                           status::kCannotAct + pageRoleName(QStringLiteral("recommendButton"))}} +
                openConversationSteps(nextUid);
            turn.replying = true;
        } else {
            const int low = qBound(0, settings.replyDelayMinMs, 60000);
            const int high = qBound(low, settings.replyDelayMaxMs, 60000);
            TodayReplyContext today;
            today.uid = report.uid;
            today.nextUid = nextUid;
            today.sendKey = sendKeyFrom(settings.sendKey);
            today.pageDelayMs = settings.pageDelayMs;
            today.transferAgent = settings.transferAgent;
            today.pictureDirectory = context.pictureDirectory;
            today.pacingMs = low + int(context.pacingDraw % quint32(high - low + 1));
            today.pictureByFile = context.pictureByFile;
            steps = todayReplySteps(reply, today);
            turn.replying = true;
        }
    }
    turn.urgentBuyers = urgentBuyers(report, context, turn.replying);
    // Stopped at or after the first wait for the delivery, the reply may have gone out; past
    // the last one, it was seen on the page.
    for (int i = 0; i < steps.size(); ++i) {
        if (steps[i].kind != PageStep::Kind::AwaitTrue)
            continue;
        if (turn.sentFrom < 0)
            turn.sentFrom = i;
        turn.confirmedAfter = i;
    }
    // A reply that cannot be carried out at all (a bad emoji number, a missing picture) is
    // one list of a single status step.
    turn.impossible = steps.size() == 1 && steps.first().kind == PageStep::Kind::Status;
    turn.nextUid = nextUid;
    turn.opensNext = !nextUid.isEmpty() && !steps.isEmpty() &&
                     steps.last() == openConversationSteps(nextUid).last();
}

TurnEnd TurnPlanner::finish(const ChatReport& report, const Turn& turn, int stoppedAt,
                            const QDateTime& now, bool interrupted) {
    TurnEnd end;
    if (turn.settled)
        return end;
    const DispatchDecision& d = turn.decision;
    const QString decision = decisionCode(d.basis);
    if (!report.isToday()) {
        if (!turn.replying)
            record(end.lines, report, d, {decision, activity::kNotSent, QString(), d.status.text()},
                   now);
        else if (stoppedAt < 0)
            record(end.lines, report, d,
                   {decision, activity::kDelivered, describeReply(turn.reply), {}}, now);
        else
            record(end.lines, report, d,
                   {decision, activity::kFailed, describeReply(turn.reply),
                    failureOf(turn.steps.at(stoppedAt))},
                   now);
        if (turn.replying && stoppedAt < 0)
            m_lastProgressAt = now;
        return end;
    }
    // The box never took the reply (the key landed elsewhere): nothing was sent. What the box
    // held goes back, and the buyer is tried once more later; a second time, the merchant.
    if (turn.replying && stoppedAt >= 0 && stoppedAt < int(turn.steps.size()) &&
        turn.steps.at(stoppedAt).failStatus.kind == ShopStatus::NotTaken) {
        const QString why = failureOf(turn.steps.at(stoppedAt));
        end.followUp = restoreReplyBoxSteps();
        if (m_guard.noteNotTaken(report, now))
            record(end.lines, report, d,
                   {decision, activity::kNotSent, describeReply(turn.reply), why}, now);
        else
            end.handOvers << handOver(end.lines, report, d, turn.reply, why, now);
        end.followUp += openConversationSteps(turn.nextUid);
        return end;
    }
    const bool maySent = stoppedAt < 0 || (turn.sentFrom >= 0 && stoppedAt >= turn.sentFrom);
    if (turn.replying && interrupted && !maySent) {
        // Paused while the reply was under way: nothing went out, the buyer waits as before.
        record(end.lines, report, d,
               {decision, activity::kNotSent, describeReply(turn.reply),
                QStringLiteral("已暂停自动回复，回复未发出")},
               now);
        return end;
    }
    // Sent, or perhaps sent (not seen in time): never again for this message.
    if (turn.replying && maySent)
        m_guard.recordSent(report, turn.sentText, now, stoppedAt < 0);
    // Stopped before anything was seen on the page (a reply that could not be carried out at
    // all included), nothing was delivered.
    const bool delivered =
        stoppedAt < 0 || (turn.confirmedAfter >= 0 && stoppedAt > turn.confirmedAfter);
    if (turn.replying) {
        const QString sent = d.action == Action::Reply ? describeReply(turn.reply) : QString();
        if (delivered) {
            m_lastProgressAt = now;
            record(end.lines, report, d, {decision, activity::kDelivered, sent, {}}, now);
        } else if (maySent) {
            record(end.lines, report, d,
                   {decision, activity::kUnconfirmed, sent, failureOf(turn.steps.at(stoppedAt))},
                   now);
        } else {
            record(end.lines, report, d,
                   {decision, activity::kFailed, sent, failureOf(turn.steps.at(stoppedAt))}, now);
        }
    }
    // A conversation the merchant opened meanwhile is no failure of the page: that buyer is
    // simply tried again.
    const bool conversationMoved =
        stoppedAt >= 0 && stoppedAt < turn.steps.size() &&
        turn.steps.at(stoppedAt).failStatus.kind == ShopStatus::ConversationChanged;
    if (turn.replying && !delivered && !maySent && !conversationMoved) {
        // The reply could not be carried out: the merchant takes this buyer, and the next
        // buyer is not kept waiting behind it.
        if (turn.impossible)
            m_guard.recordSent(report, QString(), now, true);
        end.handOvers << handOver(end.lines, report, d, turn.reply,
                                  failureOf(turn.steps.at(stoppedAt)), now);
        end.followUp = openConversationSteps(turn.nextUid);
    } else if (turn.opensNext && stoppedAt == int(turn.steps.size()) - 1) {
        // The next buyer's row could not be clicked: the page's own key moves on.
        end.followUp = nextConversationByKeySteps();
    }
    return end;
}

QString TurnPlanner::nextBuyer(const ChatReport& report, const Settings& settings,
                               const QDateTime& now, int* lookAgainInMs) {
    QString nextUid = nextWaitingUid(report, [&](const QString& uid) {
        if (m_guard.isLeftToMerchant(uid, now) || m_guard.isUnconfirmed(uid, now))
            return true;
        // A conversation that gave nothing to send waits until its row shows something new.
        const auto settled = m_settledPreview.constFind(uid);
        if (settled == m_settledPreview.constEnd())
            return false;
        for (const WaitingRow& row : report.waitingRows)
            if (row.uid == uid)
                return row.preview == *settled;
        return false;
    });
    // After so many conversations in a row, a break of one poll before the next.
    if (nextUid.isEmpty() || ++m_conversationsThisRound > settings.maxConversationsPerRound) {
        m_conversationsThisRound = 0;
        return QString();
    }
    // Opening a conversation when none is open is no switch away from anyone.
    if (report.uid.isEmpty())
        return nextUid;
    // Never more than one switch a second, nor kMaxSwitchesPerMinute a minute, whatever
    // the page does.
    while (!m_switches.isEmpty() && m_switches.first().secsTo(now) >= 60)
        m_switches.removeFirst();
    const QDateTime allowedAt = m_switches.size() >= kMaxSwitchesPerMinute
                                    ? m_switches.first().addSecs(60)
                                : m_switches.isEmpty() ? now
                                                       : m_switches.last().addMSecs(kSwitchGapMs);
    if (allowedAt > now) {
        *lookAgainInMs = int(qMin<qint64>(now.msecsTo(allowedAt), 60000));
        --m_conversationsThisRound;
        return QString();
    }
    m_switches.append(now);
    return nextUid;
}

void TurnPlanner::settle(const ChatReport& report) {
    if (report.uid.isEmpty())
        return;
    for (const WaitingRow& row : report.waitingRows) {
        if (row.uid != report.uid)
            continue;
        if (m_settledPreview.size() >= DecisionLog::kMaxRemembered)
            m_settledPreview.clear();
        m_settledPreview.insert(row.uid, row.preview);
    }
}

HandOver TurnPlanner::handOver(QVector<ActivityEntry>& lines, const ChatReport& report,
                               const DispatchDecision& d, const Reply& reply, const QString& why,
                               const QDateTime& now) {
    m_guard.leaveToMerchant(report.uid, now);
    m_lastProgressAt = now;
    if (m_handedOver.size() >= DecisionLog::kMaxRemembered)
        m_handedOver.clear();
    m_handedOver.insert(ReplyGuard::messageKey(report));
    record(lines, report, d, {activity::kHandedOver, activity::kNotSent, describeReply(reply), why},
           now);
    return HandOver{report.uid, report.nickname(), why};
}

bool TurnPlanner::isStalled(const QDateTime& now) const {
    return m_mayStall && m_buyersWaiting && m_lastProgressAt.isValid() &&
           m_lastProgressAt.secsTo(now) >= kStallSecs;
}

void TurnPlanner::record(QVector<ActivityEntry>& lines, const ChatReport& report,
                         const DispatchDecision& d, const DecisionLog::Outcome& outcome,
                         const QDateTime& now) {
    const std::optional<ActivityEntry> line =
        m_log.lineFor(report, d, outcome, now.toMSecsSinceEpoch());
    if (line)
        lines.append(*line);
}

QVector<UrgentBuyer> TurnPlanner::urgentBuyers(const ChatReport& report, const Context& context,
                                               bool answeringOpenBuyer) {
    QVector<UrgentBuyer> called;
    const int threshold = qBound(0, context.settings->alertBelowSeconds, 3600);
    if (threshold == 0)
        return called;
    const auto urgent = [threshold](int secondsLeft) {
        return secondsLeft >= 0 && secondsLeft < threshold;
    };
    // A countdown seen again above the lowest one of the wait called about: a new wait.
    const auto noteWait = [this](const QString& buyer, int secondsLeft) {
        const auto known = m_urgentBuyersCalled.find(buyer);
        if (known == m_urgentBuyersCalled.end())
            return;
        if (secondsLeft > known.value())
            m_urgentBuyersCalled.erase(known);
        else
            known.value() = secondsLeft;
    };
    const auto call = [&](const QString& buyer, int secondsLeft) {
        noteWait(buyer, secondsLeft);
        if (m_urgentBuyersCalled.contains(buyer))
            return; // called about already in this wait
        if (m_urgentBuyersCalled.size() >= DecisionLog::kMaxRemembered)
            m_urgentBuyersCalled.clear();
        m_urgentBuyersCalled.insert(buyer, secondsLeft);
        QString nickname = buyer == report.uid ? report.nickname() : QString();
        for (const WaitingRow& row : report.waitingRows)
            if (row.uid == buyer && nickname.isEmpty())
                nickname = row.nickname;
        called.append({buyer, nickname, secondsLeft});
    };
    // Paused or away, the merchant answers: the record holds who waits, nobody is called.
    const bool merchantAnswers = context.paused || context.away;
    if (report.isToday()) {
        for (const WaitingRow& row : report.waitingRows) {
            const int left = row.seconds >= 0 ? row.seconds : (row.overMinutes >= 0 ? 0 : -1);
            if (row.uid == report.uid && answeringOpenBuyer) {
                m_urgentBuyersCalled.remove(row.uid); // answered: its next wait may call
                continue;
            }
            // Other buyers are next in line.
            if (!merchantAnswers && row.uid == report.uid && urgent(left))
                call(row.uid, left);
            else if (left >= 0)
                noteWait(row.uid, left);
        }
        return called;
    }
    const int left = secondsLeftOf(report);
    if (report.isMessageReport() && !answeringOpenBuyer && !merchantAnswers && urgent(left))
        call(report.nickname(), left);
    else if (report.isMessageReport() && answeringOpenBuyer)
        m_urgentBuyersCalled.remove(report.nickname());
    return called;
}

} // namespace kelvarin
