/*
 * Finds the lowest rank among the patterns that occur in a text, reading the text once. The
 * constructor lays out a trie breadth first in flat arrays, then gives each state a fail link to
 * the longest proper suffix of its spelling that is also in the trie. lowestRankIn() steps through
 * child() and falls back along those links when no child fits.
 */
#include "keyword_automaton.h"

#include <algorithm>

namespace kelvarin {

KeywordAutomaton::KeywordAutomaton() : KeywordAutomaton(std::vector<Pattern>{}) {}

KeywordAutomaton::KeywordAutomaton(std::vector<Pattern> patterns) {
    // An empty text has no character at depth 0 for the layout loop to read.
    patterns.erase(std::remove_if(patterns.begin(), patterns.end(),
                                  [](const Pattern& p) { return p.text.empty(); }),
                   patterns.end());
    // Sorted by code units, patterns sharing a prefix lie next to each other, which lets
    // the trie be laid out breadth first in one sweep per depth.
    std::sort(patterns.begin(), patterns.end(),
              [](const Pattern& a, const Pattern& b) { return a.text < b.text; });

    std::vector<State> parent{kRoot};
    std::vector<State> childCount{0};
    m_label.push_back(0);
    m_lowestRank.push_back(kNoRank);

    // at[i]: the state spelling pattern i's prefix of the current depth.
    std::vector<State> at(patterns.size(), kRoot);
    std::vector<std::size_t> active(patterns.size());
    for (std::size_t i = 0; i < active.size(); ++i)
        active[i] = i;

    for (std::size_t depth = 0; !active.empty(); ++depth) {
        State previousParent = kRoot;
        char16_t previousLabel = 0;
        bool first = true;
        std::size_t kept = 0;
        for (const std::size_t i : active) {
            const std::u16string_view text = patterns[i].text;
            const char16_t c = text[depth];
            // Comparing with the previous pattern is enough to share states: he and her get one
            // state for h and one for e.
            if (first || at[i] != previousParent || c != previousLabel) {
                first = false;
                previousParent = at[i];
                previousLabel = c;
                ++childCount[at[i]];
                parent.push_back(at[i]);
                childCount.push_back(0);
                m_label.push_back(c);
                m_lowestRank.push_back(kNoRank);
            }
            at[i] = static_cast<State>(m_label.size() - 1);
            // Duplicates end in the same state, which keeps the lowest of their ranks.
            if (text.size() == depth + 1)
                m_lowestRank[at[i]] = std::min(m_lowestRank[at[i]], patterns[i].rank);
            else
                active[kept++] = i;
        }
        active.resize(kept);
    }
    patterns = {};

    const std::size_t n = m_label.size();
    m_firstChild.resize(n + 1);
    m_firstChild[0] = 1;
    // Children are numbered in a row, so two neighbouring entries bound them. With he, her and
    // his, h is state 1 and its children e and i are 2 and 3: the entries are 2 and 4.
    for (std::size_t s = 0; s < n; ++s)
        m_firstChild[s + 1] = m_firstChild[s] + childCount[s];

    m_rootChild.assign(std::size_t(std::numeric_limits<char16_t>::max()) + 1, kRoot);
    for (State s = m_firstChild[kRoot]; s < m_firstChild[kRoot + 1]; ++s)
        m_rootChild[m_label[s]] = s;

    // Breadth-first numbering means a state's parent and its fail target come earlier.
    m_fail.assign(n, kRoot);
    for (State s = 1; s < n; ++s) {
        // States right below the root keep it as fail target; looked up from the root they would
        // find themselves, and the search would loop there.
        if (parent[s] != kRoot) {
            State f = m_fail[parent[s]];
            State next = child(f, m_label[s]);
            while (next == kRoot && f != kRoot) {
                f = m_fail[f];
                next = child(f, m_label[s]);
            }
            m_fail[s] = next;
        }
        // Takes in shorter patterns ending at the same place: with she at rank 7 and he at rank 2,
        // the state for she gets 2.
        m_lowestRank[s] = std::min(m_lowestRank[s], m_lowestRank[m_fail[s]]);
    }
}

KeywordAutomaton::State KeywordAutomaton::child(State state, char16_t c) const {
    if (state == kRoot)
        return m_rootChild[c];
    const auto begin = m_label.begin() + m_firstChild[state];
    const auto end = m_label.begin() + m_firstChild[state + 1];
    // Needs ascending labels, which the sort ensures. The root can stand for "no child" because it
    // is no state's child.
    const auto it = std::lower_bound(begin, end, c);
    return it != end && *it == c ? static_cast<State>(it - m_label.begin()) : kRoot;
}

int KeywordAutomaton::lowestRankIn(QStringView text) const {
    int lowest = kNoRank;
    State s = kRoot;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        State next = child(s, c);
        while (next == kRoot && s != kRoot) {
            s = m_fail[s];
            next = child(s, c);
        }
        s = next;
        // The rank already covers the whole fail chain, so one look per character is enough;
        // without a match kNoRank remains.
        lowest = std::min(lowest, m_lowestRank[s]);
    }
    return lowest;
}

std::size_t KeywordAutomaton::memoryBytes() const {
    return m_label.capacity() * sizeof(char16_t) +
           (m_firstChild.capacity() + m_fail.capacity()) * sizeof(State) +
           m_lowestRank.capacity() * sizeof(int) + m_rootChild.capacity() * sizeof(State);
}

} // namespace kelvarin
