#pragma once

// Drives the simulated chat workbench for tests: scenarios, the action log, and real input.
// Mouse presses and keys are Qt events posted to the view's focus proxy, so the page sees
// them as trusted, as it does a person's input.

#include "sim_site.h"
#include "web_test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace kelvarin::test {

struct PageDriver {
    WebFixture* web;

    BrowserView* view() const { return web->view; }

    QVariant js(const QString& expression) const { return evaluate(view(), expression); }

    // The chat workbench, started afresh with scenario (a JSON text).
    bool start(const QString& scenario) const {
        const QString chat = sim::siteOrigin() + "/chat-merchant/";
        if (!view()->url().toString().startsWith(chat) && !loadAndWait(view(), QUrl(chat)))
            return false;
        return js("simLoadScenario(" + scenario + ")").toBool();
    }

    QVariantList logOf(const QString& action) const {
        QVariantList found;
        for (const QVariant& entry : js("simLog()").toList()) {
            if (entry.toMap().value("action").toString() == action)
                found << entry;
        }
        return found;
    }

    QVariantMap lastOf(const QString& action) const {
        const QVariantList found = logOf(action);
        return found.isEmpty() ? QVariantMap() : found.last().toMap();
    }

    int count(const QString& selector) const {
        return js(QString("document.querySelectorAll(%1).length").arg(quoted(selector))).toInt();
    }

    QString textOf(const QString& selector) const {
        return js(QString("(document.querySelector(%1) || {}).textContent").arg(quoted(selector)))
            .toString();
    }

    // Centre of the first element matching selector, in view coordinates, after scrolling it
    // into view; (-1, -1) when there is none.
    QPointF centreOf(const QString& selector) const {
        const QVariantList xy = js(QString(R"((function () {
            var node = document.querySelector(%1);
            if (!node) return [-1, -1];
            node.scrollIntoView({block: "center"});
            var r = node.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];
        })())").arg(quoted(selector))).toList();
        return xy.size() == 2 ? QPointF(xy[0].toDouble(), xy[1].toDouble()) : QPointF(-1, -1);
    }

    QWidget* inputTarget() const {
        QWidget* proxy = view()->webView()->focusProxy();
        return proxy ? proxy : view()->webView();
    }

    // A person's left click (press and release) at the element's centre.
    bool press(const QString& selector) const {
        const QPointF at = centreOf(selector);
        if (at.x() < 0)
            return false;
        QWidget* target = inputTarget();
        const QPointF global = target->mapToGlobal(at);
        QApplication::postEvent(target, new QMouseEvent(QEvent::MouseMove, at, global, Qt::NoButton,
                                                        Qt::NoButton, Qt::NoModifier));
        QApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                        Qt::LeftButton, Qt::LeftButton,
                                                        Qt::NoModifier));
        QApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                        Qt::LeftButton, Qt::NoButton,
                                                        Qt::NoModifier));
        return true;
    }

    // A person's key press to the focused element of the page.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString()) const {
        QWidget* target = inputTarget();
        QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
        QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
    }

    void enter(Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        key(Qt::Key_Return, modifiers, QStringLiteral("\r"));
    }

    // Text into the reply box the way a Vue page needs it: the native value setter, then a
    // bubbling input event. The box keeps the focus, for keys that follow.
    void typeIntoBox(const QString& text) const {
        view()->focusPage();
        js(QString(R"((function () {
            var box = document.getElementById("replyTextarea");
            box.focus();
            Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")
                .set.call(box, %1);
            box.dispatchEvent(new Event("input", {bubbles: true}));
        })())").arg(quoted(text)));
    }

    // The page's focus on no element at all, so keys go to the document.
    void focusDocument() const {
        view()->focusPage();
        js("document.activeElement && document.activeElement.blur()");
    }

    static QString quoted(const QString& text) {
        QString out = "\"";
        for (const QChar c : text) {
            if (c == '"' || c == '\\')
                out += '\\';
            if (c == '\n')
                out += "\\n";
            else
                out += c;
        }
        return out + "\"";
    }
};

} // namespace kelvarin::test
