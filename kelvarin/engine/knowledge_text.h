#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace kelvarin {

// How buyer questions and stored phrasings are brought to one form before they are compared:
// full-width forms folded, Latin letters in lower case, Chinese numerals before a measure
// ("两米", "十套") in digits, greetings and sentence particles dropped, and every word of a
// synonym group replaced by the group's first word. Punctuation and what was dropped leave a
// break, so that no piece spans two words that were never side by side. Both sides go through
// the same steps, so "包邮吗？" and "运费多少" meet on "运费".
class KnowledgeText {
public:
    // Separates the words of a normalized text where a piece must not span them.
    static constexpr QChar kBreak = QChar(0x20);
    // Bumped whenever normalize() or the pieces change, so that stored phrasings are made anew.
    static constexpr int kVersion = 6;

    // Groups as the merchant edits them: words joined by "/", the first word stands for all.
    static QStringList builtInSynonymGroups();

    KnowledgeText() = default;
    explicit KnowledgeText(const QStringList& synonymGroups);

    QString normalize(const QString& text) const;

    // The overlapping two-character pieces of a normalized text (none across a break), then its
    // single characters, each once. Chinese questions are short and their words mostly two
    // characters long, so the pairs are what two wordings share most; single characters (熨, 退,
    // 缩) catch the rest at a lower weight.
    static QStringList pieces(const QString& normalized);

    // A piece that questions of every kind hold ("可以", "什么", "能", "我"): its sharing says
    // little about which question was asked.
    static bool isGeneric(const QString& piece);
    // A piece of a common name of goods ("床单", "裤子", "手机"): buyers name the goods they look
    // at in questions of every kind, so it says less about the question than its rarity would.
    static bool namesGoods(const QString& piece);

    // What a question asks for beyond yes or no, as bits: a time, a price, a place, and when
    // the goods arrive (not when they are sent).
    enum Frame { AsksWhen = 1, AsksPrice = 2, AsksWhere = 4, AsksArrival = 8 };
    // The frames a normalized question asks in.
    static int askedFrames(const QString& normalized);
    // The frames a normalized answer tells: a time ("48小时", "当天"), a price ("10元", "包邮"),
    // a place ("在订单详情"), the arrival ("3-5天送达").
    static int toldFrames(const QString& normalizedAnswer);

private:
    QString loneVerb(const QString& kept, int i, int& used) const;
    QHash<QString, QString> m_canonical; // word -> the first word of its group
    int m_longestWord = 0;
};

// Splits "运费/邮费/包邮" into its words, trimmed, empty ones left out.
QStringList synonymWords(const QString& group);

} // namespace kelvarin
