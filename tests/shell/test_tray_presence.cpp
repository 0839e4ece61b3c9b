// The tray icon and its menu after "托盘运行", and how the window shows outside text, on the
// real (Xvfb) display. Xvfb has no
// notification area of its own: the test owns the tray selection itself, so the program
// sees a tray and its icon window gets real mouse presses.

#include "activity_model.h"
#include "activity_view.h"
#include "alert_banner.h"
#include "chat_dispatcher.h"
#include "shell_fixture.h"
#include "tray_presence.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <xcb/xcb.h>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// Holds the notification area's selection on a connection of its own, as a tray would; it
// does not embed icons, which the program under test need not know.
class TrayHost {
public:
    TrayHost() {
        int screen = 0;
        m_connection = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&it);
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, it.data->root, 0, 0, 1, 1,
                          0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, name.size(), name.constData()), nullptr);
        if (!atom)
            return;
        xcb_set_selection_owner(m_connection, m_window, atom->atom, XCB_CURRENT_TIME);
        free(atom);
        xcb_flush(m_connection);
    }
    ~TrayHost() {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
};

// The window Qt draws the tray icon in (created when the icon is shown).
QWidget* trayIconWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return w;
    return nullptr;
}

// What a person reads: the text a label or tooltip draws, markup applied.
QString drawnText(const QString& text, Qt::TextFormat format) {
    QTextDocument doc;
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich)
        doc.setHtml(text);
    else
        doc.setPlainText(text);
    return doc.toPlainText();
}

// The texts the labels of a window draw.
QStringList drawnLabels(QWidget* window) {
    QStringList drawn;
    for (QLabel* label : window->findChildren<QLabel*>())
        drawn << drawnText(label->text(), label->textFormat());
    return drawn;
}

