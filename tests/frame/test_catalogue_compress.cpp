// Compressing a status catalogue file without a window: backup, rewrite,
// index, and the plots' stored record numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "frame/status_catalogue.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using gorvo::test::TestEnv;

namespace {

std::vector<char> file_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

int append(const std::string& cat, const std::string& key, int tag, int link) {
  statrec s;
  s.schlag = key;
  s.tag = tag;
  s.jahr = 2000;
  stc_append(cat, s, link);
  return link;
}

// Plot ___10 in records 1, 3, 5 and plot ___20 in 2, 4 (tags 11..13, 21..22).
void interleaved(const std::string& cat) {
  stc_create(cat);
  int a = append(cat, "___10", 11, -1);
  int b = append(cat, "___20", 21, -1);
  a = append(cat, "___10", 12, a);
  append(cat, "___20", 22, b);
  append(cat, "___10", 13, a);
}

struct record_seen {
  int tag, prev, next;
  std::string key;
  bool operator==(const record_seen&) const = default;
};

std::vector<record_seen> records(const std::string& cat) {
  std::vector<record_seen> out;
  for (int i = 1; i < stc_size(cat); ++i) {
    statrec s = stc_read(cat, i);
    out.push_back({s.tag, stc_prev, stc_next, s.schlag.str()});
  }
  return out;
}

class CatalogueCompress : public ::testing::Test {
 protected:
  TestEnv env;
  std::string dir = env.data_path();
};

TEST_F(CatalogueCompress, EachChainBecomesContiguousAndTheBackupIsTheOldFile) {
  const std::string cat = dir + "S__plots.stc";
  interleaved(cat);
  const auto before = file_bytes(cat);

  stc_compress_outcome out = stc_compress_file(cat);
  EXPECT_EQ(out.catalogue, cat);
  EXPECT_EQ(out.backup, dir + "S__plots.bak");
  EXPECT_EQ(file_bytes(out.backup), before);
  const std::vector<record_seen> want = {
      {11, -1, 2, "___10"}, {12, 1, 3, "___10"}, {13, 2, -1, "___10"}, {21, -1, 5, "___20"}, {22, 4, -1, "___20"}};
  EXPECT_EQ(records(cat), want);
  EXPECT_EQ(out.renumbered, (std::map<int, int>{{1, 1}, {3, 2}, {5, 3}, {2, 4}, {4, 5}}));
  EXPECT_FALSE(fs::exists(dir + "CATALOG.$$$"));  // read, and gone with the compress
  EXPECT_TRUE(out.dropped.empty());
  EXPECT_TRUE(out.damaged.empty());

  // A second compress replaces the backup by the file as it is now.
  const auto compressed = file_bytes(cat);
  stc_compress_file(cat);
  EXPECT_EQ(file_bytes(dir + "S__plots.bak"), compressed);
  EXPECT_EQ(records(cat), want);
}

TEST_F(CatalogueCompress, StemIsTheFileNameWithoutItsLastExtensionInItsOwnFolder) {
  struct Case {
    std::string folder, given, catalogue, backup;
  };
  const Case cases[] = {
      {"plain/", "cat", "cat.stc", "cat.bak"},
      {"my.data/", "S__set.stc", "S__set.stc", "S__set.bak"},
      {"ext/", "run.dat", "run.stc", "run.bak"},  // any extension names the catalogue of its stem
  };
  for (const Case& c : cases) {
    const std::string folder = dir + c.folder;
    fs::create_directories(folder);
    interleaved(folder + c.catalogue);
    stc_compress_outcome out = stc_compress_file(folder + c.given);
    EXPECT_EQ(out.catalogue, folder + c.catalogue) << c.given;
    EXPECT_EQ(out.backup, folder + c.backup) << c.given;
    EXPECT_TRUE(fs::exists(folder + c.backup)) << c.given;
    EXPECT_FALSE(fs::exists(folder + "CATALOG.$$$")) << c.given;
    EXPECT_EQ(stc_size(folder + c.catalogue), 6) << c.given;
  }
  // Nothing lands beside the folders or in the current directory.
  EXPECT_FALSE(fs::exists(dir + "my.bak"));
  EXPECT_FALSE(fs::exists(dir + "CATALOG.$$$"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "cat.bak"));
}

TEST_F(CatalogueCompress, FilesAreFoundIgnoringCase) {
  interleaved(dir + "S__demo_.STC");
  { std::ofstream old(dir + "s__DEMO_.Bak"); old << "old backup"; }
  stc_compress_outcome out = stc_compress_file(dir + "S__DEMO_.stc");
  EXPECT_EQ(out.catalogue, dir + "S__demo_.STC");
  EXPECT_EQ(out.backup, dir + "s__DEMO_.Bak");
  EXPECT_EQ(file_bytes(out.backup).size(), 6 * stc_record_size);
  EXPECT_FALSE(fs::exists(dir + "S__DEMO_.stc"));
}

TEST_F(CatalogueCompress, ABackupThatCannotBeWrittenLeavesTheCatalogueAsItWas) {
  const std::string cat = dir + "S__plots.stc";
  interleaved(cat);
  const auto before = file_bytes(cat);
  // A folder full of files stands where the backup goes: it cannot be
  // replaced, as in a folder without write permission.
  fs::create_directories(dir + "S__plots.bak/inside");
  EXPECT_ANY_THROW(stc_compress_file(cat));
  EXPECT_EQ(file_bytes(cat), before);
  EXPECT_FALSE(fs::exists(dir + "CATALOG.$$$"));

  env.dialogs().clear_log();
  EXPECT_FALSE(stc_compress_reported(cat));
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "compress file");
  EXPECT_EQ(file_bytes(cat), before);
}

