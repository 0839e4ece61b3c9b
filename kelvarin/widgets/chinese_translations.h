#pragma once

#include <QStringList>

class QCoreApplication;

namespace kelvarin {

// Loads Qt's own Simplified Chinese translations (standard buttons, message boxes, the file
// dialog, the web view's menu) from Qt's translations folder into app, so that what Qt
// draws reads like the rest of the program. Returns the catalogues loaded; empty when Qt's
// translations are not installed (the programs then run with Qt's English texts).
QStringList installChineseTranslations(QCoreApplication* app);

// The folder Qt's translations are read from.
QString qtTranslationsFolder();

} // namespace kelvarin
