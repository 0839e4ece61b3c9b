#pragma once

#include <QString>

// Every text the cache cleaner shows, in one place.
namespace kelvarin::purgelet::texts {

inline const QString kCaption = QStringLiteral("缓存清理");
// Several shops in the folder: the merchant chooses which shop's login goes.
inline const QString kChooseShop = QStringLiteral("请选择要清理的店铺");
inline const QString kAllShops = QStringLiteral("全部店铺");
inline const QString kStartCleaning = QStringLiteral("开始清理");
inline const QString kCleaning = QStringLiteral("正在清理，请稍候...");
inline const QString kCleaned = QStringLiteral("清理完毕");
// What went, what it means for the merchant, and the offer to start Kelvarin again.
inline const QString kCleanedMessage =
    QStringLiteral("清理完毕：已删除登录信息（cookies.dat）和页面存储（LocalStorage）。\n"
                   "再次打开岚舟浏览器后需要重新登录商家后台。\n是否立即启动岚舟浏览器？");
// Kelvarin of this folder is asked to close first: the browser holds these files.
inline const QString kAskingKelvarin = QStringLiteral("正在关闭岚舟浏览器...");
inline const QString kKelvarinStays =
    QStringLiteral("岚舟浏览器没有关闭，缓存未清理，自动回复照常运行。");
inline const QString kKelvarinStartFailed =
    QStringLiteral("无法启动岚舟浏览器，请手动启动，以免买家无人回复！");
inline const QString kNotCleaned = QStringLiteral("清理未完成");
// %1: one line per item that stayed, "path（reason）".
inline const QString kNotCleanedMessage =
    QStringLiteral("清理未完成，以下内容无法删除：\n%1\n请关闭正在运行的程序后重新清理！");
inline const QString kFailureLine = QStringLiteral("%1（%2）");
inline const QString kMoreFailures = QStringLiteral("……另有 %1 项");

// Reasons.
inline const QString kReasonNoPermission = QStringLiteral("没有权限");
inline const QString kReasonInUse = QStringLiteral("正被其他程序使用");
inline const QString kReasonReadOnlyDisk = QStringLiteral("磁盘只读");
inline const QString kReasonUnreadableFolder = QStringLiteral("无法读取文件夹");
inline const QString kReasonSystem = QStringLiteral("系统错误：%1");

} // namespace kelvarin::purgelet::texts
