#include "platform/files.h"

#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace gorvo::platform;
using gorvo::test::TestEnv;

namespace {

std::string bytes_of(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

// Made as given, also when a name differing only in case exists.
void touch(const std::string& path) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(Files, FindIgnoresCaseInEveryComponent) {
  TestEnv env{TestEnv::plain};
  QDir().mkpath(QString::fromStdString(env.data_path() + "sysdat"));
  touch(env.data_path() + "sysdat/x.dbf");
  touch(env.data_path() + "S__DEMO_.stc");

  EXPECT_EQ(find_below(env.data_path(), "SYSDAT\\X.DBF"), env.data_path() + "sysdat/x.dbf");
  EXPECT_EQ(find_below(env.data_path(), "sysdat/x.dbf"), env.data_path() + "sysdat/x.dbf");
  EXPECT_EQ(find_existing(env.data_path() + "s__demo_.STC"), env.data_path() + "S__DEMO_.stc");
  EXPECT_EQ(find_existing(env.data_path() + "SysDat\\"), env.data_path() + "sysdat/");
  EXPECT_FALSE(find_below(env.data_path(), "SYSDAT\\Y.DBF").has_value());
  EXPECT_FALSE(find_below(env.data_path(), "NOPE\\X.DBF").has_value());

  // Writing keeps the given name of a new file, but reuses an existing folder.
  EXPECT_EQ(resolve_case(env.data_path() + "SYSDAT\\New.DBF"), env.data_path() + "sysdat/New.DBF");
  EXPECT_EQ(resolve_case(env.data_path() + "s__demo_.STC"), env.data_path() + "S__DEMO_.stc");
}

TEST(Files, ExactNameWinsOverOtherCases) {
  TestEnv env{TestEnv::plain};
  touch(env.data_path() + "GORVOMSG.MSG");
  write_text_file(env.data_path() + "GorvoMsg.msg", "written");  // rewrites the existing file
  EXPECT_EQ(bytes_of(env.data_path() + "GORVOMSG.MSG"), "written");
  touch(env.data_path() + "gorvomsg.msg");
  EXPECT_EQ(find_existing(env.data_path() + "gorvomsg.msg"), env.data_path() + "gorvomsg.msg");
  EXPECT_EQ(find_existing(env.data_path() + "GorvoMsg.Msg"), env.data_path() + "GORVOMSG.MSG");  // byte order
  EXPECT_TRUE(remove_existing(env.data_path() + "GORVOMSG.msg"));
  EXPECT_TRUE(remove_existing(env.data_path() + "GORVOMSG.msg"));
  EXPECT_FALSE(remove_existing(env.data_path() + "GORVOMSG.msg"));
}

TEST(Files, PathTexts) {
  struct join_case {
    const char* dir;
    const char* name;
    const char* joined;
  };
  for (join_case c : {join_case{"/d/gorvo_da", "sysdat\\x.dbf", "/d/gorvo_da/sysdat/x.dbf"},
                      join_case{"/d/gorvo_da/", "DEM.per", "/d/gorvo_da/DEM.per"},
                      join_case{"c:\\gorvo\\gorvo_da\\", "x", "c:/gorvo/gorvo_da/x"},
                      join_case{"/d", "/abs/x", "/abs/x"}, join_case{"", "x", "x"}})
    EXPECT_EQ(join_path(c.dir, c.name), c.joined) << c.dir << " + " << c.name;

  EXPECT_EQ(normalise_dir("c:\\data"), "c:/data/");
  EXPECT_EQ(normalise_dir("/data/"), "/data/");
  EXPECT_EQ(normalise_dir(""), "");
  std::string home = qEnvironmentVariable("HOME").toStdString();
  EXPECT_EQ(normalise_path("~\\gorvo\\gorvo_da"), home + "/gorvo/gorvo_da");
  EXPECT_EQ(expand_home("~"), home);
  EXPECT_EQ(expand_home("a~b"), "a~b");

  struct ext_case {
    const char* path;
    bool has;
  };
  for (ext_case c : {ext_case{"rsltsel.dbf", true}, ext_case{"c:\\my.dir\\file", false}, ext_case{"/a.b/c", false},
                     ext_case{"x.", false}, ext_case{".hidden", false}, ext_case{"a.b.c", true},
                     ext_case{"dir.x/", false}})
    EXPECT_EQ(has_extension(c.path), c.has) << c.path;
  EXPECT_EQ(file_name("c:\\a\\B.txt"), "B.txt");
}

TEST(Files, TextFilesWithEitherLineEnd) {
  TestEnv env{TestEnv::plain};
  std::string lf = env.path("lf.txt"), crlf = env.path("crlf.txt");
  write_text_file(lf, "eins\r\nzwei °C\n");
  write_lines(crlf, {"eins", "zwei °C"}, line_end::crlf);
  EXPECT_EQ(bytes_of(lf), "eins\nzwei °C\n");
  EXPECT_EQ(bytes_of(crlf), "eins\r\nzwei °C\r\n");
  std::vector<std::string> want{"eins", "zwei °C"};
  EXPECT_EQ(read_lines(lf), want);
  EXPECT_EQ(read_lines(crlf), want);
  EXPECT_EQ(read_lines(env.path("CRLF.TXT")), want);  // found ignoring case

  append_line(env.path("LF.txt"), "drei", line_end::lf);  // appends to the existing lf.txt
  EXPECT_EQ(read_lines(lf).back(), "drei");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(env.path("LF.txt"))));
  append_line(env.path("new.msg"), "first", line_end::crlf);
  EXPECT_EQ(bytes_of(env.path("new.msg")), "first\r\n");

