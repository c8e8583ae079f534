// The program's news, shown once per new item, and the online manual found
// through the documents page of the web site.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QScrollBar>
#include <QTextBrowser>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <string>
#include <vector>

#include "platform/settings.h"
#include "tests/support/page_server.h"
#include "tests/support/program_prefix.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "command_line/data_folder.h"
#include "workbench/main_window.h"
#include "workbench/online_news.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;
using gorvo::test::TestEnv;

namespace {

const char* news_page =
    "<html><body>\n<p>online news of the program</p>\n"
    "<p>#5: 2026-01-02 <p>five</p> #6: 2026-02-03 <p>six</p> #x: broken <p>never</p> "
    "#7: 2026-03-04 <p>abc<br>def</p> *end</p>\n</body></html>\n";

void wait_until_checked() {
  QElapsedTimer t;
  t.start();
  QCoreApplication::processEvents();
  while (news_check_running() && t.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::vector<QString> texts(const std::vector<news_item>& items) {
  std::vector<QString> out;
  for (const news_item& i : items) out.push_back(QString::number(i.number) + " " + i.text);
  return out;
}

// Answers the news window with the button of that name, remembering the list.
struct news_answer {
  QStringList listed;
  int shown = 0;
  void next(TestEnv& env, const char* button) {
    env.dialogs().answer_next([this, button](const platform::shown_box&, QDialog* d) {
      auto* news = qobject_cast<Tgvonews*>(d);
      if (!news) return platform::answer::cancel;
      ++shown;
      for (int i = 0; i < news->newslist->count(); ++i) listed << news->newslist->item(i)->text();
      EXPECT_EQ(news->windowTitle(), "online news");
      gorvo::test::screenshot(*news);
      news->findChild<QPushButton*>(button)->click();
      return platform::answer::ok;
    });
  }
};

}  // namespace

TEST(OnlineNews, ItemsAreReadUpToTheEndMarkAndCutAtALineBreak) {
  EXPECT_EQ(texts(parse_news({"<html>", news_page})),
            (std::vector<QString>{"5 five", "6 six", "7 abc"}));
  // Without "*end" the items run to the end of the line; only the first line with a "#" counts.
  EXPECT_EQ(texts(parse_news({"#1:<p>one</p> #2:<p>two", "#3:<p>three</p>"})),
            (std::vector<QString>{"1 one", "2 two"}));
  EXPECT_TRUE(parse_news({"#x:<p>bad</p>*end"}).empty());
  EXPECT_TRUE(parse_news({"no news"}).empty());
}

TEST(OnlineNews, NewItemsAreShownOnceAndDeletedOnRequest) {
  TestEnv env;
  gorvo::test::page_server site;
  site.set_page("news.html", news_page);
  settings::write_string(settings::gorvo_key, "web_base", site.base().toStdString());
  settings::write_int(settings::gorvo_key, "imsg", 6);

  news_answer answer;
  {
    // "show message again": imsg stays, the next start shows the news again.
    Tgvo_UIF uif;
    answer.next(env, "Button1");
    check_news(uif);
    wait_until_checked();
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(answer.listed, QStringList{"abc"});
    EXPECT_TRUE(uif.message_shown);
    EXPECT_EQ(settings::read_int(settings::gorvo_key, "imsg"), 6);
    // Shown once: a further activation does not fetch again.
    check_news(uif);
    EXPECT_FALSE(news_check_running());
    EXPECT_EQ(site.requests(), 1);
  }
  {
    Tgvo_UIF uif;
    answer.next(env, "Button2");
    check_news(uif);
    wait_until_checked();
    EXPECT_EQ(answer.shown, 2);
    EXPECT_EQ(settings::read_int(settings::gorvo_key, "imsg"), 7);
  }
  {
    Tgvo_UIF uif;
    check_news(uif);
    wait_until_checked();
    EXPECT_EQ(answer.shown, 2);
    EXPECT_FALSE(uif.message_shown);
    EXPECT_EQ(env.dialogs().log().size(), 2u);
  }
}

TEST(OnlineNews, WithoutAWebSiteTheCheckReturnsAtOnce) {
  TestEnv env;
  Tgvo_UIF uif;
  check_news(uif);
  EXPECT_FALSE(news_check_running());
  // A site that does not answer: the activation still returns at once.
  settings::write_string(settings::gorvo_key, "web_base", "http://127.0.0.1:1");
  QElapsedTimer t;
  t.start();
  check_news(uif);
  EXPECT_LT(t.elapsed(), 1000);
  wait_until_checked();
  EXPECT_FALSE(uif.message_shown);
  EXPECT_TRUE(env.dialogs().log().empty());
}

TEST(OnlineManual, TheChosenTitleOpensItsPdf) {
  TestEnv env;
  gorvo::test::page_server site;
  site.set_page("documents.html",
                "<html><body>\n<p><a href=\"/docs/gui.pdf\">working with the user interface</a></p>\n"
                "<p><a href=\"/docs/db.pdf\">description of database structure</a></p>\n</body></html>\n");
  settings::write_string(settings::gorvo_key, "web_base", site.base().toStdString());
  std::vector<QUrl> opened;
  const auto saved = open_document;
  open_document = [&](const QUrl& url) { opened.push_back(url); };

  Tgvo_UIF uif;
  connect_online_news(uif);
  ASSERT_TRUE(uif.Button4->isEnabled());
  uif.gui_doc->setChecked(true);
  uif.Button4->click();
  uif.db_doc->setChecked(true);
  uif.Button4->click();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].toString(), site.base() + "/docs/gui.pdf");
  EXPECT_EQ(opened[1].toString(), site.base() + "/docs/db.pdf");
  EXPECT_TRUE(env.dialogs().log().empty());

