#pragma once
// The news of the program and its online manual, both from the web site
// (workbench/web_pages.h).
//
// News: every activation of the main window starts a check (without
// waiting for it) until news were shown once. The news page holds, on its
// first line with a "#", items "#<n>:…<p>text</p>" up to "*end"; items with
// n above the setting `imsg` are listed in "online news", and
// "&OK - delete this message" records the last n so that they are not shown
// again.
//
// Manual: "online manual" finds the line of the chosen title on the
// documents page and opens the PDF it links in the desktop's viewer. Without
// a web address it opens the manual shipped with the program (docs/ of the
// data folder) in the information window instead: the user interface and
// the submodels in the manual, the database structure in the schema.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

class QListWidget;
class QTextBrowser;
class QPushButton;
class Tgvo_UIF;

struct news_item {
  long long number = 0;
  QString text;  // up to a "<br"
};
// Items without a whole number between "#" and ":" are skipped.
std::vector<news_item> parse_news(const QStringList& page);

class Tgvonews : public QDialog {
  Q_OBJECT

 public:
  explicit Tgvonews(QWidget* parent = nullptr);

  int mresult = 1;  // 1 show again, 2 delete
  QListWidget* newslist = nullptr;
  QPushButton* Button1 = nullptr;  // "&OK - show message again"
  QPushButton* Button2 = nullptr;  // "&OK - delete this message"
};

extern QPointer<Tgvonews> gvonews;

// Starts a news check unless one runs or news were shown; returns at once.
void check_news(Tgvo_UIF& uif);
bool news_check_running();

// The PDF path of the line holding `title`: from the '/' of the first "\"/"
// up to ".pdf"; "" when there is none.
QString document_path(const QStringList& page, const QString& title);
// "online manual" with the title of the chosen radio button.
void open_online_manual(Tgvo_UIF& uif);

// The information window "online manual" (`gxb_info`): a text browser `wb1`
// that follows the manual's links and shows its pictures.
class Tgxb_info : public QDialog {
  Q_OBJECT

 public:
  explicit Tgxb_info(QWidget* parent = nullptr);
  // A link of the shown document: a heading of it, another local document
  // (at its heading), or a web address for the desktop's browser.
  void follow_link(const QUrl& link);
  QTextBrowser* wb1 = nullptr;
};
extern QPointer<Tgxb_info> gxb_info;

// Shows a local document (Markdown, or plain text such as the schema) in
// the information window; false when the file is not there.
bool show_local_document(const QString& file);
// Opens a document in the desktop's viewer; tests replace it.
extern std::function<void(const QUrl&)> open_document;

// Hooks the news check to the main window's activation and the manual to
// "online manual".
void connect_online_news(Tgvo_UIF& uif);