  // Only a carriage return before a line feed belongs to the line end.
  write_text_file(env.path("cr.txt"), "a\rb\r\r\nc\n\n", line_end::crlf);
  EXPECT_EQ(bytes_of(env.path("cr.txt")), "a\rb\r\r\nc\r\n\r\n");

  write_text_file(env.path("last.txt"), "no end");
  EXPECT_EQ(read_lines(env.path("last.txt")), std::vector<std::string>{"no end"});
  write_text_file(env.path("blank.txt"), "a\n\nb\n");
  EXPECT_EQ(read_lines(env.path("blank.txt")), (std::vector<std::string>{"a", "", "b"}));

  EXPECT_THROW(read_lines(env.path("missing.txt")), file_error);
  EXPECT_THROW(write_text_file(env.path("no/such/dir/x.txt"), "x"), file_error);
}

}  // namespace

namespace {

// In a process that writes only its own files, a file written anew through
// a link of its folder becomes a file of its own and the linked file stays;
// an append still goes into the linked file. Elsewhere a link is written
// through, as ever.
// Only a plain file is read: a folder, a pipe (whose opening would wait for
// a writer) and a device are refused with a sentence that names them.
TEST(Files, ReadLinesRefusesWhatIsNoPlainFile) {
  TestEnv env{TestEnv::plain};
  const std::string folder = env.path("BATCHES");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  const std::string pipe = env.path("pipe.bat");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> cases{
      {folder, "cannot read file " + folder + ": it is a folder"},
      {env.path("batches"), "cannot read file " + env.path("batches") + ": it is a folder"},  // found ignoring case
      {pipe, "cannot read file " + pipe + ": it is not a plain file"},
      {"/dev/null", "cannot read file /dev/null: it is not a plain file"},
      {env.path("missing.txt"), "cannot read file " + env.path("missing.txt")},
  };
  for (const auto& [path, said] : cases) {
    SCOPED_TRACE(path);
    try {
      read_lines(path);
      ADD_FAILURE() << "read";
    } catch (const file_error& e) {
      EXPECT_EQ(std::string(e.what()), said);
    }
  }
}

TEST(Files, OwnFilesOnlyReplaceALinkWrittenAnew) {
  TestEnv env{TestEnv::plain};
  const std::string shared = env.data_path() + "wet2055.txt", catalogue = env.data_path() + "S__DEMO_.log";
  const std::string own = env.path("worker/");
  QDir().mkpath(QString::fromStdString(own));
  write_text_file(shared, "shared\n");
  write_text_file(catalogue, "first\n");
  for (const std::string& f : {shared, catalogue})
    ASSERT_TRUE(QFile::link(QString::fromStdString(f), QString::fromStdString(own + file_name(f))));

  write_own_files_only(true);
  write_text_file(own + "WET2055.TXT", "the worker's\n");  // found without regard to case
  append_line(own + "S__DEMO_.log", "second");
  write_own_files_only(false);
  EXPECT_FALSE(QFileInfo(QString::fromStdString(own + "wet2055.txt")).isSymLink());
  EXPECT_EQ(bytes_of(own + "wet2055.txt"), "the worker's\n");
  EXPECT_EQ(bytes_of(shared), "shared\n");
  EXPECT_EQ(bytes_of(catalogue), "first\nsecond\n");
  EXPECT_TRUE(QFileInfo(QString::fromStdString(own + "S__DEMO_.log")).isSymLink());

  ASSERT_TRUE(QFile::remove(QString::fromStdString(own + "wet2055.txt")));
  ASSERT_TRUE(QFile::link(QString::fromStdString(shared), QString::fromStdString(own + "wet2055.txt")));
  write_text_file(own + "wet2055.txt", "through\n");
  EXPECT_EQ(bytes_of(shared), "through\n");
}

// A line's folder that reads through to the data path: a name looked up is
// linked at that moment, and only it; what the line removed or replaced stays
// its own; message files are never linked; each link made is listed beside
// the folder.
TEST(Files, ALineFolderLinksWhatItLooksUpAndNothingElse) {
  TestEnv env{TestEnv::plain};
  const std::string dp = env.data_path(), line = env.path("pool/1/");
  QDir().mkpath(QString::fromStdString(line));
  QDir().mkpath(QString::fromStdString(dp + "sysdat"));
  write_text_file(dp + "sysdat/ZRPARM.dbf", "beet");
  write_text_file(dp + "DEM.per", "generator");
  write_text_file(dp + "GISDEMO_7.CAN", "");
  write_text_file(dp + "GORVOMSG.msg", "shared messages");
  for (int n = 0; n < 50; ++n) write_text_file(dp + "other" + std::to_string(n) + ".txt", "");
  ASSERT_TRUE(QFile::link(QDir(QString::fromStdString(dp)).absolutePath(),
                          QString::fromStdString(line + read_through_link)));
  auto is_link = [&](const std::string& name) { return QFileInfo(QString::fromStdString(line + name)).isSymLink(); };

  write_own_files_only(true);
  EXPECT_EQ(find_existing(line + "SYSDAT/zrparm.DBF"), line + "sysdat/ZRPARM.dbf");  // through the linked folder
  EXPECT_EQ(read_lines(line + "dem.per"), std::vector<std::string>{"generator"});
  EXPECT_TRUE(remove_existing(line + "GISDEMO_7.CAN"));
  EXPECT_FALSE(find_existing(line + "GISDEMO_7.CAN"));  // removed for the rest of the line
  EXPECT_FALSE(find_existing(line + "GORVOMSG.msg"));
  write_text_file(line + "DEM.per", "the line's own");
  EXPECT_FALSE(find_existing(line + "missing.txt"));
  write_own_files_only(false);

  EXPECT_TRUE(is_link("sysdat"));
  EXPECT_FALSE(is_link("DEM.per"));
  EXPECT_EQ(bytes_of(line + "DEM.per"), "the line's own");
  EXPECT_EQ(bytes_of(dp + "DEM.per"), "generator");
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(dp + "GISDEMO_7.CAN")));  // the pool removes it, in line order
  EXPECT_EQ(QDir(QString::fromStdString(line)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
            3);  // the link to the data path, sysdat, DEM.per
  EXPECT_EQ(read_lines(links_made_file(line)), (std::vector<std::string>{"sysdat", "DEM.per", "GISDEMO_7.CAN"}));

  // Without own files only (the pool's own process, a run of its own) the
  // folder is a folder like any other.
  EXPECT_FALSE(find_existing(line + "other1.txt"));
}

}  // namespace

