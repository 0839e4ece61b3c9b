// Fits the knowledge base's confidence model on the evaluation shops' buyer questions and prints
// its weights (for KnowledgeConfidence::builtInWeights), then how the built-in weights and the
// fitted ones do on every shop at the default threshold: the shops fitted on, each shop left out
// of a fit in turn, and the shops never fitted on. Prints figures; asserts nothing.
//
//   train_knowledge_confidence [--terms FILE] [held-out shop ...]   (default: kitchen snacks)
//
// --terms writes every candidate's terms as tab-separated lines (group, question, answerable,
// right, score, exact, question, nearest phrasing, terms), for looking at them elsewhere.

#include "knowledge_eval.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtMath>
#include <cstdio>

using namespace kelvarin;

namespace {

using Terms = std::array<double, KnowledgeConfidence::kTerms>;

struct Candidate {
    bool right = false;
    KnowledgeHit hit;
};

struct Question {
    QString group; // the shop, or the sample shop's question set
    QString text;
    bool answerable = false;
    QVector<Candidate> candidates; // as the index ranks them with the built-in weights
};

// Every question of one shop with its candidates.
QVector<Question> questionsOf(const QString& shopDir, const QString& group, const QString& prefix,
                              const QTemporaryDir& dir) {
    QVector<Question> out;
    KnowledgeStore store(dir.filePath(group + ".db"));
    if (!store.open())
        return out;
    const QHash<QString, qint64> ids = test::loadSampleShop(store, shopDir);
    for (const test::EvalQuestion& q : test::loadQuestions(shopDir, prefix)) {
        Question question{group, q.text, !q.expectedKey.isEmpty(), {}};
        for (const KnowledgeHit& hit :
             store.rank(q.text, q.goodsId, KnowledgeIndex::kCandidates, QDate::currentDate())) {
            const bool right = question.answerable && ids.value(q.expectedKey) == hit.entry.id;
            question.candidates.append({right, hit});
        }
        out.append(question);
    }
    return out;
}

// Logistic regression over the model's terms, on standardized terms, by gradient descent with
// momentum and a light L2 penalty; the weights returned apply to the terms as they are.
KnowledgeConfidence::Weights fit(const QVector<const Question*>& questions) {
    QVector<Terms> x;
    QVector<double> y;
    for (const Question* q : questions) {
        for (const Candidate& c : q->candidates) {
            if (c.hit.evidence.exact)
                continue; // scored 1 whatever the weights
            x.append(KnowledgeConfidence::terms(c.hit.evidence));
            y.append(c.right ? 1 : 0);
        }
    }
    constexpr int n = KnowledgeConfidence::kTerms;
    Terms mean{}, spread{};
    for (const Terms& t : x)
        for (int i = 1; i < n; ++i)
            mean[i] += t[i] / x.size();
    for (const Terms& t : x)
        for (int i = 1; i < n; ++i)
            spread[i] += (t[i] - mean[i]) * (t[i] - mean[i]) / x.size();
    spread[0] = 1;
    for (int i = 1; i < n; ++i)
        spread[i] = qMax(1e-6, qSqrt(spread[i]));
    for (Terms& t : x)
        for (int i = 1; i < n; ++i)
            t[i] = (t[i] - mean[i]) / spread[i];
    Terms w{}, velocity{};
    constexpr double kRate = 0.3, kMomentum = 0.9, kPenalty = 1e-3;
    for (int round = 0; round < 400; ++round) {
        Terms gradient{};
        for (int k = 0; k < x.size(); ++k) {
            double z = 0;
            for (int i = 0; i < n; ++i)
                z += w[i] * x[k][i];
            const double d = 1.0 / (1.0 + qExp(-std::clamp(z, -30.0, 30.0))) - y[k];
            for (int i = 0; i < n; ++i)
                gradient[i] += d * x[k][i];
        }
        for (int i = 0; i < n; ++i) {
            const double g = gradient[i] / x.size() + (i > 0 ? kPenalty * w[i] : 0);
            velocity[i] = kMomentum * velocity[i] + g;
            w[i] -= kRate * velocity[i];
        }
    }
    KnowledgeConfidence::Weights weights{};
    weights[0] = w[0];
    for (int i = 1; i < n; ++i) {
        weights[i] = w[i] / spread[i];
        weights[0] -= w[i] * mean[i] / spread[i];
    }
    return weights;
}

struct Figures {
    int answerable = 0, unanswerable = 0, top = 0, right = 0, wrong = 0, answeredUnanswerable = 0;
};

// The decision of KnowledgeStore::lookup with the given weights: the most likely entry, sent
// when it reaches the threshold and is not ambiguous.
Figures evaluate(const QVector<const Question*>& questions,
                 const KnowledgeConfidence::Weights& weights, double threshold) {
    Figures f;
    for (const Question* q : questions) {
        QVector<Candidate> ranked = q->candidates;
        for (Candidate& c : ranked)
            c.hit.score = KnowledgeConfidence::of(c.hit.evidence, weights);
        std::stable_sort(ranked.begin(), ranked.end(), [](const Candidate& a, const Candidate& b) {
            return a.hit.score > b.hit.score;
        });
        QVector<KnowledgeHit> hits;
        for (const Candidate& c : ranked)
            hits.append(c.hit);
        const bool sent = !ranked.isEmpty() && ranked.first().hit.score >= threshold &&
                          !KnowledgeStore::isAmbiguous(hits);
        if (q->answerable) {
            ++f.answerable;
            f.top += !ranked.isEmpty() && ranked.first().right;
            f.right += sent && ranked.first().right;
            f.wrong += sent && !ranked.first().right;
        } else {
            ++f.unanswerable;
            f.answeredUnanswerable += sent;
        }
    }
    return f;
}

// The weights with the constant moved so that the default threshold is where the questions
// fitted on have no more than kAnsweredUnanswerable of their unanswerable questions answered:
// a threshold saved with an earlier version keeps meaning "as sure as the default".
constexpr double kAnsweredUnanswerable = 0.035;

KnowledgeConfidence::Weights aligned(KnowledgeConfidence::Weights weights,
                                     const QVector<const Question*>& questions) {
    double at = 0.99;
    for (double t = 0.30; t < 0.99; t += 0.005) {
        const Figures f = evaluate(questions, weights, t);
        if (f.answeredUnanswerable <= kAnsweredUnanswerable * f.unanswerable) {
            at = t;
            break;
        }
    }
    auto logit = [](double p) { return qLn(p / (1 - p)); };
    weights[0] += logit(KnowledgeStore::kDefaultThreshold) - logit(at);
    return weights;
}

void print(const char* label, const QString& group, const Figures& f) {
    auto pct = [](int a, int b) { return b ? 100.0 * a / b : 0.0; };
    std::printf("  %-7s %-16s first right %5.1f %%  sent right %5.1f %%  sent wrong %4.1f %%  "
                "unanswerable answered %4.1f %%  (%d + %d)\n",
                label, qPrintable(group), pct(f.top, f.answerable), pct(f.right, f.answerable),
                pct(f.wrong, f.answerable), pct(f.answeredUnanswerable, f.unanswerable),
                f.answerable, f.unanswerable);
}

void writeTerms(const QString& path, const QVector<Question>& questions) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream out(&f);
    for (int i = 0; i < questions.size(); ++i) {
        const Question& q = questions[i];
        for (const Candidate& c : q.candidates) {
            out << q.group << '\t' << i << '\t' << int(q.answerable) << '\t' << int(c.right) << '\t'
                << c.hit.score << '\t' << int(c.hit.evidence.exact) << '\t' << q.text << '\t'
                << c.hit.matchedQuestion;
            for (double t : KnowledgeConfidence::terms(c.hit.evidence))
                out << '\t' << t;
            out << '\n';
        }
        if (q.candidates.isEmpty())
            out << q.group << '\t' << i << '\t' << int(q.answerable) << "\t0\t0\t0\t" << q.text
                << "\t\n";
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList heldOutShops = app.arguments().mid(1);
    QString termsFile;
    if (heldOutShops.size() >= 2 && heldOutShops.first() == QStringLiteral("--terms")) {
        termsFile = heldOutShops.at(1);
        heldOutShops = heldOutShops.mid(2);
    }
    if (heldOutShops.isEmpty())
        heldOutShops = {QStringLiteral("kitchen"), QStringLiteral("snacks")};
    const QString dataDir = QStringLiteral(KELVARIN_KNOWLEDGE_DATA);
    QTemporaryDir dir;

    // The sample shop's tuning set is fitted on; its held-out sets never are.
    QVector<Question> all = questionsOf(dataDir, "sample", QString(), dir);
    all += questionsOf(dataDir, "sample-heldout", "heldout_", dir);
    all += questionsOf(dataDir, "sample-chat", "chat_", dir);
    QStringList groups = {"sample", "sample-heldout", "sample-chat"};
    QSet<QString> heldOut = {"sample-heldout", "sample-chat"};
    for (const QString& shopDir : test::otherShops(dataDir)) {
        const QString name = QFileInfo(shopDir).fileName();
        all += questionsOf(shopDir, name, QString(), dir);
        groups << name;
        if (heldOutShops.contains(name))
            heldOut << name;
    }
    auto questionsIn = [&](auto take) {
        QVector<const Question*> out;
        for (const Question& q : all) {
            if (take(q.group))
                out.append(&q);
        }
        return out;
    };
    const auto fitted = questionsIn([&](const QString& g) { return !heldOut.contains(g); });
    if (!termsFile.isEmpty())
        writeTerms(termsFile, all);
    const double threshold = KnowledgeStore::kDefaultThreshold;
    const KnowledgeConfidence::Weights weights = aligned(fit(fitted), fitted);

    std::printf("Weights, in the order of KnowledgeConfidence::terms():\n    {");
    for (int i = 0; i < KnowledgeConfidence::kTerms; ++i)
        std::printf("%s%.3f", i ? ", " : "", weights[i]);
    std::printf("}\n\nAt the default threshold %.2f (built-in: the weights compiled in; fitted: "
                "the weights above; left out: fitted without that shop; * never fitted on):\n",
                threshold);
    for (const QString& g : groups) {
        const auto only = questionsIn([&](const QString& q) { return q == g; });
        const QString name = heldOut.contains(g) ? g + " *" : g;
        print("built-in", name, evaluate(only, KnowledgeConfidence::builtInWeights(), threshold));
        print("fitted", name, evaluate(only, weights, threshold));
        if (!heldOut.contains(g)) {
            const auto others =
                questionsIn([&](const QString& q) { return q != g && !heldOut.contains(q); });
            print("left out", name, evaluate(only, aligned(fit(others), others), threshold));
        }
    }
    std::printf("\nFitted weights over all shops by threshold (never fitted on: %s):\n",
                qPrintable(heldOutShops.join(", ")));
    const auto never = questionsIn([&](const QString& g) { return heldOut.contains(g); });
    for (double t = 0.40; t < 0.96; t += 0.05) {
        std::printf("  %.2f", t);
        print("", "fitted on", evaluate(fitted, weights, t));
        std::printf("      ");
        print("", "never fitted on", evaluate(never, weights, t));
    }
    return 0;
}
