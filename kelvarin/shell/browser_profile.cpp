/*
 * Sets up one persistent web profile and decides which windows its pages may open. The constructor
 * fixes storage, cookies, user agent and page rights before createView hands the profile to a
 * view. A page's wish for a window comes back from the view to requestNewWindow, which checks the
 * address, then the number open, and only then asks the handler for a view. The site and the
 * handler have to be set first: without either, no window opens.
 */
#include "browser_profile.h"

#include "browser_view.h"

#include <QDir>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace kelvarin {

const char* const BrowserProfile::kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/79.0.1650.63 Safari/537.36";

const char* const BrowserProfile::kStorageName = "kelvarin";

QString BrowserProfile::storageNameFor(const QString& shopId, bool firstShop) {
    // Shop "7" gets "kelvarin-7", or plain "kelvarin" when it is the first.
    return firstShop ? QString::fromLatin1(kStorageName)
                     : QString::fromLatin1(kStorageName) + QLatin1Char('-') + shopId;
}

void BrowserProfile::chooseViewRendering() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        return;
    const QStringList engineFlags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
                                        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Whole flags are compared, so a longer flag that merely starts with --disable-gpu does not
    // count.
    if (engineFlags.contains(QStringLiteral("--disable-gpu")))
        qputenv("QT_QUICK_BACKEND", "software");
}

BrowserProfile::BrowserProfile(const QString& storageDirectory, QObject* parent)
    : BrowserProfile(storageDirectory, QString::fromLatin1(kStorageName), parent) {}

BrowserProfile::BrowserProfile(const QString& storageDirectory, const QString& storageName,
                               QObject* parent)
    : QObject(parent) {
    // Creates the folder itself, along with any missing parents.
    QDir(storageDirectory).mkpath(QStringLiteral("."));
    // A named profile persists; the default one is off the record.
    m_profile = new QWebEngineProfile(storageName, this);
    m_profile->setPersistentStoragePath(storageDirectory);
    m_profile->setCachePath(QDir(storageDirectory).absoluteFilePath("Cache"));
    // Session cookies are kept on disk as well, so a login that relies on them outlives a restart.
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    m_profile->setHttpUserAgent(QString::fromLatin1(kUserAgent));
    // Only what the merchant's pages need: scripts, storage, windows (which
    // requestNewWindow limits). No clipboard for scripts: pictures go in by our own paste.
    QWebEngineSettings* s = m_profile->settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    const QWebEngineSettings::WebAttribute off[] = {
        QWebEngineSettings::JavascriptCanAccessClipboard,
        QWebEngineSettings::JavascriptCanPaste,
        QWebEngineSettings::LocalContentCanAccessRemoteUrls,
        QWebEngineSettings::LocalContentCanAccessFileUrls,
        QWebEngineSettings::PluginsEnabled,
        QWebEngineSettings::FullScreenSupportEnabled,
        QWebEngineSettings::ScreenCaptureEnabled,
        QWebEngineSettings::AllowRunningInsecureContent,
        QWebEngineSettings::AllowGeolocationOnInsecureOrigins,
        QWebEngineSettings::AllowWindowActivationFromJavaScript,
        QWebEngineSettings::HyperlinkAuditingEnabled,
        QWebEngineSettings::PdfViewerEnabled,
        QWebEngineSettings::NavigateOnDropEnabled,
        QWebEngineSettings::WebGLEnabled,
    };
    // Pages take these values from the profile unless they set their own, so one pass here covers
    // its views.
    for (QWebEngineSettings::WebAttribute attribute : off)
        s->setAttribute(attribute, false);
}

BrowserProfile::~BrowserProfile() = default;

BrowserView* BrowserProfile::createView(QWidget* parent) {
    // The view gets this object too, not just the web profile: its page sends new window requests
    // back here.
    return new BrowserView(this, parent);
}

bool BrowserProfile::isOwnSite(const QUrl& url) const {
    if (!m_ownSite.isValid() || !url.isValid())
        return false;
    const QString site = m_ownSite.host().toLower();
    const QString host = url.host().toLower();
    // The dot keeps whole labels together: for site example.com, shop.example.com matches and
    // myexample.com does not. port() is -1 when none is written, so both addresses must write the
    // port the same way.
    return url.scheme() == m_ownSite.scheme() && url.port() == m_ownSite.port() &&
           !site.isEmpty() && (host == site || host.endsWith(QLatin1Char('.') + site));
}

int BrowserProfile::openPageWindows() const {
    int open = 0;
    // Views deleted since the last request are still in the list as null pointers and are not
    // counted.
    for (const QPointer<BrowserView>& view : m_pageWindows)
        open += view ? 1 : 0;
    return open;
}

BrowserView* BrowserProfile::requestNewWindow(BrowserView* sender, const QUrl& url) {
    // Closed windows must leave the list before its size is compared with the limit, or they would
    // use up places for good.
    m_pageWindows.removeAll(nullptr);
    if (!isOwnSite(url)) {
        emit newWindowRefused(url, QStringLiteral("页面要打开站外窗口，已阻止：%1")
                                       .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
        return nullptr;
    }
    // With four windows still open the fifth is refused; once one of them is deleted, the next
    // request passes.
    if (m_pageWindows.size() >= kMaxPageWindows) {
        emit newWindowRefused(url, QStringLiteral("页面打开的窗口已有 %1 个，新窗口已阻止：%2")
                                       .arg(kMaxPageWindows)
                                       .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
        return nullptr;
    }
    // No handler, or a handler that returns null, also means no window, but without
    // newWindowRefused. Only views returned here count towards the limit.
    BrowserView* view = m_newWindow ? m_newWindow(sender, url) : nullptr;
    if (view)
        m_pageWindows.append(view);
    return view;
}

} // namespace kelvarin
