#pragma once

#include "ai_exchange.h"
#include "knowledge_entry.h"
#include "reply.h"
#include "reply_guardrails.h"
#include "rule_matcher.h"
#include "settings.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTime>
#include <QVector>
#include <optional>

namespace kelvarin {

class KnowledgeStore;

// Which stage of the answers gave the reply to a buyer's words, in the order they are asked.
enum class AnswerStage { HandOff, Rule, Knowledge, Ai, Default };
// The code the record and the command line use: "handoff", "rule", "knowledge", "ai", "default".
QString stageCode(AnswerStage stage);

// How the AI stage is used now, from the settings.
struct AiPolicy {
    enum class Mode { Send = 0, Suggest = 1, WithinHours = 2 };
    bool enabled = false;
    Mode mode = Mode::Send;
    QTime from; // the hours of Mode::WithinHours; from > to spans midnight
    QTime to;

    static AiPolicy of(const Settings& settings);
    // Whether the AI is asked at time now.
    bool asksAt(const QTime& now) const;
    bool suggestsOnly() const { return mode == Mode::Suggest; }
};
// "09:00-22:00" as two times; false when it is no such range.
bool parseHours(const QString& text, QTime* from, QTime* to);

// The guardrail lists a shop works with: the built-in words and the merchant's additions.
GuardrailLists guardrailListsOf(const Settings& settings);

// What the AI said, or why it said nothing (in the merchant's words), with what it cost.
struct AiResult {
    std::optional<AiAnswer> answer;
    QString failure; // empty when answer is set
    int requests = 0;
    int tokens = 0;
    qint64 elapsedMs = 0;
};

// The answer the stages chose for one buyer message.
struct StageChoice {
    AnswerStage stage = AnswerStage::Default;
    Reply reply; // what to send; empty text and no action: nothing is sent
    QString why; // why this stage answered, in the merchant's words
    std::optional<RuleMatch> rule;
    std::optional<KnowledgeHit> knowledge;
    double score = -1; // the knowledge entry's score; -1 without one
    // The AI is to be asked with aiInput before the choice is final (AnswerStages::afterAi).
    bool asksAi = false;
    AiPromptInput aiInput;
    QStringList backing; // the matching entries' answers: what an AI reply may promise
    // The reply is typed into an empty reply box for the merchant to send, never sent.
    bool suggestOnly = false;
    // The buyer is left to the merchant (after the hand-off text, if any), who is called.
    bool handOff = false;
    // What the AI call cost, once asked.
    std::optional<AiResult> ai;
};

// Chooses among the answers for a buyer's words, in order: hand-off triggers, the keyword rule
// (matched already, unchanged), the knowledge base, the AI (only when switched on), the
// default reply. Pure apart from the knowledge base it reads; the AI is asked by the caller,
// whose answer comes back through afterAi(). Remembers, per buyer, the messages in a row that
// got no satisfying answer.
class AnswerStages {
public:
    struct Input {
        const Settings* settings = nullptr;
        const KnowledgeStore* knowledge = nullptr; // null: no knowledge base
        QString uid;
        QString text; // the buyer's words as the rules see them
        QString goodsId;
        QString goodsCard;
        QVector<ChatTurn> recentTurns;
        std::optional<RuleMatch> rule; // the keyword rule's match, when one matched
        Reply defaultReply;
        QDateTime now;
    };

    StageChoice choose(const Input& input) const;
    // The choice once the AI has answered (or failed): its reply if it passes every guardrail,
    // else the default reply (or a hand-off); the buyer never sees an error text.
    StageChoice afterAi(const StageChoice& asked, const AiResult& result, const Input& input) const;
    // The reply of choice went out to uid: a satisfying answer ends the unanswered row.
    void noteSent(const QString& uid, const StageChoice& choice);

    int unansweredInRow(const QString& uid) const { return m_unanswered.value(uid); }

private:
    // The default reply, or a hand-off when the buyer would go unanswered once too often.
    StageChoice fallBack(const Input& input, const QString& why) const;
    static StageChoice handOffChoice(const Settings& settings, const QString& why);

    QHash<QString, int> m_unanswered; // uid -> buyer messages in a row given the default
};

// What each stage would say about one sentence, for the rule tester and the command line.
struct StagePreview {
    AnswerStage stage = AnswerStage::Default;
    bool answers = false; // this stage has an answer (the first such one is sent)
    QString reply;
    QString detail;    // the trigger word, the rule's keywords, the entry's phrasing, why not
    double score = -1; // knowledge: the best entry's score
};
// Every stage in order, and the choice of them all.
struct StagesPreview {
    QVector<StagePreview> stages;
    StageChoice choice;
};
StagesPreview previewStages(const AnswerStages::Input& input);

} // namespace kelvarin
