/*
 * Keeps rules in a hash filed under keywords and shop, and sorts them only when an ordered view is
 * asked for. Changes end in bump(), which tells listeners that what they derived is out of date.
 */
#include "rule_dictionary.h"

#include <algorithm>

namespace kelvarin {

QVector<const RuleDictionary::Entry*> RuleDictionary::inPriorityOrder(const Entries& entries) {
    QVector<const Entry*> order;
    order.reserve(entries.size());
    for (const Entry& e : entries)
        order.append(&e);
    // The pointers lead into the caller's hash and hold only while it is neither changed nor
    // destroyed.
    std::sort(order.begin(), order.end(),
              [](const Entry* a, const Entry* b) { return triedBefore(*a, *b); });
    return order;
}

void RuleDictionary::bump() {
    // Raised before the signal, so a directly connected slot already reads the new revision.
    ++m_revision;
    emit changed();
}

QString RuleDictionary::slotOf(const QString& keywords, const QString& shop) {
    // Trimmed and lower-cased, so " Shop A" and "shop a" share one slot.
    const QString scope = shop.trimmed();
    // A unit separator never appears in what a merchant types.
    return scope.isEmpty() ? keywords : keywords + QChar(0x1F) + scope.toLower();
}

void RuleDictionary::insertOrReplace(const QString& key, const RuleFields& fields, qint32 sort,
                                     qint64 id, const QString& shop) {
    m_entries.insert(slotOf(key, shop), Entry{key, fields, sort, id, shop.trimmed()});
    bump();
}

void RuleDictionary::remove(const QString& key, const QString& shop) {
    if (m_entries.remove(slotOf(key, shop)))
        bump();
}

void RuleDictionary::clear() {
    m_entries.clear();
    bump();
}

void RuleDictionary::replaceAll(Entries entries) {
    // Taken as filed: the hash keys must already come from slotOf(), or lookups miss.
    m_entries = std::move(entries);
    bump();
}

RuleFields RuleDictionary::fields(const QString& key, const QString& shop) const {
    const auto it = m_entries.constFind(slotOf(key, shop));
    return it == m_entries.constEnd() ? RuleFields{} : it->fields;
}

} // namespace kelvarin
