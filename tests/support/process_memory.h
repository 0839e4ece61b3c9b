#pragma once

// This process's memory as Linux counts it in /proc/self/status, for tests that must stay
// flat and benchmarks that print their peak.

#include <QByteArray>
#include <QFile>

namespace kelvarin::test {

// A "kB" line of /proc/self/status ("VmRSS", "VmHWM"...), in KiB; -1 when it cannot be read.
inline qint64 processStatusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

inline qint64 residentKb() {
    return processStatusKb("VmRSS");
}

// The largest resident size so far.
inline qint64 peakResidentKb() {
    return processStatusKb("VmHWM");
}

} // namespace kelvarin::test
