#include "fclear.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QFont appFont = QApplication::font();
    appFont.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC")});
    QApplication::setFont(appFont);

    // The window is created before the token is looked at.
    kelvarin::purgelet::TFClear form;
    if (argc < 2 || QString::fromLocal8Bit(argv[1]) != u"velmora")
        return 0;
    form.show();
    return app.exec();
}
