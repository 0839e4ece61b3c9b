#pragma once

#include "shop_scope.h"

#include <QString>
#include <QVector>

class QComboBox;

namespace kelvarin {

// A shop a rule may be kept for, as the editors offer it.
struct ShopChoice {
    QString id;
    QString name;
};
// The shops open now, the first shop first; empty while Kelvarin answers for one shop only.
using ShopChoices = QVector<ShopChoice>;

namespace shop_choice {

// The chooser's entry for rules that answer in every shop (an empty sShop).
QString allShopsCaption();
// Fills box with "全部店铺" (id "") and then every shop by name, and selects id.
void fill(QComboBox* box, const ShopChoices& shops, const QString& id = QString());
// Selects the entry of id; an id no open shop has gets an entry of its own, so that
// showing a rule never changes the shop it is kept for.
void select(QComboBox* box, const QString& id);
QString chosenId(const QComboBox* box);
// How the rule list names the shop a rule is kept for.
QString nameOf(const ShopChoices& shops, const QString& ruleShop);
// The rules that answer in the shop with this id; no scoping for "" (every rule).
ShopScope scopeOf(const ShopChoices& shops, const QString& id);

} // namespace shop_choice
} // namespace kelvarin
