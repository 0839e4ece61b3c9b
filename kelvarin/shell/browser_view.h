#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QWebEngineView;
class QWebEngineProfile;

namespace kelvarin {

class BrowserApp;

// One browser view. Alerts of the page raise OnAlertBox instead of showing a dialog;
// the signal is delivered through the event loop, after the page's alert() has returned.
class BrowserView : public QWidget {
    Q_OBJECT
public:
    BrowserView(BrowserApp* app, QWidget* parent);
    ~BrowserView() override;

    void LoadUrl(const QUrl& url);
    // Runs script as a function body ("return" allowed, var names local, exceptions
    // swallowed). done, when given, gets whether the body finished without throwing; it
    // is called once the script has run in the page.
    void ExecuteJavascript(const QString& script, std::function<void(bool)> done = {});
    // Key-down then key-up of a virtual key code (13 Enter, 9 Tab, 86 V ...) to the focused
    // element; modifiers are held for both.
    void KeyEvent(int keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void SetFocusToWebbrowser();
    void Refresh();
    void ShowDevTool();

    QWebEngineView* webView() const { return m_view; }
    QUrl url() const;

signals:
    void OnAlertBox(kelvarin::BrowserView* sender, const QString& sMsg);
    void OnLoadEnd(kelvarin::BrowserView* sender, const QUrl& sUrl, bool ok);

private:
    friend class BrowserPage;
    void deliverAlert(const QString& text);

    BrowserApp* m_app;
    QWebEngineView* m_view;
    QPointer<QWebEngineView> m_devTools;
};

} // namespace kelvarin
