#pragma once

#include <QString>

namespace kelvarin {

// Caption status texts, leading spaces included: the caption shows them after the title.
namespace status {
inline const QString kNetworkLost = QStringLiteral("  网络异常...");
inline const QString kNetworkBack = QStringLiteral("  发现网络，正在连接...");
inline const QString kNobodyWaiting = QStringLiteral("  正在自动检测中...");
inline const QString kOffline = QStringLiteral(" 请检测网络，无网络链接...");
inline const QString kLoginExpired = QStringLiteral(" 登录过期...");
// The page cannot be acted on: nothing is sent until it can.
inline const QString kLoggedOut = QStringLiteral("  登录已失效，已停止自动回复，请重新登录");
inline const QString kTakenOverElsewhere =
    QStringLiteral("  账号在别处登录，已停止自动回复，请确认后在本窗口重新登录");
inline const QString kPageChanged =
    QStringLiteral("  客服页面结构已变化，已停止自动回复，请检查页面或更新 page-profile.json");
inline const QString kPageCovered = QStringLiteral("  页面被弹窗遮挡，已停止自动回复，请关闭弹窗");
// The merchant paused the replies.
inline const QString kPaused = QStringLiteral("  已暂停自动回复，不会发送任何消息");
// Acting on today's page.
inline const QString kCannotAct = QStringLiteral("  无法操作页面，未发送：");
inline const QString kConversationChanged = QStringLiteral("  会话已切换，本条回复未发送");
inline const QString kUnconfirmed = QStringLiteral("  发送未确认，未重发：");
inline const QString kBoxNotReady =
    QStringLiteral("  回复框不可用（页面正在发送或已禁用），未发送");
inline const QString kNotTaken = QStringLiteral("  回复框未接收回复，未发送，稍后再试：");
inline const QString kStopUnmatched =
    QStringLiteral("  【无匹配停止回复，人工回复后将恢复自动模式】");
inline const QString kStopInput =
    QStringLiteral("  【人工输入停止回复，人工回复后将恢复自动模式】");
// Replies that could not be carried out.
inline const QString kPictureUnreadable = QStringLiteral("  图片无法读取，未发送：");
inline const QString kTransferTargetInvalid = QStringLiteral("  会话转移设置无效，未转移：");
inline const QString kSettingsUnread = QStringLiteral("  config.ini 未读取，已用默认值：");
inline const QString kSettingsReplaced = QStringLiteral("  config.ini 设置值无效，已用默认值：");
inline const QString kEmojiIndexInvalid = QStringLiteral("  大表情编号无效，未发送：");
} // namespace status

// "岚舟浏览器 官网：" + vendor address + status.
QString windowCaption(const QString& vendorAddress, const QString& status);

} // namespace kelvarin
