/*
 * Picks the reply to one buyer message by trying the stages in a fixed order, stopping at the
 * first that answers. choose() is the entry point; when it returns a choice with asksAi set, the
 * caller runs the request and passes the result to afterAi(), which keeps the AI's reply or goes
 * back to the fallback. After the reply goes out, noteSent() updates the per-buyer count that
 * fallBack() reads, so skipping that call would keep the hand-off after repeated defaults from
 * triggering. previewStages() runs the same checks side by side without sending or counting
 * anything.
 */
#include "answer_stages.h"

#include "knowledge_store.h"

#include <QRegularExpression>

namespace kelvarin {

namespace {

constexpr int kPromptEntries = 3; // matching entries the model is shown
// Bound on the per-buyer counts held in memory; noteSent() empties the whole map on reaching it,
// so rows in progress start again from zero.
constexpr int kRememberedBuyers = 2000;

// Splits a merchant's word list at ASCII or Chinese punctuation and white space. Runs of
// separators yield no empty words, so "a，b; c" gives three words and a blank setting gives none.
QStringList wordsOf(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,，、;；\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

} // namespace

QString stageCode(AnswerStage stage) {
    // With no default label, a compiler can warn when a new stage is missing here.
    switch (stage) {
    case AnswerStage::HandOff:
        return QStringLiteral("handoff");
    case AnswerStage::Rule:
        return QStringLiteral("rule");
    case AnswerStage::Knowledge:
        return QStringLiteral("knowledge");
    case AnswerStage::Ai:
        return QStringLiteral("ai");
    case AnswerStage::Default:
        break;
    }
    return QStringLiteral("default");
}

// Needs exactly one dash and two valid times, so "9:00-22:00" passes while "9:00" or "9:00-25:00"
// fails. The outputs are written only on success; on failure they keep what the caller had in
// them.
bool parseHours(const QString& text, QTime* from, QTime* to) {
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    if (parts.size() != 2)
        return false;
    const QTime a = QTime::fromString(parts[0].trimmed(), QStringLiteral("H:mm"));
    const QTime b = QTime::fromString(parts[1].trimmed(), QStringLiteral("H:mm"));
    if (!a.isValid() || !b.isValid())
        return false;
    *from = a;
    *to = b;
    return true;
}

AiPolicy AiPolicy::of(const Settings& settings) {
    AiPolicy p;
    p.enabled = settings.aiEnabled;
    // Clamped before the cast, so a stored number outside 0 to 2 still becomes one of the three
    // modes.
    p.mode = Mode(qBound(0, settings.aiMode, 2));
    if (!parseHours(settings.aiHours, &p.from, &p.to)) {
        // Hours that cannot be read ask nobody rather than everybody.
        p.from = p.to = QTime(0, 0);
    }
    return p;
}

bool AiPolicy::asksAt(const QTime& now) const {
    if (!enabled)
        return false;
    // Hours limit only WithinHours; the other two modes ask at any time of day.
    if (mode != Mode::WithinHours)
        return true;
    // An empty range means never, which is what AiPolicy::of() relies on when it sets both ends to
    // midnight for unreadable hours.
    if (from == to)
        return false;
    // The start is included and the end is not. With 22:00-06:00, from is later than to, so 23:30
    // passes by the first test and 05:00 by the second, while 06:00 is already outside.
    return from < to ? (now >= from && now < to) : (now >= from || now < to);
}

// The merchant's sensitive words extend the built-in ones, without duplicates, whereas the
// hand-off words are taken from the settings alone.
GuardrailLists guardrailListsOf(const Settings& settings) {
    GuardrailLists lists = GuardrailLists::builtIn();
    for (const QString& word : wordsOf(settings.extraSensitiveWords))
        if (!lists.sensitiveWords.contains(word))
            lists.sensitiveWords << word;
    lists.handOffWords = wordsOf(settings.handOffWords);
    return lists;
}

// Sets handOff whether or not there is something to send: without a transfer and with a blank text
// the reply stays empty, yet the buyer is still left to the merchant.
StageChoice AnswerStages::handOffChoice(const Settings& settings, const QString& why) {
    StageChoice c;
    c.stage = AnswerStage::HandOff;
    c.handOff = true;
    c.why = why;
    const QString text = settings.handOffText.trimmed();
    if (settings.handOffTransfer) {
        c.reply.action = Reply::Action::Transfer;
        c.reply.actionWord = kActionTransfer;
        c.reply.text = text;
    } else if (!text.isEmpty()) {
        c.reply = Reply::ofText(text);
    }
    return c;
}

StageChoice AnswerStages::fallBack(const Input& input, const QString& why) const {
    const int limit = input.settings->handOffUnansweredInRow;
    // The stored count covers earlier messages, so the current one is added. With a limit of 3 and
    // two defaults already noted, 2 + 1 reaches 3 and the third message is handed off instead. A
    // limit of 0 turns this off.
    if (limit > 0 && m_unanswered.value(input.uid) + 1 >= limit)
        return handOffChoice(*input.settings,
                             QStringLiteral("连续 %1 条消息未能解答，转人工处理").arg(limit));
    StageChoice c;
    c.stage = AnswerStage::Default;
    c.reply = input.defaultReply;
    c.why = why;
    return c;
}

// input.settings must not be null. Nothing is counted here, so choosing twice for one message
// leaves the buyer's row unchanged.
StageChoice AnswerStages::choose(const Input& input) const {
    const Settings& settings = *input.settings;
    const ReplyGuardrails guardrails(guardrailListsOf(settings));
    // Comes before the rule, so a hand-off word wins even when a keyword rule matched the same
    // message.
    if (const GuardrailVerdict handOff = guardrails.checkHandOff(input.text); !handOff.passes())
        return handOffChoice(settings, handOff.reason);

    if (input.rule) {
        StageChoice c;
        c.stage = AnswerStage::Rule;
        c.rule = input.rule;
        c.reply = input.rule->reply;
        c.why = QStringLiteral("关键词“%1”").arg(input.rule->keywords);
        return c;
    }

    QVector<KnowledgeHit> hits;
    if (settings.knowledgeEnabled && input.knowledge && input.knowledge->isOpen())
        hits = input.knowledge->rank(input.text, input.goodsId, 5, input.now.date());
    // A percentage turned into a fraction to compare with scores; the lower clamp keeps a setting
    // of 0 from letting a zero score pass.
    const double threshold = qBound(1, settings.knowledgeThreshold, 100) / 100.0;
    if (!hits.isEmpty() && hits.first().score >= threshold && !KnowledgeStore::isAmbiguous(hits)) {
        const KnowledgeHit& hit = hits.first();
        StageChoice c;
        c.stage = AnswerStage::Knowledge;
        c.knowledge = hit;
        c.score = hit.score;
        c.reply = Reply::ofText(hit.entry.answer);
        // An entry that answers with a picture alone sends the picture.
        if (hit.entry.answer.trimmed().isEmpty() && !hit.entry.picture.isEmpty()) {
            c.reply.kind = Reply::Kind::Picture;
            c.reply.picture = hit.entry.picture;
        }
        c.why = QStringLiteral("知识库“%1”，匹配度 %2%")
                    .arg(hit.matchedQuestion)
                    .arg(qRound(hit.score * 100));
        return c;
    }

    const AiPolicy ai = AiPolicy::of(settings);
    if (ai.asksAt(input.now.time())) {
        StageChoice c;
        c.stage = AnswerStage::Ai;
        // The reply stays empty at this point; afterAi() fills it in.
        c.asksAi = true;
        c.suggestOnly = ai.suggestsOnly();
        c.aiInput.shopInstructions = settings.aiInstructions;
        c.aiInput.goodsCard = input.goodsCard;
        // Hits that scored too low to be sent as they are still serve the model as context.
        c.aiInput.knowledge = hits.mid(0, kPromptEntries);
        c.aiInput.recentTurns = input.recentTurns;
        c.aiInput.buyerMessage = input.text;
        // Takes the answers from the entries actually shown to the model, so the later guardrail
        // check measures the reply against the same material.
        for (const KnowledgeHit& hit : std::as_const(c.aiInput.knowledge))
            c.backing << hit.entry.answer;
        c.why = QStringLiteral("询问 AI");
        return c;
    }
    return fallBack(input, hits.isEmpty() ? QStringLiteral("没有匹配的规则或知识")
                                          : QStringLiteral("知识库匹配度 %1% 低于设定的 %2%")
                                                .arg(qRound(hits.first().score * 100))
                                                .arg(qRound(threshold * 100)));
}

StageChoice AnswerStages::afterAi(const StageChoice& asked, const AiResult& result,
                                  const Input& input) const {
    StageChoice c;
    if (!result.answer) {
        c = fallBack(input, QStringLiteral("AI 未回答（%1）").arg(result.failure));
    } else if (result.answer->handOff) {
        c = handOffChoice(*input.settings, QStringLiteral("AI 建议转人工"));
    } else if (const GuardrailVerdict verdict =
                   ReplyGuardrails(guardrailListsOf(*input.settings))
                       .checkAiReply(result.answer->reply.trimmed(), asked.backing);
               result.answer->reply.trimmed().isEmpty() || !verdict.passes()) {
        c = fallBack(input, QStringLiteral("AI 回复未发送：") +
                                (verdict.passes() ? QStringLiteral("内容为空") : verdict.reason));
    } else {
        // Copying the asked choice carries suggestOnly over to the finished reply. The fallback
        // branches build a fresh choice instead, so a default sent in suggest mode is an ordinary
        // reply and counts in noteSent().
        c = asked;
        c.asksAi = false;
        c.reply = Reply::ofText(result.answer->reply.trimmed());
        c.why = QStringLiteral("AI 回复，把握 %1%").arg(qRound(result.answer->confidence * 100));
    }
    // Set after the branches because each of them replaces c as a whole; this way the cost is kept
    // even when the AI's answer was not used.
    c.ai = result;
    // An answer the guardrails stopped is a failure of the AI as much as no answer.
    if (result.answer && c.stage == AnswerStage::Default)
        c.ai->failure = c.why;
    c.backing = asked.backing;
    return c;
}

void AnswerStages::noteSent(const QString& uid, const StageChoice& choice) {
    // A suggestion is only typed for the merchant, so it neither lengthens nor ends the buyer's
    // row.
    if (uid.isEmpty() || choice.suggestOnly)
        return;
    if (choice.stage == AnswerStage::Default) {
        if (m_unanswered.size() >= kRememberedBuyers)
            m_unanswered.clear();
        ++m_unanswered[uid];
    } else {
        // Any other stage ends the row, a hand-off included, so counting starts afresh afterwards.
        m_unanswered.remove(uid);
    }
}

StagesPreview previewStages(const AnswerStages::Input& input) {
    const Settings& settings = *input.settings;
    StagesPreview out;
    // A new AnswerStages has no counts, so the preview ignores the buyer's history; only a limit
    // of 1 can turn its fallback into a hand-off.
    out.choice = AnswerStages().choose(input);

    StagePreview handOff;
    handOff.stage = AnswerStage::HandOff;
    const GuardrailVerdict trigger =
        ReplyGuardrails(guardrailListsOf(settings)).checkHandOff(input.text);
    handOff.answers = !trigger.passes();
    handOff.detail = handOff.answers ? trigger.word : QStringLiteral("没有转人工关键词");
    if (handOff.answers)
        handOff.reply = settings.handOffTransfer
                            ? QStringLiteral("[转移会话] ") + settings.handOffText
                            : settings.handOffText;
    out.stages << handOff;

    StagePreview rule;
    rule.stage = AnswerStage::Rule;
    rule.answers = input.rule.has_value();
    rule.reply = rule.answers ? input.rule->reply.boxText() : QString();
    rule.detail = rule.answers ? input.rule->keywords : QStringLiteral("没有规则匹配");
    out.stages << rule;

    StagePreview knowledge;
    knowledge.stage = AnswerStage::Knowledge;
    const double threshold = qBound(1, settings.knowledgeThreshold, 100) / 100.0;
    if (!settings.knowledgeEnabled || !input.knowledge || !input.knowledge->isOpen()) {
        knowledge.detail = QStringLiteral("知识库未启用");
    } else {
        const QVector<KnowledgeHit> hits =
            input.knowledge->rank(input.text, input.goodsId, 2, input.now.date());
        if (hits.isEmpty()) {
            knowledge.detail = QStringLiteral("没有相近的知识");
        } else {
            // Filled in even when the entry falls short, so the tester can see how far the best
            // score is from the threshold.
            knowledge.score = hits.first().score;
            knowledge.answers =
                hits.first().score >= threshold && !KnowledgeStore::isAmbiguous(hits);
            knowledge.reply = hits.first().entry.answer;
            knowledge.detail = knowledge.answers ? hits.first().matchedQuestion
                               : hits.first().score >= threshold
                                   ? QStringLiteral("两条知识同样相近，不发送")
                                   : QStringLiteral("“%1”匹配度 %2% 低于 %3%")
                                         .arg(hits.first().matchedQuestion)
                                         .arg(qRound(hits.first().score * 100))
                                         .arg(qRound(threshold * 100));
        }
    }
    out.stages << knowledge;

    StagePreview ai;
    ai.stage = AnswerStage::Ai;
    // Tells only whether the AI would be asked; no request is made, so this stage has no reply
    // text.
    ai.answers = AiPolicy::of(settings).asksAt(input.now.time());
    ai.detail = !settings.aiEnabled ? QStringLiteral("AI 回复未开启")
                : ai.answers        ? QStringLiteral("会询问 AI")
                                    : QStringLiteral("不在 AI 回复时段");
    out.stages << ai;

    // Always marked as answering, since it is the last resort; the score keeps its -1.
    StagePreview fallback{AnswerStage::Default, true, input.defaultReply.boxText(),
                          QStringLiteral("以上都没有回答时发送")};
    out.stages << fallback;
    return out;
}

} // namespace kelvarin
