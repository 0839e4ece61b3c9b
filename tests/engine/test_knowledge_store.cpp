/*
 * Exercises the knowledge base of questions and answers, from the normalizing of a buyer's words
 * up to the quality of the answers on whole shops. Most tests open a KnowledgeStore on a database
 * in a temporary folder, add entries, and compare what lookup sends with the answer or entry id
 * they expect. Others call KnowledgeText or BuyerIntents directly, so that a fault in normalizing
 * or in intents shows up without the scoring on top. The last tests load shops from the data
 * folder and hold the counts from test::evaluate to fixed limits.
 */
#include "buyer_intents.h"
#include "knowledge_eval.h"
#include "knowledge_store.h"
#include "knowledge_text.h"
#include "rule_store.h"

#include "make_rule.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;

namespace {

// Builds an entry that is not stored yet. Without goods it applies to the whole shop, and a null
// date means it does not expire. The stage is fixed here, so a test about stages or pictures sets
// those fields afterwards.
KnowledgeEntry makeEntry(const QStringList& questions, const QString& answer,
                         const QStringList& goods = {}, const QDate& validUntil = QDate()) {
    KnowledgeEntry e;
    e.questions = questions;
    e.answer = answer;
    e.goodsIds = goods;
    e.validUntil = validUntil;
    e.stage = QStringLiteral("售前");
    return e;
}

// Passed to lookups as the current day, so the expiry tests give the same result whenever they
// run.
const QDate kToday(2024, 6, 1);

// The synonym groups the first release seeded a library with.
QStringList earlierBuiltInGroups() {
    // Written row by row into knowledge_synonyms by earlierLibraryIsIndexedAnew, which expects the
    // store to swap exactly this list for the current groups. The first two rows alone must
    // instead be kept as the merchant's own, so do not bring this list up to date with the
    // built-in groups.
    return {"运费/邮费/快递费/包邮/免邮/免运费/邮资",
            "掉色/褪色/退色/串色/染色",
            "发票/开票/票据/专票/普票",
            "多久/几天/多长时间/多少天/什么时候/啥时候/何时",
            "发货/出货/寄出/发出/寄货",
            "快递/物流/邮寄",
            "退货/退换/换货/退掉/退回",
            "尺码/码数/尺寸/大小",
            "优惠/便宜/折扣/优惠券/减价/打折",
            "质量/品质/质地",
            "正品/正版/假货",
            "保修/质保/售后保障",
            "可以/能不能/能否/可不可以/行不行",
            "怎么/如何/咋/怎样",
            "多少钱/价格/价钱/什么价",
            "现货/有货/库存/缺货",
            "顺丰/顺风",
            "洗/清洗/水洗/洗涤",
            "缩水/变小/缩小",
            "材质/面料/布料/成分/材料",
            "偏远/新疆/西藏/青海/内蒙",
            "机洗/洗衣机",
            "熨烫/熨斗/熨",
            "孩子/宝宝/婴儿/小孩/儿童/婴幼儿",
            "异味/味道/气味/怪味",
            "图片/照片/图",
            "破损/破洞/坏了/损坏",
            "取消/不要了/不想要",
            "被套/被罩",
            "收到/送到/到货"};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The tests declare the temporary folder before the store, so the store is
// destroyed first and the folder is removed only after it.
class KnowledgeStoreTest : public QObject {
    Q_OBJECT

private slots:
    // Rules and knowledge live in one database file. The test opens that file with one store after
    // the other and checks that neither disturbs what the other wrote.
    void existingLibraryKeepsItsRulesAndGainsTheTables() {
        QTemporaryDir dir;
        const QString path = dir.filePath("data.db");
        {
            // The inner scope destroys this store before KnowledgeStore opens the file, so the
            // knowledge tables are added to a library that already exists and holds a rule.
            RuleStore rules(path);
            QVERIFY(rules.open());
            QVERIFY(rules.addRule(test::makeRule("包含", "价格", "十元", 5)) > 0);
        }
        {
            KnowledgeStore store(path);
            const Status s = store.open();
            QVERIFY2(s.ok(), qPrintable(s.error()));
            QVERIFY(store.addEntry(makeEntry({"能开发票吗"}, "可以开电子发票")).ok());
        }
        // Reads the rules back after the knowledge tables were added. The count catches a lost or
        // doubled rule, the reply text a damaged one.
        RuleStore rules(path);
        QVERIFY(rules.open());
        QCOMPARE(rules.rules().size(), 1);
        QCOMPARE(rules.dictionary().fields("价格").replyText, QStringLiteral("十元"));
        // Opened again: entries and the merchant's synonym edits are kept, not seeded anew.
        KnowledgeStore again(path);
        QVERIFY(again.open().ok());
        QCOMPARE(again.count(), 1);
        // Replaces the whole list with a single group. The third store must read back exactly this
        // one; if opening seeded the built-in groups again, the comparison below would fail.
        QVERIFY(again.setSynonymGroups({"发票/票"}).ok());
        KnowledgeStore third(path);
        QVERIFY(third.open().ok());
        QCOMPARE(third.synonymGroups(), QStringList{"发票/票"});
    }

    void storedEntryReadsBackWhole() {
        QTemporaryDir dir;
        KnowledgeStore store(dir.filePath("data.db"));
        QVERIFY(store.open().ok());
        // The input is untidy on purpose: spaces around a phrasing, an empty phrasing, a space
        // before a goods id and a line break inside the answer.
        KnowledgeEntry e = makeEntry({" 多久发货 ", "", "什么时候发"}, "48小时内发货\n周日不发",
                                     {"1001", " 1002"}, QDate(2024, 12, 31));
        e.picture = "ship.jpg";
        e.stage = "售中";
        const Result<qint64> id = store.addEntry(e);
        QVERIFY(id.ok());
        const std::optional<KnowledgeEntry> back = store.entry(id.value());
        QVERIFY(back);
        // Phrasings come back trimmed and without the empty one, so three given become two stored,
        // in the order given.
        QCOMPARE(back->questions, (QStringList{"多久发货", "什么时候发"}));
        // Unlike the phrasings, the answer is compared with the text as given, so its line break
        // has to survive.
        QCOMPARE(back->answer, e.answer);
        QCOMPARE(back->picture, e.picture);
        QCOMPARE(back->goodsIds, (QStringList{"1001", "1002"}));
        QCOMPARE(back->stage, QStringLiteral("售中"));
        QCOMPARE(back->validUntil, QDate(2024, 12, 31));
    }

    void entriesThatCannotBeStored_data() {
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stage");
        // The exact message the store must return, not just a refusal. A change of wording in the
        // store has to be made here too.
        QTest::addColumn<QString>("problem");
        QTest::newRow("no question") << QStringList{" ", ""} << "答"
                                     << ""
                                     << "请至少填写一种问法";
        // These phrasings are not blank, so they pass the check of the row above, but nothing is
        // left of them to match on.
        QTest::newRow("greeting only") << QStringList{"在吗？", "你好"} << "答"
                                       << ""
                                       << "问法只有问候语或标点，无法匹配买家的问题";
        QTest::newRow("no answer") << QStringList{"包邮吗"} << "  "
                                   << ""
                                   << "请填写答案";
        // The stage is checked as a whole word: 售前咨询 starts with the valid 售前 and is refused all
        // the same.
        QTest::newRow("unknown stage") << QStringList{"包邮吗"} << "包邮"
                                       << "售前咨询"
                                       << "阶段只能是 售前、售中 或 售后";
    }
    void entriesThatCannotBeStored() {
        QFETCH(QStringList, questions);
        QFETCH(QString, answer);
        QFETCH(QString, stage);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        KnowledgeStore store(dir.filePath("data.db"));
        QVERIFY(store.open().ok());
        KnowledgeEntry e = makeEntry(questions, answer);
        // Overrides the stage makeEntry set, also with the empty text of the first three rows.
        e.stage = stage;
        const Result<qint64> id = store.addEntry(e);
        QVERIFY(!id.ok());
        QCOMPARE(id.error(), problem);
        QCOMPARE(store.count(), 0);
        // An import holding such an entry stores nothing at all.
        QVERIFY(!store.importEntries({makeEntry({"包邮吗"}, "包邮"), e}, false).ok());
        // The first entry of the import was valid, so a count of 0 shows it was not left behind
        // when the second was refused.
        QCOMPARE(store.count(), 0);
    }

    // Chinese two-character words are found although the index is of trigrams.
    void buyerWordingFindsTheEntry_data() {
        QTest::addColumn<QString>("question");
        // The answer of the entry that must win; empty means that lookup must return nothing.
        QTest::addColumn<QString>("expected");
        QTest::newRow("synonym 褪色->掉色") << "这个床单会不会褪色呀？"
                                            << "不掉色";
        QTest::newRow("synonym 开票->发票") << "可以开票吗"
                                            << "可以开电子发票";
        QTest::newRow("synonym 邮费->运费") << "要付邮费不"
                                            << "全国包邮";
        // Full-width letters with spaces between them have to meet the phrasing pdf发票, which is
        // written in plain lower case.
        QTest::newRow("full-width and spaces") << "Ｐ Ｄ Ｆ发票"
                                               << "可以开电子发票";
        QTest::newRow("unrelated") << "你们有实体店吗"
                                   << "";
        QTest::newRow("greeting") << "在吗"
                                  << "";
        // 能 is rarer in this base than 多久 and 发货 and is shared with the invoice entry
        // alone: the entry holding the buyer's words must still be weighed.
        QTest::newRow("a rarer character elsewhere") << "请问多久能发货呀"
                                                     << "48小时内发货";
    }
    void buyerWordingFindsTheEntry() {
        QFETCH(QString, question);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        KnowledgeStore store(dir.filePath("data.db"));
        QVERIFY(store.open().ok());
        // All rows are asked against the same four entries, so a wrong answer can win as well as
        // none.
        QVERIFY(store.addEntry(makeEntry({"会掉色吗", "掉不掉色"}, "不掉色")).ok());
        QVERIFY(store.addEntry(makeEntry({"能开发票吗", "pdf发票"}, "可以开电子发票")).ok());
        QVERIFY(store.addEntry(makeEntry({"包邮吗", "运费多少"}, "全国包邮")).ok());
        QVERIFY(store.addEntry(makeEntry({"多久发货", "什么时候发货"}, "48小时内发货")).ok());
        const std::optional<KnowledgeHit> hit = store.lookup(question);
        // A missing hit becomes an empty string, which lets one comparison cover both the rows
        // with an answer and those without.
        QCOMPARE(hit ? hit->entry.answer : QString(), expected);
        if (hit) {
            // A hit sent to a buyer scores at least the threshold and at most 1.0, both ends
            // included.
            QVERIFY(hit->score >= store.threshold() && hit->score <= 1.0);
            QVERIFY(!hit->matchedQuestion.isEmpty());
        }
    }

    // Two entries with other answers nearly as close: none is sent, though both are ranked.
    void anAmbiguousQuestionIsNotAnswered() {
        QTemporaryDir dir;
        KnowledgeStore store(dir.filePath("data.db"));
        QVERIFY(store.open().ok());
        QVERIFY(store.addEntry(makeEntry({"枕套多大"}, "48×74厘米")).ok());
        QVERIFY(store.addEntry(makeEntry({"被套多大"}, "200×230厘米")).ok());
        // 套多大 is the shared tail of both phrasings and says nothing of which cover is meant. The
        // rank check below shows that both entries were found, so it is the doubt between them
        // that holds the answer back.
        QVERIFY(!store.lookup("套多大"));
        QCOMPARE(store.rank("套多大").size(), 2);
        // One more character, 被, settles the doubt: the question now equals one phrasing in full.
        QCOMPARE(store.lookup("被套多大")->entry.answer, QStringLiteral("200×230厘米"));
        // The same answer twice is no doubt, however near the two come.
        store.setThreshold(0.3);
        // Together with 被套 there are now three entries with this answer. The question below names
        // two of them, 床笠 and 床单, and each phrasing covers only a part of it.
        QVERIFY(store.addEntry(makeEntry({"床笠多大"}, "200×230厘米")).ok());
        QVERIFY(store.addEntry(makeEntry({"床单多大"}, "200×230厘米")).ok());
        QCOMPARE(store.lookup("床笠床单多大") ? store.lookup("床笠床单多大")->entry.answer
                                              : QString(),
                 QStringLiteral("200×230厘米"));
    }

    // Two wordings of one question come to the same form; different questions do not.
    void wordingsMeet_data() {
        QTest::addColumn<QString>("buyer");
        QTest::addColumn<QString>("phrasing");
        // True rows are wordings that must become one form. False rows guard against a rule that
        // reaches too far, so a new normalizing rule should come with a row of each kind.
        QTest::addColumn<bool>("same");
        QTest::newRow("numerals before a measure") << "两米的床"
                                                   << "2米的床" << true;
        // Needs two steps to agree: the numerals become digits, and the figure after 米 becomes
        // tenths, so 一米八 ends as 1.8米.
        QTest::newRow("metres and a tenth") << "一米八的床"
                                            << "1.8米的床" << true;
        QTest::newRow("metres written short") << "1米8的床"
                                              << "1.8米的床" << true;
        QTest::newRow("counted goods") << "买十套"
                                       << "买10套" << true;
        // 一 is a numeral only before a measure. In 一起, "together", it is part of the word, and
        // turning it into 1 would change the meaning.
        QTest::newRow("一 in a word stays") << "一起发"
                                            << "1起发" << false;
        QTest::newRow("closing 不 asks") << "包邮不"
                                         << "包邮吗" << true;
        QTest::newRow("closing 没有 asks") << "发货了没有"
                                           << "发货了吗" << true;
        QTest::newRow("full-width and particles") << "包邮吗？？亲"
                                                  << "包邮" << true;
        QTest::newRow("forms of address") << "老板，美女，包邮吗"
                                          << "包邮" << true;
        // The earlier groups listed 专票 beside 发票, and 换货 beside 退货 as in the next row. Merging
        // either pair again would send the answer for one to buyers asking about the other.
        QTest::newRow("VAT invoice is its own word") << "能开专票吗"
                                                     << "能开发票吗" << false;
        QTest::newRow("exchange is not return") << "可以换货吗"
                                                << "可以退货吗" << false;
        QTest::newRow("shop words: damaged") << "收到是坏的"
                                             << "收到是破损" << true;
        QTest::newRow("shop words: something missing") << "包裹少东西"
                                                       << "包裹少发" << true;
        // A city in the question is dropped, since an entry seldom names it. The next rows show
        // the limits: after 寄到 the sending stays, and remote or overseas places are kept.
        QTest::newRow("where the buyer lives") << "成都要几天"
                                               << "要几天" << true;
        QTest::newRow("where the goods go") << "寄到成都要几天"
                                            << "送到要几天" << true;
        // 拉萨 is not dropped as 成都 is; it comes to the same form as 新疆, so a question about remote
        // regions keeps its point.
        QTest::newRow("a remote region is asked about") << "拉萨能发货吗"
                                                        << "新疆能发货吗" << true;
        // If 香港 were dropped like a city, the buyer would get the answer to whether the shop
        // delivers at all.
        QTest::newRow("beyond the mainland is asked about") << "能寄到香港吗"
                                                            << "能寄到吗" << false;
        // From here on single characters are widened to a full word: 发 to 发货, 退 to 退货 or 退款, 到 to
        // 收到. The rows whose names end in "stays" are the counterpart, where the character belongs
        // to another word or has its own object.
        QTest::newRow("a lone 发 is sending") << "怎么还没发"
                                              << "怎么还没发货" << true;
        QTest::newRow("a lone 退 is returning") << "穿了一次能退吗"
                                                << "穿了一次能退货吗" << true;
        // The same character takes another meaning from what stands before it: after 钱 it is the
        // money that comes back, not the goods.
        QTest::newRow("退 after money is a refund") << "钱什么时候退"
                                                    << "钱什么时候退款" << true;
        QTest::newRow("a lone 到 is arriving") << "几天能到"
                                               << "几天能收到" << true;
        QTest::newRow("发 inside a word stays") << "充电宝发热"
                                                << "充电宝发货" << false;
        QTest::newRow("退 inside a word stays") << "能退差价吗"
                                                << "能退货差价吗" << false;
        QTest::newRow("换 before an address stays") << "能换地址吗"
                                                    << "能换货地址吗" << false;
        QTest::newRow("when the buyer ordered") << "下单后多久到"
                                                << "多久到" << true;
        QTest::newRow("what is asked of the goods") << "床单会不会掉色"
                                                    << "床单 会掉色" << true;
    }
    void wordingsMeet() {
        QFETCH(QString, buyer);
        QFETCH(QString, phrasing);
        QFETCH(bool, same);
        // Uses the built-in groups directly, so no database is needed and the result does not
        // depend on scores or the threshold.
        const KnowledgeText text(KnowledgeText::builtInSynonymGroups());
        QCOMPARE(text.normalize(buyer) == text.normalize(phrasing), same);
    }

    // No piece spans punctuation, a dropped word or a synonym's edge: "可以开票" holds no
    // "以发" that "可以发香港吗" could meet.
    void piecesStayInsideWords() {
        // Pieces are cut from the normalized text, so each check runs normalize first and pieces
        // on its result. The second half of the test repeats the matter through lookup.
        const KnowledgeText text(KnowledgeText::builtInSynonymGroups());
        QVERIFY(!KnowledgeText::pieces(text.normalize("可以开票吗")).contains("以发"));
        // 包邮 is in the group of 运费, so after replacement 费 would stand next to the 多 of 多久 if the
        // comma did not part them.
        QVERIFY(!KnowledgeText::pieces(text.normalize("包邮，多久到")).contains("费多"));
        // The reverse case: spaces between single letters do not part them, or pdf would fall into
        // letters and yield no pair.
        QVERIFY(KnowledgeText::pieces(text.normalize("Ｐ Ｄ Ｆ发票")).contains("pd"));
        // A synonym never starts inside a word of the question's frame: "多少件" holds no "少件".
        QVERIFY(!text.normalize("卖了多少件").contains(text.normalize("少件")));
        // Makes sure the check before it does not pass merely because 少件 is unknown: as a word of
        // its own, 缺件 must come to the same form.
        QVERIFY(text.normalize("缺件怎么办").contains(text.normalize("少件")));
        // "发到付" pays the carriage on arrival: its 到 is not the goods arriving.
        for (const char* asked : {"可以发到付吗", "能寄到付吗"})
            QVERIFY2(KnowledgeText::pieces(text.normalize(asked)).contains("到付"), asked);
        QVERIFY(!KnowledgeText::pieces(text.normalize("能寄到吗")).contains("到付"));

        // Now the same traps through the whole store, with entries chosen so that a piece across a
        // word's edge would produce a wrong answer.
        QTemporaryDir dir;
        KnowledgeStore store(dir.filePath("data.db"));
        QVERIFY(store.open().ok());
        QVERIFY(store.addEntry(makeEntry({"能开发票吗", "可以开票吗"}, "可以开电子发票")).ok());
        QVERIFY(
            store.addEntry(makeEntry({"能开专票吗", "增值税专用发票可以吗"}, "专票请联系客服登记"))
                .ok());
        QVERIFY(store.addEntry(makeEntry({"多久发货"}, "48小时内发货")).ok());
        QVERIFY(store.addEntry(makeEntry({"少发了一件", "缺件怎么办"}, "请拍照，我们补发")).ok());
        // 可以 and 发 both occur here, and 可以开票吗 normalizes to text with 可以 next to 发票. Only a piece
        // across that edge would tie the two together.
        QVERIFY(!store.lookup("可以发香港吗"));
        QVERIFY(!store.lookup("这款卖了多少件了"));
        // The counterpart of the line before: here 少 really means that something is missing, so
        // the entry about missing parts has to be found.
        QVERIFY(store.lookup("收到少了一件"));
        // An invoice and a VAT invoice are told apart, both ways.
        for (const auto& [asked, answer] : {std::pair{"可以开张发票吗", "可以开电子发票"},
                                            {"能开发票吗", "可以开电子发票"},
                                            {"能开增值税专用发票吗", "专票请联系客服登记"}}) {
            const std::optional<KnowledgeHit> hit = store.lookup(asked);
            QVERIFY2(hit, asked);
            // The pairs hold plain C strings, while QCOMPARE wants the same type on both sides, so
            // the answer is converted first.
            QCOMPARE(hit->entry.answer, QString::fromUtf8(answer));
        }
    }

    // A buyer asking whether the shop has a thing it never wrote of gets no answer from an
    // entry that only shares who it is for.
    void aThingTheShopNeverNamedIsNotAnswered() {
        QTemporaryDir dir;
        KnowledgeStore store(dir.filePath("data.db"));
        QVERIFY(store.open().ok());
        QVERIFY(store.addEntry(makeEntry({"小孩能用吗", "孕妇能用吗"}, "宝宝可以放心使用")).ok());
        QVERIFY(store.addEntry(makeEntry({"有床笠吗"}, "床笠款在另一个链接")).ok());
        // Shows that both entries can be found at all; without these two lines the refusals below
        // would prove nothing.
        QVERIFY(store.lookup("孕妇可以用吗"));
        QVERIFY(store.lookup("有没有床笠"));
        // 孕妇 and 有没有 each occur in some entry or its synonyms' sense, but no entry speaks of 睡袋,
        // the thing asked for. The next line asks the same way about 靠垫 with the words in another
        // order.
        QVERIFY(!store.lookup("有没有孕妇睡袋"));
        QVERIFY(!store.lookup("孕妇靠垫有吗"));
    }

    // A library written by an earlier release (phrasings stored in another form, the first
    // built-in synonym groups) is indexed anew when opened; groups the merchant edited stay.
    void earlierLibraryIsIndexedAnew_data() {
        QTest::addColumn<bool>("edited");
        QTest::newRow("built-in groups") << false;
        QTest::newRow("merchant's groups") << true;
    }
    void earlierLibraryIsIndexedAnew() {
        QFETCH(bool, edited);
        QTemporaryDir dir;
        const QString path = dir.filePath("data.db");
        // The first two of the earlier groups. In the edited run they stay in the file as the
        // merchant's list; in the other run they are deleted and the full earlier list is written
        // instead.
        const QStringList firstGroups = {"运费/邮费/快递费/包邮/免邮/免运费/邮资",
                                         "发票/开票/票据/专票/普票"};
        {
            KnowledgeStore store(path);
            QVERIFY(store.open().ok());
            QVERIFY(store.addEntry(makeEntry({"能开发票吗"}, "可以开电子发票")).ok());
            QVERIFY(store.addEntry(makeEntry({"能开专票吗"}, "专票请联系客服登记")).ok());
            QVERIFY(store.setSynonymGroups(firstGroups).ok());
        }
        {
            // As the earlier release left it.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "earlier");
            // Uses a separate named connection, since the tables have to be changed behind the
            // store's back into a state its own methods would not write.
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Gives every stored phrasing the same meaningless form. A lookup can then succeed
            // only if opening the store works the forms out again from the entries.
            QVERIFY(q.exec("update knowledge_search set phrase='旧的形式'"));
            QVERIFY(q.exec("delete from knowledge_meta"));
            if (!edited) {
                QVERIFY(q.exec("delete from knowledge_synonyms"));
                QVERIFY(q.prepare("insert into knowledge_synonyms(words) values(?)"));
                for (const QString& group : earlierBuiltInGroups()) {
                    q.addBindValue(group);
                    QVERIFY(q.exec());
                }
            }
            // Assigning an empty query releases the one still tied to the connection. Qt requires
            // queries to be gone before a connection is closed and removed.
            q = QSqlQuery();
            db.close();
        }
        // Stands outside the block because db, itself a handle on the connection, must be
        // destroyed first; Qt warns that the connection is still in use otherwise.
        QSqlDatabase::removeDatabase("earlier");
        KnowledgeStore store(path);
        QVERIFY(store.open().ok());
        // Exactly one of the two comparisons holds in each run: built-in groups are replaced by
        // the current ones, edited groups stay as they were.
        QCOMPARE(store.synonymGroups() == KnowledgeText::builtInSynonymGroups(), !edited);
        QCOMPARE(store.synonymGroups() == firstGroups, edited);
        // Asked in both runs. With the merchant's groups 发票 and 专票 share a group, and the plain
        // invoice entry still has to win.
        const std::optional<KnowledgeHit> hit = store.lookup("可以开张发票吗");
        QVERIFY(hit);
        QCOMPARE(hit->entry.answer, QStringLiteral("可以开电子发票"));
        // The hit reports the merchant's own phrasing, not its normalized form.
        QCOMPARE(hit->matchedQuestion, QStringLiteral("能开发票吗"));
    }

    // The running program's store sees what another connection (the page, a command) wrote:
    // entries and synonym groups alike.
    void followsChangesMadeElsewhere() {
        QTemporaryDir dir;
        KnowledgeStore answering(dir.filePath("data.db"));
        QVERIFY(answering.open().ok());
        QVERIFY(answering.addEntry(makeEntry({"包邮吗"}, "全国包邮")).ok());
        // Asked before the other store writes, so that this store has already answered from its
        // old contents and must notice the change by itself.
        QVERIFY(!answering.lookup("能开发票吗"));
        KnowledgeStore editing(dir.filePath("data.db"));
        QVERIFY(editing.open().ok());
        QVERIFY(editing.addEntry(makeEntry({"能开发票吗", "发票"}, "可以开电子发票")).ok());
        QVERIFY(answering.lookup("能开发票吗"));
        // Must find nothing yet. The same question succeeds two lines later, so only the new group
        // can be the cause.
        QVERIFY(!answering.lookup("收据"));
        QVERIFY(editing.setSynonymGroups({"发票/收据"}).ok());
        QVERIFY(answering.lookup("收据"));
        QCOMPARE(answering.synonymGroups(), QStringList{"发票/收据"});
    }

    void goodsScopeAndExpiry() {
        QTemporaryDir dir;
        KnowledgeStore store(dir.filePath("data.db"));
        QVERIFY(store.open().ok());
        const qint64 general = store.addEntry(makeEntry({"多久发货"}, "48小时内发货")).value();
        const qint64 custom =
            store.addEntry(makeEntry({"多久发货"}, "定制款7天发货", {"1001", "1002"})).value();
        const qint64 sale =
            store.addEntry(makeEntry({"活动价多少"}, "活动价59元", {}, QDate(2024, 5, 31))).value();
        // Returns the id of the entry that answers, or 0 for none. Two entries share one phrasing,
        // so ids say plainly which one won.
        auto answer = [&](const QString& q, const QString& goods, const QDate& day) {
            const std::optional<KnowledgeHit> hit = store.lookup(q, goods, day);
            return hit ? hit->entry.id : 0;
        };
        // Both entries match the words equally well; the one written for the goods in question
        // takes precedence over the general one.
        QCOMPARE(answer("多久发货", "1002", kToday), custom); // written for this goods
        QCOMPARE(answer("多久发货", "1003", kToday), general);
        QCOMPARE(answer("多久发货", "", kToday), general);            // no goods card: general only
        QCOMPARE(answer("活动价多少", "", QDate(2024, 5, 31)), sale); // its last day
        QCOMPARE(answer("活动价多少", "", kToday), qint64(0));        // expired: never answered
        const Result<QVector<KnowledgeEntry>> expired = store.expiredEntries(kToday);
        QVERIFY(expired.ok());
        QCOMPARE(expired->size(), 1);
        // Only the sale entry is listed: the other two have no end date and so do not expire.
        QCOMPARE(expired->first().id, sale);

        // Changes reach lookups at once.
        QSignalSpy changed(&store, &KnowledgeStore::knowledgeChanged);
        KnowledgeEntry e = *store.entry(custom);
        // Moves the entry from goods 1001 and 1002 to 1003, so the two lookups below must give the
        // opposite of what they gave above.
        e.goodsIds = {"1003"};
        QVERIFY(store.updateEntry(e).ok());
        QCOMPARE(answer("多久发货", "1003", kToday), custom);
        QCOMPARE(answer("多久发货", "1002", kToday), general);
        QVERIFY(store.removeEntry(custom).ok());
        QCOMPARE(answer("多久发货", "1003", kToday), general);
        // One signal for the update and one for the removal. The spy was made after the entries
        // were added, so those are not counted.
        QCOMPARE(changed.count(), 2);
        // An id no entry here has: the update must be refused, not turned into a new entry.
        e.id = 9999;
        QVERIFY(!store.updateEntry(e).ok());
    }

    void synonymsAreEditableAndThresholdTunable() {
        QTemporaryDir dir;
        KnowledgeStore store(dir.filePath("data.db"));
        QVERIFY(store.open().ok());
        QVERIFY(store.synonymGroups().contains("运费/邮费/快递费/包邮/免邮/免运费/邮资"));
        QVERIFY(store.addEntry(makeEntry({"送赠品吗"}, "送一对枕套")).ok());
        QVERIFY(store.addEntry(makeEntry({"包邮吗"}, "全国包邮")).ok());
        QVERIFY(!store.lookup("有礼物吗"));
        // setSynonymGroups replaces the whole list, so a group is added by passing the present
        // ones together with the new one.
        QVERIFY(store.setSynonymGroups(store.synonymGroups() << "赠品/礼物/小礼品").ok());
        const std::optional<KnowledgeHit> hit = store.lookup("有礼物吗");
        QVERIFY(hit);
        QCOMPARE(hit->entry.answer, QStringLiteral("送一对枕套"));
        // Without the shipping group, 邮费 no longer finds 包邮.
        QVERIFY(store.lookup("要邮费吗"));
        // Leaves a single group and drops all others, which is what cuts the tie between 邮费 and
        // 包邮.
        QVERIFY(store.setSynonymGroups({"赠品/礼物"}).ok());
        QVERIFY(!store.lookup("要邮费吗"));
        // Scores do not exceed 1.0, so at 1.01 even the entry's own phrasing is not sent. rank
        // still lists it, because the threshold applies only to lookup.
        store.setThreshold(1.01);
        QVERIFY(!store.lookup("送赠品吗"));
        QVERIFY(!store.rank("送赠品吗").isEmpty());
    }

    void importReplacesOrAppends() {
        QTemporaryDir dir;
        KnowledgeStore store(dir.filePath("data.db"));
        QVERIFY(store.open().ok());
        QVERIFY(store.addEntry(makeEntry({"包邮吗"}, "全国包邮")).ok());
        // With false the entries are added to those present, 1 + 1 = 2. With true, below, the old
        // ones go first, which leaves 1.
        QVERIFY(store.importEntries({makeEntry({"会掉色吗"}, "不掉色")}, false).ok());
        QCOMPARE(store.count(), 2);
        QVERIFY(store.importEntries({makeEntry({"能开发票吗"}, "可以")}, true).ok());
        QCOMPARE(store.count(), 1);
        // The count alone could not tell which entry survived; these two lookups show that the
        // replaced one is gone from the search as well.
        QVERIFY(!store.lookup("包邮吗"));
        QVERIFY(store.lookup("能开发票吗"));
    }

    // The table of intents all shops share: whole, and telling apart what merchants ask.
    void buyerIntentsTellIntentsApart() {
        const BuyerIntents::Table& table = BuyerIntents::builtInTable();
        QVERIFY(table.size() >= 50);
        for (const auto& [name, questions] : table)
            QVERIFY2(questions.size() >= 30, qPrintable(name));
        const KnowledgeText text(KnowledgeText::builtInSynonymGroups());
        const BuyerIntents intents(text);
        // Finds the intent of an entry from all its phrasings taken together. They are normalized
        // first, with the same text object the intents were built from.
        auto intentOf = [&](const QStringList& phrasings) {
            QStringList normalized;
            for (const QString& p : phrasings)
                normalized << text.normalize(p);
            return intents.name(intents.intentOf(normalized).intent);
        };
        QCOMPARE(intentOf({"多久发货", "什么时候发货"}), QStringLiteral("ship_time"));
        QCOMPARE(intentOf({"发货后几天到", "快递要几天"}), QStringLiteral("delivery_time"));
        QCOMPARE(intentOf({"退货运费谁出"}), QStringLiteral("return_fee"));
        QCOMPARE(intentOf({"多久退款到账"}), QStringLiteral("refund_time"));
        // A question of one shop's goods asks none of the shared intents.
        QCOMPARE(intentOf({"模特多高"}), QString());
        // Finds the intent of a single buyer question by taking the best of the ranking. An empty
        // ranking gives an empty name, which fails the comparisons below.
        auto asked = [&](const QString& question) {
            const QVector<AskedIntent> top = intents.rank(text.normalize(question), 1);
            return top.isEmpty() ? QString() : intents.name(top.first().intent);
        };
        QCOMPARE(asked("退货地址发我一下"), QStringLiteral("return_address"));
        QCOMPARE(asked("老板，我刚付完款，今天能给我寄出去不？？"), QStringLiteral("ship_time"));
        QCOMPARE(asked("能货到付款吗"), QStringLiteral("cash_on_delivery"));
    }

    // The shared intents answer a buyer in words no phrasing foresaw, and keep an entry that
    // merely shares words from answering a question of an intent the shop has no entry for.
    void sharedIntentsAnswerAndHoldBack_data() {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer"); // empty: none is sent
        QTest::newRow("return fee in other words") << "退回去的快递费谁承担"
                                                   << "质量问题我们承担运费";
        QTest::newRow("delivery to a city") << "发到广州几天能到"
                                            << "一般3-5天送达";
        QTest::newRow("a discount, colloquially") << "能不能少点"
                                                  << "领券满99减10";
        QTest::newRow("return address, not the return policy") << "退货地址发我一下"
                                                               << "";
        QTest::newRow("cash on delivery, not a refund") << "能货到付款吗"
                                                        << "";
        QTest::newRow("courier of a return, not the shop's") << "退货寄回去用什么快递"
                                                             << "";
        QTest::newRow("where coupons are, not whether") << "优惠券在哪里领"
                                                        << "";
    }
    void sharedIntentsAnswerAndHoldBack() {
        QFETCH(QString, question);
        QFETCH(QString, answer);
        QTemporaryDir dir;
        KnowledgeStore store(dir.filePath("data.db"));
        QVERIFY(store.open().ok());
        // Ten entries with deliberate gaps: nothing on the return address, on cash on delivery or
        // on where to find coupons. The rows with an empty answer ask about such gaps in words
        // that other entries share.
        const QVector<QPair<QStringList, QString>> shop = {
            {{"多久发货", "什么时候发货"}, "48小时内发货"},
            {{"发货后几天到", "快递几天能到"}, "一般3-5天送达"},
            {{"发什么快递", "默认哪家快递"}, "默认中通"},
            {{"包邮吗", "运费多少"}, "全国包邮"},
            {{"退货运费谁出", "退货要运费吗"}, "质量问题我们承担运费"},
            {{"能退货吗", "七天无理由吗"}, "支持七天无理由退货"},
            {{"多久退款", "退款多久到账"}, "退款1-3天到账"},
            {{"能开发票吗"}, "可以开电子发票"},
            {{"有优惠吗", "能便宜点吗"}, "领券满99减10"},
            {{"会掉色吗"}, "正常洗涤不掉色"},
        };
        for (const auto& [questions, reply] : shop)
            QVERIFY(store.addEntry(makeEntry(questions, reply)).ok());
        const std::optional<KnowledgeHit> hit = store.lookup(question);
        QCOMPARE(hit ? hit->entry.answer : QString(), answer);
    }

    // The sample shop answers the questions no keyword foresaw with its own entries.
    void sampleShopAnswersBeyondKeywords_data() {
        QTest::addColumn<QString>("question");
        // The key of the entry in the sample shop's data, not its answer, so the answers can be
        // reworded without touching this test.
        QTest::addColumn<QString>("key");
        QTest::newRow("fading") << "这个床单会不会掉色"
                                << "fading";
        QTest::newRow("invoice") << "能开发票吗"
                                 << "invoice";
        // This row and the next begin with the same 下单后多久; only what follows tells arrival from
        // shipping.
        QTest::newRow("arrival in a city, not the shipping") << "下单后多久到广州"
                                                             << "delivery_days";
        QTest::newRow("shipping, not the arrival") << "下单后多久发货"
                                                   << "shipping_time";
    }
    void sampleShopAnswersBeyondKeywords() {
        QFETCH(QString, question);
        QFETCH(QString, key);
        QTemporaryDir dir;
        KnowledgeStore store(dir.filePath("data.db"));
        QVERIFY(store.open().ok());
        const QHash<QString, qint64> ids =
            test::loadSampleShop(store, QStringLiteral(KELVARIN_KNOWLEDGE_DATA));
        const std::optional<KnowledgeHit> hit = store.lookup(question);
        // Searches the table backwards, from the entry's id to its key. No hit gives an empty
        // string, which matches no row.
        QCOMPARE(hit ? ids.key(hit->entry.id) : QString(), key);
    }

    // Floors under the figures train_knowledge_confidence prints at the default threshold, on
    // the sample shop's questions (the tuning set and two held-out sets) and on the shops of
    // other trades (kitchen and snacks never fitted on); a change to the normalizing, the
    // intents or the scoring that loses quality fails here.
    void shopQuality_data() {
        QTest::addColumn<QString>("shop");
        // Selects a set of questions within one shop's folder; empty takes the main set.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("minimumQuestions");
        // The smallest share of the answerable questions that must be answered rightly; the
        // ceiling beside it is a share of the unanswerable ones.
        QTest::addColumn<double>("rightFloor");
        QTest::addColumn<double>("answeredCeiling"); // of the unanswerable questions
        QTest::newRow("sample, tuning set")
            << QStringLiteral("") << QStringLiteral("") << 300 << 0.78 << 0.03;
        QTest::newRow("sample, held-out set")
            << QStringLiteral("") << QStringLiteral("heldout_") << 90 << 0.72 << 0.05;
        QTest::newRow("sample, held-out chat set")
            << QStringLiteral("") << QStringLiteral("chat_") << 140 << 0.60 << 0.03;
        QTest::newRow("baby goods")
            << QStringLiteral("baby") << QStringLiteral("") << 300 << 0.53 << 0.07;
        QTest::newRow("beauty") << QStringLiteral("beauty") << QStringLiteral("") << 300 << 0.51
                                << 0.09;
        QTest::newRow("clothing") << QStringLiteral("clothing") << QStringLiteral("") << 300 << 0.55
                                  << 0.08;
        QTest::newRow("fruit") << QStringLiteral("fruit") << QStringLiteral("") << 300 << 0.46
                               << 0.07;
        QTest::newRow("phone accessories")
            << QStringLiteral("gadgets") << QStringLiteral("") << 300 << 0.50 << 0.03;
        QTest::newRow("kitchenware")
            << QStringLiteral("kitchen") << QStringLiteral("") << 300 << 0.52 << 0.10;
        QTest::newRow("snacks") << QStringLiteral("snacks") << QStringLiteral("") << 300 << 0.52
                                << 0.04;
    }

    void shopQuality() {
        QFETCH(QString, shop);
        QFETCH(QString, prefix);
        QFETCH(int, minimumQuestions);
        QFETCH(double, rightFloor);
        QFETCH(double, answeredCeiling);
        QTemporaryDir dir;
        KnowledgeStore store(dir.filePath("data.db"));
        QVERIFY(store.open().ok());
        // An empty shop name leaves the data folder itself, where the sample shop lies; any other
        // name leads to a folder below it.
        const QString data = QStringLiteral(KELVARIN_KNOWLEDGE_DATA "/") + shop;
        const QHash<QString, qint64> ids = test::loadSampleShop(store, data);
        const QVector<test::EvalQuestion> questions = test::loadQuestions(data, prefix);
        // Guards the data, not the store: with files missing or cut short, the rates below would
        // say little.
        QVERIFY(ids.size() >= 40);
        QVERIFY(questions.size() >= minimumQuestions);
        const test::EvalResult r = test::evaluate(store, ids, questions);
        // At least three questions in ten must be unanswerable, worked out in whole numbers: of
        // 300 questions, 90 are enough, since 90 × 10 = 300 × 3.
        QVERIFY(r.unanswerable * 10 >= questions.size() * 3);
        // Printed only on failure: the counts come first, then each failure on its own line.
        const QString report =
            QStringLiteral("right %1/%2, wrong %3, unanswerable answered %4/%5\n")
                .arg(r.answeredRight)
                .arg(r.answerable)
                .arg(r.answeredWrong)
                .arg(r.unanswerableAnswered)
                .arg(r.unanswerable) +
            r.failures.join('\n');
        QVERIFY2(r.rightRate() >= rightFloor, qPrintable(report));
        QVERIFY2(r.wrongOnUnanswerableRate() <= answeredCeiling, qPrintable(report));
        // Answering an answerable question wrongly has its own limit, the same for all shops: with
        // 200 such questions, at most 6. The cast is needed because dividing two whole numbers
        // would give 0.
        QVERIFY2(double(r.answeredWrong) / r.answerable <= 0.03, qPrintable(report));
    }

    // All shops of other trades together: the unanswerable questions answered stay within 5 %.
    void otherTradesTogether() {
        const QString data = QStringLiteral(KELVARIN_KNOWLEDGE_DATA);
        // Counts are added up and compared at the end, rather than averaging each shop's rate, so
        // a shop with more questions weighs more.
        int unanswerable = 0, answered = 0, answerable = 0, right = 0;
        for (const QString& shopDir : test::otherShops(data)) {
            QTemporaryDir dir;
            // A new store for each shop, so that one shop's entries cannot answer another's
            // questions.
            KnowledgeStore store(dir.filePath("data.db"));
            QVERIFY(store.open().ok());
            const QHash<QString, qint64> ids = test::loadSampleShop(store, shopDir);
            const test::EvalResult r = test::evaluate(store, ids, test::loadQuestions(shopDir));
            unanswerable += r.unanswerable;
            answered += r.unanswerableAnswered;
            answerable += r.answerable;
            right += r.answeredRight;
        }
        // Without this, finding no shops at all would pass, since 0 satisfies both limits below.
        QVERIFY(unanswerable >= 600);
        // With 600 unanswerable questions at most 30 may be answered. This is stricter than the
        // limits of several single shops, which reach 0.10, so not all of them may use up their
        // own allowance.
        QVERIFY2(answered <= 0.05 * unanswerable, qPrintable(QString::number(answered)));
        QVERIFY2(right >= 0.53 * answerable, qPrintable(QString::number(right)));
    }
};

// Provides a main with an event loop but without a GUI, so the tests run without a display. The
// moc file is included below it because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_GUILESS_MAIN(KnowledgeStoreTest)
#include "test_knowledge_store.moc"
