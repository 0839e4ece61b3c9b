// The main window offscreen: tool bar, caption, tabs, login, commands, watchdog.

#include "activity_view.h"
#include "answer_services.h"
#include "chat_dispatcher.h"
#include "knowledge_store.h"
#include "network_watchdog.h"
#include "shell_fixture.h"
#include "status_texts.h"
#include "web_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// Captions come in tab order, so comparing the list checks the positions as well as the texts.
QStringList tabCaptions(MainWindow& w) {
    QStringList captions;
    for (int i = 0; i < w.tabs()->count(); ++i)
        captions << w.tabs()->tabText(i);
    return captions;
}

// tabRect() is in the tab bar's coordinates. The point is mapped to the tab widget's, the ones the
// tests hand to onTabStripPressed.
QPoint tabCenter(MainWindow& w, int index) {
    QTabBar* bar = w.tabs()->tabBar();
    return bar->mapTo(w.tabs(), bar->tabRect(index).center());
}

// A tiny HTTP server that answers every request with 204, for the watchdog.
class Answerer : public QTcpServer {
public:
    // The request is not parsed: whatever arrives first triggers the fixed answer, and then the
    // connection ends. That is enough for a probe that needs a reply and no content.
    Answerer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: "
                             "close\r\n\r\n");
                    // disconnectFromHost() waits until the written bytes have gone out, so the
                    // answer is not cut off.
                    s->disconnectFromHost();
                });
                // The server is the parent of its sockets and would keep them until its own end.
                // deleteLater() is used because the socket is still emitting a signal at this
                // point.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
};

