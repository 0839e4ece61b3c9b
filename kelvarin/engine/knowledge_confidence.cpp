#include "knowledge_confidence.h"

#include <QtMath>
#include <algorithm>

namespace kelvarin {

std::array<double, KnowledgeConfidence::kTerms>
KnowledgeConfidence::terms(const KnowledgeEvidence& e) {
    const double first = e.intentFirst ? 1.0 : 0.0;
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
    if (e.exact)
        return 1.0;
    const std::array<double, kTerms> t = terms(e);
    double z = 0;
    for (int i = 0; i < kTerms; ++i)
        z += weights[i] * t[i];
    z = std::clamp(z, -30.0, 30.0);
    return qMin(kBelowExact, 1.0 / (1.0 + qExp(-z)));
}

const KnowledgeConfidence::Weights& KnowledgeConfidence::builtInWeights() {
    // In the order of terms(); printed by train_knowledge_confidence.
    static const Weights weights = {
        -4.888, 1.901,  0.027,  2.531,  -0.724, -1.229, -1.275, -1.157, -0.554, 2.496, 0.788,
        2.810,  -0.739, 0.056,  -0.296, 0.259,  -2.185, 0.945,  -1.359, 0.420,  0.616, 2.908,
        1.627,  4.972,  -3.569, 1.303,  -3.786, -0.383, -1.397, 0.888,  -0.427, 5.669, 0.346};
    return weights;
}

} // namespace kelvarin
