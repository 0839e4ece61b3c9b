#include "chinese_translations.h"
#include "form_style.h"
#include "install_recovery.h"
#include "message_box.h"
#include "update_window.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

using kelvarin::update::UpdateWindow;

namespace {

// KELVARIN_UPDATE_AUTOSTART=1 runs the program unattended, for tests and benchmarks
// only: "升级" is pressed at once, every message box is answered with OK and written to
// standard error.
bool unattended() {
    return qEnvironmentVariableIntValue("KELVARIN_UPDATE_AUTOSTART") == 1;
}

void reportMessages() {
    for (const auto& shown : kelvarin::MessageBox::shown())
        std::fprintf(stderr, "message: %s\n", shown.text.toUtf8().constData());
}

} // namespace

int main(int argc, char* argv[]) {
    kelvarin::preferChineseDates();
    QApplication app(argc, argv);
    QApplication::setFont(kelvarin::formFont(13));
    kelvarin::installChineseTranslations(&app);

    // The folder it was started in is the shop's working folder, where Kelvarin lives.
    const QString folder = QDir::currentPath();
    // An install that was cut short is finished or undone before anything else.
    kelvarin::update::recoverInterruptedInstall(folder);

    const bool autoRun = unattended();
    if (autoRun)
        kelvarin::MessageBox::setAutoAnswer(true);

    // The window is created, and reads its settings, before the token is looked at.
    UpdateWindow window(folder, UpdateWindow::defaultConfigPath());
    const bool tokenGiven = argc > 1 && QString::fromLocal8Bit(argv[1]) == u"velmora";
    int code = 0;
    if (tokenGiven && !window.endRequested()) {
        window.show();
        if (autoRun)
            QTimer::singleShot(0, &window, &UpdateWindow::startUpgrade);
        code = app.exec();
    }
    if (autoRun)
        reportMessages();
    return code;
}
