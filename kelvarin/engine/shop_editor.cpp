/*
 * Turns each change to the shops into edits of config.ini files and folder changes under one top
 * folder. Only that folder's path is held between calls: where the list of shops is needed it is
 * read afresh through ShopDirectory, so a call sees what earlier ones left on disk. Names, colors
 * and new ids are checked before anything is written, and a refusal comes back as a message for
 * the merchant. The first shop is the top folder itself, which is why it is treated apart in
 * lookups and removal.
 */
#include "shop_editor.h"

#include "profile_file.h"
#include "shop_directory.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kelvarin {

const QString ShopEditor::kRemovedFolder = QStringLiteral("removed-shops");

namespace {

const QString kShopSection = QStringLiteral("SHOP");

bool isColor(const QString& text) {
    // Built once and reused. All six digits are needed: #1a2B3c passes, while #abc and 1a2b3c do
    // not.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return hex.match(text).hasMatch();
}

Status checkName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return Status::failure(QStringLiteral("请填写店铺名称"));
    // Counted in UTF-16 units after trimming: outer spaces are free, and an emoji stored as a
    // surrogate pair takes two of the 40.
    if (trimmed.size() > 40)
        return Status::failure(QStringLiteral("店铺名称不能超过 40 个字"));
    return Status();
}

Status saveFile(const ProfileFile& file) {
    QString why;
    if (!file.save(&why))
        return Status::failure(QStringLiteral("无法保存 %1：%2").arg(file.path(), why));
    return Status();
}

} // namespace

// Made absolute here, so a later change of the working directory cannot point the edits at another
// folder.
ShopEditor::ShopEditor(QString topFolder) : m_top(QDir(topFolder).absolutePath()) {}

QString ShopEditor::shopFolder(const QString& id) const {
    if (id == ShopDirectory::kFirstShopId)
        return m_top;
    const ShopDirectory directory = ShopDirectory::read(m_top);
    const Shop* shop = directory.shop(id);
    // An empty string means that no shop has this id; callers must test for it before building a
    // path.
    return shop ? shop->folder.root() : QString();
}

Result<QString> ShopEditor::add(const QString& name, const QString& color, const QString& id) {
    if (const Status named = checkName(name); !named)
        return Result<QString>::failure(named.error());
    if (!isColor(color))
        return Result<QString>::failure(QStringLiteral("颜色须写成 #rrggbb"));
    const ShopDirectory directory = ShopDirectory::read(m_top);
    if (directory.shops().size() >= ShopDirectory::kMaxShops)
        return Result<QString>::failure(
            QStringLiteral("最多同时运行 %1 家店铺").arg(ShopDirectory::kMaxShops));

    const QDir shops(QDir(m_top).filePath(ShopDirectory::kShopsFolder));
    const auto taken = [&](const QString& candidate) {
        // The listing alone is not enough: a folder may exist without being a listed shop. Names
        // are also compared without case, so Shop2 blocks shop2 even where the file system tells
        // them apart, and QDir::System brings in broken links, which exists() reports as missing.
        return directory.shop(candidate) != nullptr ||
               QFileInfo::exists(shops.filePath(candidate)) ||
               shops.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .contains(candidate, Qt::CaseInsensitive);
    };
    QString newId = id.trimmed();
    if (newId.isEmpty()) {
        // The empty newId forces the first pass, which gives shop2; if that is taken the next pass
        // tries shop3, and so on to the first free number.
        for (int n = 2; newId.isEmpty() || taken(newId); ++n)
            newId = QStringLiteral("shop%1").arg(n);
    } else if (!ShopDirectory::isValidId(newId)) {
        return Result<QString>::failure(
            QStringLiteral("编号只能由英文字母和数字组成（最多 32 个），且不能是 main"));
    } else if (taken(newId)) {
        return Result<QString>::failure(QStringLiteral("编号 %1 已被使用").arg(newId));
    }

    const QString folder = shops.filePath(newId);
    if (!QDir().mkpath(folder))
        return Result<QString>::failure(QStringLiteral("无法创建文件夹 %1").arg(folder));
    ProfileFile config(QDir(folder).filePath(QStringLiteral("config.ini")));
    config.writeString(kShopSection, QStringLiteral("name"), name.trimmed());
    config.writeString(kShopSection, QStringLiteral("color"), color);
    if (const Status saved = saveFile(config); !saved) {
        // taken() found nothing by this name, so the folder holds only what this call made.
        // Removing it keeps a failed add from leaving a shop without settings or blocking the id.
        QDir(folder).removeRecursively();
        return Result<QString>::failure(saved.error());
    }
    return newId;
}

