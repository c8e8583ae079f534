/*
 * Shows news from the program's web site and opens its manuals. On activation of the main window
 * check_news fetches the news page in the background, parse_news cuts it into numbered items, and
 * a dialog lists those above the number kept in the settings as "imsg". The manual button either
 * looks up a PDF on the site or, without a web address, shows the local files in a text browser.
 * That browser follows its own links, for which the headings of a Markdown file are given anchors
 * right after loading.
 */
#include "workbench/online_news.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <charconv>
#include <string>

#include "platform/dialogs.h"
#include "platform/settings.h"
#include "command_line/data_folder.h"
#include "workbench/main_window.h"
#include "workbench/web_pages.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;

QPointer<Tgvonews> gvonews;
// A replaceable function, so that the opening of an address can be redirected without the desktop;
// follow_link and open_online_manual both go through it.
std::function<void(const QUrl&)> open_document = [](const QUrl& url) { QDesktopServices::openUrl(url); };

namespace {
bool running = false;
}

// Takes "#12: <p>Hello<br>more</p>#13:<p>B</p>*end" apart into {12, "Hello"} and {13, "B"}: the
// number stands between "#" and ":", the text between "<p>" and "</p", cut at the first "<br".
// Whatever follows "*end" is ignored, and a page without "#" gives an empty list.
std::vector<news_item> parse_news(const QStringList& page) {
  std::vector<news_item> items;
  for (const QString& l : page) {
    const qsizetype first = l.indexOf('#');
    if (first < 0) continue;
    const qsizetype end = l.indexOf("*end", first);
    const QString line = end < 0 ? l.mid(first) : l.mid(first, end - first);
    qsizetype at = 0;
    while (at >= 0 && at < line.size()) {
      const qsizetype colon = line.indexOf(':', at);
      const qsizetype p = colon < 0 ? -1 : line.indexOf("<p>", colon);
      if (p < 0) break;
      const qsizetype close = line.indexOf("</p", p + 3);
      QString text = close < 0 ? line.mid(p + 3) : line.mid(p + 3, close - p - 3);
      const std::string number = line.mid(at + 1, colon - at - 1).trimmed().toStdString();
      long long n = 0;
      const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
      // The whole text must be a number: "12a", an empty text or a value too large for long long
      // drops this item, and the scan goes on with the next "#".
      if (!number.empty() && ec == std::errc() && ptr == number.data() + number.size()) {
        if (const qsizetype br = text.indexOf("<br"); br >= 0) text.truncate(br);
        items.push_back({n, text});
      }
      // An unclosed paragraph has already taken the rest of the line, so no further item can
      // follow.
      if (close < 0) break;
      at = line.indexOf('#', close);
    }
    break;  // only the first line with a "#"
  }
  return items;
}

Tgvonews::Tgvonews(QWidget* parent) : QDialog(parent) {
  setObjectName("gvonews");
  setWindowTitle("online news");
  newslist = new QListWidget(this);
  newslist->setObjectName("newslist");
  newslist->setProperty("gvoClass", "TListBox");
  Button1 = new QPushButton("&OK - show message again", this);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton("&OK - delete this message", this);
  Button2->setObjectName("Button2");
  for (QPushButton* b : {Button1, Button2}) b->setProperty("gvoClass", "TButton");
  // Both buttons accept the dialog, so its result code does not tell them apart; mresult does,
  // with 1 for showing the message again and 2 for not showing it any more.
  connect(Button1, &QPushButton::clicked, this, [this] {
    mresult = 1;
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    mresult = 2;
    accept();
  });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addStretch(1);
  buttons->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(newslist, 1);
  layout->addLayout(buttons);
  resize(600, 360);
}

bool news_check_running() { return running; }

