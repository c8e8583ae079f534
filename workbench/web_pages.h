#pragma once
// The pages of the program's web site: the news, the database updates, the
// parameter records and the documents. The site's address is the setting
// `web_base` of Software\gorvo (http, https or file URL); empty means there
// is no site, which every caller treats as "no connection".
//
// One GET with a timeout decides whether the site can be reached; a page is
// decoded as UTF-8 and split into lines and parsed in memory. A copy of a
// page is kept in the data path for the user to look at, never in the
// current folder.
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace gorvo::web {

inline constexpr const char* news_page = "news.html";
inline constexpr const char* updates_page = "updates.html";
inline constexpr const char* parameters_page = "parameters.html";
inline constexpr const char* documents_page = "documents.html";

inline constexpr std::chrono::milliseconds fetch_timeout{10000};

// The configured base address ("" when none), without a trailing "/".
QString base_address();
// base + "/" + page; "" when there is no base.
QString page_address(const QString& page);

// The page's lines; nullopt when there is no site, the request fails or it
// does not answer within the timeout. Waits in a local event loop.
std::optional<QStringList> fetch_page(const QString& page, std::chrono::milliseconds timeout = fetch_timeout);

// The same without waiting: `done` runs later from the event loop (never
// within this call), unless `context` is gone by then.
void fetch_page_async(const QString& page, QObject* context,
                      std::function<void(std::optional<QStringList>)> done,
                      std::chrono::milliseconds timeout = fetch_timeout);

// Writes the lines into data_path + file_name. Without an existing data path
// nothing is written and nothing is shown; a failed write shows
// "SaveAs HTML fail!" and the caller goes on from memory.
void keep_copy(const QStringList& lines, const std::string& data_path, const QString& file_name);

}  // namespace gorvo::web
