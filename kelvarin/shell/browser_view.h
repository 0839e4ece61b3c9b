#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QWebEngineView;
class QWebEngineProfile;

namespace kelvarin {

class BrowserProfile;

// One browser view. Alerts of the page raise alertRaised instead of showing a dialog;
// the signal is delivered through the event loop, after the page's alert() has returned.
class BrowserView : public QWidget {
    Q_OBJECT
public:
    BrowserView(BrowserProfile* app, QWidget* parent);
    ~BrowserView() override;

    void load(const QUrl& url);
    // Runs script as a function body ("return" allowed, var names local, exceptions
    // swallowed). done, when given, gets whether the body finished without throwing; it
    // is called once the script has run in the page.
    void runScript(const QString& script, std::function<void(bool)> done = {});
    // Runs body as a function body in the program's own script world, where page scripts
    // can neither see nor change it; done gets its return value (null when it threw).
    void evaluate(const QString& body, std::function<void(const QVariant&)> done);
    // Key-down then key-up of a virtual key code (13 Enter, 9 Tab, 86 V ...) to the focused
    // element; modifiers are held for both.
    void sendKey(int keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // A real left click (press and release) at pos, in the page's CSS pixels: the page takes
    // it as the user's own.
    void click(const QPoint& pos);
    void focusPage();
    // The next file choice the page asks for is answered with path, once; with nothing after.
    void offerFile(const QString& path) { m_offeredFile = path; }
    void reload();
    void showDevTools();

    QWebEngineView* webView() const { return m_view; }
    QUrl url() const;

signals:
    void alertRaised(kelvarin::BrowserView* sender, const QString& text);
    void loadFinished(kelvarin::BrowserView* sender, const QUrl& url, bool ok);
    // The process that ran the page went (crashed, killed, out of memory): the view is blank
    // and answers no script until it is loaded again.
    void rendererGone(kelvarin::BrowserView* sender);

private:
    friend class BrowserPage;
    void deliverAlert(const QString& text);

    BrowserProfile* m_app;
    QWebEngineView* m_view;
    QPointer<QWebEngineView> m_devTools;
    QString m_offeredFile;
    bool m_closing = false;
};

} // namespace kelvarin
