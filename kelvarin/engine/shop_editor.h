#pragma once

#include "result.h"

#include <QString>
#include <QStringList>

namespace kelvarin {

// Changes to the shops of one top folder, as the merchant makes them in "店铺管理": each
// writes the files that ShopDirectory reads at the next start.
class ShopEditor {
public:
    explicit ShopEditor(QString topFolder);

    // Creates shops/<id>/ with a config.ini holding [SHOP] name and color; an empty id is
    // made up ("shop2", "shop3", ...). Gives the id of the new shop.
    Result<QString> add(const QString& name, const QString& color, const QString& id = QString());
    Status rename(const QString& id, const QString& name);
    Status recolor(const QString& id, const QString& color);
    // The added shops' ids in the order they are to open, kept as [SHOPS] order in the first
    // shop's config.ini; the first shop always opens first.
    Status setOrder(const QStringList& ids);
    // Takes an added shop out of the list. Its files are moved to removed-shops/ so nothing
    // the merchant kept is lost, or deleted when deleteFiles is set.
    Status remove(const QString& id, bool deleteFiles);

    static const QString kRemovedFolder; // "removed-shops"

private:
    QString shopFolder(const QString& id) const;
    Status writeShopKey(const QString& id, const QString& key, const QString& value);

    QString m_top;
};

} // namespace kelvarin
