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

// What each picture of the picker shows, in picture order: the name a merchant knows the
// big emoji by.
inline const QStringList& pickerEmojiNames() {
    static const QStringList names = {"好的", "谢谢", "稍等", "收到",   "亲亲",
                                      "在的", "抱歉", "加油", "欢迎",   "抱抱",
                                      "哈哈", "爱你", "嗯？", "发货啦", "晚安"};
    return names;
}

// The name of the big emoji at a panel index; one the picker does not offer is named by
// its place on the panel, counted from 1.
inline QString emojiName(const QString& index) {
    const qsizetype at = pickerEmojiIndexes().indexOf(index);
    if (at >= 0)
        return pickerEmojiNames().at(at);
    bool number = false;
    const int n = index.toInt(&number);
    return number ? QStringLiteral("第%1个").arg(n + 1) : index;
}

} // namespace kelvarin