void check_news(Tgvo_UIF& uif) {
  // Activation happens again and again while the user switches windows. message_shown ends the
  // checks once news has been shown, and running holds back a second check while one is under way.
  if (uif.message_shown || running) return;
  if (gorvo::web::base_address().isEmpty() || !settings::key_exists(settings::gorvo_key)) return;
  running = true;
  // The answer arrives later, when the window may be gone; the guarded pointer then reads null and
  // the callback returns.
  QPointer<Tgvo_UIF> window(&uif);
  gorvo::web::fetch_page_async(gorvo::web::news_page, &uif, [window](std::optional<QStringList> page) {
    // Still running while the news window is open: an activation then starts no second check.
    struct done_at_end {
      // Clearing the flag in a destructor covers each return below as well as an exception; a path
      // that missed it would block further checks until the program ends.
      ~done_at_end() { running = false; }
    } done;
    if (!window || !page || window->message_shown) return;
    Tgvo_UIF& uif = *window;
    gorvo::web::keep_copy(*page, uif.data_path(), "tmp_news.html");
    const auto items = parse_news(*page);
    const long long imsg = settings::read_int(settings::gorvo_key, "imsg", 0);
    if (!gvonews) gvonews = new Tgvonews(&uif);
    gvonews->newslist->clear();
    for (const news_item& item : items)
      if (item.number > imsg) gvonews->newslist->addItem(item.text);
    // The last item is taken as the newest, so the page must list its items by rising number. With
    // imsg 12 and items 11, 12 and 13 the list shows 13 alone; if the last one were 12, no window
    // would open.
    if (items.empty() || items.back().number <= imsg) return;
    // Set before the dialog opens, so that closing it without either button counts as "show
    // message again" and not as the choice of an earlier time.
    gvonews->mresult = 1;
    platform::exec_dialog(*gvonews);
    uif.message_shown = true;
    if (gvonews && gvonews->mresult == 2) {
      try {
        // Storing the last number marks the earlier items as read too, since the filter above
        // compares with this single value.
        settings::write_int(settings::gorvo_key, "imsg", static_cast<int>(items.back().number));
      } catch (const settings::settings_error& e) {
        platform::show_message("", e.what());
      }
    }
  });
}

// From a line with the title and href="/docs/a.pdf" it returns "/docs/a.pdf", with the leading
// slash and without the quote. The first line that contains the title decides: if it holds no such
// path, the answer is empty and later lines are not tried.
QString document_path(const QStringList& page, const QString& title) {
  for (const QString& l : page) {
    if (!l.contains(title)) continue;
    const qsizetype start = l.indexOf("\"/");
    const qsizetype end = start < 0 ? -1 : l.indexOf(".pdf", start);
    return end < 0 ? QString() : l.mid(start + 1, end + 4 - start - 1);
  }
  return {};
}

Tgxb_info::Tgxb_info(QWidget* parent) : QDialog(parent) {
  setObjectName("gxb_info");
  setProperty("gvoClass", "Tgxb_info");
  setWindowTitle("online manual");
  wb1 = new QTextBrowser(this);
  wb1->setObjectName("wb1");
  wb1->setProperty("gvoClass", "TWebBrowser");
  // Links inside the manual stay in the window; web addresses go to the
  // desktop's browser. The browser's own following of a link reads the
  // document again, which drops the anchors given to its headings: the
  // window follows its links itself.
  wb1->setOpenLinks(false);
  connect(wb1, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { follow_link(link); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(wb1);
  resize(960, 720);
}

QPointer<Tgxb_info> gxb_info;

void Tgxb_info::follow_link(const QUrl& link) {
  const QUrl current = wb1->source();
  // A link in the manual may be relative or a bare "#anchor"; resolving it against the shown
  // document gives a full address for the tests below.
  const QUrl target = current.resolved(link);
  if (!target.isLocalFile()) {
    open_document(target);
    return;
  }
  // Page and position are compared separately: without their fragments two equal addresses mean a
  // jump inside the shown document, which needs no loading.
  QUrl page = target;
  page.setFragment(QString());
  QUrl shown = current;
  shown.setFragment(QString());
  if (page != shown && !show_local_document(page.toLocalFile())) {
    platform::show_message("", "Document not loaded!");
    return;
  }
  // The text cursor goes along: a link taken with the keyboard would
  // otherwise pull the view back to itself, and Tab goes on from there.
  QTextCursor to(wb1->document());
  if (target.hasFragment()) {
    const QString name = target.fragment();
    for (QTextBlock b = wb1->document()->begin(); b.isValid(); b = b.next())
      if (b.charFormat().anchorNames().contains(name) ||
          (b.begin() != b.end() && b.begin().fragment().charFormat().anchorNames().contains(name))) {
        to.setPosition(b.position());
        break;
      }
  }
  // The cursor is set before scrolling because setting it makes the view move to it; the scroll
  // afterwards has the last word on the position.
  wb1->setTextCursor(to);
  if (target.hasFragment())
    wb1->scrollToAnchor(target.fragment());
  else
    wb1->verticalScrollBar()->setValue(0);
}

namespace {

// The anchor a Markdown heading is linked by: lower case, blanks as "-",
// other punctuation dropped ("The main road: one plot" → "the-main-road-one-plot").
QString heading_anchor(const QString& heading) {
  // Blanks are not merged: "A - B" becomes "a---b", and "1.2 Soil" becomes "12-soil". Links in the
  // manual have to be written to the same rule.
  QString anchor;
  for (const QChar c : heading.trimmed().toLower()) {
    if (c.isLetterOrNumber() || c == '-' || c == '_')
      anchor += c;
    else if (c == ' ')
      anchor += '-';
  }
  return anchor;
}

// Qt's Markdown reader gives headings no anchors: the manual's table of
// contents would link nowhere.
void name_headings(QTextDocument& doc) {
  QTextCursor cursor(&doc);
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() == 0) continue;
    QTextCharFormat anchor;
    anchor.setAnchor(true);
    anchor.setAnchorNames({heading_anchor(block.text())});
    cursor.setPosition(block.position());
    // The length of a block includes its separator, hence the minus one: the selection ends with
    // the heading's text. Merging adds the anchor and keeps the size and weight the heading
    // already has.
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(anchor);
  }
}

}  // namespace

