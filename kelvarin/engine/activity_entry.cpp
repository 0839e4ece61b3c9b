/*
 * Turns the activity record's stored codes into the words the merchant reads, and tells which
 * decisions count as unmatched.
 */
#include "activity_entry.h"

#include <QHash>

namespace kelvarin::activity {

// The table is built on the first call and only read afterwards. A new code needs a line here, or
// the merchant sees the raw ASCII word.
QString label(const QString& code) {
    static const QHash<QString, QString> labels{
        {kRule, QStringLiteral("规则回复")},
        {kDefault, QStringLiteral("默认回复")},
        {kPicture, QStringLiteral("图片/卡片回复")},
        {kAddress, QStringLiteral("修改地址回复")},
        {kUnknown, QStringLiteral("未知消息回复")},
        {kRecommended, QStringLiteral("推荐回复")},
        {kStopUnmatched, QStringLiteral("无匹配，留给人工")},
        {kStopInput, QStringLiteral("人工输入中，未回复")},
        {kSkipped, QStringLiteral("跳过")},
        {kPaused, QStringLiteral("已暂停，未回复")},
        {kHandedOver, QStringLiteral("交给商家")},
        {kKnowledge, QStringLiteral("知识库回复")},
        {kAi, QStringLiteral("AI 回复")},
        {kAiSuggested, QStringLiteral("AI 建议（待商家发送）")},
        {kDelivered, QStringLiteral("已送达")},
        {kUnconfirmed, QStringLiteral("发送未确认")},
        {kFailed, QStringLiteral("发送失败")},
        {kNotSent, QStringLiteral("未发送")},
        {kLoggedOut, QStringLiteral("登录失效")},
        {kTakenOver, QStringLiteral("账号在别处登录")},
        {kPageChanged, QStringLiteral("页面异常")},
        {kPageCovered, QStringLiteral("页面被弹窗遮挡")},
        {kPageBack, QStringLiteral("页面恢复正常")},
        {kNetworkDown, QStringLiteral("网络断开")},
        {kNetworkBack, QStringLiteral("网络恢复")},
        {kPauseOn, QStringLiteral("暂停自动回复")},
        {kPauseOff, QStringLiteral("恢复自动回复")},
        {kAwayOn, QStringLiteral("开启离开模式")},
        {kAwayOff, QStringLiteral("关闭离开模式")},
        {kAlert, QStringLiteral("提醒商家")},
        {kSettings, QStringLiteral("设置")},
        {kStalled, QStringLiteral("回复受阻")},
        {kFlowing, QStringLiteral("回复恢复")},
        {kMerchantReplied, QStringLiteral("商家已亲自回复")},
    };
    // The code doubles as the default value: "alert" gives 提醒商家, while a code absent from the
    // table comes back unchanged.
    return labels.value(code, code);
}

// The Unmatched filter in activity_record.cpp spells the same two codes inside its SQL, so a
// change here has to be made there too.
bool isUnmatched(const QString& decision) {
    return decision == kDefault || decision == kStopUnmatched;
}

} // namespace kelvarin::activity
