/*
 * Fetches pages of the configured site and hands them on as lines of text, either blocking in a
 * nested event loop or through a callback. Both ways take the URL from page_url and the text from
 * page_lines, so an unusable address, an error reply and an unfinished one all end as nullopt.
 * keep_copy works on lines already in memory and needs no fetch of its own.
 */
#include "workbench/web_pages.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "platform/dialogs.h"
#include "platform/settings.h"

namespace gorvo::web {

namespace settings = platform::settings;

QString base_address() {
  QString base = QString::fromStdString(settings::read_string(settings::gorvo_key, "web_base")).trimmed();
  while (base.endsWith('/')) base.chop(1);
  return base;
}

QString page_address(const QString& page) {
  const QString base = base_address();
  if (base.isEmpty()) return {};
  return base + "/" + page;
}

namespace {

std::optional<QUrl> page_url(const QString& page) {
  const QString address = page_address(page);
  if (address.isEmpty()) return std::nullopt;
  const QUrl url(address);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != "http" && scheme != "https" && scheme != "file") return std::nullopt;
  return url;
}

std::optional<QStringList> page_lines(QNetworkReply& reply) {
  if (!reply.isFinished() || reply.error() != QNetworkReply::NoError) return std::nullopt;
  // A page "a\r\nb\r\n" splits into three parts: the loop strips the carriage returns and the
  // empty last part is dropped, leaving "a" and "b". Blank lines inside the page stay.
  QStringList lines = QString::fromUtf8(reply.readAll()).split('\n');
  for (QString& l : lines)
    if (l.endsWith('\r')) l.chop(1);
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

}  // namespace

std::optional<QStringList> fetch_page(const QString& page, std::chrono::milliseconds timeout) {
  const auto url = page_url(page);
  if (!url) return std::nullopt;
  QNetworkAccessManager manager;
  QNetworkRequest request(*url);
  request.setTransferTimeout(static_cast<int>(timeout.count()));
  // Declared after the manager so that it goes first: a manager destroyed earlier would delete the
  // reply as its child, and the unique_ptr would delete it again.
  std::unique_ptr<QNetworkReply> reply(manager.get(request));
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  timer.start(timeout);
  // A reply that has already finished would not signal again, and the loop would run until the
  // timer.
  if (!reply->isFinished()) loop.exec();
  auto lines = page_lines(*reply);
  if (!reply->isFinished()) reply->abort();
  return lines;
}

void fetch_page_async(const QString& page, QObject* context, std::function<void(std::optional<QStringList>)> done,
                      std::chrono::milliseconds timeout) {
  const auto url = page_url(page);
  if (!url) {
    QTimer::singleShot(0, context, [done] { done(std::nullopt); });
    return;
  }
  auto* manager = new QNetworkAccessManager(context);
  QNetworkRequest request(*url);
  request.setTransferTimeout(static_cast<int>(timeout.count()));
  QNetworkReply* reply = manager->get(request);
  QObject::connect(reply, &QNetworkReply::finished, context, [manager, reply, done] {
    auto lines = page_lines(*reply);
    // Deferred, because this handler runs inside a signal of the reply.
    manager->deleteLater();  // the reply with it
    done(std::move(lines));
  });
}

void keep_copy(const QStringList& lines, const std::string& data_path, const QString& file_name) {
  if (data_path.empty() || data_path == "?") return;
  const QDir dir(QString::fromStdString(data_path));
  if (!dir.exists()) return;
  QFile f(dir.filePath(file_name));
  bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  for (const QString& l : lines) {
    if (!ok) break;
    ok = f.write(l.toUtf8() + "\n") >= 0;
  }
  // QFile buffers its writes, so an error may show only here.
  if (ok) ok = f.flush();
  if (!ok) platform::show_message("", "SaveAs HTML fail!");
}

}  // namespace gorvo::web
