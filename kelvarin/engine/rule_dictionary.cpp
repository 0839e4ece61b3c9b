#include "rule_dictionary.h"

#include "text_split.h"

#include <algorithm>

namespace kelvarin {

QString RuleDictionary::joinValue(const RuleFields& f) {
    return QStringList{f.matchType, f.replyText, f.pictureFile, f.emojiIndex, f.action}.join("###");
}

bool RuleDictionary::staysInPlace(const QString& fieldText) {
    return !fieldText.endsWith(u'#') && !fieldText.contains(QStringLiteral("###"));
}

RuleFields RuleDictionary::splitValue(const QString& value) {
    const QStringList parts = splitKeepEmpty(value, "###");
    auto at = [&](int i) { return i < parts.size() ? parts.at(i) : QString(); };
    return RuleFields{at(0), at(1), at(2), at(3), at(4)};
}

void RuleDictionary::insertOrReplace(const QString& key, const QString& value, qint32 sort,
                                     qint64 id) {
    m_entries.insert(key, Entry{key, value, sort, id});
    ++m_revision;
}

void RuleDictionary::remove(const QString& key) {
    if (m_entries.remove(key))
        ++m_revision;
}

void RuleDictionary::clear() {
    m_entries.clear();
    ++m_revision;
}

QString RuleDictionary::value(const QString& key) const {
    const auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? QString() : it->value;
}

QVector<const RuleDictionary::Entry*> RuleDictionary::entriesInPriorityOrder() const {
    QVector<const Entry*> order;
    order.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        order.append(&e);
    std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) {
        return a->sort != b->sort ? a->sort > b->sort : a->id < b->id;
    });
    return order;
}

} // namespace kelvarin
