#pragma once

// Runs the chat probe in a real page and reports what it did: the report it returned
// and where a reload or history step took the page.

#include "chat_report.h"
#include "page_scripts.h"
#include "report_text.h"
#include "web_test_support.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace kelvarin::test {

// Serves test pages as "probe-fixture://pages/<path>", so reloads and history steps
// behave as on a real site (a page set with setHtml cannot be reloaded).
class FixtureServer : public QWebEngineUrlSchemeHandler {
public:
    static constexpr const char* kScheme = "probe-fixture";

    static void registerScheme() {
        QWebEngineUrlScheme scheme(kScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
    }

    static QUrl url(const QString& path) {
        return QUrl(QStringLiteral("probe-fixture://pages") + path);
    }

    QHash<QString, QString> pages;

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString path = job->requestUrl().path();
        if (!pages.contains(path)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(pages.value(path).toUtf8());
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html", buffer);
    }
};

inline QString scriptResource(const QString& name) {
    QFile file(QStringLiteral(":/scripts/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The probe with the built-in page profile, as the program runs it.
inline QString probeScript() {
    return scripts::withProfile(scriptResource(QStringLiteral("page-profile.json")).toUtf8(),
                                scriptResource(QStringLiteral("page_common.js")) +
                                    scriptResource(QStringLiteral("probe.js")));
}

// A report as the program reads it (the buyer's words stripped), as text: its fields joined
// by "<br>", as the tables write them.
inline QString reportText(const QVariant& result) {
    return test::reportText(ChatReport::fromScriptResult(result));
}

struct ProbeRun {
    bool finished = false;  // the script came back
    bool completed = false; // ... without throwing
    QStringList reports;    // the report, as text (none when it reported nothing)
    QVariantMap result;     // the report as the probe returned it
    bool navigated = false; // a reload or history step started
    QString landedOn;       // then: "<path> <navigation type>" of the page it led to
};

// Runs the probe script in view as the program does; when it started a navigation, waits
// for that page.
inline ProbeRun runScript(BrowserView* view, const QString& script) {
    ProbeRun run;
    QSignalSpy started(view->webView()->page(), &QWebEnginePage::loadStarted);
    QSignalSpy ended(view, &BrowserView::loadFinished);
    view->evaluate(script, [&](const QVariant& result) {
        run.finished = true;
        run.completed = true;
        run.result = result.toMap();
        if (!run.result.isEmpty())
            run.reports << reportText(result);
    });
    if (!QTest::qWaitFor([&] { return run.finished; }, 5000))
        return run;
    // A reload or history step is requested from the page and starts after the script's
    // result is back; one more round trip to the page lets it show.
    evaluate(view, QStringLiteral("1"));
    if (started.isEmpty())
        QTest::qWait(20); // a margin for a slow machine
    run.navigated = started.count() > 0;
    if (run.navigated) {
        if (ended.isEmpty())
            ended.wait(5000);
        run.landedOn =
            evaluate(view, QStringLiteral("location.pathname + ' ' + "
                                          "performance.getEntriesByType('navigation')[0].type"))
                .toString();
    }
    return run;
}

} // namespace kelvarin::test
