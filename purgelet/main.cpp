#include "chinese_translations.h"
#include "cleaner_window.h"
#include "form_style.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    kelvarin::preferChineseDates();
    QApplication app(argc, argv);
    QApplication::setFont(kelvarin::formFont(13));
    kelvarin::installChineseTranslations(&app);

    // The window is created before the token is looked at.
    // It works in the folder it was started in, the shop's working folder.
    kelvarin::purgelet::CleanerWindow form(QDir::currentPath());
    if (argc < 2 || QString::fromLocal8Bit(argv[1]) != u"velmora")
        return 0;
    form.show();
    return app.exec();
}
