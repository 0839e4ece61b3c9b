/*
 * Merges the pages of several records by time, keeping for each source a buffer of lines read but
 * not yet returned. older() refills empty buffers through fill() and takes the newest head line
 * each round; newer() goes past the buffers and asks each record for lines above newestRead. Both
 * rest on the ids kept in Source, which restart() clears.
 */
#include "merged_activity.h"

#include <algorithm>

namespace kelvarin {

void MergedActivity::addSource(const ActivityRecord* record) {
    Source s;
    s.record = record;
    m_sources.append(s);
}

void MergedActivity::restart(const ActivityFilter& filter, int onlySource) {
    m_filter = filter;
    m_only = onlySource;
    for (Source& s : m_sources)
        s = Source{s.record, {}, 0, 0, 0, false};
}

bool MergedActivity::fill(Source& s, int limit) {
    if (s.next < s.waiting.size())
        return true;
    if (s.exhausted || !s.record || !s.record->isOpen()) {
        s.exhausted = true;
        return false;
    }
    s.waiting = s.record->page(m_filter, s.oldestRead, limit);
    s.next = 0;
    // A page shorter than limit proves there is nothing older. A full last page leaves this false,
    // so one more read, which comes back empty, settles it.
    s.exhausted = s.waiting.size() < limit;
    if (s.waiting.isEmpty())
        return false;
    // Only the first page can hold the newest line; later pages reach further back.
    if (s.oldestRead == 0)
        s.newestRead = qMax(s.newestRead, s.waiting.first().id);
    s.oldestRead = s.waiting.last().id;
    return true;
}

QVector<MergedLine> MergedActivity::older(int limit) {
    QVector<MergedLine> lines;
    limit = qMax(1, limit);
    while (lines.size() < limit) {
        int newest = -1;
        for (int i = 0; i < m_sources.size(); ++i) {
            if (!chosen(i) || !fill(m_sources[i], limit))
                continue;
            const Source& s = m_sources[i];
            // The strict comparison leaves a tie with the lower index.
            if (newest < 0 ||
                s.waiting[s.next].atMs > m_sources[newest].waiting[m_sources[newest].next].atMs)
                newest = i;
        }
        if (newest < 0)
            break;
        Source& s = m_sources[newest];
        lines.append({s.waiting[s.next++], newest});
        if (s.next == s.waiting.size()) {
            s.waiting.clear();
            s.next = 0;
        }
    }
    return lines;
}

bool MergedActivity::atEnd() const {
    for (int i = 0; i < m_sources.size(); ++i) {
        const Source& s = m_sources[i];
        if (chosen(i) && (s.next < s.waiting.size() || !s.exhausted))
            return false;
    }
    return true;
}

QVector<MergedLine> MergedActivity::newer(int limit, bool* tooMany) {
    *tooMany = false;
    QVector<MergedLine> lines;
    for (int i = 0; i < m_sources.size(); ++i) {
        Source& s = m_sources[i];
        if (!chosen(i) || !s.record || !s.record->isOpen())
            continue;
        // One line more than limit is asked for, so that exactly limit lines still count as few
        // enough.
        const QVector<ActivityEntry> fresh = s.record->newerThan(m_filter, s.newestRead, limit + 1);
        if (fresh.size() > limit) {
            *tooMany = true;
            // Leaves before any newestRead has moved, so the next call finds the same lines again.
            return {};
        }
        for (const ActivityEntry& e : fresh)
            lines.append({e, i});
    }
    // Each record's new lines come newest first; merged by time, ties to the earlier record.
    std::stable_sort(lines.begin(), lines.end(), [](const MergedLine& a, const MergedLine& b) {
        return a.entry.atMs != b.entry.atMs ? a.entry.atMs > b.entry.atMs : a.source < b.source;
    });
    for (const MergedLine& l : lines) {
        Source& s = m_sources[l.source];
        s.newestRead = qMax(s.newestRead, l.entry.id);
    }
    return lines;
}

} // namespace kelvarin
