#include "browser_profile.h"
#include "build_settings.h"
#include "chinese_translations.h"
#include "demo_rules.h"
#include "explain_command.h"
#include "form_style.h"
#include "install_recovery.h"
#include "kelvarin_resources.h"
#include "knowledge_exchange_command.h"
#include "main_window.h"
#include "message_box.h"
#include "rule_exchange_command.h"
#include "rule_store.h"
#include "shop_directory.h"
#include "shop_session.h"
#include "sim_site.h"
#include "single_instance.h"
#include "statistics_command.h"
#include "work_folder.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <memory>
#include <vector>

using namespace kelvarin;

int main(int argc, char* argv[]) {
    // The folder the program was started in holds this shop's files; nothing else asks the
    // process for its current directory.
    const WorkFolder folder(QDir::currentPath());

    // Command-line exports and imports run without a window, before anything else starts.
    if (const std::optional<int> exitCode = runRuleExchangeCommand(argc, argv, folder))
        return *exitCode;
    if (const std::optional<int> exitCode = runKnowledgeExchangeCommand(argc, argv, folder))
        return *exitCode;
    if (const std::optional<int> exitCode = runStatisticsCommand(argc, argv, folder))
        return *exitCode;
    if (const std::optional<int> exitCode = runExplainCommand(argc, argv, folder))
        return *exitCode;

    BuildSettings build = BuildSettings::fromEnvironment();
    // Custom schemes must be known before the application object exists.
    if (build.isDemo())
        sim::registerScheme();

    preferChineseDates();
    BrowserProfile::chooseViewRendering();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvarin"));
    QApplication::setFont(formFont(13));
    installChineseTranslations(&app);
    initResources();

    // One copy per working folder; a second one shows the first and leaves. A shop folder
    // shops/<id>/ belongs to its top folder: started there, it counts as a copy of the top.
    const QString topFolder = ShopDirectory::topFolderOf(folder.root());
    SingleInstance instance(topFolder.isEmpty() ? folder.root() : topFolder);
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
    update::recoverInterruptedInstall(folder.root());

    // The rule store first; a failure is reported and the program goes on without rules.
    RuleStore rules(folder.dataDb());
    QString error;
    if (!rules.open(&error))
        MessageBox::error(nullptr, error);

    // The demo's site address replaces "demo" below: whether this is the demo is kept here.
    const bool demo = build.isDemo();
    if (demo)
        seedDemoSecondShop(folder.root());
    // The first shop is this folder, as it always was; every usable shops/<id>/ is another.
    const ShopDirectory shops = ShopDirectory::read(folder.root());
    const bool severalShops = shops.shops().size() > 1;
    BrowserProfile browser(folder.browserStorage());
    if (build.isDemo()) {
        // The simulated back office logs itself in after a moment and keeps buyers coming.
        sim::install(browser.profile());
        sim::setAutoLoginDelay(2000);
        build.site = sim::siteOrigin();
        // The demo's site is served from inside this program, so it is reachable whenever the
        // program runs; an outside probe would only report an offline machine as down.
        if (qEnvironmentVariableIsEmpty("KELVARIN_NETPROBE_URL"))
            build.netProbe.clear();
        seedDemoRules(rules);
    }

    ShopSession session(folder, rules, &browser, build);
    const Shop& first = shops.shops().first();
    if (severalShops)
        session.setShop(first.id, first.name, first.color, shops.scopeFor(first.id));
    // Every added shop: a browser profile of its own (its own logins), a session of its own.
    // Made before the window, they go after it, with the pages it shows.
    std::vector<std::unique_ptr<BrowserProfile>> browsers;
    std::vector<std::unique_ptr<ShopSession>> sessions;
    for (const Shop& shop : shops.shops()) {
        if (shop.isFirst())
            continue;
        browsers.push_back(std::make_unique<BrowserProfile>(
            shop.folder.browserStorage(), BrowserProfile::storageNameFor(shop.id, false)));
        // In the demo every added shop has buyers of its own, and logs in on its own.
        if (demo)
            sim::setStartScenarioFor(browsers.back()->profile(),
                                     sim::shippedScenario(QStringLiteral("demo-second")));
        sessions.push_back(
            std::make_unique<ShopSession>(shop.folder, rules, browsers.back().get(), build));
        sessions.back()->setShop(shop.id, shop.name, shop.color, shops.scopeFor(shop.id));
    }
    MainWindow window(session);
    for (const std::unique_ptr<ShopSession>& added : sessions)
        window.addShop(*added);
    // A shop folder that could not be used stays named in the status bar.
    if (!shops.problems().isEmpty()) {
        auto* skipped = new QLabel(shops.problems().join(QStringLiteral("；")));
        skipped->setObjectName(QStringLiteral("skippedShops"));
        skipped->setTextFormat(Qt::PlainText);
        skipped->setStyleSheet(QStringLiteral("color: #c00000;"));
        window.statusBar()->addPermanentWidget(skipped);
    }
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.restoreFromTray();
        window.raise();
        window.activateWindow();
    });
    // update or Purgelet is ready: Kelvarin goes, hidden in the tray or not.
    instance.setQuitHandler([&window] {
        if (!window.closeForCompanion())
            return false;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return true;
    });
    window.show();
    return app.exec();
}