  // No line with the title.
  uif.sub_doc->setChecked(true);
  uif.Button4->click();
  EXPECT_EQ(opened.size(), 2u);
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].text, "Document not loaded!");
  open_document = saved;
  uif_hooks.on_activate = nullptr;
}

// Without a web site the manual shipped with the program opens in the
// information window: the user interface and the submodels in the manual,
// the database structure in the schema.
TEST(OnlineManual, WithoutAWebSiteTheShippedManualOpens) {
  TestEnv env;
  gorvo::test::program_prefix prefix;
  prefix.put("docs/manual.md", "# The test manual\n\nSee [the variables](result_variables.md).\n");
  prefix.put("docs/result_variables.md", "# Result variables\n");
  prefix.put("schema.sql", "CREATE TABLE GVOPFLAN (ITEM_IX INTEGER);\n");
  std::vector<QUrl> opened;
  const auto saved = open_document;
  open_document = [&](const QUrl& url) { opened.push_back(url); };
  Tgvo_UIF uif;
  connect_online_news(uif);
  struct row {
    QRadioButton* button;
    QString shows;
  };
  for (const row& r : {row{uif.gui_doc, "The test manual"}, row{uif.sub_doc, "The test manual"},
                       row{uif.db_doc, "CREATE TABLE GVOPFLAN"}}) {
    r.button->setChecked(true);
    uif.Button4->click();
    ASSERT_TRUE(gxb_info);
    EXPECT_TRUE(gxb_info->isVisible());
    EXPECT_TRUE(gxb_info->wb1->toPlainText().contains(r.shows)) << r.shows.toStdString();
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(env.dialogs().log().empty());
  delete gxb_info;

  // Nothing shipped: the box of the Part.
  QFile::remove(QString::fromStdString(prefix.data_folder() + "docs/manual.md"));
  uif.gui_doc->setChecked(true);
  uif.Button4->click();
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].text, "Document not loaded!");
  open_document = saved;
  uif_hooks.on_activate = nullptr;
}

// Where the text of the link to `href` starts (-1 when there is none).
int link_position(const QTextBrowser& b, const QString& href) {
  for (QTextBlock block = b.document()->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().anchorHref() == href) return it.fragment().position();
  return -1;
}

QTextCursor cursor_at(const QTextBrowser& b, int position) {
  QTextCursor c(b.document());
  c.setPosition(position);
  return c;
}

// The manual of this build, as a user opens it.
TEST(OnlineManual, TheManualOfTheBuildOpensWithItsPictures) {
  TestEnv env;
  ASSERT_TRUE(manual_file().has_value());
  Tgvo_UIF uif;
  connect_online_news(uif);
  uif.Button4->click();
  ASSERT_TRUE(gxb_info);
  const QString text = gxb_info->wb1->toPlainText();
  EXPECT_TRUE(text.contains("Plot Selection"));
  // The table of contents leads to its headings, by a click on a link and
  // by Enter on a link reached with Tab.
  QTextBrowser& wb1 = *gxb_info->wb1;
  // Every link to a heading finds one.
  QStringList headings;
  for (QTextBlock b = wb1.document()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) headings << it.fragment().charFormat().anchorNames();
  for (QTextBlock b = wb1.document()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QString href = it.fragment().charFormat().anchorHref();
      if (href.startsWith('#')) {
        EXPECT_TRUE(headings.contains(href.mid(1))) << href.toStdString();
      }
    }
  gxb_info->show();
  const int top = wb1.verticalScrollBar()->value();
  const int link = link_position(wb1, "#the-region-road");
  ASSERT_GE(link, 0);
  wb1.setTextCursor(QTextCursor(wb1.document()));
  const QPoint at = wb1.cursorRect(cursor_at(wb1, link + 2)).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, at, wb1.viewport()->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
    QCoreApplication::sendEvent(wb1.viewport(), &e);
  }
  const int region = wb1.verticalScrollBar()->value();
  EXPECT_GT(region, top);
  EXPECT_EQ(wb1.source().fileName(), "manual.md");
  EXPECT_TRUE(wb1.toPlainText().contains("Plot Selection"));

  wb1.verticalScrollBar()->setValue(0);
  wb1.setFocus();
  // Tab from the link before it selects the link, as a user moves there.
  QTextCursor on_link = cursor_at(wb1, link_position(wb1, "#balances"));
  on_link.setPosition(on_link.position() + 1, QTextCursor::KeepAnchor);
  wb1.setTextCursor(on_link);
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QCoreApplication::sendEvent(&wb1, &tab);
  ASSERT_EQ(wb1.textCursor().charFormat().anchorHref(), "#installing");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&wb1, &enter);
  EXPECT_GT(wb1.verticalScrollBar()->value(), region);
  // A link to another document of the manual shows that one.
  gxb_info->follow_link(QUrl("result_variables.md"));
  EXPECT_EQ(wb1.source().fileName(), "result_variables.md");
  EXPECT_TRUE(env.dialogs().log().empty());
  gorvo::test::screenshot(*gxb_info, "manual");
  delete gxb_info;
  uif_hooks.on_activate = nullptr;
}
