/*
 * Turns the evidence measured for one entry into a confidence by logistic regression. The evidence
 * is expanded into a fixed list of inputs, and their weighted sum goes through the logistic curve.
 * Inputs and weights are paired by position alone, so adding, removing or moving one means
 * changing kTerms and refitting the weights.
 */
#include "knowledge_confidence.h"

#include <QtMath>
#include <algorithm>

namespace kelvarin {

std::array<double, KnowledgeConfidence::kTerms>
KnowledgeConfidence::terms(const KnowledgeEvidence& e) {
    const double first = e.intentFirst ? 1.0 : 0.0;
    // The leading 1.0 carries the model's constant, -5.032 in the built-in weights. Lead can be
    // negative: its square loses the sign, while qMax counts only a positive lead.
    return {1.0,
            e.closeness,
            e.phraseCoverage,
            e.questionCoverage,
            e.phraseShare,
            e.answerShare,
            e.unheardShare,
            e.asksOtherFrame ? 1.0 : 0.0,
            e.asksUnheardThing ? 1.0 : 0.0,
            e.lead,
            qLn(1.0 + e.questionLength),
            e.forGoods ? 1.0 : 0.0,
            qLn(1.0 + e.phraseLength),
            e.closeness * e.closeness,
            e.phraseCoverage * e.questionCoverage,
            qMax(0.0, e.lead),
            e.intentStrength,
            e.intentCloseness,
            e.intentLead,
            e.unheldIntent,
            first,
            first * e.intentCloseness,
            e.intentCloseness * e.intentStrength,
            e.questionCoverage * e.lead,
            e.closeness * e.intentCloseness,
            e.questionCoverage * e.questionCoverage,
            e.lead * e.lead,
            first * e.questionCoverage,
            first * e.lead,
            e.unheldIntent * e.questionCoverage,
            e.intentLead * e.questionCoverage,
            e.unheardShare * e.questionCoverage,
            e.phraseCoverage * e.lead};
}

double KnowledgeConfidence::of(const KnowledgeEvidence& e, const Weights& weights) {
    // Bypasses the weights, so no other evidence can lower a word-for-word match.
    if (e.exact)
        return 1.0;
    const std::array<double, kTerms> t = terms(e);
    double z = 0;
    for (int i = 0; i < kTerms; ++i)
        z += weights[i] * t[i];
    // Keeps qExp finite and the result above 0 whatever weights are passed in.
    z = std::clamp(z, -30.0, 30.0);
    // A sum of 0 gives 0.5; from about 4.6 upwards the cap of 0.99 applies.
    return qMin(kBelowExact, 1.0 / (1.0 + qExp(-z)));
}

// A list shorter than kTerms would still compile, with the missing weights as 0.
const KnowledgeConfidence::Weights& KnowledgeConfidence::builtInWeights() {
    // In the order of terms(); printed by train_knowledge_confidence.
    static const Weights weights = {
        -5.032, 1.937,  -0.076, 2.524,  -0.593, -1.221, -1.178, -0.980, -0.601, 2.487, 0.816,
        2.812,  -0.749, 0.017,  -0.305, 0.213,  -2.208, 0.701,  -1.375, 0.401,  0.744, 2.945,
        1.630,  4.894,  -3.346, 1.363,  -3.783, -0.395, -1.392, 1.126,  -0.512, 5.468, 0.448};
    return weights;
}

} // namespace kelvarin
