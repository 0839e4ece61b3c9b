#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QWebEngineProfile;
class QWidget;

namespace kelvarin {

class BrowserView;

// Creates the browser views of one shop and holds what they share: one persistent profile
// whose cookies and local storage live in a folder of the shop's working folder, and the user
// agent every page sees. Each shop has a profile of its own, so logins never cross.
class BrowserProfile : public QObject {
    Q_OBJECT
public:
    static const char* const kUserAgent;

    static const char* const kStorageName; // the first shop's profile

    // storageDirectory: where cookies and local storage are kept (created when missing);
    // storageName: the profile's name, one per shop (kStorageName for the first).
    explicit BrowserProfile(const QString& storageDirectory, QObject* parent = nullptr);
    BrowserProfile(const QString& storageDirectory, const QString& storageName,
                   QObject* parent = nullptr);
    // The profile name of the shop with this id.
    static QString storageNameFor(const QString& shopId, bool firstShop);
    ~BrowserProfile() override;

    // Before the application object exists: how the views are drawn. With the web engine
    // drawing without a graphics card (--disable-gpu), the views are drawn in software as
    // well; the engine's pictures would otherwise be copied into an emulated graphics card and
    // back for every frame, which costs every shop's replies on a small machine. A choice made
    // by whoever starts us (QT_QUICK_BACKEND) stands.
    static void chooseViewRendering();

    // A new view filling parent (through a layout).
    BrowserView* createView(QWidget* parent);

    // At most this many windows opened by pages are open at once.
    static constexpr int kMaxPageWindows = 4;

    // The merchant site (scheme://host[:port]): pages may open windows only onto it and its
    // sub-domains.
    void setOwnSite(const QUrl& site) { m_ownSite = site; }
    bool isOwnSite(const QUrl& url) const;

    // Called when any view's page asks for a new window that may open; returns the view that
    // is to show it (the engine then loads the address there), or nullptr to refuse.
    using NewWindowHandler = std::function<BrowserView*(BrowserView* sender, const QUrl& url)>;
    void setNewWindowHandler(NewWindowHandler handler) { m_newWindow = std::move(handler); }
    // A page's request for a new window onto url: refused (newWindowRefused) when the address
    // is not the merchant site's or enough page windows are open already.
    BrowserView* requestNewWindow(BrowserView* sender, const QUrl& url);
    int openPageWindows() const;

    QWebEngineProfile* profile() const { return m_profile; }

signals:
    // A page asked for a window it did not get; reason is a sentence for the merchant.
    void newWindowRefused(const QUrl& url, const QString& reason);

private:
    QWebEngineProfile* m_profile;
    NewWindowHandler m_newWindow;
    QUrl m_ownSite;
    QList<QPointer<BrowserView>> m_pageWindows;
};

} // namespace kelvarin
