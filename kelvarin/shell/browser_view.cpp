#include "browser_view.h"

#include "browser_profile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <utility>

namespace kelvarin {

// The page of a BrowserView: turns alerts into signals and new windows into views.
class BrowserPage : public QWebEnginePage {
public:
    BrowserPage(QWebEngineProfile* profile, BrowserView* owner)
        : QWebEnginePage(profile, owner), m_owner(owner) {}

protected:
    void javaScriptAlert(const QUrl&, const QString& msg) override {
        // The page's script is blocked until we return: hand the text on and return.
        QPointer<BrowserView> owner(m_owner);
        QMetaObject::invokeMethod(
            m_owner,
            [owner, msg] {
                if (owner)
                    owner->deliverAlert(msg);
            },
            Qt::QueuedConnection);
    }
    // The page's file input: answered with the file the program offered, never a dialog.
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
        const QString file = std::exchange(m_owner->m_offeredFile, QString());
        return file.isEmpty() ? QStringList() : QStringList{file};
    }
    // Every request is decided in onNewWindowRequested, where its address is known; one
    // left unanswered there gets no window.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

public:
    void onNewWindowRequested(QWebEngineNewWindowRequest& request) {
        if (BrowserView* view = m_app()->requestNewWindow(m_owner, request.requestedUrl()))
            request.openIn(view->webView()->page());
    }

private:
    BrowserProfile* m_app() const { return m_owner->m_app; }
    BrowserView* m_owner;
};

BrowserView::BrowserView(BrowserProfile* app, QWidget* parent)
    : QWidget(parent), m_app(app), m_view(new QWebEngineView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    if (parent && !parent->layout()) {
        auto* parentLayout = new QVBoxLayout(parent);
        parentLayout->setContentsMargins(0, 0, 0, 0);
        parentLayout->addWidget(this);
    } else if (parent) {
        parent->layout()->addWidget(this);
    }
    auto* page = new BrowserPage(app->profile(), this);
    connect(page, &QWebEnginePage::newWindowRequested, page, &BrowserPage::onNewWindowRequested);
    m_view->setPage(page);
    connect(page, &QWebEnginePage::loadFinished, this,
            [this](bool ok) { emit loadFinished(this, m_view->url(), ok); });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    emit rendererGone(this);
            });
}

BrowserView::~BrowserView() {
    // The page, deleted with the children below, answers its pending scripts with nothing
    // as it goes; no caller may act on a view half destroyed, nor ask it for a new page.
    m_closing = true;
    if (m_devTools)
        delete m_devTools;
}

void BrowserView::load(const QUrl& url) {
    m_view->load(url);
}

QUrl BrowserView::url() const {
    return m_view->url();
}

void BrowserView::runScript(const QString& script, std::function<void(bool)> done) {
    if (m_closing)
        return;
    const QString wrapped =
        "(function(){try { " + script + "\n; return 1; } catch(err){ return 0;}})()";
    QPointer<BrowserView> self(this);
    m_view->page()->runJavaScript(wrapped, [self, done](const QVariant& result) {
        if (self && !self->m_closing && done)
            done(result.toInt() == 1);
    });
}

void BrowserView::evaluate(const QString& body, std::function<void(const QVariant&)> done) {
    if (m_closing)
        return;
    const QString wrapped = "(function(){try { " + body + "\n; } catch(err){ return null; }})()";
    QPointer<BrowserView> self(this);
    m_view->page()->runJavaScript(wrapped, QWebEngineScript::ApplicationWorld,
                                  [self, done](const QVariant& result) {
                                      if (self && !self->m_closing && done)
                                          done(result);
                                  });
}

void BrowserView::deliverAlert(const QString& text) {
    emit alertRaised(this, text);
}

namespace {

struct KeyInfo {
    Qt::Key key;
    QString text;
};

KeyInfo keyFor(int keyCode, Qt::KeyboardModifiers modifiers) {
    switch (keyCode) {
    case 13:
        return {Qt::Key_Return, QStringLiteral("\r")};
    case 9:
        return {modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                QStringLiteral("\t")};
    case 8:
        return {Qt::Key_Backspace, QString()};
    case 27:
        return {Qt::Key_Escape, QString()};
    case 38:
        return {Qt::Key_Up, QString()};
    case 40:
        return {Qt::Key_Down, QString()};
    default:
        break;
    }
    if (keyCode >= 'A' && keyCode <= 'Z') {
        const QChar c(keyCode);
        // With Ctrl held the text is the control character (Ctrl+V is 0x16).
        if (modifiers & Qt::ControlModifier)
            return {Qt::Key(keyCode), QString(QChar(keyCode - 'A' + 1))};
        return {Qt::Key(keyCode), QString(c.toLower())};
    }
    return {Qt::Key(keyCode), QString()};
}

} // namespace

void BrowserView::sendKey(int keyCode, Qt::KeyboardModifiers modifiers) {
    const KeyInfo info = keyFor(keyCode, modifiers);
    // The engine may swap its focus proxy (after navigation): look it up every time.
    QWidget* target = m_view->focusProxy() ? m_view->focusProxy() : m_view;
    QApplication::postEvent(target,
                            new QKeyEvent(QEvent::KeyPress, info.key, modifiers, info.text));
    QApplication::postEvent(target,
                            new QKeyEvent(QEvent::KeyRelease, info.key, modifiers, info.text));
}

void BrowserView::click(const QPoint& pos) {
    QWidget* target = m_view->focusProxy() ? m_view->focusProxy() : m_view;
    const qreal zoom = m_view->page()->zoomFactor();
    const QPointF local(pos.x() * zoom, pos.y() * zoom);
    const QPointF global = target->mapToGlobal(local);
    QApplication::postEvent(target,
                            new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                            Qt::LeftButton, Qt::NoModifier));
    QApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// Keys reach the focused element without raising the window: the merchant's keyboard stays
// where they put it.
void BrowserView::focusPage() {
    m_view->setFocus();
    if (QWidget* proxy = m_view->focusProxy())
        proxy->setFocus();
}

void BrowserView::reload() {
    m_view->reload();
}

void BrowserView::showDevTools() {
    if (!m_devTools) {
        m_devTools = new QWebEngineView();
        m_devTools->setAttribute(Qt::WA_DeleteOnClose);
        m_devTools->resize(1000, 700);
        m_view->page()->setDevToolsPage(m_devTools->page());
    }
    m_devTools->show();
    m_devTools->raise();
}

} // namespace kelvarin
