/*
 * Finds shops that show the same marketplace name and works out which of them must wait. read()
 * stores the name, asks holderOf() about each known shop and compares the answers with m_holds, so
 * that only differences come back. heldBy() answers from m_holds as the last change of name left
 * it.
 */
#include "marketplace_logins.h"

#include <algorithm>

namespace kelvarin {

QVector<LoginHold> MarketplaceLogins::read(const QString& shop, const QString& name) {
    const QString shown = name.trimmed();
    auto it = std::find_if(m_logins.begin(), m_logins.end(),
                           [&](const Login& l) { return l.shop == shop; });
    if (it == m_logins.end()) {
        m_logins.push_back(Login{shop, QString(), 0});
        it = m_logins.end() - 1;
    }
    if (it->name == shown)
        return {};
    it->name = shown;
    // Each change of name takes a higher number, so no two names tie. A shows X at 1, B shows X at
    // 2: B is held by A. A shows Y at 3: B is free. A back on X at 4 is held by B.
    it->since = ++m_reads;

    QVector<LoginHold> now;
    for (const Login& login : m_logins) {
        const QString holder = holderOf(login);
        if (!holder.isEmpty())
            now.push_back(LoginHold{login.shop, holder, login.name});
    }
    QVector<LoginHold> changes;
    for (const LoginHold& hold : now) {
        const bool known = std::any_of(m_holds.begin(), m_holds.end(), [&](const LoginHold& h) {
            return h.shop == hold.shop && h.heldBy == hold.heldBy &&
                   h.marketplaceName == hold.marketplaceName;
        });
        if (!known)
            changes.push_back(hold);
    }
    for (const LoginHold& hold : m_holds) {
        const bool stays = std::any_of(now.begin(), now.end(),
                                       [&](const LoginHold& h) { return h.shop == hold.shop; });
        if (!stays)
            changes.push_back(LoginHold{hold.shop, QString(), QString()});
    }
    m_holds = now;
    return changes;
}

QString MarketplaceLogins::heldBy(const QString& shop) const {
    for (const LoginHold& hold : m_holds)
        if (hold.shop == shop)
            return hold.heldBy;
    return {};
}

QString MarketplaceLogins::holderOf(const Login& login) const {
    if (login.name.isEmpty())
        return {};
    const Login* first = &login;
    for (const Login& other : m_logins)
        if (other.name == login.name && other.since < first->since)
            first = &other;
    return first == &login ? QString() : first->shop;
}

} // namespace kelvarin
