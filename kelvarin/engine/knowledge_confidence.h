#pragma once

#include <array>

namespace kelvarin {

// What a lookup measured between a buyer's question and one entry of the knowledge base.
struct KnowledgeEvidence {
    double closeness = 0;        // the nearest phrasing, measured both ways (0 to 1)
    double phraseCoverage = 0;   // how much of that phrasing the buyer said
    double questionCoverage = 0; // how much of what the buyer said the entry holds
    double phraseShare = 0;      // how much of it the nearest phrasing alone holds
    double answerShare = 0;      // how much of it only the entry's answer holds
    double unheardShare = 0;     // how much of it no phrasing of the shop holds
    // The buyer asks for a time, a price, a place or an arrival that the entry never tells.
    bool asksOtherFrame = false;
    bool asksUnheardThing = false; // the buyer asks for a thing the shop never wrote of
    double lead = 0;               // closeness beyond the closest entry with another answer
    int questionLength = 0;        // characters the buyer's words keep
    int phraseLength = 0;          // characters of the nearest phrasing
    bool forGoods = false;         // the entry is written for the goods in the conversation
    bool exact = false;            // the buyer wrote a phrasing word for word
    // Against the table of intents all shops share (BuyerIntents):
    double intentStrength = 0;  // how clearly the entry's phrasings ask their intent (0: none)
    double intentCloseness = 0; // how close the question comes to the entry's intent
    double intentLead = 0;      // how much closer it comes to the intent it most likely asks
    double unheldIntent = 0;    // how close it comes to that intent when no entry asks it
    bool intentFirst = false;   // the intent the question most likely asks is the entry's
};

// How sure the knowledge base is that an entry answers the buyer's question, 0 to 1: a logistic
// model of the chance that the entry is the right answer. The weights were fitted on buyer
// questions of shops of several trades (bench/engine: train_knowledge_confidence prints them),
// with the constant placed so that the default threshold answers few questions the shop has no
// entry for, whatever the trade.
class KnowledgeConfidence {
public:
    static constexpr int kTerms = 33;
    using Weights = std::array<double, kTerms>;

    // The model's inputs made from the evidence: the measures and the products of those that
    // speak together (a close phrasing counts for more when the intents agree too).
    static std::array<double, kTerms> terms(const KnowledgeEvidence& e);
    // 1 for a phrasing word for word; else the model's chance, at most kBelowExact.
    static double of(const KnowledgeEvidence& e, const Weights& weights = builtInWeights());
    static const Weights& builtInWeights();

    // Only the very words of a phrasing score 1: a threshold of 100 % sends nothing else.
    static constexpr double kBelowExact = 0.99;
};

} // namespace kelvarin
