/*
 * Keeps one table that ties each config.ini key to the Settings member it fills, and turns those
 * members into text and back. Loading, the Settings constructor and SettingsStore walk the rows or
 * find one by name, then pass it to settingText or setSettingText, so a new key needs a member and
 * a row but no reading or writing code of its own. The member pointer in a row decides how its
 * text is parsed. The table is built on first use and does not change afterwards, so pointers to
 * rows stay valid while the program runs.
 */
#include "settings_schema.h"

#include "knowledge_store.h"
#include "profile_file.h"

namespace kelvarin {

namespace {

using Type = SettingKey::Type;

// The program's default is what start-up uses when the file lacks a key, and what the
// dialog shows then: the dialog shows the values in force. The dialog's own defaults of old
// differ for edDefault, edCounter, edTimeOut and cbAutoAdd; they stay beside them for reference.
const QVector<SettingKey>& schema() {
    // The rows store bare char pointers, so these digits need static storage and must exist before
    // the table that points at them. Rounding matters because a fraction times 100 may fall just
    // short: 0.29 * 100 is 28.999999999999996 in double arithmetic, which truncation would turn
    // into 28.
    static const QByteArray threshold =
        QByteArray::number(qRound(KnowledgeStore::kDefaultThreshold * 100));
    // The three numbers after the defaults are minimum, maximum and loadMinimum: edCounter's 4,
    // 300, 1 lets the dialog offer 4 to 300 while the file may hold 1 to 300. A number's program
    // default must lie between loadMinimum and maximum, since applyProgramDefaults drops the
    // result of setSettingText and the Settings constructor gives the member no other value.
    static const QVector<SettingKey> rows = {
        {"REPLY", "edDefault", Type::Text, &Settings::defaultReply, "你好，亲", "你好亲", 0, 0, 0,
         "【1】当未匹配到规则库信息时，回复", true, true},
        {"REPLY", "edImg", Type::Text, &Settings::pictureReply,
         "图片信息我这里接收的不是很好，麻烦亲用文字描述一下哦~",
         "图片信息我这里接收的不是很好，麻烦亲用文字描述一下哦~", 0, 0, 0,
         "【2】当遇到卡片、图片信息时，回复", true, true},
        {"REPLY", "edUnknown", Type::Text, &Settings::unknownReply,
         "亲可以用文字描述一下吗？这条信息我没接收到", "亲可以用文字描述一下吗？这条信息我没接收到",
         0, 0, 0, "【3】可能遇到程序未知的内容时，回复", true, true},
        // May be empty: away mode then answers nothing but the merchant's own words.
        {"REPLY", "edNotNow", Type::Text, &Settings::awayReply,
         "亲，我临时离开，稍后我留言给您谢谢支持！", "亲，我临时离开，稍后我留言给您谢谢支持！", 0,
         0, 0, "【4】离开模式开启后，回复"},
        // The file may ask for a probe every second; the dialog offers 4 seconds at least.
        {"SYSTEM", "edCounter", Type::Integer, &Settings::pollSeconds, "4", "5", 4, 300, 1,
         "【1】软件检测信息时间，每          秒检测一次（时间越短回复越快，%1 - %2之间）；", true,
         true, "时间间隔有效时间为 %1 - %2秒之间！"},
        {"SYSTEM", "cbInput", Type::Boolean, &Settings::stopWhenReplyBoxFilled, "0", "0", 0, 1, 0,
         "【2】当输入框有内容时，机器人停止回复；"},
        {"SYSTEM", "cbUnknown", Type::Boolean, &Settings::stopWhenUnmatched, "0", "0", 0, 1, 0,
         "【3】当遇到未匹配信息时，机器人停止回复；"},
        {"SYSTEM", "edTimeOut", Type::Integer, &Settings::forceReplyBelowSeconds, "150", "120", 0,
         300, 0,
         "【4】低于               秒后，强行自动回复（说明：1、范围[%1 - %2]秒；2、不开启请输入0）",
         true, false, "强行自动回复的时间请输入 %1 - %2 之间的秒数，不开启请输入0！"},
        {"SYSTEM", "delayTime", Type::Integer, &Settings::pageDelayMs, "350", "350", 50, 1000, 50,
         "【5】如果不能回复，设置该数值[%1 - %2]之间，机器越慢，设置相对大点【一般情况下不要修改】",
         true, false, "请输入一个 %1 - %2之间的数值，机器越快可以输入的数值相对小些！"},
        {"SYSTEM", "cbAutoStart", Type::Boolean, &Settings::autoStart, "0", "0", 0, 1, 0,
         "【6】开机自动启动软件；"},
        {"SYSTEM", "cbSound", Type::Boolean, &Settings::playSound, "1", "1", 0, 1, 0,
         "【7】开启新消息声音；"},
        {"SYSTEM", "cbAutoAdd", Type::Boolean, &Settings::autoAcceptAddressChange, "0", "1", 0, 1,
         0, "【8】当客户提交修改地址时，自动修改；"},
        {"SYSTEM", "shiftOn", Type::Choice, &Settings::transferAgent, "1", "1", 1, 15, 1,
         "【9】会话转移为第几位客服？", true, false, "会话转移的客服请选择第 %1 - %2 位！"},
        {"SYSTEM", "cbF8Msg", Type::Boolean, &Settings::preferRecommendedReply, "0", "0", 0, 1, 0,
         "【10】当出现系统推荐信息F8时，优先发送系统推荐；"},
        // How this store's chat page sends: 0 Enter, 1 Ctrl+Enter, 2 the send button.
        {"SYSTEM", "sendKey", Type::Integer, &Settings::sendKey, "0", "0", 0, 2, 0, "发送方式",
         false},
        {"SYSTEM", "pauseAfterMerchant", Type::Integer, &Settings::pauseAfterMerchantMinutes, "5",
         "5", 0, 1440, 0, "人工回复后暂停（分钟）", false},
        {"SYSTEM", "replyDelayMin", Type::Integer, &Settings::replyDelayMinMs, "500", "500", 0,
         60000, 0, "回复前最短等待（毫秒）", false},
        {"SYSTEM", "replyDelayMax", Type::Integer, &Settings::replyDelayMaxMs, "1500", "1500", 0,
         60000, 0, "回复前最长等待（毫秒）", false},
        {"SYSTEM", "maxPerRound", Type::Integer, &Settings::maxConversationsPerRound, "20", "20", 1,
         500, 1, "每轮最多连续接待会话数", false},
        // A buyer with less time left than this while nothing answers them calls the merchant
        // (0: never).
        {"SYSTEM", "alertBelowSeconds", Type::Integer, &Settings::alertBelowSeconds, "60", "60", 0,
         3600, 0, "买家剩余回复时间少于此秒数且无法自动回复时提醒", false},
        // The tool bar's switches, as the merchant left them.
        {"STATE", "paused", Type::Boolean, &Settings::paused, "0", "0", 0, 1, 0, "暂停自动回复",
         false},
        {"STATE", "awayMode", Type::Boolean, &Settings::awayMode, "0", "0", 0, 1, 0, "离开模式",
         false},
        // Answers beyond keywords: their own page of the dialog.
        {"KNOWLEDGE", "enabled", Type::Boolean, &Settings::knowledgeEnabled, "1", "1", 0, 1, 0,
         "用知识库回答", false},
        {"KNOWLEDGE", "threshold", Type::Integer, &Settings::knowledgeThreshold,
         threshold.constData(), threshold.constData(), 1, 100, 1, "知识库匹配度（%1 - %2 %）",
         false},
        {"AI", "enabled", Type::Boolean, &Settings::aiEnabled, "0", "0", 0, 1, 0, "启用 AI 回复",
         false},
        {"AI", "mode", Type::Choice, &Settings::aiMode, "0", "0", 0, 2, 0, "AI 回复方式", false},
        {"AI", "hours", Type::Text, &Settings::aiHours, "09:00-22:00", "09:00-22:00", 0, 0, 0,
         "AI 回复时段", false},
        {"AI", "provider", Type::Text, &Settings::aiProvider, "deepseek", "deepseek", 0, 0, 0,
         "AI 服务", false},
        {"AI", "baseUrl", Type::Text, &Settings::aiBaseUrl, "", "", 0, 0, 0, "接口地址", false},
        {"AI", "model", Type::Text, &Settings::aiModel, "", "", 0, 0, 0, "模型", false},
        {"AI", "timeoutSeconds", Type::Integer, &Settings::aiTimeoutSeconds, "15", "15", 1, 120, 1,
         "AI 超时（%1 - %2 秒）", false},
        {"AI", "dailyCap", Type::Integer, &Settings::aiDailyCap, "500", "500", 0, 100000, 0,
         "每日最多调用次数（0 为不限）", false},
        {"AI", "instructions", Type::Text, &Settings::aiInstructions,
         "你是本店的客服，语气亲切简短，只依据店铺资料回答，不确定时请转人工。",
         "你是本店的客服，语气亲切简短，只依据店铺资料回答，不确定时请转人工。", 0, 0, 0,
         "店铺说明", false},
        {"HANDOFF", "words", Type::Text, &Settings::handOffWords, "投诉,人工,退款,差评",
         "投诉,人工,退款,差评", 0, 0, 0, "转人工关键词", false},
        {"HANDOFF", "unansweredInRow", Type::Integer, &Settings::handOffUnansweredInRow, "3", "3",
         0, 20, 0, "连续未能解答几条后转人工（0 为不转）", false},
        {"HANDOFF", "text", Type::Text, &Settings::handOffText, "亲，已为您转接人工客服，请稍等~",
         "亲，已为您转接人工客服，请稍等~", 0, 0, 0, "转人工时发送", false},
        {"HANDOFF", "transfer", Type::Boolean, &Settings::handOffTransfer, "0", "0", 0, 1, 0,
         "转人工时转移会话", false},
        {"GUARD", "sensitiveWords", Type::Text, &Settings::extraSensitiveWords, "", "", 0, 0, 0,
         "自定义敏感词", false},
    };
    return rows;
}

// Fills in the range offered to the merchant, not the wider one taken from the file. A text with
// %1 needs %2 as well, because both numbers are passed to arg once %1 is found. For edCounter, "%1
// - %2" becomes "4 - 300".
QString withRange(const char* text, const SettingKey& key) {
    QString s = QString::fromUtf8(text);
    if (s.contains(QLatin1String("%1")))
        s = s.arg(key.minimum).arg(key.maximum);
    return s;
}

} // namespace

QString SettingKey::labelText() const {
    return withRange(label, *this);
}

QString SettingKey::refusalText() const {
    // An empty string, not a null pointer, marks a key without a message of its own.
    if (*refusal)
        return withRange(refusal, *this);
    // labelText has already filled the label's own %1 and %2, which keeps the later arg calls from
    // putting the range into the caption. For AI/timeoutSeconds the caption first becomes "AI 超时（1
    // - 120 秒）", and the range then goes to this message's %2 and %3.
    return QStringLiteral("“%1”请填写 %2 - %3 之间的整数！")
        .arg(labelText())
        .arg(minimum)
        .arg(maximum);
}

QString fillAllRefusal() {
    return QStringLiteral("请填写全部选项！");
}

const QVector<SettingKey>& settingsSchema() {
    return schema();
}

// Searches in table order, ignoring case. A bare "enabled" gives the KNOWLEDGE row, which stands
// before the AI one, so code that means a certain row should pass its qualifiedName().
const SettingKey* settingKey(const QString& key) {
    // "SECTION/key" names a key whose name another section uses too ("AI/enabled").
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    for (const SettingKey& k : schema()) {
        if (slash >= 0 && k.sectionName().compare(key.left(slash), Qt::CaseInsensitive) != 0)
            continue;
        // Without a slash the index is -1, so mid(0) compares the whole text; for "AI/enabled" it
        // is 2 and mid(3) leaves "enabled".
        if (k.keyName().compare(key.mid(slash + 1), Qt::CaseInsensitive) == 0)
            return &k;
    }
    return nullptr;
}

QString settingText(const Settings& settings, const SettingKey& key) {
    // The lambda is compiled once per member type, so the branches need if constexpr: with a plain
    // if, returning the value as a QString would have to compile for numbers too. decay_t strips
    // the const reference so that T matches the bare type.
    return std::visit(
        [&](auto member) -> QString {
            const auto& value = settings.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, QString>)
                return value;
            else if constexpr (std::is_same_v<T, qint32>)
                return QString::number(value);
            else
                return value ? QStringLiteral("1") : QStringLiteral("0");
        },
        key.member);
}

// Applies the file range through accepts, not the dialog's: for edCounter "2" is stored, while "0"
// and "301" give false and leave the member alone. SettingsStore::set and replaceAll run check
// first to hold a merchant to the offered range.
bool setSettingText(Settings& settings, const SettingKey& key, const QString& text) {
    return std::visit(
        [&](auto member) -> bool {
            auto& value = settings.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, QString>) {
                value = text;
                return true;
            } else {
                const std::optional<qint32> number = ProfileFile::toInt(text);
                if (!number)
                    return false;
                if constexpr (std::is_same_v<T, qint32>) {
                    if (!key.accepts(*number))
                        return false;
                    value = *number;
                } else {
                    // The row's range plays no part for a Boolean: "7" turns it on, and
                    // settingText then gives it back as "1".
                    value = *number != 0; // any integer: 0 is off, others on
                }
                return true;
            }
        },
        key.member);
}

// Called from the Settings constructor. This does not recurse, because the table holds pointers to
// members and its rows contain no Settings object.
void applyProgramDefaults(Settings& settings) {
    for (const SettingKey& key : schema())
        setSettingText(settings, key, key.programDefaultText());
}

} // namespace kelvarin
