#pragma once

#include "shop_scope.h"
#include "work_folder.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace kelvarin {

// One shop Kelvarin answers for.
struct Shop {
    QString id;    // kFirstShopId for the first shop, else the name of its folder shops/<id>/
    QString name;  // [SHOP] name of its config.ini, or a name of its place
    QString color; // [SHOP] color as "#rrggbb", or one of the palette's
    WorkFolder folder;

    bool isFirst() const { return !folder.isAddedShop(); }
};

// The shops of one top folder: the first shop is the top folder itself, exactly as a single
// shop has always used it; every further shop has a folder shops/<id>/ of its own, with its
// own config.ini, journal.db, LocalStorage/ and page-profile.json, and shares the first shop's
// rule library (data.db, img/). Added shops open in the order [SHOPS] order of the first shop's
// config.ini gives, those it does not name after them in the order of their ids. Read once at
// start; a folder that cannot be used is named in problems() and left out, the others still open.
class ShopDirectory {
public:
    static constexpr int kMaxShops = 10;
    // The first shop's id, the one sShop names to keep a rule for it alone.
    static const QString kFirstShopId;
    static const QString kShopsFolder; // "shops"
    // Where the first shop's config.ini keeps the order the merchant gave the added shops.
    static const QString kOrderSection; // "SHOPS"
    static const QString kOrderKey;     // "order", ids separated by commas

    static ShopDirectory read(const QString& topFolder);

    const QVector<Shop>& shops() const { return m_shops; }
    // One sentence per folder left out, naming it.
    const QStringList& problems() const { return m_problems; }
    QStringList ids() const;
    const Shop* shop(const QString& id) const;
    // The rules that answer in the shop with this id.
    ShopScope scopeFor(const QString& id) const;

    // Whether id may name an added shop: ASCII letters and digits, not the first shop's.
    static bool isValidId(const QString& id);
    // The top folder when folder is an added shop's folder <top>/shops/<id>/, else empty.
    static QString topFolderOf(const QString& folder);
    // The palette colour given to the shop at this position when its config.ini names none.
    static QString paletteColor(int position);

private:
    QVector<Shop> m_shops;
    QStringList m_problems;
};

} // namespace kelvarin
