#pragma once

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace kelvarin {

// An Aho-Corasick automaton over UTF-16 code units that answers one question: of all
// patterns occurring in a text, which has the smallest rank? Each state keeps the
// smallest rank of every pattern ending there (itself and its suffixes), so one pass
// over the text suffices and no output lists are walked.
//
// States are numbered breadth first with siblings sorted by code unit, so the children
// of a state form one contiguous sorted run found by binary search: no edge table.
class KeywordAutomaton {
public:
    static constexpr int kNoRank = std::numeric_limits<int>::max();

    // The text is only read while the automaton is built.
    struct Pattern {
        std::u16string_view text;
        int rank = kNoRank;
    };

    // An automaton without patterns: nothing occurs anywhere.
    KeywordAutomaton();
    // Empty pattern texts are ignored; a text given twice keeps its smaller rank.
    explicit KeywordAutomaton(std::vector<Pattern> patterns);

    // The smallest rank among the patterns occurring in text, or kNoRank.
    int lowestRankIn(QStringView text) const;

    std::size_t stateCount() const { return m_label.size(); }
    std::size_t memoryBytes() const;

private:
    using State = std::uint32_t;
    static constexpr State kRoot = 0;

    // The child of state labelled c, or kRoot when there is none.
    State child(State state, char16_t c) const;

    std::vector<char16_t> m_label;   // code unit on the edge into each state
    std::vector<State> m_firstChild; // children of s: [m_firstChild[s], m_firstChild[s + 1])
    std::vector<State> m_fail;       // longest proper suffix that is also a state
    std::vector<int> m_lowestRank;   // over all patterns that end in this state
    // The root has a child for most characters that start a keyword and is where every
    // mismatch lands, so its children are looked up directly: one slot per code unit.
    std::vector<State> m_rootChild;
};

} // namespace kelvarin
