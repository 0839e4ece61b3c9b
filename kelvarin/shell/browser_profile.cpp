#include "browser_profile.h"

#include "browser_view.h"

#include <QDir>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace kelvarin {

const char* const BrowserProfile::kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/79.0.1650.63 Safari/537.36";

BrowserProfile::BrowserProfile(const QString& storageDirectory, QObject* parent) : QObject(parent) {
    QDir(storageDirectory).mkpath(QStringLiteral("."));
    // A named profile persists; the default one is off the record.
    m_profile = new QWebEngineProfile(QStringLiteral("kelvarin"), this);
    m_profile->setPersistentStoragePath(storageDirectory);
    m_profile->setCachePath(QDir(storageDirectory).absoluteFilePath("Cache"));
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    m_profile->setHttpUserAgent(QString::fromLatin1(kUserAgent));
    QWebEngineSettings* s = m_profile->settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
}

BrowserProfile::~BrowserProfile() = default;

BrowserView* BrowserProfile::createView(QWidget* parent) {
    return new BrowserView(this, parent);
}

BrowserView* BrowserProfile::requestNewWindow(BrowserView* sender, const QUrl& url) {
    return m_newWindow ? m_newWindow(sender, url) : nullptr;
}

} // namespace kelvarin
