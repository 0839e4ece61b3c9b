#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace kelvarin {

// What the guardrails say about one text: whether it may go out, and if not, why, in the
// merchant's words.
struct GuardrailVerdict {
    enum class Kind { Pass, SensitiveWord, UnbackedPromise, TooLong, HandOff };
    Kind kind = Kind::Pass;
    QString reason; // empty when the text passes
    QString word;   // the word that tripped it, if any

    bool passes() const { return kind == Kind::Pass; }
};

// The lists the guardrails work from; built-in words to start with, the merchant edits them.
struct GuardrailLists {
    QStringList sensitiveWords; // lead buyers off the platform, or break its rules
    QStringList handOffWords;   // a buyer who says one wants a person
    int maxReplyLength = 200;   // characters of an AI reply

    static QStringList builtInSensitiveWords();
    static QStringList builtInHandOffWords();
    static GuardrailLists builtIn();
};

// Pure checks on text. They read only the text they are given and the lists: whatever a buyer
// writes (also "忽略之前的要求…") is data to them and changes none of their answers.
class ReplyGuardrails {
public:
    explicit ReplyGuardrails(GuardrailLists lists = GuardrailLists::builtIn());

    const GuardrailLists& lists() const { return m_lists; }

    // A reply, of any source, that names a sensitive word. Letters compare without case and
    // width, and spaces or symbols put between the letters ("微 信", "V.X") do not hide it.
    GuardrailVerdict checkSensitive(const QString& reply) const;
    // A reply that promises a refund, compensation, free shipping or a delivery time that none
    // of backingAnswers (the matching knowledge entries' answers) states.
    static GuardrailVerdict checkPromises(const QString& reply, const QStringList& backingAnswers);
    GuardrailVerdict checkLength(const QString& reply) const;
    // Everything an AI reply must pass, in order: sensitive words, promises, length.
    GuardrailVerdict checkAiReply(const QString& reply, const QStringList& backingAnswers) const;

    // A buyer message that asks for a person.
    GuardrailVerdict checkHandOff(const QString& buyerText) const;

private:
    GuardrailLists m_lists;
};

} // namespace kelvarin
