#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace kelvarin {

// The forms' typeface, "微软雅黑", falling back to Noto Sans CJK SC where it is not installed.
QFont formFont(int pixelSize, bool bold = false);

// A label sized to its text with its top-left corner at (x, y); red hints are regular,
// other labels bold.
enum class LabelKind { Caption, RedHint, Plain };
QLabel* placeLabel(QWidget* parent, const QString& text, int x, int y, LabelKind kind,
                   int pixelSize = 13);

// A window with a fixed client size, a close box only, centred on its screen.
void makeFixedDialog(QWidget* window, int clientWidth, int clientHeight);

} // namespace kelvarin
