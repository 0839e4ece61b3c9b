// Paints every picture of the program into a folder, ready for the resource compiler.
//   kelvarin_iconpainter <output dir>
//   kelvarin_iconpainter --sheet <picture dir> <sheet.png>   (review sheet)
#include "contactsheet.h"
#include "pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <cstdio>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "kelvarin_iconpainter: %s\n", qPrintable(message));
    return 1;
}

int writeAll(const QString& outDir) {
    // Without these fonts the stickers would silently show empty boxes.
    const QStringList families = QFontDatabase::families();
    for (const char* family : {"Noto Color Emoji", "Noto Sans CJK SC"}) {
        if (!families.contains(QLatin1String(family)))
            return fail(QStringLiteral("font \"%1\" is not installed").arg(family));
    }
    for (const iconpainter::Picture& picture : iconpainter::allPictures()) {
        const QString file = QDir(outDir).filePath(picture.path);
        if (!QDir().mkpath(QFileInfo(file).path()) ||
            !iconpainter::render(picture).save(file, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(file));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1)
        return writeAll(args[0]);
    if (args.size() == 3 && args[0] == QLatin1String("--sheet"))
        return iconpainter::contactSheet(args[1]).save(args[2], "PNG")
                   ? 0
                   : fail(QStringLiteral("cannot write %1").arg(args[2]));
    return fail(QStringLiteral("usage: kelvarin_iconpainter <output dir> | --sheet <picture dir> "
                               "<sheet.png>"));
}
