#pragma once
// A web site on the loopback interface for tests: answers GET requests for
// the pages it holds with 200 and the page text, anything else with 404.
// It serves from the thread's event loop, so a fetch that waits in a local
// event loop is answered.
#include <QMap>
#include <QString>
#include <QTcpServer>

namespace gorvo::test {

class page_server {
 public:
  page_server();
  void set_page(const QString& name, const QString& text) { pages_[name] = text; }
  QString base() const;  // "http://127.0.0.1:<port>"
  int requests() const { return requests_; }

 private:
  QTcpServer server_;
  QMap<QString, QString> pages_;
  int requests_ = 0;
};

}  // namespace gorvo::test
