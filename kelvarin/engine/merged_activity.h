#pragma once

#include "activity_record.h"

#include <QVector>

namespace kelvarin {

// A line of one of several records, and which of them it came from (its source index).
struct MergedLine {
    ActivityEntry entry;
    int source = 0;
};

// Several shops' records read as one, newest line first: each record is read a page at a
// time as before, and the pages are merged by the time of their lines (a tie goes to the
// record added first). Reading one record through it gives exactly that record's lines.
class MergedActivity {
public:
    static constexpr int kAllSources = -1;

    void addSource(const ActivityRecord* record);
    int sourceCount() const { return int(m_sources.size()); }
    const ActivityRecord* source(int index) const { return m_sources.at(index).record; }

    // Starts again from the newest line, showing only lines of the filter and of one source
    // (or of all).
    void restart(const ActivityFilter& filter, int onlySource = kAllSources);
    const ActivityFilter& filter() const { return m_filter; }
    int onlySource() const { return m_only; }

    // The next up to limit lines, older than those returned so far.
    QVector<MergedLine> older(int limit);
    // Whether every line of the chosen records has been returned.
    bool atEnd() const;
    // Lines written since the newest one returned, newest first. Empty and *tooMany set
    // when some record has more than limit new lines (read again from the top instead).
    QVector<MergedLine> newer(int limit, bool* tooMany);

private:
    struct Source {
        const ActivityRecord* record = nullptr;
        QVector<ActivityEntry> waiting; // read, not yet returned, newest first
        int next = 0;                   // index of the next waiting line
        qint64 oldestRead = 0;          // id of the oldest line read (0: none yet)
        qint64 newestRead = 0;          // id of the newest line read or returned
        bool exhausted = false;         // no older lines to read
    };
    bool chosen(int index) const { return m_only == kAllSources || m_only == index; }
    // Reads the source's next page when nothing of it waits; false when it has no more.
    bool fill(Source& s, int limit);

    QVector<Source> m_sources;
    ActivityFilter m_filter;
    int m_only = kAllSources;
};

} // namespace kelvarin
