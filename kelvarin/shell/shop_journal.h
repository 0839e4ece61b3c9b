#pragma once

#include "activity_record.h"

#include <QString>
#include <QVector>

namespace kelvarin {

// A shop's activity record, as the record and statistics views show several shops.
struct ShopJournal {
    QString id;    // the shop's id; empty while Kelvarin answers for one shop
    QString name;  // its name, as the tab captions and the lights show it
    QString color; // "#rrggbb"
    const ActivityRecord* record = nullptr;
};
// The first shop first; more than one only while Kelvarin answers for several shops.
using ShopJournals = QVector<ShopJournal>;

} // namespace kelvarin
