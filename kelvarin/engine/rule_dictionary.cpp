#include "rule_dictionary.h"

#include <algorithm>

namespace kelvarin {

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

void RuleDictionary::insertOrReplace(const QString& key, const RuleFields& fields, qint32 sort,
                                     qint64 id) {
    m_entries.insert(key, Entry{key, fields, sort, id});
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

RuleFields RuleDictionary::fields(const QString& key) const {
    const auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? RuleFields{} : it->fields;
}

} // namespace kelvarin
