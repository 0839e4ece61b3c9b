#include "browser_profile.h"
#include "build_settings.h"
#include "chinese_translations.h"
#include "demo_rules.h"
#include "form_style.h"
#include "install_recovery.h"
#include "kelvarin_resources.h"
#include "main_window.h"
#include "message_box.h"
#include "rule_exchange_command.h"
#include "rule_store.h"
#include "sim_site.h"
#include "single_instance.h"
#include "statistics_command.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

using namespace kelvarin;

int main(int argc, char* argv[]) {
    // Command-line exports and imports run without a window, before anything else starts.
    if (const std::optional<int> exitCode = runRuleExchangeCommand(argc, argv))
        return *exitCode;
    if (const std::optional<int> exitCode = runStatisticsCommand(argc, argv))
        return *exitCode;

    BuildSettings build = BuildSettings::fromEnvironment();
    // Custom schemes must be known before the application object exists.
    if (build.isDemo())
        sim::registerScheme();

    preferChineseDates();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvarin"));
    QApplication::setFont(formFont(13));
    installChineseTranslations(&app);
    initResources();

    // One copy per working folder; a second one shows the first and leaves.
    SingleInstance instance(QDir::currentPath());
    if (!instance.claim()) {
        const bool shown = instance.activateRunning();
        // The note goes away by itself: nobody has to be there to close it.
        QTimer::singleShot(5000, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        MessageBox::show(nullptr, QStringLiteral("岚舟浏览器"),
                         shown ? QStringLiteral("岚舟浏览器已在此文件夹中运行，已切换到它的窗口。")
                               : QStringLiteral("岚舟浏览器已在此文件夹中运行。"),
                         QMessageBox::Information);
        return 0;
    }

    // An update install cut short (killed, power lost) is finished or undone before
    // anything reads the installation.
    update::recoverInterruptedInstall(QDir::currentPath());

    // The rule store first; a failure is reported and the program goes on without rules.
    RuleStore rules(QDir::current().absoluteFilePath(QStringLiteral("data.db")));
    QString error;
    if (!rules.open(&error))
        MessageBox::error(nullptr, error);

    BrowserProfile browser(QDir::current().absoluteFilePath(QStringLiteral("LocalStorage")));
    if (build.isDemo()) {
        // The simulated back office logs itself in after a moment and keeps buyers coming.
        sim::install(browser.profile());
        sim::setAutoLoginDelay(2000);
        build.site = sim::siteOrigin();
        seedDemoRules(rules);
    }

    MainWindow window(rules, &browser, build);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.restoreFromTray();
        window.raise();
        window.activateWindow();
    });
    window.show();
    return app.exec();
}
