#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QWebEngineProfile;
class QWidget;

namespace kelvarin {

class BrowserView;

// Creates the browser views and holds what they share: one persistent profile whose
// cookies and local storage live in a folder of the working directory, and the user
// agent every page sees.
class BrowserProfile : public QObject {
    Q_OBJECT
public:
    static const char* const kUserAgent;

    // storageDirectory: where cookies and local storage are kept (created when missing).
    explicit BrowserProfile(const QString& storageDirectory, QObject* parent = nullptr);
    ~BrowserProfile() override;

    // A new view filling parent (through a layout).
    BrowserView* createView(QWidget* parent);

    // Called when any view's page asks for a new window; returns the view that is to
    // show it (the engine then loads the address there), or nullptr to refuse.
    using NewWindowHandler = std::function<BrowserView*(BrowserView* sender, const QUrl& url)>;
    void setNewWindowHandler(NewWindowHandler handler) { m_newWindow = std::move(handler); }
    BrowserView* requestNewWindow(BrowserView* sender, const QUrl& url);

    QWebEngineProfile* profile() const { return m_profile; }

private:
    QWebEngineProfile* m_profile;
    NewWindowHandler m_newWindow;
};

} // namespace kelvarin
