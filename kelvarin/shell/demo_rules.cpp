/*
 * Fills an empty rule store with sample rules and creates a second shop's folder and config. The
 * two seeders are independent, joined by kDemoSecondShop: it is both the shop set on the second
 * group of rules and the name of the folder. Each one backs off when it finds existing data, so
 * repeated runs do not pile up.
 */
#include "demo_rules.h"

#include "profile_file.h"
#include "rule_store.h"
#include "shop_directory.h"

#include <QDir>

namespace kelvarin {

namespace {

struct DemoRule {
    const char16_t* type;
    const char16_t* key;
    const char16_t* reply;
    const char16_t* emoji;
    const char16_t* action;
    int sort;
};

// The \\n in the courier reply is stored as a backslash and an n, not as a line break.
const DemoRule kDemoRules[] = {
    {u"精准", u"在吗#在吗？", u"在的亲，有什么可以帮您？", u"", u"", 200},
    {u"包含", u"发货", u"亲，下单后48小时内发货哦~", u"", u"", 100},
    {u"包含", u"包邮", u"亲，全国包邮（偏远地区除外）", u"", u"", 100},
    {u"包含", u"优惠#便宜", u"亲，店铺首页可以领优惠券哦~", u"", u"", 100},
    {u"包含", u"快递#几天", u"默认发中通快递，一般3-5天送到\\n偏远地区会慢一点哦", u"", u"", 90},
    {u"包含", u"尺码", u"身高165体重100斤建议选M码~", u"", u"", 100},
    {u"包含", u"掉色#质量", u"", u"0", u"", 100},
    {u"包含", u"退货", u"亲，马上为您转接售后客服", u"", u"转移", 100},
    {u"包含", u"发票", u"可以开发票的，下单后留言发票抬头即可", u"", u"收藏", 100},
};

// The second demo shop's own rules.
const DemoRule kSecondShopRules[] = {
    {u"包含", u"新果#甜不甜", u"亲，都是今年现摘的新果，脆甜多汁~", u"", u"", 150},
    {u"包含", u"坏果", u"坏果拍照联系客服，坏一个赔一个哦", u"", u"", 150},
    {u"包含", u"多少个#多久", u"一箱约20个，下单后2-3天送到~", u"", u"", 150},
};

void addRules(RuleStore& rules, const DemoRule* begin, const DemoRule* end, const QString& shop) {
    for (const DemoRule* r = begin; r != end; ++r) {
        Rule rule;
        rule.matchType = QString::fromUtf16(r->type);
        rule.keywords = QString::fromUtf16(r->key);
        rule.replyText = QString::fromUtf16(r->reply);
        rule.emojiIndex = QString::fromUtf16(r->emoji);
        rule.action = QString::fromUtf16(r->action);
        rule.priority = r->sort;
        rule.shop = shop;
        rules.addRule(rule);
    }
}

} // namespace

void seedDemoRules(RuleStore& rules) {
    // One existing rule is enough to skip both groups: the first run adds 9 + 3 rules, the next
    // finds them and adds none.
    if (!rules.isOpen() || rules.count() > 0)
        return;
    addRules(rules, std::begin(kDemoRules), std::end(kDemoRules), QString());
    addRules(rules, std::begin(kSecondShopRules), std::end(kSecondShopRules),
             QString::fromLatin1(kDemoSecondShop));
}

const char* const kDemoSecondShop = "demo2";

void seedDemoSecondShop(const QString& topFolder) {
    const QDir top(topFolder);
    // Even an empty shops folder counts as existing.
    if (top.exists(ShopDirectory::kShopsFolder))
        return; // the merchant's own arrangement of shops stays as it is
    const QString folder =
        ShopDirectory::kShopsFolder + QLatin1Char('/') + QString::fromLatin1(kDemoSecondShop);
    // Creates the shops folder and the shop's own folder in one go; the config is written only
    // once its folder is there.
    if (!top.mkpath(folder))
        return;
    ProfileFile config(top.filePath(folder + QStringLiteral("/config.ini")));
    config.writeString(QStringLiteral("SHOP"), QStringLiteral("name"), QStringLiteral("鲜果二店"));
    config.writeString(QStringLiteral("SHOP"), QStringLiteral("color"), QStringLiteral("#e53935"));
    config.save();
}

} // namespace kelvarin
