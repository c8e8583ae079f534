/*
 * Answers HTTP requests from a map of pages, driven by signals of the Qt event loop. Each
 * connection gets its own buffer, one answer and then its end, and the request counter rises with
 * each answer.
 */
#include "tests/support/page_server.h"

#include <QTcpSocket>

namespace gorvo::test {

page_server::page_server() {
  // Port 0 lets the system choose a free port; base() reports the chosen one.
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QTcpServer::newConnection, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // A request may arrive in pieces, so nothing is answered before the blank line that ends
        // its header.
        if (!buffer->contains("\r\n\r\n")) return;
        ++requests_;
        // "GET /a.html HTTP/1.1" gives the path "/a.html" and, without its slash, the page name
        // "a.html".
        const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
        const QString path = first.size() > 1 ? QString::fromUtf8(first[1]).mid(1) : QString();
        QByteArray body;
        QByteArray status = "404 Not Found";
        if (pages_.contains(path)) {
          body = pages_[path].toUtf8();
          status = "200 OK";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending answer is written.
        socket->disconnectFromHost();
      });
    }
  });
}

QString page_server::base() const { return "http://127.0.0.1:" + QString::number(server_.serverPort()); }

}  // namespace gorvo::test
