#include "chinese_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kelvarin {

namespace {

// qtbase: buttons, message boxes, the file dialog; the others where a program uses them.
const char* const kCatalogues[] = {"qtbase", "qtmultimedia", "qtwebengine"};

} // namespace

QString qtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

void preferChineseDates() {
    // LC_ALL would override LC_TIME: its value goes on as LANG for everything else.
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty()) {
        qputenv("LANG", all);
        qunsetenv("LC_ALL");
    }
    qputenv("LC_TIME", "zh_CN.UTF-8");
}

QStringList installChineseTranslations(QCoreApplication* app) {
    // Dates, numbers and Qt's dialogs read Chinese whatever the system is set to.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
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
