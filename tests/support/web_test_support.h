#pragma once

// Helpers for tests that drive a real Qt WebEngine view.

#include "browser_profile.h"
#include "browser_view.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>

namespace kelvarin::test {

// Runs a JavaScript expression in the view's page and returns its value (synchronously,
// for tests only).
inline QVariant evaluate(BrowserView* view, const QString& expression, int timeoutMs = 5000) {
    QVariant result;
    bool done = false;
    QEventLoop loop;
    view->webView()->page()->runJavaScript(expression, [&](const QVariant& v) {
        result = v;
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    return result;
}

// Runs the event loop until done() holds; false on time-out. (QTRY_* and QTest::qWait sleep
// between checks, which stalls the web engine: a page's alert() waits for the program, and
// so on, each round paying the sleep.)
inline bool waitFor(const std::function<bool()>& done, int timeoutMs, int stepMs = 20) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(stepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Loads url and waits for its load end; false on time-out or failed load.
inline bool loadAndWait(BrowserView* view, const QUrl& url, int timeoutMs = 10000) {
    QSignalSpy spy(view, &BrowserView::loadFinished);
    view->load(url);
    if (!spy.wait(timeoutMs))
        return false;
    return spy.last().at(2).toBool();
}

// Sets html as the page content with baseUrl and waits for the load end.
inline bool setHtmlAndWait(BrowserView* view, const QString& html,
                           const QUrl& baseUrl = QUrl("about:blank"), int timeoutMs = 10000) {
    QSignalSpy spy(view, &BrowserView::loadFinished);
    view->webView()->setHtml(html, baseUrl);
    return spy.wait(timeoutMs) && spy.last().at(2).toBool();
}

// A browser environment in a throw-away storage folder, with one view in a shown window.
struct WebFixture {
    QTemporaryDir storage;
    BrowserProfile app{storage.path() + "/LocalStorage"};
    QWidget window;
    BrowserView* view = nullptr;

    WebFixture() {
        window.resize(1024, 768);
        view = app.createView(&window);
        window.show();
    }
};

} // namespace kelvarin::test