QAction* trayAction(MainWindow& w, const char* name) {
    return w.tray()->menu()->findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace

class TrayPresenceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == "xcb", "needs the Xvfb display");
        m_host = std::make_unique<TrayHost>();
        QVERIFY(TrayPresence::isAvailable());
    }

    void init() {
        MessageBox::setAutoAnswer(true);
        MessageBox::clearShown();
        sim::setAutoLoginDelay(-1);
    }

    // Both buttons on the icon of a hidden window: the right one opens the menu, the left one
    // brings the window back; the icon's window outlives its own mouse event either way.
    void clickOnIconOfHiddenWindow_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("menuOpens");
        QTest::addColumn<bool>("windowBack");
        QTest::newRow("right") << Qt::RightButton << true << false;
        QTest::newRow("left") << Qt::LeftButton << false << true;
    }
    void clickOnIconOfHiddenWindow() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, menuOpens);
        QFETCH(bool, windowBack);
        ShellFixture f;
        MainWindow& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.toolButton(QStringLiteral("trayButton"))->click();
        QVERIFY(!w.isVisible());
        QVERIFY(w.tray()->isVisible());
        QPointer<QWidget> icon = trayIconWindow();
        QVERIFY(icon);

        QTest::mousePress(icon, button, Qt::NoModifier, QPoint(4, 4));
        QVERIFY2(icon, "the icon's window was destroyed inside its own mouse event");
        QTest::mouseRelease(icon, button, Qt::NoModifier, QPoint(4, 4));
        QCoreApplication::processEvents();
        QCOMPARE(w.tray()->menu()->isVisible(), menuOpens);
        QTRY_COMPARE(w.isVisible(), windowBack);
        if (windowBack)
            QTRY_VERIFY(!w.tray()->icon()->isVisible());
        w.tray()->menu()->hide();
    }

    // Every entry of the menu does its work while the window is in the tray, and again while
    // it is shown.
    void menuCommands() {
        ShellFixture f;
        MainWindow& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (bool hidden : {true, false}) {
            if (hidden)
                w.hideToTray();
            QCOMPARE(w.isVisible(), !hidden);
            QMenu* menu = w.tray()->menu();
            menu->popup(QPoint(10, 10));
            QVERIFY(QTest::qWaitForWindowExposed(menu));

            const bool paused = w.session()->isPaused();
            trayAction(w, "trayPause")->trigger();
            QTRY_COMPARE(w.session()->isPaused(), !paused);
            const bool away = w.session()->isAwayMode();
            trayAction(w, "trayAway")->trigger();
            QTRY_COMPARE(w.session()->isAwayMode(), !away);
            QCOMPARE(w.toolButton("awayModeButton")->text(),
                     away ? QStringLiteral("离开模式（已关闭）")
                          : QStringLiteral("离开模式（已开启）"));
            // The menu's check marks follow the switches when it opens again.
            menu->hide();
            menu->popup(QPoint(10, 10));
            QCOMPARE(trayAction(w, "trayPause")->isChecked(), w.session()->isPaused());
            QCOMPARE(trayAction(w, "trayAway")->isChecked(), w.session()->isAwayMode());
            menu->hide();
            QCOMPARE(w.isVisible(), !hidden);

            // Quit asks first; answered Cancel, the window is there and the program runs on.
            MessageBox::setAutoAnswer(false);
            MessageBox::setNextAnswer(QMessageBox::Cancel);
            trayAction(w, "trayQuit")->trigger();
            QTRY_COMPARE(MessageBox::shown().size(), 1);
            QCOMPARE(MessageBox::shown().last().text, QStringLiteral("确定要关闭岚舟浏览器吗？"));
            QVERIFY(w.isVisible());
            MessageBox::clearShown();
            MessageBox::setAutoAnswer(true);

            w.hideToTray();
            trayAction(w, "trayShowWindow")->trigger();
            QTRY_VERIFY(w.isVisible());
            QTRY_VERIFY(!w.tray()->icon()->isVisible());
        }
        // Quit answered OK closes the window.
        w.hideToTray();
        trayAction(w, "trayQuit")->trigger();
        QTRY_COMPARE(MessageBox::shown().size(), 1);
        QTRY_VERIFY(!w.isVisible());
    }

    // The menu belongs to the icon's keeper and goes after the icon, never before it.
    void menuOutlivesIcon() {
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        auto* presence = new TrayPresence(QIcon(picture), QStringLiteral("t"));
        QPointer<QMenu> menu = presence->menu();
        QPointer<QSystemTrayIcon> icon = presence->icon();
        QCOMPARE(icon->contextMenu(), menu.data());
        presence->show();
        presence->hideLater();
        presence->show(); // shown again before the hide ran: it stays
        QTest::qWait(20);
        QVERIFY(icon->isVisible());
        delete presence;
        QVERIFY(!icon);
        QVERIFY(!menu);
    }

    // A buyer's nickname with markup, through every place that shows it to the merchant: the
    // tray message, the banner, a message box and the record's tooltips show it as written,
    // and a huge picture tag draws no huge picture.
    void outsideTextShownLiterally_data() {
        QTest::addColumn<QString>("nickname");
        QTest::newRow("huge picture") << QStringLiteral("<img width=30000 height=30000>");
        QTest::newRow("bold") << QStringLiteral("<b>x</b>");
    }
    void outsideTextShownLiterally() {
        QFETCH(QString, nickname);
        ShellFixture f;
        MainWindow& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // Tray message: Qt's balloon on a display without a notification server.
        emit w.session()->dispatcher()->buyerNeedsMerchant(nickname, 30, QString());
        QWidget* balloon = nullptr;
        QTRY_VERIFY((balloon = [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qstrcmp(top->metaObject()->className(), "QBalloonTip") == 0 && top->isVisible())
                    return top;
            return static_cast<QWidget*>(nullptr);
        }()));
        QVERIFY2(drawnLabels(balloon).join('|').contains(nickname),
                 qPrintable(drawnLabels(balloon).join('|')));
        QVERIFY(balloon->sizeHint().width() < 1500);
        balloon->close();

        // The banner (a system without a tray shows the call there).
        w.alertBanner()->showAlert(QStringLiteral("买家 %1 等待中").arg(nickname));
        QVERIFY(drawnLabels(w.alertBanner()).join('|').contains(nickname));
        QVERIFY(w.alertBanner()->sizeHint().width() < 1500);
        QVERIFY(w.alertBanner()->sizeHint().height() < 200);

        // A real message box.
        MessageBox::setAutoAnswer(false);
        QStringList boxDrawn;
        QSize boxSize;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxDrawn = drawnLabels(box);
                boxSize = box->sizeHint();
                box->accept();
            }
        });
        MessageBox::show(&w, QStringLiteral("岚舟浏览器"), nickname);
        MessageBox::setAutoAnswer(true);
        QVERIFY2(boxDrawn.join('|').contains(nickname), qPrintable(boxDrawn.join('|')));
        QVERIFY(boxSize.width() < 1500 && boxSize.height() < 1000);

        // The record: the buyer's words in a tooltip.
        ActivityEntry entry;
        entry.nickname = nickname;
        entry.message = nickname;
        entry.decision = activity::kAlert;
        emit w.session()->dispatcher()->activity(entry);
        ActivityModel* model = w.activityView()->model();
        auto rowOf = [model, &nickname] {
            for (int r = 0; r < model->rowCount(); ++r)
                if (model->index(r, ActivityModel::Message).data().toString() == nickname)
                    return r;
            return -1;
        };
        QTRY_VERIFY(rowOf() >= 0);
        const QString tip =
            model->index(rowOf(), ActivityModel::Message).data(Qt::ToolTipRole).toString();
        QCOMPARE(drawnText(tip, Qt::AutoText), nickname);
    }

private:
    std::unique_ptr<TrayHost> m_host;
};

int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    TrayPresenceTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_tray_presence.moc"
