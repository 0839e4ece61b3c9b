#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace kelvarin::testing {

// A small HTTP/1.1 server on the loopback interface for tests and benchmarks. Each
// route answers GET with a body from memory or from a file, streamed without holding
// a file in memory, and can misbehave on purpose.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Normal,        // Content-Length, whole body
        NoLength,      // no Content-Length; the end of the body is the end of the connection
        DropHalfway,   // Content-Length, half the body, then the connection is closed
        DropFirstTime, // DropHalfway for the first request, Normal afterwards
        Stall,         // Content-Length, half the body, then silence
        Trickle,       // Content-Length, then trickleBytes every trickleIntervalMs
    };
    struct Route {
        QByteArray body;
        QString filePath; // used instead of body when set
        Mode mode = Mode::Normal;
        int status = 200;
        qint64 trickleBytes = 1;
        int trickleIntervalMs = 100;
    };

    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    // Listens on 127.0.0.1 on a free port; with tls, speaks https.
    bool listen(const QSslConfiguration& tls = QSslConfiguration());
    QString url(const QString& path) const;
    void setRoute(const QString& path, const Route& route);
    int requestCount(const QString& path) const { return m_requests.value(path); }

private:
    void accept();
    void answer(QTcpSocket* socket, const QString& path);

    QTcpServer* m_server = nullptr;
    bool m_tls = false;
    QHash<QString, Route> m_routes;
    QHash<QString, int> m_requests;
};

} // namespace kelvarin::testing
