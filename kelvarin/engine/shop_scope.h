#pragma once

#include <QString>
#include <QStringList>

namespace kelvarin {

// Which rules answer in one shop. A rule kept for a shop (its sShop names that shop's id)
// answers only there; a rule kept for no shop, or for an id no shop has (files written before
// there were several shops), answers in every shop.
struct ShopScope {
    QString shopId;       // the shop the matcher answers for; empty: no scoping at all
    QStringList knownIds; // the ids of every shop now open

    bool isNone() const { return shopId.isEmpty(); }
    // Whether a rule kept for ruleShop answers in this shop.
    bool admits(const QString& ruleShop) const {
        const QString shop = ruleShop.trimmed();
        if (isNone() || shop.isEmpty() || shop.compare(shopId, Qt::CaseInsensitive) == 0)
            return true;
        return !knownIds.contains(shop, Qt::CaseInsensitive);
    }
    bool operator==(const ShopScope& o) const {
        return shopId == o.shopId && knownIds == o.knownIds;
    }
};

} // namespace kelvarin
