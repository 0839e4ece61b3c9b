// The knowledge base on the sample shop's questions: how often the right entry answers, how
// often a question the shop has no answer for gets one anyway, at several thresholds; the same
// for every evaluation shop, and for small shops drawn from their entries; then the time of
// one lookup in a base of 10,000 entries. Prints figures; asserts nothing.

#include "knowledge_eval.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

using namespace kelvarin;

namespace {

// Words of a home-textile shop's questions; entries are made of random runs of them.
const QStringList kWords = {
    "床单",   "被套",   "枕套", "枕芯",   "夏凉被", "四件套", "床笠", "毛毯", "蚕丝被", "羽绒被",
    "颜色",   "尺寸",   "材质", "价格",   "快递",   "发货",   "退货", "换货", "发票",   "优惠",
    "纯棉",   "天丝",   "磨毛", "水洗",   "印花",   "刺绣",   "加厚", "单人", "双人",   "儿童",
    "多久",   "怎么",   "可以", "能不能", "是不是", "有没有", "哪里", "什么", "几个",   "多少",
    "冬天",   "夏天",   "宿舍", "酒店",   "婚庆",   "送礼",   "包装", "保修", "清洗",   "晾晒",
    "起球",   "掉色",   "缩水", "异味",   "破洞",   "线头",   "褶皱", "静电", "透气",   "保暖",
    "红色",   "灰色",   "蓝色", "粉色",   "白色",   "条纹",   "格子", "卡通", "纯色",   "碎花",
    "一米五", "一米八", "两米", "一米二", "定做",   "现货",   "预售", "库存", "批发",   "团购"};

KnowledgeEntry randomEntry(QRandomGenerator& rng, int n) {
    KnowledgeEntry e;
    for (int q = 0; q < 3; ++q) {
        QString text;
        const int words = 2 + rng.bounded(3);
        for (int w = 0; w < words; ++w)
            text += kWords[rng.bounded(kWords.size())];
        e.questions << text;
    }
    e.answer = QStringLiteral("第 %1 条的答案").arg(n);
    if (rng.bounded(4) == 0)
        e.goodsIds << QString::number(2000 + rng.bounded(500));
    return e;
}

void printQuality(KnowledgeStore& store, const QHash<QString, qint64>& ids,
                  const QVector<test::EvalQuestion>& questions) {
    std::printf("threshold  right-on-answerable  wrong-on-answerable  answered-unanswerable\n");
    for (double t : {0.30, 0.35, 0.40, 0.42, 0.44, 0.45, 0.46, 0.48, 0.50, 0.52, 0.53, 0.54, 0.55,
                     0.56, 0.58, 0.60, 0.65}) {
        store.setThreshold(t);
        const test::EvalResult r = test::evaluate(store, ids, questions);
        std::printf("%9.2f  %6.1f %% (%d/%d)     %6.1f %% (%d)        %6.1f %% (%d/%d)%s\n", t,
                    100 * r.rightRate(), r.answeredRight, r.answerable,
                    100.0 * r.answeredWrong / r.answerable, r.answeredWrong,
                    100 * r.wrongOnUnanswerableRate(), r.unanswerableAnswered, r.unanswerable,
                    qFuzzyCompare(t, KnowledgeStore::kDefaultThreshold) ? "   <- default" : "");
    }
    store.setThreshold(KnowledgeStore::kDefaultThreshold);
    // KELVARIN_SHOW_MISSES=0.45 lists the misses at that threshold; set alone, at the default.
    if (qEnvironmentVariableIsSet("KELVARIN_SHOW_MISSES")) {
        const double shownAt = qEnvironmentVariable("KELVARIN_SHOW_MISSES").toDouble();
        if (shownAt > 0 && shownAt < 1)
            store.setThreshold(shownAt);
        for (const QString& f : test::evaluate(store, ids, questions).failures)
            std::printf("  miss: %s\n", qPrintable(f));
        store.setThreshold(KnowledgeStore::kDefaultThreshold);
    }
}

// Small shops drawn from the evaluation shops at the default threshold: a few of a shop's
// entries kept, the questions of the entries left out then having no answer in that shop.
// Rarer pieces weigh differently in a base of three entries than in one of fifty.
void printSmallShops(const QStringList& shopDirs, const QTemporaryDir& dir) {
    constexpr int kDraws = 5;
    std::printf(
        "\nSmall shops drawn from the %lld shops above (%d draws each), default threshold\n\n",
        qlonglong(shopDirs.size()), kDraws);
    std::printf("entries  right (wrong) on their questions  answered: questions of entries left "
                "out   unanswerable questions\n");
    for (int kept : {3, 6, 12, 25}) {
        int asked = 0, right = 0, wrong = 0, leftOut = 0, leftOutAnswered = 0, none = 0,
            noneAnswered = 0;
        for (int draw = 0; draw < kDraws; ++draw) {
            for (const QString& shopDir : shopDirs) {
                QTemporaryDir shopCopy(dir.filePath("small-XXXXXX"));
                QFile source(shopDir + "/shop_entries.json");
                if (!shopCopy.isValid() || !source.open(QIODevice::ReadOnly))
                    continue;
                QJsonArray left = QJsonDocument::fromJson(source.readAll()).array();
                QJsonArray chosen;
                QRandomGenerator rng(quint32(draw * 7919 + kept));
                while (chosen.size() < kept && !left.isEmpty())
                    chosen.append(left.takeAt(rng.bounded(int(left.size()))));
                QFile copy(shopCopy.filePath("shop_entries.json"));
                if (!copy.open(QIODevice::WriteOnly))
                    continue;
                copy.write(QJsonDocument(chosen).toJson());
                copy.close();
                KnowledgeStore store(shopCopy.filePath("data.db"));
                if (!store.open())
                    continue;
                const QHash<QString, qint64> ids = test::loadSampleShop(store, shopCopy.path());
                for (const test::EvalQuestion& q : test::loadQuestions(shopDir)) {
                    const std::optional<KnowledgeHit> hit = store.lookup(q.text, q.goodsId);
                    if (q.expectedKey.isEmpty()) {
                        ++none;
                        noneAnswered += hit ? 1 : 0;
                    } else if (!ids.contains(q.expectedKey)) {
                        ++leftOut;
                        leftOutAnswered += hit ? 1 : 0;
                    } else {
                        ++asked;
                        const bool isRight = hit && hit->entry.id == ids.value(q.expectedKey);
                        right += isRight ? 1 : 0;
                        wrong += hit && !isRight ? 1 : 0;
                    }
                }
            }
        }
        std::printf("%7d  %6.1f %% (%.1f %%) of %5d                 %6.1f %% of %5d"
                    "                        %6.1f %% of %d\n",
                    kept, 100.0 * right / qMax(1, asked), 100.0 * wrong / qMax(1, asked), asked,
                    100.0 * leftOutAnswered / qMax(1, leftOut), leftOut,
                    100.0 * noneAnswered / qMax(1, none), none);
    }
}

double threadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString dataDir = QStringLiteral(KELVARIN_KNOWLEDGE_DATA);
    const QVector<test::EvalQuestion> questions = test::loadQuestions(dataDir);

