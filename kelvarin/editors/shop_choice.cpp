/*
 * Fills and reads the shop chooser and turns a shop id into a name or a rule scope. For a lookup
 * the id asked for is trimmed and matched without regard to case; an empty id stands for every
 * shop.
 */
#include "shop_choice.h"

#include <QComboBox>

namespace kelvarin::shop_choice {

QString allShopsCaption() {
    return QStringLiteral("全部店铺");
}

void fill(QComboBox* box, const ShopChoices& shops, const QString& id) {
    // Keeps the rebuild, including the call to select, from firing currentIndexChanged for passing
    // states.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(allShopsCaption(), QString());
    for (const ShopChoice& shop : shops)
        box->addItem(shop.name, shop.id);
    select(box, id);
}

void select(QComboBox* box, const QString& id) {
    const QString shop = id.trimmed();
    for (int i = 0; i < box->count(); ++i) {
        // The first entry's empty data matches an empty id, so "" selects “全部店铺” here.
        if (box->itemData(i).toString().compare(shop, Qt::CaseInsensitive) == 0) {
            box->setCurrentIndex(i);
            return;
        }
    }
    box->addItem(shop, shop);
    box->setCurrentIndex(box->count() - 1);
}

QString chosenId(const QComboBox* box) {
    return box->currentData().toString();
}

QString nameOf(const ShopChoices& shops, const QString& ruleShop) {
    const QString shop = ruleShop.trimmed();
    if (shop.isEmpty())
        return allShopsCaption();
    for (const ShopChoice& choice : shops)
        if (choice.id.compare(shop, Qt::CaseInsensitive) == 0)
            return choice.name;
    return shop;
}

ShopScope scopeOf(const ShopChoices& shops, const QString& id) {
    ShopScope scope;
    scope.shopId = id.trimmed();
    for (const ShopChoice& shop : shops)
        scope.knownIds.append(shop.id);
    return scope;
}

} // namespace kelvarin::shop_choice
