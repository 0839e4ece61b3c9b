/*
 * Accepts loopback connections, collects each request up to the blank line after its headers, and
 * answers it from the route table. The head is written at once; the body is then left to a Sender
 * or a Trickler, which runs on the event loop as a child of the socket and is deleted with it.
 * Listening has to come first, because the server object and its port do not exist before. Routes
 * are looked up when a request is answered, so they can be set or replaced at any time.
 */
#include "test_http_server.h"

#include <QBuffer>
#include <QFile>
#include <QHostAddress>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace kelvarin::testing {

namespace {

constexpr qint64 kChunk = 256 << 10;
// Checked before each chunk is added, so the queue can reach just under 4 MiB plus one 256 KiB
// chunk. This bounds memory when a large file meets a slow client.
constexpr qint64 kMaxQueued = 4 << 20;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    default:
        return "Error";
    }
}

// Streams up to `limit` bytes of a source into the socket as the socket drains, then
// ends the connection as the route asks.
class Sender : public QObject {
public:
    Sender(QTcpSocket* socket, std::unique_ptr<QIODevice> source, qint64 limit, bool hangUp)
        : QObject(socket), m_socket(socket), m_source(std::move(source)), m_left(limit),
          m_hangUp(hangUp) {
        connect(socket, &QTcpSocket::bytesWritten, this, &Sender::pump);
        // The first call has to be made by hand: bytesWritten fires only once something has been
        // written.
        pump();
    }

private:
    void pump() {
        while (m_left > 0 && m_socket->bytesToWrite() < kMaxQueued) {
            const QByteArray chunk = m_source->read(qMin(kChunk, m_left));
            // The source ended before the limit, or could not be read; the rest is given up so
            // that the connection can still be closed.
            if (chunk.isEmpty()) {
                m_left = 0;
                break;
            }
            m_socket->write(chunk);
            m_left -= chunk.size();
        }
        // bytesWritten keeps firing while the queue drains after the last chunk, so m_done keeps
        // the disconnect to a single call.
        if (m_left == 0 && m_hangUp && !m_done) {
            m_done = true;
            m_socket->disconnectFromHost(); // after what is queued has gone out
        }
    }

    QTcpSocket* m_socket;
    std::unique_ptr<QIODevice> m_source;
    qint64 m_left;
    bool m_hangUp;
    bool m_done = false;
};

// Sends a few bytes at a time on a timer, then ends the connection.
class Trickler : public QObject {
public:
    // The first bytes leave after one full interval, not at once. Nothing limits the queue here,
    // as each tick adds at most m_bytes.
    Trickler(QTcpSocket* socket, std::unique_ptr<QIODevice> source, qint64 bytes, int intervalMs)
        : QObject(socket), m_socket(socket), m_source(std::move(source)), m_bytes(bytes) {
        connect(&m_timer, &QTimer::timeout, this, &Trickler::send);
        m_timer.start(intervalMs);
    }

private:
    void send() {
        const QByteArray chunk = m_source->read(m_bytes);
        if (chunk.isEmpty()) {
            m_timer.stop();
            m_socket->disconnectFromHost();
            return;
        }
        m_socket->write(chunk);
    }

    QTcpSocket* m_socket;
    std::unique_ptr<QIODevice> m_source;
    qint64 m_bytes;
    QTimer m_timer;
};

} // namespace

TestHttpServer::TestHttpServer(QObject* parent) : QObject(parent) {}

TestHttpServer::~TestHttpServer() = default;

bool TestHttpServer::listen(const QSslConfiguration& tls) {
    // A default-constructed configuration is null and selects plain http.
    m_tls = !tls.isNull();
    if (m_tls) {
        auto* server = new QSslServer(this);
        server->setSslConfiguration(tls);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // This signal comes once a socket is in the pending queue, which for QSslServer means after
    // the TLS handshake, so accept() can take it out ready for use.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::accept);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString TestHttpServer::url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_server->serverPort())
        .arg(path);
}

void TestHttpServer::setRoute(const QString& path, const Route& route) {
    m_routes.insert(path, route);
}

void TestHttpServer::accept() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Also frees the Sender or Trickler and the source it owns, since they are children of the
        // socket.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        struct Request {
            QByteArray head;
            bool answered = false; // one request per connection
        };
        // Shared with the lambda below, which keeps the state alive between reads for as long as
        // the connection exists.
        auto request = std::make_shared<Request>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            // A head may arrive in several pieces, so they are gathered until the blank line is
            // there.
            request->head.append(socket->readAll());
            if (request->answered || !request->head.contains("\r\n\r\n"))
                return;
            request->answered = true;
            // "GET /a.zip HTTP/1.1" splits into three parts, and the second, "/a.zip", is the
            // route's key. A query string stays part of it.
            const QList<QByteArray> first =
                request->head.left(request->head.indexOf("\r\n")).split(' ');
            answer(socket, first.size() >= 2 ? QString::fromLatin1(first.at(1)) : QString());
        });
    }
}

void TestHttpServer::answer(QTcpSocket* socket, const QString& path) {
    // Counted before the lookup, so requests for unknown paths show up in requestCount too.
    const int count = ++m_requests[path];
    const auto found = m_routes.constFind(path);
    // The empty braces for the mode give Mode::Normal, its first enumerator.
    const Route route =
        found != m_routes.cend() ? *found : Route{QByteArrayLiteral("not found"), {}, {}, 404};

    std::unique_ptr<QIODevice> source;
    qint64 size = 0;
    if (!route.filePath.isEmpty()) {
        source = std::make_unique<QFile>(route.filePath);
        size = QFile(route.filePath).size();
    } else {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(route.body);
        source = std::move(buffer);
        size = route.body.size();
    }
    source->open(QIODevice::ReadOnly);

    Mode mode = route.mode;
    // The count already includes this request, so 1 means the first one for this path.
    if (mode == Mode::DropFirstTime)
        mode = count == 1 ? Mode::DropHalfway : Mode::Normal;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' +
                      reasonPhrase(route.status) + "\r\nConnection: close\r\n";
    // The full size is announced even when half is sent, which is how a client can tell that the
    // body was cut short.
    if (mode != Mode::NoLength)
        head += "Content-Length: " + QByteArray::number(size) + "\r\n";
    head += "Content-Type: application/zip\r\n\r\n";
    socket->write(head);

    if (mode == Mode::Trickle) {
        new Trickler(socket, std::move(source), route.trickleBytes, route.trickleIntervalMs);
        return;
    }
    const bool partial = mode == Mode::DropHalfway || mode == Mode::Stall;
    // Integer division: a 7-byte body sends 3 bytes. Only Stall leaves the connection open
    // afterwards.
    new Sender(socket, std::move(source), partial ? size / 2 : size, mode != Mode::Stall);
}

} // namespace kelvarin::testing