    QTemporaryDir dir;
    KnowledgeStore store(dir.filePath("data.db"));
    if (Status s = store.open(); !s) {
        std::fprintf(stderr, "%s\n", qPrintable(s.error()));
        return 1;
    }
    const QHash<QString, qint64> ids = test::loadSampleShop(store, dataDir);
    std::printf("Sample shop: %lld entries, %lld questions\n\n", qlonglong(ids.size()),
                qlonglong(questions.size()));
    printQuality(store, ids, questions);
    // Held-out sets, never tuned on: the first in the tuned set's plain style, the second
    // written later in the chatty style of real conversations.
    for (const char* prefix : {"heldout_", "chat_"}) {
        const QVector<test::EvalQuestion> heldOut = test::loadQuestions(dataDir, prefix);
        std::printf("\nHeld-out questions \"%s\" (never tuned on): %lld\n\n", prefix,
                    qlonglong(heldOut.size()));
        printQuality(store, ids, heldOut);
    }
    for (const QString& shopDir : test::otherShops(dataDir)) {
        KnowledgeStore shop(dir.filePath(QFileInfo(shopDir).fileName() + ".db"));
        if (Status s = shop.open(); !s) {
            std::fprintf(stderr, "%s\n", qPrintable(s.error()));
            return 1;
        }
        const QHash<QString, qint64> shopIds = test::loadSampleShop(shop, shopDir);
        const QVector<test::EvalQuestion> shopQuestions = test::loadQuestions(shopDir);
        std::printf("\nShop \"%s\": %lld entries, %lld questions\n\n",
                    qPrintable(QFileInfo(shopDir).fileName()), qlonglong(shopIds.size()),
                    qlonglong(shopQuestions.size()));
        printQuality(shop, shopIds, shopQuestions);
    }
    printSmallShops(QStringList{dataDir} + test::otherShops(dataDir), dir);