// A copy carried into a folder that others write too: its temporary is made
// by this copy alone, never through a link or over a file someone left
// there, and nothing is left beside the target.
namespace {

bool is_link(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isSymLink(); }

TEST(CopyTemporaries, WhatLiesAtTheTemporarysNameIsRemovedNeverWrittenThrough) {
  TestEnv env;
  const std::string from = env.path("new_state.stc"), to = env.path("dp/state.stc"), victim = env.path("elsewhere.db");
  QDir().mkpath(QString::fromStdString(env.path("dp")));
  write_text_file(from, "the line's state\n");
  write_text_file(to, "the old state\n");
  // A link planted at the temporary's name, pointing out of the data path;
  // a file left by a copy that was killed; a link to a file that is not there.
  struct planted {
    const char* what;
    bool link;
    bool victim_exists;
  };
  for (const planted& p : {planted{"a link to a file", true, true}, planted{"a leftover file", false, true},
                           planted{"a dangling link", true, false}}) {
    SCOPED_TRACE(p.what);
    QFile::remove(QString::fromStdString(victim));
    if (p.victim_exists) write_text_file(victim, "not the program's\n");
    const std::string temporary = temporary_name(to);
    ASSERT_EQ(temporary, to + ".copying");
    if (p.link)
      ASSERT_EQ(::symlink(victim.c_str(), temporary.c_str()), 0);
    else
      write_text_file(temporary, "half a copy");
    copy_file_safely(from, to);
    EXPECT_EQ(bytes_of(to), "the line's state\n");
    EXPECT_FALSE(is_link(to));
    EXPECT_EQ(bytes_of(victim), p.victim_exists ? "not the program's\n" : "<missing>");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(temporary)) || is_link(temporary));
    write_text_file(to, "the old state\n");
  }
}

