// A tiny HTTP server on 127.0.0.1 for the download tests. It answers every
// request with one canned response, serves a bounded number of requests and
// stops answering after a fixed time, so no test can hang on it.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace quiva::test {

struct CannedResponse {
  QByteArray status = "200 OK";
  QByteArray body;
  // When set, only this many body bytes are sent; the connection then stays
  // open and silent, as a stalled server's would, until release() sends the
  // rest or the server stops.
  qsizetype stallAfter = -1;
};

class LoopbackHttpServer : public QObject {
 public:
  static constexpr int kMaxRequests = 4;
  static constexpr int kLifetimeMs = 60000;

  explicit LoopbackHttpServer(CannedResponse response) : response_(std::move(response)) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
    lifetime_.setSingleShot(true);
    connect(&lifetime_, &QTimer::timeout, this, &LoopbackHttpServer::stop);
    lifetime_.start(kLifetimeMs);
  }
  ~LoopbackHttpServer() override { stop(); }

  [[nodiscard]] bool listening() const { return server_.isListening(); }
  [[nodiscard]] QString url(const QString& path = QStringLiteral("/QUIVA/lastupdate.txt")) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  // The head of every request received (request line and headers).
  [[nodiscard]] const QList<QByteArray>& requests() const { return requests_; }

  // Runs once the stalled response's first bytes are written.
  std::function<void()> onStalled;

  // Sends the rest of every stalled response and ends it.
  void release() {
    for (const QPointer<QTcpSocket>& socket : sockets_) {
      if (!socket || socket->state() != QAbstractSocket::ConnectedState) continue;
      socket->write(response_.body.mid(response_.stallAfter));
      socket->disconnectFromHost();
    }
  }

  void stop() {
    server_.close();
    for (const QPointer<QTcpSocket>& socket : sockets_) {
      if (socket) socket->abort();
    }
    sockets_.clear();
  }

 private:
  void accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      if (served_ >= kMaxRequests) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      ++served_;
      sockets_.append(socket);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { receive(*socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  }

  void receive(QTcpSocket& socket) {
    QByteArray& head = pending_[&socket];
    head += socket.readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) return;
    requests_.append(head.left(end));
    pending_.remove(&socket);

    const bool stalls = response_.stallAfter >= 0;
    QByteArray reply = "HTTP/1.1 " + response_.status + "\r\n";
    reply += "Content-Type: text/plain\r\n";
    reply += "Content-Length: " + QByteArray::number(response_.body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += stalls ? response_.body.left(response_.stallAfter) : response_.body;
    socket.write(reply);
    socket.flush();
    if (stalls) {
      if (onStalled) QTimer::singleShot(0, this, onStalled);
      return;
    }
    socket.disconnectFromHost();
  }

  CannedResponse response_;
  QTcpServer server_;
  QTimer lifetime_;
  int served_ = 0;
  QList<QPointer<QTcpSocket>> sockets_;
  QHash<QTcpSocket*, QByteArray> pending_;
  QList<QByteArray> requests_;
};

}  // namespace quiva::test
