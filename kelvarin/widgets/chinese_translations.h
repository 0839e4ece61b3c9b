#pragma once

#include <QStringList>

class QCoreApplication;

namespace kelvarin {

// Loads Qt's own Simplified Chinese translations (standard buttons, message boxes, the file
// dialog, the web view's menu) from Qt's translations folder into app, so that what Qt
// draws reads like the rest of the program. Returns the catalogues loaded; empty when Qt's
// translations are not installed (the programs then run with Qt's English texts). Makes
// Simplified Chinese the default locale as well, so dates and numbers read the same way.
QStringList installChineseTranslations(QCoreApplication* app);

// Makes the system locale's dates Chinese as well (Qt's file dialog lists dates in the
// system locale, not the default one). Call before the application object exists.
void preferChineseDates();

// The folder Qt's translations are read from.
QString qtTranslationsFolder();

} // namespace kelvarin
