#include "turn_planner.h"

#include "page_role_names.h"
#include "page_scripts.h"
#include "status_texts.h"
#include "today_steps.h"

namespace kelvarin {

namespace {

using Action = DispatchDecision::Action;
using Basis = DispatchDecision::Basis;

bool isText(const ChatReport& report) {
    return report.message && report.message->kind == MessageKind::Text;
}

// Unmatched words left to the merchant may still have the shop's own answer: the knowledge
// base, the AI or a hand-off; never the default reply.
bool leftUnmatched(const ChatReport& report, const DispatchDecision& d) {
    return d.action == Action::None && d.basis == Basis::StopUnmatched && isText(report);
}

// A buyer's own words (not in a stop mode) are answered by the stages in order.
bool answeredByStages(const ChatReport& report, const DispatchDecision& d) {
    return leftUnmatched(report, d) || (d.action == Action::Reply && !d.forced && isText(report) &&
                                        (d.basis == Basis::Rule || d.basis == Basis::DefaultReply));
}

} // namespace

QString failureOf(const PageStep& step) {
    return step.failStatus.text();
}

ActivityEntry merchantAnswerLine(const MerchantAnswer& answer, int pauseMinutes,
                                 const QDateTime& now) {
    ActivityEntry e;
    e.kind = ActivityEntry::Kind::Event;
    e.atMs = now.toMSecsSinceEpoch();
    e.uid = answer.uid;
    e.nickname = answer.nickname;
    e.message = answer.message;
    e.decision = activity::kMerchantReplied;
    e.detail = QStringLiteral("商家已亲自回复该买家（手机或工作台），%1 分钟内不自动回复")
                   .arg(pauseMinutes);
    return e;
}

Turn TurnPlanner::plan(const ChatReport& report, const Context& context, const QDateTime& now) {
    Turn turn;
    m_stamp.reset();
    m_now = now;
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
        planClassic(report, context, now, turn);
    return turn;
}

// The older page: the open conversation is answered as the page shows it, by the same stages
// as today's page; its buyers are known by their nickname.
void TurnPlanner::planClassic(const ChatReport& report, const Context& context,
                              const QDateTime& now, Turn& turn) {
    DispatchDecision& d = turn.decision;
    const QString buyer = report.nickname();
    const bool buyerWrote = report.isMessageReport() && d.action != Action::NextConversation;
    if (buyerWrote && !buyer.isEmpty() && m_guard.isLeftToMerchant(buyer, now)) {
        // Handed to the merchant: nothing for this buyer, and the others waiting are not held
        // up behind them, unless the merchant is writing here.
        const StatusLine why = ReplyGuard::statusOf(ReplyGuard::Verdict::LeftToMerchant);
        turn.status = why;
        record(turn.lines, report, d, {activity::kSkipped, activity::kNotSent, {}, why.text()},
               now);
        turn.settled = true;
        if (m_waitingCount > 1 && report.replyBoxText().isEmpty())
            turn.steps = nextConversationSteps();
        turn.urgentBuyers = urgentBuyers(report, context, false);
        return;
    }

    const bool unmatchedStop = leftUnmatched(report, d);
    if (answeredByStages(report, d)) {
        AnswerStages::Input input = stageInput(report, context, now);
        input.uid = buyer;
        StageChoice choice = m_stages.choose(input);
        const QString key = aiAnswerKey(report);
        if (choice.asksAi && m_aiAnswers.contains(key)) {
            // Answered, and the page read again since: a merchant who wrote meanwhile is seen.
            choice = m_stages.afterAi(choice, m_aiAnswers.take(key), input);
        } else if (choice.asksAi) {
            turn.stage = choice;
            turn.asksAi = true;
            turn.status = StatusLine();
            turn.urgentBuyers = urgentBuyers(report, context, true);
            return;
        }
        turn.stage = choice;
        // A stop mode stays one unless a stage beyond the rules has the shop's own answer.
        if (!unmatchedStop || choice.stage != AnswerStage::Default) {
            applyChoice(choice, turn);
            if (unmatchedStop)
                turn.status = StatusLine();
        }
    }

    m_stamp = turn.stage;
    const bool handsOff = turn.stage && turn.stage->handOff;
    if (turn.suggesting) {
        planClassicSuggestion(report, context, now, turn);
    } else if (handsOff && d.reply.boxText().isEmpty() && d.reply.action == Reply::Action::None) {
        // A hand-off with nothing to say: the merchant is called, the buyer left alone.
        turn.handOvers << handOver(turn.lines, report, d, Reply{}, turn.stage->why, now);
        turn.settled = true;
        if (m_waitingCount > 1)
            turn.steps = nextConversationSteps();
    } else {
        switch (d.action) {
        case Action::None:
            break;
        case Action::NextConversation:
            turn.steps = nextConversationSteps();
            break;
        case Action::PressRecommended:
            turn.steps = pressRecommended(context.classicParts);
            break;
        case Action::Reply:
            turn.steps =
                replySteps(d.reply, ReplyContext{context.settings->pageDelayMs, m_waitingCount,
                                                 context.settings->transferAgent,
                                                 context.pictureDirectory, context.classicParts});
            break;
        }
        turn.replying = d.action == Action::Reply || d.action == Action::PressRecommended;
        turn.reply = d.action == Action::Reply ? d.reply : Reply{};
    }
    turn.urgentBuyers = urgentBuyers(report, context, turn.replying || turn.suggesting);
}

// The AI's suggestion goes into the older page's reply box only while it is empty, never sent;
// the merchant is called for it.
void TurnPlanner::planClassicSuggestion(const ChatReport& report, const Context& context,
                                        const QDateTime& now, Turn& turn) {
    turn.reply = turn.decision.reply;
    turn.sentText = turn.reply.boxText();
    if (!report.replyBoxText().isEmpty()) {
        const QString why = QStringLiteral("输入框里有商家未发送的内容，AI 建议未填入");
        turn.handOvers << leaveToMerchant(report, why, now);
        record(turn.lines, report, turn.decision,
               {activity::kAiSuggested, activity::kNotSent, describeReply(turn.reply), why}, now);
        turn.suggesting = false;
        turn.settled = true;
        return;
    }
    turn.steps = {{PageStep::Kind::Require,
                   scripts::suggestInReplyBox(turn.sentText, context.classicParts), 0,
                   status::kSuggestionNotTyped}};
}

// Today's page takes only real input, keys buyers by uid, and is answered under the guards.
void TurnPlanner::planToday(const ChatReport& report, const Context& context, const QDateTime& now,
                            Turn& turn) {
    const Settings& settings = *context.settings;
    const DispatchDecision& d = turn.decision;
    const int pauseMinutes = qBound(0, settings.pauseAfterMerchantMinutes, 1440);
    m_guard.setMerchantPause(pauseMinutes * 60);
    // A buyer the merchant answered in person is theirs for a while: said in the record.
    for (const MerchantAnswer& answer : m_guard.observe(report, now))
        turn.lines << merchantAnswerLine(answer, pauseMinutes, now);
    QString nextUid = nextBuyer(report, settings, now, &turn.lookAgainInMs);
    if (!nextUid.isEmpty() && !report.uid.isEmpty())
        turn.switchedAt = now;

    PageSteps& steps = turn.steps;
    const bool unmatchedStop = leftUnmatched(report, d);
    std::optional<StageChoice> choice;
    if (answeredByStages(report, d)) {
        const AnswerStages::Input input = stageInput(report, context, now);
        choice = m_stages.choose(input);
        const QString key = ReplyGuard::messageKey(report);
        if (choice->asksAi && m_aiAnswers.contains(key)) {
            // The answer came back, and the page was read again since: whatever the merchant
            // did meanwhile has been seen.
            choice = m_stages.afterAi(*choice, m_aiAnswers.take(key), input);
        } else if (choice->asksAi &&
                   m_guard.check(report, QString(), now) == ReplyGuard::Verdict::Send) {
            // Nobody is asked about a message the guards would not answer anyway.
            turn.stage = choice;
            turn.asksAi = true;
            turn.status = StatusLine();
            turn.nextUid = nextUid;
            turn.urgentBuyers = urgentBuyers(report, context, true);
            return;
        } else if (choice->asksAi) {
            choice =
                m_stages.afterAi(*choice, AiResult{{}, QStringLiteral("未询问"), 0, 0, 0}, input);
            choice->ai.reset();
        }
    }
    if (d.action == Action::NextConversation) {
        settle(report);
        steps = openConversationSteps(nextUid);
    } else if (d.action == Action::None &&
               !(unmatchedStop && choice->stage != AnswerStage::Default)) {
        // A stop mode: the merchant answers this one; writing to them already, they are called.
        m_stamp = choice;
        settle(report);
        if (d.basis == DispatchDecision::Basis::StopInput && merchantWriting(report, {}) &&
            !m_guard.isLeftToMerchant(report.uid, now)) {
            turn.handOvers << handOver(turn.lines, report, d, Reply{}, kMerchantWriting, now);
            steps = openConversationSteps(nextUid);
        } else {
            record(turn.lines, report, d,
                   {decisionCode(d.basis), activity::kNotSent, {}, d.status.text()}, now);
        }
    } else {
        if (choice) {
            applyChoice(*choice, turn);
            if (unmatchedStop)
                turn.status = StatusLine();
        }
        planReply(report, context, now, nextUid, turn);
        return;
    }
    turn.urgentBuyers = urgentBuyers(report, context, false);
    finishSteps(turn, nextUid);
}

AnswerStages::Input TurnPlanner::stageInput(const ChatReport& report, const Context& context,
                                            const QDateTime& now) const {
    AnswerStages::Input in;
    in.settings = context.settings;
    in.knowledge = context.knowledge;
    in.uid = report.uid;
    in.text = report.message ? report.message->text : QString();
    in.goodsId = report.goodsId;
    in.goodsCard = report.goodsName.isEmpty() && report.goodsId.isEmpty()
                       ? QString()
                       : QStringLiteral("%1（商品ID %2）").arg(report.goodsName, report.goodsId);
    in.recentTurns = report.recentTurns;
    in.rule =
        decideChatReport(report, *context.settings, *context.matcher, context.defaultReplyInForce)
            .rule;
    in.defaultReply = defaultReply(context.defaultReplyInForce);
    in.now = now;
    return in;
}

void TurnPlanner::applyChoice(const StageChoice& choice, Turn& turn) {
    DispatchDecision& d = turn.decision;
    turn.stage = choice;
    d.action = Action::Reply;
    d.reply = choice.reply;
    d.rule = choice.rule;
    switch (choice.stage) {
    case AnswerStage::HandOff:
        d.basis = Basis::HandOff;
        break;
    case AnswerStage::Rule:
        d.basis = Basis::Rule;
        break;
    case AnswerStage::Knowledge:
        d.basis = Basis::Knowledge;
        break;
    case AnswerStage::Ai:
        d.basis = Basis::Ai;
        turn.suggesting = choice.suggestOnly;
        break;
    case AnswerStage::Default:
        d.basis = Basis::DefaultReply;
        break;
    }
}

// The AI's suggestion goes into the buyer's reply box only while it is empty, and is never
// sent: the merchant reads it and sends it, or not. The merchant is called for it.
void TurnPlanner::planSuggestion(const ChatReport& report, const QDateTime& now, Turn& turn) {
    turn.reply = turn.decision.reply;
    turn.sentText = turn.reply.boxText();
    if (m_guard.check(report, QString(), now) != ReplyGuard::Verdict::Send) {
        turn.suggesting = false;
        settle(report);
        return;
    }
    if (!report.replyBoxText().isEmpty()) {
        // The merchant's draft is never overwritten: they are called instead.
        const QString why = QStringLiteral("输入框里有商家未发送的内容，AI 建议未填入");
        turn.handOvers << leaveToMerchant(report, why, now);
        record(turn.lines, report, turn.decision,
               {activity::kAiSuggested, activity::kNotSent, describeReply(turn.reply), why}, now);
        turn.suggesting = false;
        return;
    }
    const QString uid = scripts::stringLiteral(report.uid);
    turn.steps = {
        {PageStep::Kind::Require, QStringLiteral("return kelvarinActions.isOpen(%1);").arg(uid), 0,
         status::kConversationChanged},
        {PageStep::Kind::Require,
         QStringLiteral("return kelvarinActions.suggest(%1);")
             .arg(scripts::stringLiteral(withLineBreaks(turn.sentText))),
         0, status::kSuggestionNotTyped},
    };
}

HandOver TurnPlanner::leaveToMerchant(const ChatReport& report, const QString& why,
                                      const QDateTime& now) {
    if (now.isValid()) {
        // The older page knows its buyers by nickname only.
        m_guard.leaveToMerchant(report.isToday() ? report.uid : report.nickname(), now);
        m_lastProgressAt = now;
    }
    if (m_handedOver.size() >= DecisionLog::kMaxRemembered)
        m_handedOver.clear();
    m_handedOver.insert(ReplyGuard::messageKey(report));
    return HandOver{report.uid, report.nickname(), why};
}

QString TurnPlanner::aiAnswerKey(const ChatReport& report) {
    // The older page gives messages no id, and its waiting count changes with every buyer who
    // arrives while the AI is asked: the buyer and their words stand for the message.
    return report.isToday() ? ReplyGuard::messageKey(report)
                            : report.nickname() + QLatin1Char('\n') + report.messageText();
}

void TurnPlanner::keepAiAnswer(const ChatReport& report, const AiResult& result) {
    if (m_aiAnswers.size() >= DecisionLog::kMaxRemembered)
        m_aiAnswers.clear();
    m_aiAnswers.insert(aiAnswerKey(report), result);
}

void TurnPlanner::planReply(const ChatReport& report, const Context& context, const QDateTime& now,
                            const QString& nextUid, Turn& turn) {
    const Settings& settings = *context.settings;
    const DispatchDecision& d = turn.decision;
    PageSteps& steps = turn.steps;
    m_stamp = turn.stage;
    const bool handsOff = turn.stage && turn.stage->handOff;
    if (turn.suggesting) {
        planSuggestion(report, now, turn);
    } else if (handsOff && turn.decision.reply.boxText().isEmpty()) {
        // A hand-off with nothing to say: the merchant is called, the buyer left alone.
        if (m_guard.check(report, QString(), now) == ReplyGuard::Verdict::Send)
            turn.handOvers << handOver(turn.lines, report, d, Reply{}, turn.stage->why, now);
        settle(report);
        steps = openConversationSteps(nextUid);
    } else {
        Reply reply = d.action == Action::Reply ? d.reply : Reply{};
        QString sentText = reply.boxText();
        ReplyGuard::Verdict verdict = m_guard.check(report, sentText, now);
        // A default reply with alternatives may say it another way instead of repeating.
        const bool redecides = d.basis == Basis::Rule || d.basis == Basis::DefaultReply ||
                               d.action == Action::PressRecommended;
        for (int tries = 0; redecides && verdict == ReplyGuard::Verdict::RepeatedText && tries < 8;
             ++tries) {
            const DispatchDecision again =
                decideChatReport(report, settings, *context.matcher, context.defaultReplyInForce);
            if (again.action != Action::Reply || again.basis != d.basis)
                break;
            reply = again.reply;
            sentText = reply.boxText();
            verdict = m_guard.check(report, sentText, now);
        }
        // The answer would repeat itself: the next answer in line is the default reply.
        if (verdict == ReplyGuard::Verdict::RepeatedText && d.action == Action::Reply &&
            !handsOff) {
            for (const QString& text : defaultReplyAlternatives(context.defaultReplyInForce)) {
                const Reply fallback = Reply::ofText(text);
                if (m_guard.check(report, fallback.boxText(), now) != ReplyGuard::Verdict::Send)
                    continue;
                reply = fallback;
                sentText = fallback.boxText();
                verdict = ReplyGuard::Verdict::Send;
                turn.decision.basis = DispatchDecision::Basis::DefaultReply;
                turn.decision.rule.reset();
                if (turn.stage) {
                    turn.stage->stage = AnswerStage::Default;
                    turn.stage->why = QStringLiteral("原回复会重复刚发过的内容，改发默认回复");
                    m_stamp = turn.stage;
                }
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
        } else if (merchantWriting(report, sentText)) {
            // Text in the box that Kelvarin did not put there: the merchant is on it.
            turn.handOvers << handOver(turn.lines, report, d, reply, kMerchantWriting, now);
            turn.status = status::kMerchantWriting + QStringLiteral("，已交给商家");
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
    // What goes into this buyer's box is ours, should it stay there.
    if (turn.replying && !turn.sentText.isEmpty()) {
        if (m_filled.size() >= DecisionLog::kMaxRemembered)
            m_filled.clear();
        m_filled.insert(report.uid, withLineBreaks(turn.sentText));
    }
    turn.urgentBuyers = urgentBuyers(report, context, turn.replying || turn.suggesting);
    finishSteps(turn, nextUid);
}

void TurnPlanner::finishSteps(Turn& turn, const QString& nextUid) {
    const PageSteps& steps = turn.steps;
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
    if (turn.settled || turn.asksAi)
        return end;
    m_stamp = turn.stage;
    const DispatchDecision& d = turn.decision;
    const QString decision = decisionCode(d.basis);
    // The switch at the end was held back (the merchant is typing): it did not count.
    if (turn.opensNext && stoppedAt >= 0 && stoppedAt == int(turn.steps.size()) - 2 &&
        turn.switchedAt.isValid())
        m_switches.removeOne(turn.switchedAt);
    if (turn.suggesting) {
        // Typed for the merchant, or not: either way the merchant is called about this buyer.
        const QString why = stoppedAt < 0 ? QStringLiteral("AI 建议已填入输入框，请商家确认后发送")
                                          : failureOf(turn.steps.at(stoppedAt));
        if (report.isToday())
            m_guard.recordSent(report, QString(), now, true);
        end.handOvers << leaveToMerchant(report, why, now);
        record(end.lines, report, d,
               {activity::kAiSuggested, activity::kNotSent, describeReply(turn.reply), why}, now);
        return end;
    }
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
        if (turn.replying && stoppedAt < 0) {
            m_lastProgressAt = now;
            if (turn.stage)
                m_stages.noteSent(report.nickname(), *turn.stage);
        }
        // A hand-off trigger gives the buyer to the merchant, whether or not its text went out.
        if (turn.replying && turn.stage && turn.stage->handOff)
            end.handOvers << leaveToMerchant(report, turn.stage->why, now);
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
    if (turn.replying && maySent) {
        m_guard.recordSent(report, turn.sentText, now, stoppedAt < 0);
        if (turn.stage) {
            m_stages.noteSent(report.uid, *turn.stage);
            // The hand-off text went out: the buyer is the merchant's now.
            if (turn.stage->handOff)
                end.handOvers << leaveToMerchant(report, turn.stage->why, now);
        }
    }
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

bool TurnPlanner::merchantWriting(const ChatReport& report, const QString& ours) const {
    const QString box = report.replyBoxText();
    if (box.trimmed().isEmpty())
        return false;
    // Ours: the text about to go in, or what Kelvarin left there (a send that was not seen).
    return box != withLineBreaks(ours) && box != m_filled.value(report.uid);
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
    const HandOver handOver = leaveToMerchant(report, why, now);
    record(lines, report, d, {activity::kHandedOver, activity::kNotSent, describeReply(reply), why},
           now);
    return handOver;
}

bool TurnPlanner::isStalled(const QDateTime& now) const {
    return m_mayStall && m_buyersWaiting && m_lastProgressAt.isValid() &&
           m_lastProgressAt.secsTo(now) >= kStallSecs;
}

void TurnPlanner::record(QVector<ActivityEntry>& lines, const ChatReport& report,
                         const DispatchDecision& d, const DecisionLog::Outcome& outcome,
                         const QDateTime& now) {
    std::optional<ActivityEntry> line = m_log.lineFor(report, d, outcome, now.toMSecsSinceEpoch());
    if (!line)
        return;
    if (m_stamp) {
        line->stage = stageCode(m_stamp->stage);
        if (line->detail.isEmpty())
            line->detail = m_stamp->why;
        if (m_stamp->ai) {
            line->aiRequests = m_stamp->ai->requests;
            line->aiTokens = m_stamp->ai->tokens;
            line->aiMs = m_stamp->ai->elapsedMs;
            line->aiFailure = m_stamp->ai->failure;
        }
    }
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
            // Other buyers are next in line; one left to the merchant is not, and the
            // merchant is called about them as about the open one.
            const bool callable = row.uid == report.uid || m_guard.isLeftToMerchant(row.uid, m_now);
            if (!merchantAnswers && callable && urgent(left))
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
