/*
 * Turns the internal role keys of the chat page into the Chinese names the merchant reads. One
 * table serves both the current workbench and the older page, and the lookups all go through it,
 * so a role added there is known to each of them at once. describeBlockedClick builds on the other
 * two: it swaps the role at the front of a failure text for its name and leaves a text without a
 * known role alone. The table does not change once built, so calls may come in any order.
 */
#include "page_role_names.h"

#include <QHash>

namespace kelvarin {

namespace {

// clang-format off
const QHash<QString, QString>& roleNames() {
    // Built on the first call and kept until the program ends; the language makes this first
    // initialisation thread-safe. Keys must stay unique, because a repeated key would silently
    // replace the earlier name, so a role both pages use, such as replyBox, has a single entry.
    // Names may repeat: rowNickname and conversationNickname read the same to the merchant.
    static const QHash<QString, QString> names{
        // Today's chat workbench.
        {QStringLiteral("shopName"),         QStringLiteral("店铺名称")},
        {QStringLiteral("conversationList"), QStringLiteral("会话列表")},
        {QStringLiteral("conversationRow"),  QStringLiteral("会话列表中的买家")},
        {QStringLiteral("activeRow"),        QStringLiteral("当前打开的会话")},
        {QStringLiteral("rowNickname"),      QStringLiteral("会话列表中的买家昵称")},
        {QStringLiteral("rowPreview"),       QStringLiteral("会话列表中的消息摘要")},
        {QStringLiteral("rowCountdown"),     QStringLiteral("会话列表中的超时倒计时")},
        {QStringLiteral("rowOverTime"),      QStringLiteral("会话列表中的已超时时长")},
        {QStringLiteral("waitingGroups"),    QStringLiteral("待回复分组")},
        {QStringLiteral("againGroup"),       QStringLiteral("买家再次咨询分组")},
        {QStringLiteral("waitingBadge"),     QStringLiteral("待回复人数")},
        {QStringLiteral("sendingState"),     QStringLiteral("正在发送的标记")},
        {QStringLiteral("messageList"),      QStringLiteral("聊天记录")},
        {QStringLiteral("messageRow"),       QStringLiteral("聊天记录中的一条消息")},
        {QStringLiteral("buyerRow"),         QStringLiteral("买家的消息")},
        {QStringLiteral("buyerUid"),         QStringLiteral("买家编号")},
        {QStringLiteral("merchantRow"),      QStringLiteral("客服的消息")},
        {QStringLiteral("robotRow"),         QStringLiteral("机器人的消息")},
        {QStringLiteral("systemRow"),        QStringLiteral("系统消息")},
        {QStringLiteral("goodsCard"),        QStringLiteral("商品卡片")},
        {QStringLiteral("goodsCardId"),      QStringLiteral("商品卡片上的商品编号")},
        {QStringLiteral("goodsCardName"),    QStringLiteral("商品卡片上的商品名称")},
        {QStringLiteral("orderConfirm"),     QStringLiteral("订单确认卡片")},
        {QStringLiteral("pictureMessage"),   QStringLiteral("图片消息")},
        {QStringLiteral("messageText"),      QStringLiteral("消息文字")},
        {QStringLiteral("replyBox"),         QStringLiteral("回复框")},
        {QStringLiteral("sendButton"),       QStringLiteral("发送按钮")},
        {QStringLiteral("recommendButton"),  QStringLiteral("推荐回复按钮")},
        {QStringLiteral("pictureConfirm"),   QStringLiteral("发送图片的确认按钮")},
        {QStringLiteral("imageUpload"),      QStringLiteral("上传图片按钮")},
        {QStringLiteral("popupClose"),       QStringLiteral("弹出面板的关闭按钮")},
        {QStringLiteral("emojiButton"),      QStringLiteral("表情按钮")},
        {QStringLiteral("emojiTab"),         QStringLiteral("大表情标签")},
        {QStringLiteral("emojiItem"),        QStringLiteral("大表情")},
        {QStringLiteral("markButton"),       QStringLiteral("标记按钮")},
        {QStringLiteral("transferButton"),   QStringLiteral("转移会话按钮")},
        {QStringLiteral("transferAgent"),    QStringLiteral("转移对象")},
        {QStringLiteral("transferReason"),   QStringLiteral("转移原因")},
        {QStringLiteral("notices"),          QStringLiteral("页面提示")},
        {QStringLiteral("overlays"),         QStringLiteral("遮挡页面的弹窗")},
        // The older chat page.
        {QStringLiteral("agentName"),            QStringLiteral("客服名称")},
        {QStringLiteral("conversationNickname"), QStringLiteral("会话列表中的买家昵称")},
        {QStringLiteral("conversationPreview"),  QStringLiteral("会话列表中的消息摘要")},
        {QStringLiteral("waitingRows"),          QStringLiteral("待回复的买家")},
        {QStringLiteral("waitingLists"),         QStringLiteral("待回复列表")},
        {QStringLiteral("orderConfirmButtons"),  QStringLiteral("订单确认卡片的按钮")},
        {QStringLiteral("argueBadge"),           QStringLiteral("纠纷标记")},
        {QStringLiteral("countdown"),            QStringLiteral("超时倒计时")},
        {QStringLiteral("overTime"),             QStringLiteral("已超时时长")},
        {QStringLiteral("recallNote"),           QStringLiteral("撤回提示")},
        {QStringLiteral("connectFail"),          QStringLiteral("连接失败提示")},
        {QStringLiteral("alertBox"),             QStringLiteral("页面提示框")},
        {QStringLiteral("alertBody"),            QStringLiteral("页面提示框的内容")},
        {QStringLiteral("messageBoxTitle"),      QStringLiteral("对话框标题")},
        {QStringLiteral("messageBoxWrapper"),    QStringLiteral("对话框")},
        {QStringLiteral("advertClose"),          QStringLiteral("广告的关闭按钮")},
        {QStringLiteral("systemNotice"),         QStringLiteral("系统通知")},
        {QStringLiteral("markedButton"),         QStringLiteral("已标记会话的标记按钮")},
    };
    return names;
}
// clang-format on

} // namespace

// The match is exact and case-sensitive. An unknown role still gets a readable name, so the result
// cannot tell a caller whether the role was known; hasPageRoleName answers that.
QString pageRoleName(const QString& role) {
    return roleNames().value(role, QStringLiteral("页面元素"));
}

bool hasPageRoleName(const QString& role) {
    return roleNames().contains(role);
}

// Example: "emojiTab 不存在" splits at index 8 into "emojiTab" and " 不存在", and comes back as "大表情标签
// 不存在".
QString describeBlockedClick(const QString& blocked) {
    // "<role> <why>": the role is the first word, the rest is already Chinese.
    const qsizetype space = blocked.indexOf(QLatin1Char(' '));
    const QString first = space < 0 ? blocked : blocked.left(space);
    // Tested before the lookup because pageRoleName would turn an unknown first word into 页面元素 and
    // lose it. An empty text, or one that starts with a space, gives an empty role, which the
    // table lacks, so it is returned unchanged.
    if (!hasPageRoleName(first))
        return blocked;
    // mid starts at the space itself, so the separator stays between name and reason.
    return pageRoleName(first) + (space < 0 ? QString() : blocked.mid(space));
}

} // namespace kelvarin
