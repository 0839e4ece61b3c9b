#pragma once

#include <QObject>
#include <QPointer>

class QWebChannel;

namespace kelvarin {

class BrowserView;

// Tells the program at once when the chat page shows a new message, a new waiting buyer or a
// notice: a MutationObserver in the page calls back through a web channel that lives in the
// program's own script world, out of reach of the page's scripts. Bursts of changes make
// one call.
class PageWatch : public QObject {
    Q_OBJECT
public:
    explicit PageWatch(QObject* parent = nullptr);
    ~PageWatch() override;

    // The watcher, with its page profile; runs at every load of the view it is attached to.
    void setScript(const QString& script) { m_script = script; }
    void attach(BrowserView* view);

public slots:
    // Called from the page.
    void notify();

signals:
    void pageChanged();

private:
    void install();

    QString m_script;
    QPointer<BrowserView> m_view;
    QWebChannel* m_channel;
};

} // namespace kelvarin
