#include "rule_dictionary.h"

#include "text_split.h"

#include <algorithm>

namespace kelvarin {

QString RuleDictionary::joinValue(const RuleFields& f) {
    // Called for every row when a library is read in: one allocation, no list.
    const QLatin1String separator("###");
    QString value;
    value.reserve(f.matchType.size() + f.replyText.size() + f.pictureFile.size() +
                  f.emojiIndex.size() + f.action.size() + 4 * separator.size());
    value.append(f.matchType)
        .append(separator)
        .append(f.replyText)
        .append(separator)
        .append(f.pictureFile)
        .append(separator)
        .append(f.emojiIndex)
        .append(separator)
        .append(f.action);
    return value;
}

bool RuleDictionary::staysInPlace(const QString& fieldText) {
    return !fieldText.endsWith(u'#') && !fieldText.contains(QStringLiteral("###"));
}

RuleFields RuleDictionary::splitValue(const QString& value) {
    const QStringList parts = splitKeepEmpty(value, "###");
    auto at = [&](int i) { return i < parts.size() ? parts.at(i) : QString(); };
    return RuleFields{at(0), at(1), at(2), at(3), at(4)};
}

QVector<const RuleDictionary::Entry*> RuleDictionary::inPriorityOrder(const Entries& entries) {
    QVector<const Entry*> order;
    order.reserve(entries.size());
    for (const Entry& e : entries)
        order.append(&e);
    std::sort(order.begin(), order.end(),
              [](const Entry* a, const Entry* b) { return triedBefore(*a, *b); });
    return order;
}

void RuleDictionary::bump() {
    ++m_revision;
    emit changed();
}

void RuleDictionary::insertOrReplace(const QString& key, const QString& value, qint32 sort,
                                     qint64 id) {
    m_entries.insert(key, Entry{key, value, sort, id});
    bump();
}

void RuleDictionary::remove(const QString& key) {
    if (m_entries.remove(key))
        bump();
}

void RuleDictionary::clear() {
    m_entries.clear();
    bump();
}

void RuleDictionary::replaceAll(Entries entries) {
    m_entries = std::move(entries);
    bump();
}

QString RuleDictionary::value(const QString& key) const {
    const auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? QString() : it->value;
}

} // namespace kelvarin
