/*
 * Holds one table tying each status to its caption and to whether a delivered reply ends it. Both
 * lookups go through rowOf, and StatusLine adds the detail to the caption before windowCaption
 * puts it behind the title. A status added to the enum needs a row here as well: without one it
 * compiles but reads as the first row, and allShopStatuses, which walks the table, leaves it out.
 */
#include "status_texts.h"

#include <QVector>

namespace kelvarin {

namespace {

struct StatusRow {
    ShopStatus status;
    // UTF-8 text. The leading spaces are part of it: they set the status apart from the title.
    const char* caption;
    bool clearedByDelivery;
};

// clang-format off
const StatusRow kStatusRows[] = {
    {ShopStatus::None,                  "",                                                   false},
    {ShopStatus::NetworkLost,           "  网络异常...",                                       true},
    {ShopStatus::NetworkBack,           "  发现网络，正在连接...",                              true},
    {ShopStatus::NobodyWaiting,         "  正在自动检测中...",                                  false},
    {ShopStatus::Offline,               " 请检测网络，无网络链接...",                           true},
    {ShopStatus::LoginExpired,          " 登录过期...",                                        false},
    {ShopStatus::LoggedOut,             "  登录已失效，已停止自动回复，请重新登录",               false},
    {ShopStatus::TakenOverElsewhere,    "  账号在别处登录，已停止自动回复，请确认后在本窗口重新登录", false},
    {ShopStatus::PageChanged,           "  客服页面结构已变化，已停止自动回复，请检查页面或更新 page-profile.json", false},
    {ShopStatus::PageCovered,           "  页面被弹窗遮挡，已停止自动回复，请关闭弹窗",            false},
    {ShopStatus::Paused,                "  已暂停自动回复，不会发送任何消息",                     false},
    {ShopStatus::CannotAct,             "  无法操作页面，未发送：",                              true},
    {ShopStatus::ConversationChanged,   "  会话已切换，本条回复未发送",                          true},
    {ShopStatus::Unconfirmed,           "  发送未确认，未重发：",                                true},
    {ShopStatus::BoxNotReady,           "  回复框不可用（页面正在发送或已禁用），未发送",          true},
    {ShopStatus::NotTaken,              "  回复框未接收回复，未发送，稍后再试：",                 true},
    {ShopStatus::StopUnmatched,         "  【无匹配停止回复，人工回复后将恢复自动模式】",          false},
    {ShopStatus::StopInput,             "  【人工输入停止回复，人工回复后将恢复自动模式】",        false},
    {ShopStatus::RepeatedText,          "  同一买家十分钟内不重复发送相同内容，未发送",           false},
    {ShopStatus::TooFast,               "  同一买家一分钟内回复过多，未发送",                    false},
    {ShopStatus::LeftToMerchant,        "  该买家已由人工接待，暂不自动回复",                    false},
    {ShopStatus::MerchantWriting,       "  商家正在输入",                                        true},
    {ShopStatus::SuggestionNotTyped,    "  输入框已有内容，AI 建议未填入",                        true},
    {ShopStatus::PictureUnreadable,     "  图片无法读取，未发送：",                              true},
    {ShopStatus::TransferTargetInvalid, "  会话转移设置无效，未转移：",                          true},
    {ShopStatus::EmojiIndexInvalid,     "  大表情编号无效，未发送：",                            true},
    {ShopStatus::SettingsUnread,        "  config.ini 未读取，已用默认值：",                     false},
    {ShopStatus::SettingsReplaced,      "  config.ini 设置值无效，已用默认值：",                 false},
    {ShopStatus::PageProfileInvalid,    "  page-profile.json 无效（%1），已使用内置页面配置",     false},
};
// clang-format on

const StatusRow& rowOf(ShopStatus status) {
    // Rows are matched by their status and not by position, so their order need not follow the
    // enum.
    for (const StatusRow& row : kStatusRows)
        if (row.status == status)
            return row;
    // The fallback for a status without a row: an empty caption that no delivery clears. The None
    // row must therefore stay first.
    return kStatusRows[0];
}

} // namespace

QString statusCaption(ShopStatus status) {
    return QString::fromUtf8(rowOf(status).caption);
}

bool clearedByDelivery(ShopStatus status) {
    return rowOf(status).clearedByDelivery;
}

QVector<ShopStatus> allShopStatuses() {
    QVector<ShopStatus> all;
    for (const StatusRow& row : kStatusRows)
        all << row.status;
    return all;
}

QString StatusLine::caption() const {
    const QString text = statusCaption(kind);
    // Only the caption is searched for the mark, so a %1 inside the detail does not count.
    // PageProfileInvalid with detail "x" puts x between its brackets, while CannotAct with "x"
    // ends in x. An empty detail leaves the brackets empty.
    return text.contains(QLatin1String("%1")) ? text.arg(detail) : text + detail;
}

QString windowCaption(const QString& vendorAddress, const StatusLine& status) {
    // No separator is added before the status, as its caption brings its own spaces; with None and
    // no detail the title ends at the address.
    return QStringLiteral("岚舟浏览器") + QStringLiteral(" 官网：") + vendorAddress +
           status.caption();
}

} // namespace kelvarin
