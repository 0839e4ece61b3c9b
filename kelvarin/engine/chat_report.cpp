#include "chat_report.h"

#include "text_split.h"

#include <cmath>
#include <limits>

namespace kelvarin {

ChatReport ChatReport::parse(const QString& report) {
    return ChatReport{splitKeepEmpty(report, "<br>")};
}

QString ChatReport::field(int number) const {
    return number >= 1 && number <= fields.size() ? fields.at(number - 1) : QString();
}

qint32 ChatReport::waitingCount() const {
    return reportInteger(field(6));
}

qint32 ChatReport::recommendedReplyShown() const {
    return reportInteger(field(8));
}

qint32 ChatReport::countdownSeconds() const {
    return countdownSecondsIn(field(9));
}

qint32 countdownSecondsIn(const QString& c) {
    constexpr qint64 kMax = std::numeric_limits<qint32>::max();
    qint64 value = 0;
    for (const QChar ch : c) {
        if (ch < u'0' || ch > u'9')
            continue;
        value = std::min(kMax, value * 10 + (ch.unicode() - u'0'));
    }
    return static_cast<qint32>(value);
}

qint32 reportInteger(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    const double whole = std::trunc(value);
    if (whole >= std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (whole <= std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(whole);
}

} // namespace kelvarin
