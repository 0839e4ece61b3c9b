/*
 * Supplies the wording of the update assistant as inline constants, so the source files that
 * include it share one object per text. Texts containing %1 or %2 are templates whose placeholders
 * must be filled before they are shown. A reason is completed first and then becomes the %1 of a
 * failure message, so both must still read as one sentence when joined.
 */
#pragma once

#include <QString>

// Every text the update assistant shows, in one place.
namespace kelvarin::update::texts {

inline const QString kCaption = QStringLiteral("岚舟升级助手");
inline const QString kPromptCaption = QStringLiteral("提示");
inline const QString kProgressLabel = QStringLiteral("升级进度：");
// Several failure messages below quote this label when they tell the merchant what to click, so a
// new wording has to be carried into them too.
inline const QString kStartButton = QStringLiteral("升级");
inline const QString kVersionPrefix = QStringLiteral("版本号：");
inline const QString kDatePrefix = QStringLiteral("发布日期：");
inline const QString kNotesHeading = QStringLiteral("更新内容：");

inline const QString kConfigMissing = QStringLiteral("升级配置文件不存在，请检查文件！");
// UpdateWindow::installPackage shows this when the package file is no longer on disk, just before
// the window closes.
inline const QString kTimedOut = QStringLiteral("升级超时，请关闭后重新升级！");
inline const QString kDone = QStringLiteral("恭喜你！升级完成，是否立即启动岚舟浏览器？");
inline const QString kWaitingForKelvarin = QStringLiteral("正在关闭主程序");
// Serves two cases in onPackageReady: Kelvarin declined to quit, or it agreed but was still open
// when the time ran out.
inline const QString kKelvarinStays =
    QStringLiteral("岚舟浏览器未能关闭，已安装的文件未改动。请在岚舟浏览器中重新点击“软件升级”！");
inline const QString kKelvarinRestarted = QStringLiteral("已重新启动岚舟浏览器。");

// Failures the merchant can recover from; %1 is a short reason.
inline const QString kDownloadFailed =
    QStringLiteral("下载升级包失败（%1），已安装的文件未改动。请检查网络后重新点击“升级”！");
inline const QString kSaveFailed = QStringLiteral(
    "无法保存升级包（%1），已安装的文件未改动。请检查磁盘空间和目录权限后重新点击“升级”！");
inline const QString kChecksumMismatch =
    QStringLiteral("升级包校验失败（SHA-256 "
                   "与升级配置不一致），已拒绝安装，已安装的文件未改动。可重新点击“升级”！");
inline const QString kUnsafePackage = QStringLiteral(
    "升级包中含有不安全的路径（%1），已拒绝安装，已安装的文件未改动。请联系软件提供方！");
inline const QString kBrokenPackage =
    QStringLiteral("升级包无法解压（%1），已安装的文件未改动。请重新点击“升级”！");
inline const QString kPackageTooLarge =
    QStringLiteral("升级包解压后过大（%1），已拒绝安装，已安装的文件未改动。请联系软件提供方！");
// Takes two numbers, the space needed first and the free space second: 2100 and 500 read "需要 2100
// MB，可用 500 MB".
inline const QString kNotEnoughSpace =
    QStringLiteral("磁盘空间不足（需要 %1 MB，可用 %2 MB），已拒绝安装，已安装的文件未改动。"
                   "请清理磁盘后重新点击“升级”！");
inline const QString kInstallFailed = QStringLiteral(
    "升级文件无法写入（%1），已安装的文件已恢复原样。请关闭正在运行的程序后重新点击“升级”！");

// Unlike kInstallFailed, which promises that the old files are back, this one admits a partial
// restore and asks for a restart of the assistant, where the repair takes place.
inline const QString kInstallUnfinished =
    QStringLiteral("升级文件无法写入（%1），已安装的文件未能全部恢复，下次启动时将自动恢复。"
                   "请关闭正在运行的程序后重新启动升级助手！");

// Short reasons for %1.
inline const QString kReasonHttpStatus = QStringLiteral("服务器返回 HTTP %1");
inline const QString kReasonRefused = QStringLiteral("无法连接升级服务器");
inline const QString kReasonHostNotFound = QStringLiteral("找不到升级服务器");
inline const QString kReasonTimeout = QStringLiteral("网络超时");
inline const QString kReasonTooSlow = QStringLiteral("下载速度过慢");
inline const QString kReasonInterrupted = QStringLiteral("连接中断，升级包不完整");
inline const QString kReasonTls = QStringLiteral("安全连接失败");
inline const QString kReasonBadAddress = QStringLiteral("升级地址无效");
inline const QString kReasonAbsolute = QStringLiteral("绝对路径：%1");
inline const QString kReasonDotDot = QStringLiteral("上级目录：%1");
inline const QString kReasonLinkEntry = QStringLiteral("链接条目：%1");
inline const QString kReasonThroughLink = QStringLiteral("经过符号链接：%1");
inline const QString kReasonSpecialEntry = QStringLiteral("特殊文件：%1");
inline const QString kReasonBadName = QStringLiteral("无法识别的文件名");
// With 3000 and 2048 this gives "3000 MB，上限 2048 MB", which fits inside the brackets of
// kPackageTooLarge.
inline const QString kReasonOverLimit = QStringLiteral("%1 MB，上限 %2 MB");
inline const QString kReasonBeyondDeclared = QStringLiteral("解压出的数据超过包内声明的大小：%1");
inline const QString kReasonSizeUndeclared = QStringLiteral("未声明文件大小：%1");

} // namespace kelvarin::update::texts
