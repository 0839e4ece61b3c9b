/*
 * Puts a script into the chat page and turns its calls into the pageChanged() signal. The script
 * and the web channel share one script world, which lets the script reach this object as
 * "pageWatch". setScript() has to come before attach(), which installs the script only if there is
 * one.
 */
#include "page_watch.h"

#include "browser_view.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace kelvarin {

namespace {

const QString kScriptName = QStringLiteral("kelvarin-page-watch");

QString channelLibrary() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

PageWatch::PageWatch(QObject* parent) : QObject(parent), m_channel(new QWebChannel(this)) {
    m_channel->registerObject(QStringLiteral("pageWatch"), this);
}

// Clears the channel only while it is still ours, so a successor's channel on the same page stays
// in place.
PageWatch::~PageWatch() {
    // The page outlives us when a view is handed from one dispatcher to the next.
    if (m_view && m_view->webView()->page()->webChannel() == m_channel)
        m_view->webView()->page()->setWebChannel(nullptr, QWebEngineScript::ApplicationWorld);
}

void PageWatch::attach(BrowserView* view) {
    m_view = view;
    view->webView()->page()->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    install();
}

void PageWatch::install() {
    if (!m_view || m_script.isEmpty())
        return;
    QWebEngineScriptCollection& scripts = m_view->webView()->page()->scripts();
    // Scripts are a collection that allows equal names, so without this a second attach would run
    // the watcher twice per load.
    for (const QWebEngineScript& old : scripts.find(kScriptName))
        scripts.remove(old);
    QWebEngineScript script;
    script.setName(kScriptName);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(false);
    // The channel library goes first because the watcher needs its definitions when it runs.
    script.setSourceCode(channelLibrary() + QStringLiteral("\n") + m_script);
    scripts.insert(script);
}

void PageWatch::notify() {
    emit pageChanged();
}

} // namespace kelvarin