// The data set's plots point into the catalogue: B (___20) and the later
// chain of A (___10) are kept, the earlier chain of A is dropped.
class PlotStates : public CatalogueCompress {
 protected:
  void SetUp() override {
    cat = dir + "S__DEMO_.stc";
    stc_create(cat);
    int a1 = append(cat, "___10", 11, -1);                // 1: earlier chain of A
    int b = append(cat, "___20", 21, -1);                 // 2
    int a2 = append(cat, "___10", 31, -1);                // 3: later chain of A
    append(cat, "___10", 32, a2);                         // 4
    append(cat, "___20", 22, b);                          // 5
    (void)a1;
    env.exec(
        "insert into gvo_fxdat (fname, SNR, UTLG, STATUSANF, STATUSEND) values "
        "('DEMO_', 1, 0, 3, 1), ('DEMO_', 2, 0, 2, 5), ('DEMO_', 3, 0, NULL, -1), ('OTHER', 1, 0, 3, 5)");
  }
  std::vector<std::vector<long long>> plots() {
    std::vector<std::vector<long long>> out;
    auto c = env.db().query("select SNR, STATUSANF, STATUSEND from gvo_fxdat order by fname, SNR");
    while (c.next()) out.push_back({c.as_int64("SNR"), c.as_int64("STATUSANF", 0), c.as_int64("STATUSEND")});
    return out;
  }
  std::string cat;
};

TEST_F(PlotStates, FirstAndLastStatesFollowTheNewNumbers) {
  stc_compress_outcome out = stc_compress_file(cat);
  EXPECT_EQ(out.renumbered, (std::map<int, int>{{2, 1}, {5, 2}, {3, 3}, {4, 4}}));
  // DEMO_ ___10: 3 -> 3, 1 dropped; ___20: 2 -> 1, 5 -> 2; no state stays none.
  // The other data set's plot is not touched.
  EXPECT_EQ(plots(), (std::vector<std::vector<long long>>{{1, 3, -1}, {2, 1, 2}, {3, 0, -1}, {1, 3, 5}}));
  EXPECT_EQ(out.dropped, std::vector<std::string>{"___10: state 1 dropped by the compress"});
}

TEST_F(PlotStates, DroppedStatesAreListedInOneBox) {
  env.dialogs().clear_log();
  EXPECT_TRUE(stc_compress_reported(cat));
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].text, "___10: state 1 dropped by the compress");
}

TEST_F(PlotStates, PlotsStayWhenTheCatalogueCannotBeWritten) {
  const auto before = plots();
  // The index cannot be written: the compress fails after the plots were
  // updated inside its transaction.
  fs::create_directory(dir + "CATALOG.$$$");
  EXPECT_ANY_THROW(stc_compress_file(cat));
  EXPECT_EQ(plots(), before);
  EXPECT_EQ(stc_size(cat), 6);
}

}  // namespace

// A state whose day is no date (a damaged record) is left out of the
// compressed file, and the user is told which and why; the backup keeps it.
// A chain whose only state is damaged still drops the earlier chain of its
// name. No index file stays behind.
TEST_F(CatalogueCompress, DamagedStatesAreLeftOutWithAWord) {
  const std::string cat = dir + "S__plots.stc";
  stc_create(cat);
  append(cat, "___30", 31, -1);       // record 1: an earlier chain of ___30
  int a = append(cat, "___10", 11, -1);  // records 2..4: ___10, its middle state damaged
  a = append(cat, "___10", 999, a);
  append(cat, "___10", 13, a);
  append(cat, "___30", 400, -1);      // record 5: the later chain of ___30, damaged
  const auto before = file_bytes(cat);

  env.dialogs().clear_log();
  ASSERT_TRUE(stc_compress_reported(cat));
  const std::vector<record_seen> want = {{11, -1, 2, "___10"}, {13, 1, -1, "___10"}};
  EXPECT_EQ(records(cat), want);
  EXPECT_EQ(file_bytes(dir + "S__plots.bak"), before);
  EXPECT_FALSE(fs::exists(dir + "CATALOG.$$$"));
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "compress file");
  EXPECT_EQ(env.dialogs().log()[0].text,
            "___10: record 3 left out, its day 999 of year 2000 is no date (S__plots.bak keeps it)\n"
            "___30: record 5 left out, its day 400 of year 2000 is no date (S__plots.bak keeps it)");
}