bool show_local_document(const QString& file) {
  const QFileInfo info(file);
  if (!info.isFile()) return false;
  if (!gxb_info) gxb_info = new Tgxb_info(gvo_UIF);
  const bool markdown = info.suffix().compare("md", Qt::CaseInsensitive) == 0;
  // The source is set for plain files too, although their text is replaced below: follow_link
  // takes it as the base for links and to recognise the document already shown.
  gxb_info->wb1->setSource(QUrl::fromLocalFile(info.absoluteFilePath()),
                           markdown ? QTextDocument::MarkdownResource : QTextDocument::UnknownResource);
  if (!markdown) {
    // The schema is read as it stands, in a fixed font.
    QFile f(info.absoluteFilePath());
    if (f.open(QIODevice::ReadOnly)) gxb_info->wb1->setPlainText(QString::fromUtf8(f.readAll()));
    gxb_info->wb1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  } else {
    // The window is reused, so the fixed font of a schema shown earlier has to be reset. The
    // headings are named after each load, since loading builds the document anew.
    gxb_info->wb1->setFont(QFont());
    name_headings(*gxb_info->wb1->document());
  }
  gxb_info->setWindowTitle("online manual - " + info.fileName());
  gxb_info->show();
  gxb_info->raise();
  gxb_info->activateWindow();
  return true;
}

namespace {

// The manual shipped with the program, for a program without a web site.
void open_local_manual(bool database_structure) {
  std::optional<std::string> file;
  if (database_structure) {
    // The file name is appended directly, so the folder must come with its trailing separator.
    // Without a folder the optional stays empty and ends in the same message as a missing file.
    if (auto folder = data_folder()) file = *folder + "schema.sql";
  } else {
    file = manual_file();
  }
  if (!file || !show_local_document(QString::fromStdString(*file)))
    platform::show_message("", "Document not loaded!");
}

}  // namespace

void open_online_manual(Tgvo_UIF& uif) {
  if (gorvo::web::base_address().isEmpty()) {
    open_local_manual(uif.db_doc && uif.db_doc->isChecked());
    return;
  }
  // The title must match the text on the documents page, as document_path searches for it
  // literally. The database description is tested first and wins if both entries are checked; with
  // neither, the user interface manual is opened.
  const QString title = uif.db_doc && uif.db_doc->isChecked()     ? "description of database structure"
                        : uif.sub_doc && uif.sub_doc->isChecked() ? "detailed description of submodels"
                                                                  : "working with the user interface";
  const auto page = gorvo::web::fetch_page(gorvo::web::documents_page);
  if (page) gorvo::web::keep_copy(*page, uif.data_path(), "tmp_file.html");
  const QString path = page ? document_path(*page, title) : QString();
  if (path.isEmpty()) {
    platform::show_message("", "Document not loaded!");
    return;
  }
  // The path begins with a slash, which mid(1) removes again: "/docs/a.pdf" is joined with exactly
  // one slash, provided the base address ends without one.
  open_document(QUrl(gorvo::web::base_address() + "/" + path.mid(1)));
}

// The button's action keeps a reference to the window, which therefore has to live as long as the
// action can be triggered; the activation hook is handed its window at each call.
void connect_online_news(Tgvo_UIF& uif) {
  uif_hooks.on_activate = [](Tgvo_UIF& w) { check_news(w); };
  uif.set_button_action("Button4", [&uif] { open_online_manual(uif); });
}
