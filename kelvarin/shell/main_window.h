#pragma once

#include "browser_view.h"
#include "build_settings.h"
#include "rule_dictionary.h"
#include "rule_matcher.h"
#include "settings.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace kelvarin {

class BrowserApp;

class ChatDispatcher;
class NetworkWatchdog;
class TDataModule1;

// The main window: tool bar over tabs of browser views. Takes the merchant from the
// back office home page to the chat workbench, where the dispatcher answers buyers.
class TKs : public QMainWindow {
    Q_OBJECT
public:
    TKs(TDataModule1* data, BrowserApp* browser, const BuildSettings& build,
        QWidget* parent = nullptr);
    ~TKs() override;

    // Process-wide values of the running program.
    const QString& configPath() const { return m_configPath; }
    Settings& settings() { return m_settings; }
    RuleDictionary& dictionary() { return m_dictionary; }
    const QString& defaultReplyInForce() const { return m_defaultReply; }
    bool quietClose() const { return m_quietClose; }
    ChatDispatcher* dispatcher() const { return m_dispatcher; }
    BrowserView* homeView() const { return WkeWebbrowser1; }
    BrowserView* chatView() const;
    QTabWidget* PageControl1() const { return m_pages; }
    QToolBar* ToolBar1() const { return m_toolBar; }
    QToolButton* toolButton(const QString& name) const;
    NetworkWatchdog* watchdog() const { return m_watchdog; }
    QString status() const { return m_status; }
    QUrl siteUrl(const QString& path) const;

    void setStatus(const QString& status);

    // Tool bar commands.
    void ToolButton1Click(); // settings dialog
    void ToolButton5Click(); // away mode
    void ToolButton3Click(); // refresh the chat view
    void ToolButton4Click(); // to the tray
    void ToolButton7Click(); // upgrade
    void ToolButton8Click(); // cache cleaning
    void ToolButton6Click(); // vendor site
    void ToolButton9Click(); // cloud sync
    void TrayIcon1Click();
    void DevTool1Click();

    // A mouse press on the tab strip at pos (page control coordinates).
    void PageControl1MouseDown(Qt::MouseButton button, bool doubleClick, const QPoint& pos);
    QPoint rightClickMenuPosition(const QPoint& pos) const;

    double latestVersion = 0;

signals:
    void chatOpened(kelvarin::BrowserView* chatView);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void buildToolBar();
    void WkeWebbrowser1LoadEnd();
    void WkeWebbrowser1AlertBox(const QString& sMsg);
    void openChatWorkbench();
    BrowserView* WkeApp1NewWindow();
    void askAndLaunch(const QString& title, const QString& question,
                      QMessageBox::StandardButtons buttons, const QString& companion);
    void launchAndClose(const QString& companion);

    TDataModule1* m_data;
    BrowserApp* m_browser;
    BuildSettings m_build;
    QString m_configPath;
    Settings m_settings;
    RuleDictionary m_dictionary;
    RuleMatcher m_matcher{m_dictionary};
    QString m_defaultReply;
    bool m_quietClose = false;
    bool m_firstShow = true;
    QString m_status;

    QToolBar* m_toolBar = nullptr;
    QTabWidget* m_pages = nullptr;
    QWidget* TabHome = nullptr;
    QPointer<BrowserView> WkeWebbrowser1;
    QPointer<QWidget> m_chatTab;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* pmRightClick = nullptr;
    ChatDispatcher* m_dispatcher = nullptr;
    NetworkWatchdog* m_watchdog = nullptr;
};

} // namespace kelvarin