Status ShopEditor::writeShopKey(const QString& id, const QString& key, const QString& value) {
    const QString folder = shopFolder(id);
    if (folder.isEmpty())
        return Status::failure(QStringLiteral("没有编号为 %1 的店铺").arg(id));
    ProfileFile config(QDir(folder).filePath(QStringLiteral("config.ini")));
    // Tested before writeString, so a file that reports a problem is neither changed nor saved.
    if (!config.problem().isEmpty())
        return Status::failure(config.problem());
    config.writeString(kShopSection, key, value);
    return saveFile(config);
}

Status ShopEditor::rename(const QString& id, const QString& name) {
    if (const Status named = checkName(name); !named)
        return named;
    // checkName measured the trimmed name, so the trimmed name is what must be stored.
    return writeShopKey(id, QStringLiteral("name"), name.trimmed());
}

Status ShopEditor::recolor(const QString& id, const QString& color) {
    if (!isColor(color))
        return Status::failure(QStringLiteral("颜色须写成 #rrggbb"));
    return writeShopKey(id, QStringLiteral("color"), color);
}

Status ShopEditor::setOrder(const QStringList& ids) {
    QStringList order;
    for (const QString& id : ids) {
        // Ids are joined with commas below, so each must be valid on its own. Repeats are found
        // without regard to case: a1 followed by A1 is refused. Whether a shop with the id exists
        // is not checked.
        if (!ShopDirectory::isValidId(id) || order.contains(id, Qt::CaseInsensitive))
            return Status::failure(QStringLiteral("店铺编号 %1 无效或重复").arg(id));
        order << id;
    }
    ProfileFile config(QDir(m_top).filePath(QStringLiteral("config.ini")));
    if (!config.problem().isEmpty())
        return Status::failure(config.problem());
    config.writeString(ShopDirectory::kOrderSection, ShopDirectory::kOrderKey,
                       order.join(QLatin1Char(',')));
    return saveFile(config);
}

Status ShopEditor::remove(const QString& id, bool deleteFiles) {
    // This must come before the lookup: shopFolder gives the top folder for this id, and deleting
    // that would take every shop with it.
    if (id == ShopDirectory::kFirstShopId)
        return Status::failure(QStringLiteral("第一家店铺就是本文件夹，不能删除"));
    const QString folder = shopFolder(id);
    if (folder.isEmpty())
        return Status::failure(QStringLiteral("没有编号为 %1 的店铺").arg(id));
    if (deleteFiles) {
        // On failure some of the files may already be gone, as deletion is not undone.
        if (!QDir(folder).removeRecursively())
            return Status::failure(QStringLiteral("无法删除 %1 的全部文件").arg(folder));
        return Status();
    }
    const QDir top(m_top);
    if (!top.mkpath(kRemovedFolder))
        return Status::failure(QStringLiteral("无法创建文件夹 %1").arg(kRemovedFolder));
    QString target = top.filePath(kRemovedFolder + QLatin1Char('/') + id);
    // exists() follows links and is false for a broken one, so links are asked about separately.
    // With shop2 and shop2-2 already in the removed folder, the next shop2 goes to shop2-3.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = top.filePath(QStringLiteral("%1/%2-%3").arg(kRemovedFolder, id).arg(n));
    if (!QDir().rename(folder, target))
        return Status::failure(QStringLiteral("无法移动 %1，店铺仍在列表中").arg(folder));
    return Status();
}

} // namespace kelvarin
