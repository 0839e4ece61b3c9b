#include "chinese_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kelvarin {

namespace {

// qtbase: buttons, message boxes, the file dialog; the others where a program uses them.
const char* const kCatalogues[] = {"qtbase", "qtmultimedia", "qtwebengine"};

} // namespace

QString qtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QStringList installChineseTranslations(QCoreApplication* app) {
    QStringList loaded;
    for (const char* catalogue : kCatalogues) {
        const QString name = QString::fromLatin1(catalogue) + QStringLiteral("_zh_CN");
        auto* translator = new QTranslator(app);
        if (translator->load(name, qtTranslationsFolder()) &&
            QCoreApplication::installTranslator(translator)) {
            loaded << name;
        } else {
            delete translator;
        }
    }
    return loaded;
}

} // namespace kelvarin