// A line's own file lands under the temporary's name as a second name of
// itself, whatever lay there (nothing written through a planted link); from
// another file system, or missing, it goes the way of a copy.
TEST(CopyTemporaries, ALinesOwnFileIsASecondNameOfItselfElseACopy) {
  TestEnv env;
  const std::string from = env.path("line/wet2003.txt"), to = env.path("dp/wet2003.txt"),
                    victim = env.path("elsewhere.db");
  QDir().mkpath(QString::fromStdString(env.path("line")));
  QDir().mkpath(QString::fromStdString(env.path("dp")));
  write_text_file(from, "the line's weather\n");
  write_text_file(to, "the old weather\n");
  struct stat source {};
  ASSERT_EQ(::stat(from.c_str(), &source), 0);
  for (const char* planted : {"nothing", "a link to a file", "a leftover file"}) {
    SCOPED_TRACE(planted);
    write_text_file(victim, "not the program's\n");
    const std::string temporary = temporary_name(to);
    if (std::string(planted) == "a link to a file") {
      ASSERT_EQ(::symlink(victim.c_str(), temporary.c_str()), 0);
    }
    if (std::string(planted) == "a leftover file") write_text_file(temporary, "half a copy");
    EXPECT_EQ(link_to_temporary(from, to), temporary);
    struct stat made {};
    ASSERT_EQ(::lstat(temporary.c_str(), &made), 0);
    EXPECT_EQ(made.st_ino, source.st_ino);
    EXPECT_EQ(bytes_of(to), "the old weather\n");
    EXPECT_EQ(bytes_of(victim), "not the program's\n");
    ASSERT_EQ(::unlink(temporary.c_str()), 0);
  }
  // From another file system the bytes are copied.
  struct stat here {}, shm {};
  if (::stat("/dev/shm", &shm) == 0 && ::stat(env.path("dp").c_str(), &here) == 0 && shm.st_dev != here.st_dev) {
    const std::string elsewhere = "/dev/shm/gorvo_link_test_" + std::to_string(::getpid());
    write_text_file(elsewhere, "weather from elsewhere\n");
    const std::string temporary = link_to_temporary(elsewhere, to);
    struct stat made {}, other {};
    ASSERT_EQ(::stat(temporary.c_str(), &made), 0);
    ASSERT_EQ(::stat(elsewhere.c_str(), &other), 0);
    EXPECT_NE(made.st_ino, other.st_ino);
    EXPECT_EQ(bytes_of(temporary), "weather from elsewhere\n");
    ::unlink(elsewhere.c_str());
    ::unlink(temporary.c_str());
  }
  // A source that is not there: the copy's reason, no temporary.
  EXPECT_THROW(link_to_temporary(env.path("line/not_there"), to), file_error);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(temporary_name(to))));
  EXPECT_EQ(bytes_of(to), "the old weather\n");
}

TEST(CopyTemporaries, AStagedCopyLeavesTheTargetAsItWasUntilRenamed) {
  TestEnv env;
  const std::string from = env.path("new.msg"), to = env.path("old.msg");
  write_text_file(from, "new\n");
  write_text_file(to, "old\n");
  const std::string temporary = copy_to_temporary(from, to);
  EXPECT_EQ(bytes_of(to), "old\n");
  EXPECT_EQ(bytes_of(temporary), "new\n");
  QFile::remove(QString::fromStdString(temporary));  // the caller's choice: not renamed
  // A source that cannot be read: no temporary, the reason named.
  try {
    copy_to_temporary(env.path("not_there"), to);
    ADD_FAILURE() << "copied";
  } catch (const file_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot copy " + env.path("not_there") + " to " + to +
                                         ": No such file or directory; " + to + " kept as it was");
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(temporary)));
  EXPECT_EQ(bytes_of(to), "old\n");
  const std::string text = text_to_temporary(to, "line 1\nline 2\n");
  EXPECT_EQ(bytes_of(text), "line 1\nline 2\n");
  EXPECT_EQ(bytes_of(to), "old\n");
}

}  // namespace
