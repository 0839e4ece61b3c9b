#include "network_watchdog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kelvarin {

NetworkWatchdog::NetworkWatchdog(const QUrl& probeAddress, QObject* parent)
    : QObject(parent), m_probe(probeAddress), m_network(new QNetworkAccessManager(this)) {
    m_netFine.setInterval(20000);
    m_netFine2.setInterval(2000);
    connect(&m_netFine, &QTimer::timeout, this, &NetworkWatchdog::netFineTimer);
    connect(&m_netFine2, &QTimer::timeout, this, &NetworkWatchdog::netFine2Timer);
}

void NetworkWatchdog::start() {
    m_netFine2.stop();
    m_netFine.start();
}

void NetworkWatchdog::setIntervals(int onlineMs, int offlineMs) {
    m_netFine.setInterval(onlineMs);
    m_netFine2.setInterval(offlineMs);
}

void NetworkWatchdog::test(std::function<void(bool)> result) {
    if (m_reply)
        return;
    QNetworkRequest request(m_probe);
    request.setTransferTimeout(kTestTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_network->head(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [reply, result] {
        // Any answer from the server, an error status included, means we are connected.
        const bool connected = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        reply->deleteLater();
        result(connected);
    });
}

void NetworkWatchdog::netFineTimer() {
    test([this](bool connected) {
        if (connected || !m_netFine.isActive())
            return;
        emit connectionLost();
        m_netFine.stop();
        m_netFine2.start();
    });
}

void NetworkWatchdog::netFine2Timer() {
    test([this](bool connected) {
        if (!connected || !m_netFine2.isActive())
            return;
        emit connectionBack();
        m_netFine.start();
        m_netFine2.stop();
    });
}

} // namespace kelvarin
