/*
 * Serves the simulated site from Qt resources, one handler per web profile. registerScheme
 * declares the scheme to the engine, install attaches a SiteHandler to a profile, and the handler
 * then maps each URL path to a file under the resource root. One path is computed instead of read:
 * the run-time configuration, built from process-wide settings and the profile's own scenario. It
 * is built afresh for each request, so a changed setting reaches a page the next time it fetches
 * the configuration.
 */
#include "sim_site.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace kelvarin::sim {

namespace {

const QByteArray kScheme = QByteArrayLiteral("kelvarin-sim");
const QString kHost = QStringLiteral("backoffice");
const QString kResourceRoot = QStringLiteral(":/sim");

struct Settings {
    int autoLoginDelayMs = -1;
    QByteArray startScenario; // empty: the shipped "demo"
};

Settings& settings() {
    static Settings s;
    return s;
}

// The suffixes listed here get fixed types that do not depend on the MIME database; other files
// are looked up by extension alone, without reading their content.
QByteArray mimeTypeOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "html")
        return "text/html";
    if (suffix == "js")
        return "text/javascript";
    if (suffix == "css")
        return "text/css";
    if (suffix == "json")
        return "application/json";
    if (suffix == "svg")
        return "image/svg+xml";
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
}

// The first non-empty scenario wins: the profile's own, then the process-wide one, then "demo".
// Text that does not parse as a JSON object becomes an empty object in the result.
QByteArray configJson(const QByteArray& ownScenario) {
    QByteArray scenario = ownScenario.isEmpty() ? settings().startScenario : ownScenario;
    if (scenario.isEmpty())
        scenario = shippedScenario(QStringLiteral("demo"));
    QJsonObject config;
    config.insert("autoLoginDelayMs", settings().autoLoginDelayMs);
    config.insert("startScenario", QJsonDocument::fromJson(scenario).object());
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

// Answers every request of the scheme from the compiled-in site; the query is ignored.
class SiteHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QByteArray startScenario; // this profile's own, when it has one

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        if (url.host() != kHost) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // cleanPath resolves inner dot segments first, so "/chat-merchant/../home/" becomes
        // "/home". Any ".." still left is refused, even inside a file name. Cleaning also drops
        // the trailing slash, which is why the folder test below looks at url.path() again.
        const QString path = QDir::cleanPath(url.path().isEmpty() ? "/" : url.path());
        if (path.contains(QLatin1String(".."))) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        if (path == QLatin1String("/sim/config.json")) {
            replyWith(job, "application/json", configJson(startScenario));
            return;
        }
        QString file = kResourceRoot + path;
        if (QFileInfo(file).isDir()) {
            // "/home" is the folder: send the browser to "/home/" so relative links work.
            if (!url.path().endsWith('/')) {
                // Copying the whole URL keeps its query, so "/home?loggedin=1" is redirected to
                // "/home/?loggedin=1".
                QUrl folder = url;
                folder.setPath(path + '/');
                job->redirect(folder);
                return;
            }
            file += QLatin1String("/index.html");
        }
        QFile resource(file);
        if (!resource.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        replyWith(job, mimeTypeOf(file), resource.readAll());
    }

private:
    static void replyWith(QWebEngineUrlRequestJob* job, const QByteArray& mime,
                          const QByteArray& body) {
        // The engine reads the buffer after this function returns, so it must outlive the call; as
        // a child of the job it is deleted with it.
        auto* buffer = new QBuffer(job);
        buffer->setData(body);
        buffer->open(QIODevice::ReadOnly);
        job->reply(mime, buffer);
    }
};

} // namespace

void registerScheme() {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // A host-based scheme gives the pages a real origin (sessionStorage, localStorage,
    // history); secure makes them a secure context like the real HTTPS site.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void install(QWebEngineProfile* profile) {
    // A repeated install keeps the existing handler, and with it any scenario already set for the
    // profile.
    if (profile->urlSchemeHandler(kScheme))
        return;
    // The profile does not take ownership through installUrlSchemeHandler; the parent argument is
    // what ties the handler's lifetime to it.
    profile->installUrlSchemeHandler(kScheme, new SiteHandler(profile));
}

void setStartScenarioFor(QWebEngineProfile* profile, const QByteArray& json) {
    install(profile);
    // SiteHandler has no Q_OBJECT, hence dynamic_cast. A handler of another class yields null and
    // the scenario is dropped.
    if (auto* handler = dynamic_cast<SiteHandler*>(
            const_cast<QWebEngineUrlSchemeHandler*>(profile->urlSchemeHandler(kScheme))))
        handler->startScenario = json;
}

QString siteOrigin() {
    return QString::fromLatin1(kScheme) + QStringLiteral("://") + kHost;
}

void setAutoLoginDelay(int delayMs) {
    settings().autoLoginDelayMs = delayMs;
}

void setStartScenario(const QByteArray& json) {
    settings().startScenario = json;
}

QByteArray shippedScenario(const QString& name) {
    // Keeps the lookup inside the scenarios folder: "demo" becomes ":/sim/scenarios/demo.json",
    // while a name with a slash gives an empty result.
    if (name.isEmpty() || name.contains('/') || name.contains(QLatin1String("..")))
        return {};
    QFile file(kResourceRoot + QStringLiteral("/scenarios/") + name + QStringLiteral(".json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kelvarin::sim
