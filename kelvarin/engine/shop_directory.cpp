/*
 * Finds the shops under one top folder and gives each an id, a name, a colour and its folder. read
 * puts the first shop at index 0, lists the entries of shops/, sorts them by the merchant's order
 * and tests them in turn; a folder that fails adds a sentence to the problems and the loop goes
 * on. The result is a snapshot, so later changes on disk show up only in a new read. topFolderOf
 * works the other way, from an added shop's folder back to the top.
 */
#include "shop_directory.h"

#include "profile_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace kelvarin {

const QString ShopDirectory::kFirstShopId = QStringLiteral("main");
const QString ShopDirectory::kShopsFolder = QStringLiteral("shops");
const QString ShopDirectory::kOrderSection = QStringLiteral("SHOPS");
const QString ShopDirectory::kOrderKey = QStringLiteral("order");

namespace {

const QString kSection = QStringLiteral("SHOP");

// Ten colours a merchant tells apart at a glance in a tab caption and the status bar.
const char* const kPalette[ShopDirectory::kMaxShops] = {
    "#1e88e5", "#e53935", "#43a047", "#fb8c00", "#8e24aa",
    "#00897b", "#6d4c41", "#d81b60", "#3949ab", "#7cb342",
};

bool isColor(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return hex.match(text).hasMatch();
}

// Why the folder of an added shop cannot be used; empty when it can.
QString unusable(const QFileInfo& entry) {
    // Tested before isDir, which follows links and would accept a link to a folder.
    if (entry.isSymLink())
        return QStringLiteral("是一个链接，店铺的文件须放在文件夹本身中");
    if (!entry.isDir())
        return QStringLiteral("不是文件夹");
    if (!entry.isReadable() || !entry.isWritable() || !entry.isExecutable())
        return QStringLiteral("无法读写");
    const QFileInfo config(QDir(entry.absoluteFilePath()).filePath(QStringLiteral("config.ini")));
    // exists() is false for a link whose target is gone, so isSymLink brings that case to
    // ProfileFile too. A folder without config.ini is usable; shopIn then falls back to the id and
    // a palette colour.
    if (config.exists() || config.isSymLink()) {
        const ProfileFile file(config.absoluteFilePath());
        if (!file.problem().isEmpty())
            return QStringLiteral("config.ini 无法读取：") + file.problem();
    }
    return QString();
}

Shop shopIn(const QString& id, const WorkFolder& folder, int position) {
    const ProfileFile file(folder.configIni());
    Shop shop{id, file.readString(kSection, QStringLiteral("name"), QString()).trimmed(),
              file.readString(kSection, QStringLiteral("color"), QString()).trimmed(), folder};
    if (shop.name.isEmpty())
        shop.name = shop.isFirst() ? QStringLiteral("店铺1") : id;
    if (!isColor(shop.color))
        shop.color = ShopDirectory::paletteColor(position);
    return shop;
}

} // namespace

bool ShopDirectory::isValidId(const QString& id) {
    if (id.isEmpty() || id.size() > 32 || id.compare(kFirstShopId, Qt::CaseInsensitive) == 0)
        return false;
    // isLetter also holds for Chinese characters, hence the limit of 128: "b2" passes, "店2" and
    // "b-2" do not. Commas are ruled out as well, so ids can be listed in the order key.
    return std::all_of(id.begin(), id.end(),
                       [](QChar c) { return c.unicode() < 128 && (c.isLetter() || c.isDigit()); });
}

QString ShopDirectory::paletteColor(int position) {
    return QString::fromLatin1(kPalette[qBound(0, position, kMaxShops - 1)]);
}

QString ShopDirectory::topFolderOf(const QString& folder) {
    // cleanPath drops a trailing slash, which would leave fileName() empty. "/k/shops/b2/" gives
    // "b2", then "shops", and "/k" is returned.
    const QFileInfo shop(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    const QFileInfo shops(shop.absolutePath());
    if (!isValidId(shop.fileName()) || shops.fileName() != kShopsFolder || shops.isRoot())
        return QString();
    return shops.absolutePath();
}

ShopDirectory ShopDirectory::read(const QString& topFolder) {
    ShopDirectory directory;
    const WorkFolder top(topFolder);
    directory.m_shops.append(shopIn(kFirstShopId, top, 0));

    const QDir shops(top.path(kShopsFolder));
    // System makes the listing include links with a missing target, so that they are reported and
    // not passed over. A missing shops folder gives an empty list and leaves the first shop alone.
    QFileInfoList entries = shops.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name | QDir::IgnoreCase);
    const QStringList order = ProfileFile(top.configIni())
                                  .readString(kOrderSection, kOrderKey, QString())
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto rank = [&order](const QFileInfo& entry) {
        for (int i = 0; i < order.size(); ++i) {
            if (order.at(i).trimmed() == entry.fileName())
                return i;
        }
        return int(order.size());
    };
    // Ids the order does not name share the last rank, and the stable sort keeps them in the
    // listing's name order: with order "b2,a1" the folders a1, b2, c3, d4 come out as b2, a1, c3,
    // d4.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const QFileInfo& a, const QFileInfo& b) { return rank(a) < rank(b); });
    QStringList taken{kFirstShopId};
    for (const QFileInfo& entry : entries) {
        const QString id = entry.fileName();
        const QString place = kShopsFolder + QLatin1Char('/') + id;
        QString why;
        if (!entry.isDir() && !entry.isSymLink())
            continue; // a loose file is no shop
        // The first reason found is the one reported. The limit counts the first shop, so nine
        // added shops fit, and it is tested before unusable so that config files past it are not
        // read.
        if (!isValidId(id))
            why = id.compare(kFirstShopId, Qt::CaseInsensitive) == 0
                      ? QStringLiteral("名称与第一家店铺的编号相同")
                      : QStringLiteral("名称只能由英文字母和数字组成");
        else if (taken.contains(id, Qt::CaseInsensitive))
            why = QStringLiteral("名称与另一家店铺只差大小写");
        else if (directory.m_shops.size() >= kMaxShops)
            why = QStringLiteral("最多同时运行 %1 家店铺").arg(kMaxShops);
        else
            why = unusable(entry);
        if (!why.isEmpty()) {
            directory.m_problems << QStringLiteral("店铺文件夹 %1 未打开：%2").arg(place, why);
            continue;
        }
        taken << id;
        const WorkFolder folder(entry.absoluteFilePath(), top.root());
        // The size before appending is the shop's position: the first added shop gets 1, and with
        // it the second palette colour if it names none. A folder left out uses up no position.
        directory.m_shops.append(shopIn(id, folder, int(directory.m_shops.size())));
    }
    return directory;
}

QStringList ShopDirectory::ids() const {
    QStringList ids;
    for (const Shop& shop : m_shops)
        ids << shop.id;
    return ids;
}

// The pointer leads into this directory's own vector, so it must not outlive the ShopDirectory it
// came from.
const Shop* ShopDirectory::shop(const QString& id) const {
    for (const Shop& shop : m_shops) {
        if (shop.id.compare(id, Qt::CaseInsensitive) == 0)
            return &shop;
    }
    return nullptr;
}

ShopScope ShopDirectory::scopeFor(const QString& id) const {
    return ShopScope{id, ids()};
}

} // namespace kelvarin
