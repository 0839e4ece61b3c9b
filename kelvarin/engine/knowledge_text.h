#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace kelvarin {

// How buyer questions and stored phrasings are brought to one form before they are compared:
// full-width forms folded, Latin letters in lower case, punctuation, spaces, greetings and
// sentence particles dropped, and every word of a synonym group replaced by the group's first
// word. Both sides go through the same steps, so "包邮吗？" and "运费多少" meet on "运费".
class KnowledgeText {
public:
    // Groups as the merchant edits them: words joined by "/", the first word stands for all.
    static QStringList builtInSynonymGroups();

    KnowledgeText() = default;
    explicit KnowledgeText(const QStringList& synonymGroups);

    QString normalize(const QString& text) const;

    // The overlapping two-character pieces of a normalized text, then its single characters,
    // each once. Chinese questions are short and their words mostly two characters long, so
    // the pairs are what two wordings share most; single characters (熨, 退, 缩) catch the
    // rest at a lower weight.
    static QStringList pieces(const QString& normalized);

private:
    QHash<QString, QString> m_canonical; // word -> the first word of its group
    int m_longestWord = 0;
};

// Splits "运费/邮费/包邮" into its words, trimmed, empty ones left out.
QStringList synonymWords(const QString& group);

} // namespace kelvarin
