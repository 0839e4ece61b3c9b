#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace kelvarin {

// Watches the internet connection: every 20 s while online, every 2 s while offline.
// Each test is one HEAD request to the probe address, made asynchronously; any HTTP
// answer counts as connected. A test still under way makes a tick skip.
class NetworkWatchdog : public QObject {
    Q_OBJECT
public:
    static constexpr int kTestTimeoutMs = 8000;

    explicit NetworkWatchdog(const QUrl& probeAddress, QObject* parent = nullptr);

    void start();
    void setIntervals(int onlineMs, int offlineMs);

    QTimer& onlineTimer() { return m_onlineTimer; }
    QTimer& offlineTimer() { return m_offlineTimer; }

    void checkWhileOnline();
    void checkWhileOffline();

signals:
    void connectionLost();
    void connectionBack();

private:
    void test(std::function<void(bool)> result);

    QUrl m_probe;
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_onlineTimer;
    QTimer m_offlineTimer;
};

} // namespace kelvarin
