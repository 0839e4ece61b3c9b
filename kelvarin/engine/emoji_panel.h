#pragma once

#include <QString>
#include <QStringList>

namespace kelvarin {

// The big-emoji indexes the picker offers, in its picture order. The panel has no index 14
// among them: the last picture is the sixteenth emoji.
inline const QStringList& pickerEmojiIndexes() {
    static const QStringList indexes = {"0", "1", "2",  "3",  "4",  "5",  "6", "7",
                                        "8", "9", "10", "11", "12", "13", "15"};
    return indexes;
}

} // namespace kelvarin
