/*
 * Polls a probe address on two timers and signals when the connection goes or returns. Which timer
 * is running is the only record of the current state: start() assumes online, and a probe result
 * that contradicts the state emits its signal and swaps the timers. Results arrive later through a
 * callback, so both checks look at the state again then.
 */
#include "network_watchdog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kelvarin {

NetworkWatchdog::NetworkWatchdog(const QUrl& probeAddress, QObject* parent)
    : QObject(parent), m_probe(probeAddress), m_network(new QNetworkAccessManager(this)) {
    m_onlineTimer.setInterval(20000);
    m_offlineTimer.setInterval(2000);
    connect(&m_onlineTimer, &QTimer::timeout, this, &NetworkWatchdog::checkWhileOnline);
    connect(&m_offlineTimer, &QTimer::timeout, this, &NetworkWatchdog::checkWhileOffline);
}

void NetworkWatchdog::start() {
    m_offlineTimer.stop();
    m_onlineTimer.start();
}

void NetworkWatchdog::setIntervals(int onlineMs, int offlineMs) {
    m_onlineTimer.setInterval(onlineMs);
    m_offlineTimer.setInterval(offlineMs);
}

void NetworkWatchdog::test(std::function<void(bool)> result) {
    // A skipped call drops its callback too. Offline, a probe that hangs for the full 8 s makes
    // the 2 s ticks in between do nothing.
    if (m_reply)
        return;
    QNetworkRequest request(m_probe);
    request.setTransferTimeout(kTestTimeoutMs);
    // A redirect already carries an HTTP status, so following it would tell nothing more.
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

void NetworkWatchdog::checkWhileOnline() {
    test([this](bool connected) {
        // The timer may have been stopped while the probe was under way; such a late result must
        // not signal a loss.
        if (connected || !m_onlineTimer.isActive())
            return;
        emit connectionLost();
        m_onlineTimer.stop();
        m_offlineTimer.start();
    });
}

void NetworkWatchdog::checkWhileOffline() {
    test([this](bool connected) {
        if (!connected || !m_offlineTimer.isActive())
            return;
        emit connectionBack();
        m_onlineTimer.start();
        m_offlineTimer.stop();
    });
}

} // namespace kelvarin
