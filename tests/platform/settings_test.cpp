/*
 * Checks the settings store, which keeps keys and named values in one ini file below the config
 * folder. Each test makes its own TestEnv first, because the file's path follows from it, then
 * writes through the settings functions or directly as text and compares what the readers return
 * with the lines of the file. Later tests cover the table of defaults and the batches, which hold
 * changes back until the outermost scope ends.
 */
#include "platform/settings.h"

#include "platform/files.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>

#include <stdexcept>

namespace s = gorvo::platform::settings;
using gorvo::test::TestEnv;

namespace {

TEST(Settings, FileFollowsTheConfigFolder) {
  TestEnv env{TestEnv::plain};
  EXPECT_EQ(s::file_path(), env.config_dir() + "/gorvo.ini");
}

TEST(Settings, KeysExistOnceCreatedWrittenEitherWay) {
  TestEnv env{TestEnv::plain};
  EXPECT_FALSE(s::key_exists(s::gorvo_key));
  EXPECT_FALSE(s::key_exists(s::switches_key));
  // Slashes and another case name the same key as switches_key does.
  s::create_key("software/GORVO/Switches");
  EXPECT_TRUE(s::key_exists(s::switches_key));  // an empty key exists too
  // Creating the key Switches does not make the key above it exist: gorvo has neither been created
  // nor holds a value so far.
  EXPECT_FALSE(s::key_exists("Software\\gorvo"));
  s::write_string("\\Software\\gorvo\\", "dpath", "/data/");
  EXPECT_TRUE(s::key_exists(s::gorvo_key));
  EXPECT_EQ(s::read_string("SOFTWARE/gorvo", "DPATH", "?"), "/data/");
  // A key outside the store's own tree is an error, not merely a key that is absent.
  EXPECT_THROW(s::key_exists("Software\\other"), s::settings_error);
}

TEST(Settings, NamesMatchWithoutRegardToCase) {
  TestEnv env{TestEnv::plain};
  s::write_bool(s::switches_key, "bd_dynamics", true);
  s::write_bool(s::switches_key, "BD_dynamics", false);  // the same value
  // The first spelling written stays the stored one; the second write only changed the value.
  EXPECT_EQ(s::value_names(s::switches_key), std::vector<std::string>{"bd_dynamics"});
  EXPECT_TRUE(s::value_exists(s::switches_key, "Bd_Dynamics"));
  EXPECT_FALSE(s::read_bool(s::switches_key, "BD_DYNAMICS", true));
  EXPECT_EQ(gorvo::platform::read_lines(s::file_path()),
            (std::vector<std::string>{"[switches]", "bd_dynamics=0"}));  // Booleans stored as 0/1
}

TEST(Settings, DefaultsTableHoldsTheRunFramesValues) {
  TestEnv env{TestEnv::plain};
  struct row {
    const char* name;
    const char* value;
  };
  // Names are looked up without regard to case here too. A name the table does not know gives an
  // empty text, as yr_end does, whose default is empty.
  for (row r : {row{"wdmode", "KoGl"}, row{"srf_wret", "0"}, row{"gdmode", "-"}, row{"VESK", "0"},
                row{"bd_dynamics", "0"}, row{"auto_soil", "1"}, row{"ptfmode", "3"}, row{"GWD", "6000"},
                row{"y_end", "31.12"}, row{"yr_end", ""}, row{"siwa_excel", "0"}, row{"debug", "?"},
                row{"stst", "1"}, row{"sgen", "1"}, row{"outfr", "3"}, row{"obs_dlg", "1"}, row{"unknown", ""}})
    EXPECT_EQ(s::default_value(s::switches_key, r.name), r.value) << r.name;
  EXPECT_EQ(s::default_value(s::gorvo_key, "sql_deli"), "!,!");
  EXPECT_EQ(s::default_value(s::gorvo_key, "wdmode"), "");  // defaults belong to their key
  // Paths: the data path below the home folder, the program path where the program is.
  EXPECT_EQ(s::default_value(s::gorvo_key, "dpath"), gorvo::platform::expand_home("~/gorvo/gorvo_da"));
  // Nothing is stored under dpath yet, so the reader falls back to the table.
  EXPECT_EQ(s::read_string(s::gorvo_key, "DPATH"), gorvo::platform::expand_home("~/gorvo/gorvo_da"));
  EXPECT_EQ(s::default_value(s::gorvo_key, "ppath"), QCoreApplication::applicationDirPath().toStdString());

  // Readers without a default of their own take the table's.
  EXPECT_EQ(s::read_int(s::switches_key, "GWD"), 6000);
  EXPECT_TRUE(s::read_bool(s::switches_key, "auto_soil"));
  EXPECT_EQ(s::read_string(s::switches_key, "WDMODE"), "KoGl");
  // A stored value goes before the table's: GWD now reads 600 instead of 6000, though it was
  // written in lower case.
  s::write_int(s::switches_key, "gwd", 600);
  s::write_bool(s::switches_key, "AUTO_SOIL", false);
  EXPECT_EQ(s::read_int(s::switches_key, "GWD"), 600);
  EXPECT_FALSE(s::read_bool(s::switches_key, "auto_soil"));
}

TEST(Settings, BooleansAndIntegersAsStored) {
  TestEnv env{TestEnv::plain};
  gorvo::platform::write_text_file(s::file_path(),
                                   "[switches]\n"
                                   "a = true\nb=-1\nc=2\nd=0\ne=FALSE\nf=maybe\ng=\n"
                                   "n1= 42 \nn2=4x\n");
  struct row {
    const char* name;
    bool value;
  };
  // The opposite of the expected value is passed as default, so a reader that only handed the
  // default back would fail in each row.
  for (row r : {row{"a", true}, row{"b", true}, row{"c", true}, row{"d", false}, row{"e", false}})
    EXPECT_EQ(s::read_bool(s::switches_key, r.name, !r.value), r.value) << r.name;
  // Texts that are no Boolean keep the caller's default.
  EXPECT_TRUE(s::read_bool(s::switches_key, "f", true));
  EXPECT_FALSE(s::read_bool(s::switches_key, "g", false));
  // The blanks around 42 in the file do not count.
  EXPECT_EQ(s::read_int(s::switches_key, "n1", 0), 42);
  // The whole text must be a number: 4x is not read as 4 but gives the caller's 7.
  EXPECT_EQ(s::read_int(s::switches_key, "n2", 7), 7);
  EXPECT_EQ(s::read_string(s::switches_key, "g", "x"), "");  // present but empty is not missing
}

TEST(Settings, TextsRoundTripUnchanged) {
  TestEnv env{TestEnv::plain};
  for (std::string v : {"c:\\gorvo\\gorvo_da", " leading and trailing ", "\"quoted\"", "two\nlines\r\n", "a=b;c",
                        "[not a section]", "Rübenblatt °C", ""}) {
    // The same value is overwritten in each round. The default "?" tells a lost value from the
    // empty text at the end of the list, which must come back as empty.
    s::write_string(s::gorvo_key, "restab", v);
    EXPECT_EQ(s::read_string(s::gorvo_key, "restab", "?"), v);
  }
}

// The file is replaced by a new one at every save: its inode tells whether
// it was written.
ino_t inode_of(const std::string& file) {
  // Gives 0 when the file cannot be looked up, for instance because it does not exist.
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(Settings, ABatchWritesTheFileOnceWhenItsOutermostScopeCommits) {
  TestEnv env{TestEnv::plain};
  gorvo::platform::write_text_file(s::file_path(), "[gorvo]\ndpath=/old/\nrestab=x\n");
  const ino_t before = inode_of(s::file_path());
  {
    // Opened first, so this scope decides when the file is written; the inner one only nests in
    // it.
    s::batch outer;
    s::write_string(s::gorvo_key, "dpath", "/new/");
    s::delete_value(s::gorvo_key, "RESTAB");
    {
      s::batch inner;
      s::write_bool(s::switches_key, "wgen", true);
      inner.commit();  // not the outermost: nothing saved yet
    }
    // Still held back, because the outer batch is open even after the inner commit.
    s::create_key("Software\\gorvo\\empty");
    // Readers see the batch; the file does not have it yet.
    EXPECT_EQ(s::read_string(s::gorvo_key, "dpath"), "/new/");
    EXPECT_FALSE(s::value_exists(s::gorvo_key, "restab"));
    EXPECT_TRUE(s::read_bool(s::switches_key, "wgen", false));
    EXPECT_TRUE(s::key_exists("Software\\gorvo\\empty"));
    // The same inode and the old lines together show that neither the changes nor the inner commit
    // reached the file.
    EXPECT_EQ(inode_of(s::file_path()), before);
    EXPECT_EQ(gorvo::platform::read_lines(s::file_path()),
              (std::vector<std::string>{"[gorvo]", "dpath=/old/", "restab=x"}));
    outer.commit();
  }
  EXPECT_NE(inode_of(s::file_path()), before);
  // The deleted restab is gone, the new sections follow in the order in which they were made, and
  // a blank line parts them. The key without values is kept as a bare section header.
  EXPECT_EQ(gorvo::platform::read_lines(s::file_path()),
            (std::vector<std::string>{"[gorvo]", "dpath=/new/", "", "[switches]", "wgen=1", "", "[empty]"}));
}

TEST(Settings, NoSaveWithoutAChangeAndAValueSetIsKeptWhenABatchEndsByAnError) {
  TestEnv env{TestEnv::plain};
  s::write_string(s::gorvo_key, "dpath", "/data/");
  const ino_t written = inode_of(s::file_path());
  // The same value again, alone or in a batch: the file stays as it is.
  s::write_string(s::gorvo_key, "DPATH", "/data/");
  // Creating a key that exists and deleting a value that does not are no changes either.
  s::create_key(s::gorvo_key);
  s::delete_value(s::gorvo_key, "no_such_value");
  {
    // The value goes to /other/ and back to /data/ inside the batch, so at the commit nothing
    // differs from the file and it is not replaced.
    s::batch same;
    s::write_string(s::gorvo_key, "dpath", "/other/");
    s::write_string(s::gorvo_key, "dpath", "/data/");
    same.commit();
  }
  EXPECT_EQ(inode_of(s::file_path()), written);

  try {
    // The exception leaves the scope before any commit. A batch only delays the save and does not
    // roll back, so /kept/ is in the file afterwards.
    s::batch interrupted;
    s::write_string(s::gorvo_key, "dpath", "/kept/");
    throw std::runtime_error("the caller failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(gorvo::platform::read_lines(s::file_path()), (std::vector<std::string>{"[gorvo]", "dpath=/kept/"}));
}

TEST(Settings, ReadFreshWhenTheFolderChanges) {
  std::string first_file;
  {
    // The block ends this environment before the next one is made, so the two never exist
    // together.
    TestEnv env{TestEnv::plain};
    s::write_string(s::switches_key, "wdmode", "DARCY");
    first_file = s::file_path();
    EXPECT_EQ(s::read_string(s::switches_key, "wdmode"), "DARCY");
    // Another program changes the file: the next read sees it.
    gorvo::platform::write_text_file(first_file, "[switches]\nwdmode=KoGl\n");
    EXPECT_EQ(s::read_string(s::switches_key, "wdmode"), "KoGl");
  }
  TestEnv other{TestEnv::plain};
  EXPECT_NE(s::file_path(), first_file);
  EXPECT_FALSE(s::key_exists(s::switches_key));
  // This KoGl is the table's default, not the text last written to the first file: the new folder
  // has no switches key at all, as the line before shows.
  EXPECT_EQ(s::read_string(s::switches_key, "wdmode"), "KoGl");
}

}  // namespace