// A stand-in companion that notes where and with what it was started.
void writeStandIn(const QString& name) {
    // The script goes beside the test program, a directory that outlives a single test, and
    // replaces a file of the same name. The QVERIFY below leaves just this helper on failure; the
    // calling test goes on.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The script writes its working directory and its arguments, joined by a bar, into
    // launched.txt in that working directory. Started in /tmp/a with the argument velmora, it
    // writes "/tmp/a|velmora".
    f.write("#!/bin/sh\necho \"$(pwd)|$*\" > launched.txt\n");
    f.close();
    // Without the execute permission the system refuses to start the script.
    f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// A missing file reads as an empty string, so a caller can poll until the started program has
// written it. trimmed() removes the newline that echo adds.
QString readLaunched(const QDir& dir) {
    QFile f(dir.filePath("launched.txt"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

} // namespace

// Each test builds its own ShellFixture, and with it a fresh window and folder. The message box
// answers, the login delay and the files beside the test program are shared by the whole process.
// init() resets the first two; tests that depend on files there put them in place or remove them
// themselves.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // Plain messages are answered with OK; questions get their answers queued.
        MessageBox::setAutoAnswer(true);
        // The list of shown boxes outlives a test. Several tests compare its size with an exact
        // number, which works only if it starts empty.
        MessageBox::clearShown();
        // This setting is process-wide too. loginOpensTheChatWorkbench does its login with a click
        // of its own.
        sim::setAutoLoginDelay(-1);
    }

    void startUp() {
        // The callback prepares the folder before the window is there. The update.zip it leaves
        // has to be gone once the window has been built.
        ShellFixture f([](const QDir& d) {
            QFile zip(d.filePath("update.zip"));
            zip.open(QIODevice::WriteOnly);
            zip.write("left over");
        });
        MainWindow& w = *f.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("岚舟浏览器 官网：www.kelvarin.example"));
        QCOMPARE(tabCaptions(w), QStringList{"后台首页"});
        QVERIFY(!QFile::exists(f.dir.filePath("update.zip")));
        // There is no config.ini in this folder, so 4 seconds and the reply below are the built-in
        // values. The end of the test checks that starting up did not write such a file either.
        QCOMPARE(w.session()->settings().values().pollSeconds, 4);
        QCOMPARE(w.session()->defaultReplyInForce(), QStringLiteral("你好，亲"));
        // The spy is set up before show(), so a load that starts with showing the window cannot be
        // missed.
        QSignalSpy homeLoaded(w.session()->homeView(), &BrowserView::loadFinished);
        w.show();
        QVERIFY(homeLoaded.wait(10000));
        QCOMPARE(homeLoaded.first().at(1).toUrl().path(), QStringLiteral("/home/"));
        // Hidden to the tray and back: the home page is not loaded again. Without a tray the
        // window is minimised instead, never hidden for good.
        w.hideToTray();
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QVERIFY(!w.isVisible());
        else
            QVERIFY(w.isVisible() && w.isMinimized());
        w.restoreFromTray();
        QVERIFY(w.isVisible() && !w.isMinimized());
        // wait() returns false when the time runs out, so half a second without another
        // loadFinished is the pass.
        QVERIFY(!homeLoaded.wait(500));
        QVERIFY(!QFile::exists(f.dir.filePath("config.ini")));
        // Nobody has logged in, so there is no chat to poll. loginOpensTheChatWorkbench shows the
        // timer running once the chat page is open.
        QVERIFY(!w.session()->dispatcher()->pollTimer().isActive());
    }

    // The blanks inside the captions are part of the compared text. The two disabled rows hold for
    // a fresh start: announcedReleaseEnablesTheUpgrade shows what turns the upgrade button on.
    void toolBar_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("settings") << "settingsButton"
                                  << "      系统设置      "
                                  << "系统及回复设置" << true;
        QTest::newRow("away") << "awayModeButton"
                              << "离开模式（已关闭）"
                              << "" << true;
        QTest::newRow("pause") << "pauseButton"
                               << "暂停自动回复"
                               << "暂停后只记录，不发送任何消息" << true;
        QTest::newRow("record") << "recordButton"
                                << "运行记录"
                                << "显示或隐藏运行记录" << true;
        QTest::newRow("refresh") << "reloadButton"
                                 << "      刷  新      "
                                 << "刷新客服页面" << true;
        QTest::newRow("tray") << "trayButton"
                              << "      托盘运行      "
                              << "隐藏运行" << true;
        QTest::newRow("upgrade") << "updateButton"
                                 << "软件升级"
                                 << "" << false;
        QTest::newRow("cache") << "clearCacheButton"
                               << "清除缓存"
                               << "" << true;
        QTest::newRow("vendor") << "vendorSiteButton"
                                << "岚舟官网"
                                << "打开岚舟教程" << true;
        QTest::newRow("cloud") << "cloudSyncButton"
                               << "云同步"
                               << "" << false;
    }
    void toolBar() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(bool, enabled);
        ShellFixture f;
        QToolButton* b = f.window->toolButton(name);
        // The test stops here on a null button, before the lines below dereference it.
        QVERIFY(b);
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->toolTip(), hint);
        QCOMPARE(b->isEnabled(), enabled);
        // The two later buttons are narrower, so that all ten fit the window's width.
        QCOMPARE(b->size(), QSize(name == "pauseButton"    ? 100
                                  : name == "recordButton" ? 84
                                                           : 124,
                                  58));
        QVERIFY(!b->icon().isNull());
        // Left to right in the order of the table.
        static const QStringList order{"settingsButton",   "awayModeButton",   "pauseButton",
                                       "reloadButton",     "trayButton",       "updateButton",
                                       "clearCacheButton", "vendorSiteButton", "cloudSyncButton",
                                       "recordButton"};
        QList<QToolButton*> buttons =
            f.window->toolBar()->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
        // QToolBar has an extension button of its own, qt_toolbar_ext_button, which is a
        // QToolButton as well. The comparison is case-sensitive, so its lower-case ending drops it
        // from the list.
        buttons.removeIf([](QToolButton* t) { return !t->objectName().endsWith("Button"); });
        std::sort(buttons.begin(), buttons.end(),
                  [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
        f.window->show();
        QStringList names;
        for (QToolButton* t : buttons)
            names << t->objectName();
        QCOMPARE(names, order);
    }

    void awayModeSwitchesTheDefaultReply() {
        // Both replies are in the file before the window is built, so each switch of the mode has
        // a text of its own to show.
        ShellFixture f([](const QDir& d) {
            QFile ini(d.filePath("config.ini"));
            ini.open(QIODevice::WriteOnly);
            ini.write("[REPLY]\nedDefault=在的亲\nedNotNow=走开了\n");
        });
        MainWindow& w = *f.window;
        QToolButton* away = w.toolButton("awayModeButton");
        QCOMPARE(w.session()->defaultReplyInForce(), QStringLiteral("在的亲"));
        w.toggleAwayMode();
        QCOMPARE(away->text(), QStringLiteral("离开模式（已开启）"));
        QCOMPARE(w.session()->defaultReplyInForce(), QStringLiteral("走开了"));
        // The default reply is changed while away mode is on. After switching back the new text
        // must be in force, so the session has to look up the current setting rather than restore
        // a text it kept when the mode was turned on.
        QVERIFY(w.session()->settings().set("edDefault", QStringLiteral("新的默认")).ok());
        w.toggleAwayMode();
        QCOMPARE(away->text(), QStringLiteral("离开模式（已关闭）"));
        QCOMPARE(w.session()->defaultReplyInForce(), QStringLiteral("新的默认"));
    }

    // Pause and away mode are checkable actions that follow the session, whoever turns them
    // (the tool bar, the tray, the session itself); the button shows the state.
    void switchesFollowTheSession() {
        ShellFixture f;
        MainWindow& w = *f.window;
        QAction* pause = w.switchAction("pauseButton");
        QAction* away = w.switchAction("awayModeButton");
        QVERIFY(pause && away);
        QVERIFY(pause->isCheckable() && away->isCheckable());
        // Plain buttons: no menu arrow beside the caption.
        QVERIFY(w.toolButton("pauseButton")->actions().isEmpty());
        QVERIFY(w.toolButton("awayModeButton")->actions().isEmpty());
        QVERIFY(!pause->isChecked() && !away->isChecked());
        // The state is set on the session, not on the button, so the action, the button and its
        // caption have to follow by themselves. The click further down checks the opposite
        // direction, from button to session.
        w.session()->setPaused(true);
        QVERIFY(pause->isChecked());
        QVERIFY(w.toolButton("pauseButton")->isChecked());
        QCOMPARE(w.toolButton("pauseButton")->text(), QStringLiteral("恢复自动回复"));
        w.toolButton("pauseButton")->click();
        QVERIFY(!w.session()->isPaused());
        QVERIFY(!pause->isChecked());
        QCOMPARE(w.toolButton("pauseButton")->text(), QStringLiteral("暂停自动回复"));
        w.session()->setAwayMode(true);
        QVERIFY(away->isChecked());
        QCOMPARE(w.toolButton("awayModeButton")->text(), QStringLiteral("离开模式（已开启）"));
        w.session()->setAwayMode(false);
        QVERIFY(!away->isChecked());
    }

    // The record opens with eight rows when the window is tall enough; the chat page keeps
    // the room its panels need first, whatever the height.
    void recordOpensWithEightRowsWhenThereIsRoom_data() {
        // The two heights lie on either side of the point where eight rows and the chat page both
        // fit. At 842 the record has to give way; at 1000 there is room for both.
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("eightRows");
        QTest::newRow("usual size") << 842 << false;
        QTest::newRow("tall window") << 1000 << true;
    }
    void recordOpensWithEightRowsWhenThereIsRoom() {
        QFETCH(int, height);
        QFETCH(bool, eightRows);
        ShellFixture f;
        MainWindow& w = *f.window;
        // The window state is cleared first so that the size asked for in the next line is the one
        // tested, even if the window starts maximised.
        w.setWindowState(Qt::WindowNoState);
        w.resize(1254, height);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QTableView* table = w.activityView()->table();
        // The row height is taken from the table itself, so the test holds for other fonts and
        // styles. With rows of 30 pixels, eight rows would need a viewport of 240.
        const int row = table->verticalHeader()->defaultSectionSize();
        QTest::qWait(100); // the dock is fitted once the window is laid out
        if (eightRows)
            QTRY_VERIFY2(table->viewport()->height() >= 8 * row,
                         qPrintable(QString::number(table->viewport()->height())));
        else
            QVERIFY(table->viewport()->height() >= 3 * row); // never less than before
        // This holds for both heights. Of 842 pixels at most 302 are left for the tool bar, the
        // record and the rest; of 1000 it is 460.
        QVERIFY2(w.centralWidget()->height() >= 540,
                 qPrintable(QString::number(w.centralWidget()->height())));
    }

    // The record button takes the record and the statistics beside it away and brings them
    // back together, the record in front.
    void recordButtonHidesAndShowsTheDocks() {
        ShellFixture f;
        MainWindow& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* record = w.findChild<QDockWidget*>("activityDock");
        auto* statistics = w.findChild<QDockWidget*>("statisticsDock");
        QVERIFY(record && statistics);
        // The statistics are brought to the front first. Otherwise the record would come back in
        // front just because it was there before, and the check below would prove nothing.
        statistics->raise();
        w.toolButton("recordButton")->click();
        QTRY_VERIFY(!record->isVisible() && !statistics->isVisible());
        w.toolButton("recordButton")->click();
        // A dock hidden behind another tab has an empty visible region, so this tells "in front"
        // from merely "open". For the statistics the checked view action is asked instead, since
        // it stays checked while the dock is covered.
        QTRY_VERIFY(!record->visibleRegion().isEmpty());      // in front
        QVERIFY(statistics->toggleViewAction()->isChecked()); // behind it, not closed
    }

    void loginOpensTheChatWorkbench() {
        ShellFixture f;
        MainWindow& w = *f.window;
        // The spy exists before the page can load, so an early alert is not lost.
        QSignalSpy homeAlerts(w.session()->homeView(), &BrowserView::alertRaised);
        w.show();
        QVERIFY(homeAlerts.wait(10000));
        QCOMPARE(homeAlerts.first().at(1).toString(), QStringLiteral("OK"));
        QCOMPARE(tabCaptions(w), QStringList{"后台首页"});
        // reload and DevTool before login do nothing.
        w.reloadChat();
        w.showDevTools();
        // There is no chat view before the login, so reloadChat() and showDevTools() have to cope
        // with a null one.
        QVERIFY(!w.session()->chatView());

        // A page asks for a new window before the login.
        w.session()->homeView()->runScript("window.open('/home/?popup=1')");
        // The script runs in the page and the new tab arrives later, so the captions are polled
        // instead of compared once.
        QTRY_COMPARE(tabCaptions(w), (QStringList{"后台首页", "新开页面"}));

        // The merchant logs in: the logo appears and the page reloads.
        QSignalSpy opened(&w, &MainWindow::chatOpened);
        // The spy on chatOpened is already in place, because the login may finish at any moment
        // after this click.
        w.session()->homeView()->runScript("document.querySelector('.login-button').click();");
        QVERIFY(opened.wait(15000));
        // The home tab goes away and the chat tab is added at the end, so the page opened earlier
        // moves from index 1 to index 0. The indexes used below rely on this order.
        QTRY_COMPARE(tabCaptions(w), (QStringList{"新开页面", "客服聊天"}));
        QCOMPARE(w.tabs()->currentIndex(), 1);
        QSignalSpy chatLoaded(w.session()->chatView(), &BrowserView::loadFinished);
        // The load may finish before the wait begins, and wait() would then sit for a second
        // signal. The count is therefore looked at first.
        QVERIFY(chatLoaded.count() > 0 || chatLoaded.wait(10000));
        QCOMPARE(w.session()->chatView()->url().path(), QStringLiteral("/chat-merchant/"));
        QTRY_VERIFY(w.session()->dispatcher()->pollTimer().isActive());

        // Double clicks: never the first tab, never the chat tab.
        w.onTabStripPressed(Qt::LeftButton, true, tabCenter(w, 0));
        // Index 0 is now an ordinary new page, yet it must stay because it is the first tab; index
        // 1 is the chat.
        w.onTabStripPressed(Qt::LeftButton, true, tabCenter(w, 1));
        // Closing may happen after the call returns, so the event loop gets a moment before the
        // captions are compared. Without the pause a wrongly closed tab could go unnoticed.
        QTest::qWait(50);
        QCOMPARE(tabCaptions(w), (QStringList{"新开页面", "客服聊天"}));
        // A later new-page tab closes.
        w.session()->chatView()->runScript("window.open('/home/?second=1')");
        QTRY_COMPARE(tabCaptions(w), (QStringList{"新开页面", "客服聊天", "新开页面"}));
        // The same kind of page as the one at index 0, but at index 2, so here the double click
        // does close it.
        w.onTabStripPressed(Qt::LeftButton, true, tabCenter(w, 2));
        QTRY_COMPARE(tabCaptions(w), (QStringList{"新开页面", "客服聊天"}));
        // Clicking on no tab header does nothing.
        w.onTabStripPressed(Qt::LeftButton, true, QPoint(1000, 5));
        QCOMPARE(w.tabs()->count(), 2);
    }

    // What the settings dialog saves is in force at once, away mode or not.
    void savedSettingsTakeEffectAtOnce() {
        ShellFixture f;
        MainWindow& w = *f.window;
        // The settings dialog is modal: the click on settingsButton does not return before the
        // dialog is closed. The code that fills it in is therefore queued first and runs inside
        // the dialog's own event loop. The captures by reference stay valid because the click
        // returns before the lambda ends.
        auto saveReplies = [&](const QString& reply, const QString& away) {
            QString title;
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                title = dialog->windowTitle();
                dialog->findChild<QLineEdit*>("edDefault")->setText(reply);
                dialog->findChild<QLineEdit*>("edNotNow")->setText(away);
                dialog->findChild<QLineEdit*>("edCounter")->setText("9");
                dialog->findChild<QPushButton*>("saveButton")->click();
            });
            w.toolButton("settingsButton")->click();
            // If the queued code found no dialog, title is still empty and this comparison fails.
            QCOMPARE(title, QStringLiteral("系统管理"));
        };
        saveReplies("新的默认", "新的离开");
        QCOMPARE(w.session()->defaultReplyInForce(), QStringLiteral("新的默认"));
        // The 9 typed into edCounter is the new polling interval; it replaces the built-in 4
        // without a restart.
        QCOMPARE(w.session()->settings().values().pollSeconds, 9);
        w.toggleAwayMode();
        QCOMPARE(w.session()->defaultReplyInForce(), QStringLiteral("新的离开"));
        // The second save happens with away mode on. The new away text must be in force without
        // another toggle, and saving must not switch the mode off.
        saveReplies("再改默认", "再改离开");
        QCOMPARE(w.session()->defaultReplyInForce(), QStringLiteral("再改离开"));
        QVERIFY(w.session()->isAwayMode());
    }

    // The knowledge base opens from the tab strip's menu (and Ctrl+K); "添加为知识" opens the
    // entry editor with the buyer's words, and what it saves lands in the folder's data.db.
    void knowledgeBaseIsReachable() {
        ShellFixture f;
        MainWindow& w = *f.window;
        auto* action = w.findChild<QAction*>("knowledgeAction");
        QVERIFY(action);
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
        bool inMenu = false;
        // An action lists the widgets it was added to as well as its menus, so the loop looks for
        // at least one QMenu among them.
        for (QObject* o : action->associatedObjects())
            inMenu = inMenu || qobject_cast<QMenu*>(o);
        QVERIFY(inMenu);
        bool pageShown = false;
        // As with the settings dialog, this is queued before the modal dialog opens. It notes what
        // it saw in a flag, so that a callback that never met a dialog shows up as a failed check
        // afterwards.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            pageShown = dialog->findChild<QWidget*>("knowledgePage") != nullptr;
            // The dialog must be closed here, or trigger() below would not return.
            dialog->reject();
        });
        action->trigger();
        QVERIFY(pageShown);

        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QCOMPARE(dialog->findChild<QPlainTextEdit*>("knowledgeQuestions")->toPlainText(),
                     QStringLiteral("能开发票吗"));
            dialog->findChild<QPlainTextEdit*>("knowledgeAnswer")->setPlainText("可以开电子发票");
            // Saving also closes the editor, which lets addKnowledgeFor() return.
            dialog->findChild<QPushButton*>("saveButton")->click();
        });
        // The editor writes through the answering's own store: its next lookup has the entry
        // without reading the file again.
        KnowledgeStore* answering = w.session()->answers()->knowledge();
        QVERIFY(answering);
        // The spy has to be connected before the editor opens. One saved entry must give exactly
        // one change signal.
        QSignalSpy answeringChanged(answering, &KnowledgeStore::knowledgeChanged);
        w.addKnowledgeFor(QStringLiteral("能开发票吗"));
        QCOMPARE(answeringChanged.count(), 1);
        QCOMPARE(answering->lookup("能开发票吗")->entry.answer, QStringLiteral("可以开电子发票"));
        // A second store on the same file shows that the entry reached the disk and not just the
        // memory of the session's store.
        KnowledgeStore stored(f.dir.filePath("data.db"));
        QVERIFY(stored.open().ok());
        QCOMPARE(stored.lookup("能开发票吗")->entry.answer, QStringLiteral("可以开电子发票"));
    }

    // What the merchant can read is Chinese: tool buttons, menus (the tab strip's included),
    // tabs and the caption.
    void noEnglishCaption() {
        ShellFixture f;
        f.window->show();
        // Two Latin letters in a row count as English. A single letter, such as the mnemonic in
        // "(&K)", passes.
        const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
        QStringList english;
        for (const QAction* action : f.window->findChildren<QAction*>())
            if (latin.match(action->text()).hasMatch())
                english << action->text();
        // A button is listed by its caption even when its tool tip is what matched, so look at
        // both when this test names one.
        for (const QAbstractButton* button : f.window->findChildren<QAbstractButton*>())
            if (latin.match(button->text()).hasMatch() || latin.match(button->toolTip()).hasMatch())
                english << button->text();
        for (const QString& tab : tabCaptions(*f.window))
            if (latin.match(tab).hasMatch())
                english << tab;
        // The finds are collected first, so one failure names every offending caption at once.
        QVERIFY2(english.isEmpty(), qPrintable(english.join(" | ")));
        QVERIFY(f.window->findChild<QAction*>("DevTool1"));
        // The object name DevTool1 is Latin but is not shown to the merchant; the text is what
        // counts.
        QCOMPARE(f.window->findChild<QAction*>("DevTool1")->text(), QStringLiteral("开发者工具"));
    }

    void rightClickMenuPosition() {
        ShellFixture f;
        f.window->show();
        f.window->move(100, 50);
        // A window manager may carry out the move later, so the position is polled before it is
        // used in the calculation.
        QTRY_COMPARE(f.window->frameGeometry().topLeft(), QPoint(100, 50));
        // The result is the window's corner plus the point plus 85 pixels downwards: x = 100 + 10
        // = 110, y = 50 + 5 + 85 = 140.
        QCOMPARE(f.window->rightClickMenuPosition(QPoint(10, 5)), QPoint(110, 140));
    }

    void closeAsksFirst() {
        ShellFixture f;
        f.window->show();
        // The answer is queued before close(), because the question is asked inside that call.
        // Cancel makes the window refuse the close event, so close() returns false.
        MessageBox::setNextAnswer(QMessageBox::Cancel);
        QVERIFY(!f.window->close());
        QVERIFY(f.window->isVisible());
        QCOMPARE(MessageBox::shown().last().text, QStringLiteral("确定要关闭岚舟浏览器吗？"));
        QCOMPARE(MessageBox::shown().last().title, QStringLiteral("关闭"));
        MessageBox::setNextAnswer(QMessageBox::Ok);
        QVERIFY(f.window->close());
    }

    void upgradeIsUpToDate() {
        // No newer release is announced, so startUpdate() ends with one message. quietClose()
        // staying false shows that no shutdown was begun.
        ShellFixture f;
        f.window->startUpdate();
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().last().text, QStringLiteral("目前已经是最新版本，无需升级"));
        QVERIFY(!f.window->quietClose());
    }

    void companionLaunch_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("waitsToBeAsked"); // stays up until the companion is ready
        // The cleaner works on files the running browser holds: it asks Kelvarin to close
        // just before it deletes them.
        QTest::newRow("cache cleaner") << "Purgelet"
                                       << "清除缓存将会自动关闭软件，是否继续？" << true;
        QTest::newRow("update") << "update"
                                << "发现新版本！ 点击确定将关闭主程序，并启动升级是否继续？"
                                << true;
        QTest::newRow("cloud sync") << "Skysheaf"
                                    << "云同步将会自动关闭软件，是否继续？" << false;
    }
    void companionLaunch() {
        QFETCH(QString, program);
        QFETCH(QString, question);
        QFETCH(bool, waitsToBeAsked);
        writeStandIn(program);
        ShellFixture f;
        MainWindow& w = *f.window;
        w.show();
        // Nobody started by this window: a request to close is refused.
        QVERIFY(!w.closeForCompanion());
        QVERIFY(w.isVisible());
        // The update branch first sets latestVersion to 1.2, above the running release, because
        // startUpdate() would otherwise just report that there is nothing to do.
        auto command = [&] {
            if (program == "Purgelet")
                w.clearCache();
            else if (program == "update")
                w.latestVersion = 1.2, w.startUpdate();
            else
                w.startCloudSync();
        };
        // Answered No/Cancel: nothing happens.
        MessageBox::setNextAnswer(program == "update" ? QMessageBox::Cancel : QMessageBox::No);
        command();
        QVERIFY(w.isVisible());
        // The refused question is dropped from the list, so the size check further down counts the
        // second round alone.
        MessageBox::clearShown();
        // The update question is answered with Ok or Cancel, the other two with Yes or No. An
        // answer of the wrong pair would not count as consent.
        MessageBox::setNextAnswer(program == "update" ? QMessageBox::Ok : QMessageBox::Yes);
        command();
        if (waitsToBeAsked) {
            QVERIFY(w.isVisible());
            // The companion is running, but the window has not been asked to go yet.
            // closeForCompanion() was refused at the start of the test and is accepted now,
            // because this window started a companion in between.
            QVERIFY(!w.quietClose());
            QVERIFY(w.closeForCompanion());
        }
        QVERIFY(!w.isVisible());
        // quietClose() is now true: the window went away without the usual closing question, which
        // the count of one box below confirms.
        QVERIFY(w.quietClose());
        QCOMPARE(MessageBox::shown().size(), 1); // the question, no close question
        QCOMPARE(MessageBox::shown().first().text, question);
        QTRY_COMPARE(readLaunched(QDir(f.dir.path())),
                     QDir(f.dir.path()).canonicalPath() + "|velmora");
    }

    // "软件升级" is offered when update's settings announce a newer release than this one.
    void announcedReleaseEnablesTheUpgrade_data() {
        // 1.1 is offered and 1.0 is not, so the number must be greater than the running release,
        // not equal to it. Text that is no number counts as no announcement.
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("offered");
        QTest::newRow("newer") << QByteArray("[setting]\nversionPub=1.1\n") << true;
        QTest::newRow("same") << QByteArray("[setting]\nversionPub=1.0\n") << false;
        QTest::newRow("no number") << QByteArray("[setting]\nversionPub=新版\n") << false;
        QTest::newRow("no file") << QByteArray() << false;
    }
    void announcedReleaseEnablesTheUpgrade() {
        QFETCH(QByteArray, config);
        QFETCH(bool, offered);
        QFile file(QDir(QCoreApplication::applicationDirPath()).filePath("UpdateConfig.ini"));
        // The directory is shared by the rows, so a file from an earlier run is removed first.
        // Otherwise the "no file" row could read old settings.
        file.remove();
        if (!config.isEmpty()) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(config);
            file.close();
        }
        ShellFixture f;
        // The file is deleted as soon as the window exists and the button is checked afterwards,
        // so the announcement must have been read while the window was built.
        file.remove();
        QCOMPARE(f.window->toolButton("updateButton")->isEnabled(), offered);
        // Without this the automatic OK would accept the question and start the upgrade. The rows
        // without an offer show a plain message and need no queued answer.
        if (offered)
            MessageBox::setNextAnswer(QMessageBox::Cancel);
        f.window->startUpdate();
        QVERIFY(!f.window->quietClose());
        QCOMPARE(MessageBox::shown().last().text,
                 offered ? QStringLiteral("发现新版本！ 点击确定将关闭主程序，并启动升级是否继续？")
                         : QStringLiteral("目前已经是最新版本，无需升级"));
    }

    // A companion that cannot be started is reported, and Kelvarin stays open.
    void missingCompanionKeepsKelvarinOpen() {
        QFile::remove(QDir(QCoreApplication::applicationDirPath()).filePath("Skysheaf"));
        ShellFixture f;
        MainWindow& w = *f.window;
        w.show();
        MessageBox::setNextAnswer(QMessageBox::Yes);
        w.startCloudSync();
        QVERIFY(w.isVisible());
        QVERIFY(!w.quietClose());
        // Two boxes are expected: the question, answered with Yes, and then the report that the
        // launch failed.
        QCOMPARE(MessageBox::shown().size(), 2);
        QVERIFY2(MessageBox::shown().last().text.startsWith(QStringLiteral("无法启动")),
                 qPrintable(MessageBox::shown().last().text));
    }

    // The demo has nothing outside to reach: without a probe address the network is never
    // tested, so an offline machine is never reported down; with one it is watched.
    void networkIsWatchedOnlyWithAProbe_data() {
        // Nothing has to answer at the probe address, because the test looks at the timers and not
        // at the result of a probe.
        QTest::addColumn<QString>("probe");
        QTest::addColumn<bool>("watched");
        QTest::newRow("demo, no probe") << QString() << false;
        QTest::newRow("probe address") << "http://127.0.0.1:9/" << true;
    }
    void networkIsWatchedOnlyWithAProbe() {
        QFETCH(QString, probe);
        QFETCH(bool, watched);
        ShellFixture f({}, {sim::siteOrigin(), "www.kelvarin.example", probe});
        NetworkWatchdog* watchdog = f.window->session()->watchdog();
        // Either timer counts as watching, since a failed probe may already have moved the
        // watchdog from the online timer to the offline one.
        QCOMPARE(watchdog->onlineTimer().isActive() || watchdog->offlineTimer().isActive(),
                 watched);
    }

    void watchdogFollowsTheConnection() {
        Answerer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The system picks a free port. It is remembered here because serverPort() gives 0 once
        // the server is closed, and the same port is needed again later.
        const quint16 port = server.serverPort();
        ShellFixture f({}, {sim::siteOrigin(), "www.kelvarin.example",
                            QString("http://127.0.0.1:%1/").arg(port)});
        MainWindow& w = *f.window;
        // Short intervals keep the test quick; start() is then called again so that the watchdog
        // runs with them.
        w.session()->watchdog()->setIntervals(200, 100);
        w.session()->watchdog()->start();
        // 600 ms is three times the longer interval, so several probes can succeed before the
        // status is checked. Success must leave the status line empty.
        QTest::qWait(600);
        QCOMPARE(w.session()->status(), StatusLine()); // connected: nothing changes
        server.close();
        QTRY_COMPARE_WITH_TIMEOUT(w.session()->status(), status::kNetworkLost, 5000);
        // The two timers take turns: losing the connection stops the online one and starts the
        // offline one, and the return reverses this. Both running together would mean two probes
        // side by side.
        QVERIFY(!w.session()->watchdog()->onlineTimer().isActive());
        QVERIFY(w.session()->watchdog()->offlineTimer().isActive());
        QVERIFY(w.windowTitle().endsWith(status::kNetworkLost.caption()));
        // The window's probe address is fixed, so the server must come back on the same port for
        // the connection to count as restored.
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        QTRY_COMPARE_WITH_TIMEOUT(w.session()->status(), status::kNetworkBack, 5000);
        QVERIFY(w.session()->watchdog()->onlineTimer().isActive());
        QVERIFY(!w.session()->watchdog()->offlineTimer().isActive());
    }
};

// QTEST_MAIN leaves no room for a call before the application object, hence this hand-written
// main. The scheme is registered first, as Qt WebEngine requires for custom schemes, and a
// QApplication is needed because the tests create widgets.
int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_window.moc"
