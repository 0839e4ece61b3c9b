#pragma once

#include <QFont>

namespace kelvarin {

// The forms' font "微软雅黑" at a pixel size, falling back to Noto Sans CJK SC where the
// former is not installed.
inline QFont uiFont(int pixelSize, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace kelvarin