    // The time of the same questions once the base also holds 10,000 entries.
    QRandomGenerator rng(20240523);
    QVector<KnowledgeEntry> bulk;
    for (int i = 0; i < (qEnvironmentVariableIsSet("KELVARIN_BULK")
                             ? qEnvironmentVariableIntValue("KELVARIN_BULK")
                             : 10000) -
                            ids.size();
         ++i)
        bulk.append(randomEntry(rng, i));
    QElapsedTimer importTimer;
    importTimer.start();
    if (Status s = store.importEntries(bulk, false); !s) {
        std::fprintf(stderr, "%s\n", qPrintable(s.error()));
        return 1;
    }
    std::printf("\nImported %lld entries in %lld ms; base now %d entries\n", qlonglong(bulk.size()),
                qlonglong(importTimer.elapsed()), store.count());

    QElapsedTimer loadTimer;
    loadTimer.start();
    store.lookup(questions.first().text, questions.first().goodsId); // the index is read once
    std::printf("Index of %d entries read (phrasings, frequencies, intents) in %lld ms\n",
                store.count(), qlonglong(loadTimer.elapsed()));
    // A merchant's edit reads the index again: the intents of unchanged entries are kept.
    store.addEntry(randomEntry(rng, int(bulk.size())));
    loadTimer.restart();
    store.lookup(questions.first().text, questions.first().goodsId);
    std::printf("Read again after one more entry in %lld ms\n", qlonglong(loadTimer.elapsed()));
    // Wall time and this thread's processor time: on a shared machine the wall time also holds
    // the waits for a core.
    QVector<double> micros, cpuMicros;
    for (int round = 0; round < 3; ++round) {
        for (const test::EvalQuestion& q : questions) {
            QElapsedTimer t;
            const double cpuBefore = threadCpuMicros();
            t.start();
            store.lookup(q.text, q.goodsId);
            micros.append(t.nsecsElapsed() / 1000.0);
            cpuMicros.append(threadCpuMicros() - cpuBefore);
        }
    }
    for (auto [name, values] : {std::pair{"wall", &micros}, std::pair{"cpu", &cpuMicros}}) {
        std::sort(values->begin(), values->end());
        auto at = [&](double p) {
            return (*values)[qMin(values->size() - 1, qsizetype(p * values->size()))];
        };
        std::printf("\nLookup at 10,000 entries, %s time (%lld lookups): median %.2f ms, p95 "
                    "%.2f ms, max %.2f ms (goal <= 5 ms)",
                    name, qlonglong(values->size()), at(0.5) / 1000, at(0.95) / 1000,
                    values->last() / 1000);
    }
    std::printf("\n");
    return 0;
}
