/*
 * Tests the status catalogue, a file of fixed-size records in which record 0 is a header and each
 * later record holds a statrec behind its links to the previous and next record. stc_append adds a
 * record and ties it to its predecessor; stc_catalog and stc_list follow the links and return
 * chains; stc_compress rewrites the file with the latest chain of each name. stc_read reports the
 * links through the globals stc_recno, stc_prev and stc_next, so they must be looked at before the
 * next read. Errors throw, and several tests also check the detail left in the global subtext.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "frame/fatal_error.h"
#include "frame/status_catalogue.h"

namespace fs = std::filesystem;

namespace {

// Binary mode matters here: the tests compare whole files byte for byte.
std::vector<char> file_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string file_text(const fs::path& p) {
  std::ifstream f(p);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The smallest state that can be read back: stc_read refuses an impossible day or year, so jahr
// gets a valid one. The tag also serves the tests as a mark to tell records apart.
statrec state(const std::string& key, int tag) {
  statrec s;
  s.schlag = key;
  s.tag = tag;
  s.jahr = 2000;
  return s;
}

// Each test works in a folder of its own and starts with an empty subtext, since that global would
// otherwise still hold the text of an earlier error.
class StatusCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process number, suite and test name together keep test programs that run at the same time
    // out of each other's folders.
    dir = fs::temp_directory_path() / ("gorvo_stc_" + std::to_string(::getpid()) + "_" +
                                       info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    cat = (dir / "S__demo").string();  // the routines add ".stc"
    subtext.clear();
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up cannot hide the result
    // of the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Appends and returns the new record's number.
  int append(const std::string& key, int tag, int link) {
    // link works in both directions: it goes in as the record to append behind and comes out as
    // the number of the new one. Here it is a by-value parameter, so the caller's variable stays
    // as it was and the number is returned instead.
    stc_append(cat, state(key, tag), link);
    return link;
  }

  fs::path dir;
  std::string cat;
};

TEST(StatusCatalogueName, ExtensionWhenTheLastComponentHasNoPoint) {
  // Only the last component decides: a point in a folder name does not count as an extension, and
  // both kinds of slash separate components.
  const std::pair<const char*, const char*> cases[] = {
      {"/d/S__demo", "/d/S__demo.stc"},
      {"/d/my.data/S__set", "/d/my.data/S__set.stc"},
      {"/home/u/.gorvo/S__x", "/home/u/.gorvo/S__x.stc"},
      {"c:\\gorvo.d\\S__x", "c:\\gorvo.d\\S__x.stc"},
      {"S__x", "S__x.stc"},
      {"/d/S__demo.stc", "/d/S__demo.stc"},
      {"/d/GISreg117.bst", "/d/GISreg117.bst"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(stc_file_name(in), out) << in;
  // The index has a fixed name and sits in the catalogue's own folder.
  EXPECT_EQ(stc_index_name("/d/my.data/S__set"), "/d/my.data/CATALOG.$$$");
}

TEST(StatusCatalogueName, ChainAndPartNumbers) {
  // The last character is the part number and the characters between the first and the last give
  // the chain: "_1202" is chain 120, part 2. Whatever is not a number counts as 0, and so does an
  // empty name.
  const std::tuple<const char*, int, int> cases[] = {
      {"__101", 10, 1},  //
      {"_1202", 120, 2},
      {"_12-1", 12, 1},  // with "-" the last two characters go
      {"__1x2", 0, 2},   // not numeric
      {"__10x", 10, 0},
      {"", 0, 0},
  };
  for (const auto& [name, chain, part] : cases) {
    EXPECT_EQ(stc_chain_nr(name), chain) << name;
    EXPECT_EQ(stc_part_nr(name), part) << name;
  }
}

TEST_F(StatusCatalogue, AppendToEmptyFileWritesTheHeaderFirst) {
  std::ofstream(dir / "S__demo.stc").close();  // zero length
  int link = -1;
  stc_append(cat, state("__101", 5), link);
  // The empty file first receives its header as record 0, so the state becomes record 1 and the
  // size is 2.
  EXPECT_EQ(link, 1);
  EXPECT_EQ(stc_size(cat), 2);
  EXPECT_EQ(fs::file_size(dir / "S__demo.stc"), 2 * stc_record_size);

  // The header written this way carries the data of the first state appended.
  statrec header = stc_read(cat, 0);
  EXPECT_EQ(header.tag, 5);
  EXPECT_EQ(header.schlag.str(), "__101");
  statrec first = stc_read(cat, 1);
  EXPECT_EQ(first.tag, 5);
  EXPECT_EQ(stc_recno, 1);
  EXPECT_EQ(stc_prev, -1);
  EXPECT_EQ(stc_next, -1);
}

TEST_F(StatusCatalogue, RecordLayoutOnDisk) {
  stc_create(cat + ".stc");
  EXPECT_EQ(append("__101", 1, -1), 1);
  EXPECT_EQ(append("__101", 2, 1), 2);
  std::vector<char> b = file_bytes(dir / "S__demo.stc");
  ASSERT_EQ(b.size(), 3 * stc_record_size);
  auto i32 = [&](std::size_t at) {
    std::uint32_t u = 0;
    // The cast through uint8_t is needed where char is signed; a byte such as 0xFF would otherwise
    // widen to a negative number and set the higher bits too.
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
  };
  // A record takes 1256 bytes, 8 for the two links and the rest for the image, so record 1 starts
  // at 1256 and record 2 at 2512.
  EXPECT_EQ(i32(1256), -1);      // record 1: prev
  EXPECT_EQ(i32(1256 + 4), 2);   // record 1: next
  EXPECT_EQ(i32(2512), 1);       // record 2: prev
  EXPECT_EQ(i32(2512 + 4), -1);  // record 2: next
  // The length byte has offset 8 in the image; the 8 link bytes before it make 16.
  EXPECT_EQ(b[1256 + 16], 5);    // plot key length at record offset 16
  EXPECT_EQ(std::string(&b[1256 + 17], 5), "__101");
  EXPECT_EQ(i32(2512 + 8), 2);  // tag of record 2
}

TEST_F(StatusCatalogue, LinkZeroStartsANewChain) {
  stc_create(cat + ".stc");
  EXPECT_EQ(append("__101", 1, -1), 1);
  // 0 is the header's number and cannot be a predecessor, so it starts a chain just as -1 does.
  EXPECT_EQ(append("__202", 2, 0), 2);
  stc_read(cat, 2);
  EXPECT_EQ(stc_prev, -1);
  EXPECT_EQ(stc_next, -1);
  stc_read(cat, 1);
  EXPECT_EQ(stc_next, -1);  // untouched
  EXPECT_EQ(stc_catalog(cat).size(), 2u);
}

TEST_F(StatusCatalogue, SecondAppendBehindTheSameRecordReplacesTheLink) {
  stc_create(cat + ".stc");
  append("__101", 1, -1);
  append("__101", 2, 1);
  // Record 1 has room for one next link: the 2 in it is overwritten with 3, and no next link leads
  // to record 2 any more.
  append("__101", 3, 1);
  stc_read(cat, 1);
  EXPECT_EQ(stc_next, 3);

  auto chains = stc_catalog(cat);
  ASSERT_EQ(chains.size(), 1u);
  ASSERT_EQ(chains[0].states.size(), 2u);
  EXPECT_EQ(chains[0].states[0].tag, 1);
  EXPECT_EQ(chains[0].states[1].tag, 3);  // record 2 is skipped

  auto list = stc_list(cat);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].count, 2);
  EXPECT_EQ(list[0].last_rec, 3);
}

// Workers of a pool append to one catalogue at once: each append holds the
// file while it counts and writes. One that finds the file held waits, and
// appends from several processes each get a record of their own.
TEST_F(StatusCatalogue, AppendsFromSeveralProcessesEachGetARecord) {
  std::ofstream(dir / "S__demo.stc").close();
  // Brings the file to two records, header and "head", the size that is expected while the lock is
  // held.
  append("head", 1, 0);
  const std::string file = cat + ".stc";
  const int held = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Starts a child that appends n states with tags from first upwards. It leaves through _exit and
  // so does not run on into the rest of the test; the parent gets its process number.
  auto appender = [&](int first, int n) {
    // A flock lock is shared with a forked child through the inherited descriptor and lasts until
    // the last copy is closed.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(held);  // the test's hold is the test's, not this process's
      for (int i = 0; i < n; ++i) {
        int link = 0;
        stc_append(cat, state("proc", first + i), link);
      }
      ::_exit(0);
    }
    return pid;
  };
  const pid_t waiting = appender(300, 1);
  // Gives the child time to reach its append; the size must still be 2 because the lock is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(stc_size(cat), 2) << "appended while another process held the file";
  ::close(held);

  std::vector<pid_t> children{waiting};
  // The four children use tags 1 to 50, 51 to 100, 101 to 150 and 151 to 200, and the waiting one
  // uses 300, so no tag occurs twice.
  for (int p = 0; p < 4; ++p) children.push_back(appender(1 + p * 50, 50));
  for (pid_t c : children) {
    int status = 0;
    // All children must have ended before the records are counted.
    ASSERT_EQ(::waitpid(c, &status, 0), c);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(stc_size(cat), 2 + 1 + 4 * 50);
  std::set<int> days;
  // Starts at record 2, behind the header and "head". A record written over by another process
  // would leave fewer than 201 different tags.
  for (int r = 2; r < stc_size(cat); ++r) days.insert(stc_read(cat, r).tag);
  EXPECT_EQ(days.size(), 1u + 4 * 50);  // none written over
}

TEST_F(StatusCatalogue, ReadOutsideTheFileIsFatal) {
  stc_create(cat + ".stc");
  append("__101", 1, -1);
  EXPECT_NO_THROW(stc_read(cat, 1));
  // The file holds records 0 and 1, so 2 is the first number past its end.
  EXPECT_ANY_THROW(stc_read(cat, 2));
  EXPECT_ANY_THROW(stc_read(cat, -1));
}

// Day and year go into date arithmetic: a record that holds no date is a
// damaged catalogue, not a state.
TEST_F(StatusCatalogue, StateWithoutAPossibleDayOrYearIsFatal) {
  struct date_case {
    int tag, jahr;
    bool fatal;
  };
  // Tags from 0 to 366 and years from 1 to 9999 pass, and the cases sit on both sides of these
  // limits. The last one takes the largest and the smallest int, to catch a check that itself
  // overflows.
  for (const date_case& c : {date_case{0, 2000, false}, date_case{366, 1, false}, date_case{1, 9999, false},
                             date_case{-1, 2000, true}, date_case{367, 2000, true}, date_case{1, 0, true},
                             date_case{1, 10000, true}, date_case{2147483647, -2147483647 - 1, true}}) {
    SCOPED_TRACE(std::to_string(c.tag) + "/" + std::to_string(c.jahr));
    // Creating the catalogue again in each round makes the state under test record 1 every time.
    stc_create(cat + ".stc");
    statrec s = state("__101", c.tag);
    s.jahr = c.jahr;
    int link = -1;
    // The append accepts an impossible date; the refusal comes on reading.
    stc_append(cat, s, link);
    subtext.clear();
    if (c.fatal) {
      EXPECT_ANY_THROW(stc_read(cat, 1));
      // rfind with position 0 asks whether the message begins with this text.
      EXPECT_EQ(subtext.rfind(cat + ".stc #1: day ", 0), 0u) << subtext;
    } else {
      EXPECT_EQ(stc_read(cat, 1).jahr, c.jahr);
    }
  }
}

// Links that lead back to a record already walked, or to the header, would
// walk for ever.
TEST_F(StatusCatalogue, WalkThatMeetsARecordAgainIsFatal) {
  stc_create(cat + ".stc");
  append("__101", 1, -1);
  append("__101", 2, 1);
  {
    // The walk remembers which records it has read. Going forward from 1 to 2 is allowed; the prev
    // link of 2 then leads back to 1 and is refused.
    stc_walk walk(cat);
    walk.read(1);
    EXPECT_EQ(stc_next, 2);
    walk.read(stc_next);
    EXPECT_EQ(stc_prev, 1);
    subtext.clear();
    EXPECT_ANY_THROW(walk.read(stc_prev));
    EXPECT_EQ(subtext, cat + ".stc #1: the chain leads back to a record already read");
  }
  // A new walk has no memory of the earlier one, so it may start at record 2.
  stc_walk walk(cat);
  walk.read(2);
  subtext.clear();
  EXPECT_ANY_THROW(walk.read(0));
  EXPECT_EQ(subtext, cat + ".stc #0: the chain leads back to the header");
}

TEST_F(StatusCatalogue, MissingCatalogueIsFatalAndNamesTheFile) {
  EXPECT_ANY_THROW(stc_size(cat));
  EXPECT_EQ(subtext, cat + ".stc");
  int link = -1;
  EXPECT_ANY_THROW(stc_append(cat, state("__101", 1), link));
  EXPECT_ANY_THROW(stc_read(cat, 0));
  // The failed append must not leave a new file behind.
  EXPECT_FALSE(fs::exists(cat + ".stc"));
}

TEST_F(StatusCatalogue, AppendBehindAMissingRecordChangesNothing) {
  stc_create(cat + ".stc");
  append("__101", 1, -1);
  auto before = file_bytes(cat + ".stc");
  // Only records 0 and 1 exist. The predecessor has to be checked before anything is written, or
  // the new record would stay in the file without a link to it.
  int link = 5;
  EXPECT_ANY_THROW(stc_append(cat, state("__101", 2), link));
  EXPECT_EQ(file_bytes(cat + ".stc"), before);
}

TEST_F(StatusCatalogue, NameCaseOfTheFileDoesNotMatter) {
  stc_create((dir / "S__DEMO.STC").string());
  int link = -1;
  // The file was created as S__DEMO.STC; append and size find that same file under two other
  // spellings.
  stc_append((dir / "s__demo.stc").string(), state("__101", 1), link);
  EXPECT_EQ(stc_size((dir / "S__Demo.stc").string()), 2);
}

// Chains: "__101" (records 1, 2), "__202" (3), a newer "__101" (4, 5, 6).
class TwoChainsOfOneName : public StatusCatalogue {
 protected:
  void SetUp() override {
    // The base set-up comes first because it makes the folder and the name in cat.
    StatusCatalogue::SetUp();
    stc_create(cat + ".stc");
    int a = append("__101", 11, -1);
    append("__101", 12, a);
    append("__202", 21, -1);
    // -1 starts a second chain although "__101" already exists: links make a chain, not the name.
    int c = append("__101", 31, -1);
    c = append("__101", 32, c);
    append("__101", 33, c);
  }
};

TEST_F(TwoChainsOfOneName, ListFollowsEveryChain) {
  auto list = stc_list(cat);
  // Chains come in the order of their first records, 1, 3 and 4, and two of the same name stay
  // separate entries.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "__101");
  EXPECT_EQ(list[0].count, 2);
  EXPECT_EQ(list[0].last_rec, 2);
  EXPECT_EQ(list[1].name, "__202");
  EXPECT_EQ(list[1].count, 1);
  EXPECT_EQ(list[2].name, "__101");
  EXPECT_EQ(list[2].count, 3);
  EXPECT_EQ(list[2].last_rec, 6);
  EXPECT_EQ(list[2].expect_next, -1);
}

TEST_F(TwoChainsOfOneName, FindLastTakesTheLastChain) {
  // "__101" ends at record 2 in the older chain and at 6 in the newer; the newer one counts.
  EXPECT_EQ(stc_find_last(cat, "__101"), 6);
  EXPECT_EQ(stc_find_last(cat, "__202"), 3);
  EXPECT_ANY_THROW(stc_find_last(cat, "__303"));
}

TEST_F(StatusCatalogue, FindLastOnAHeaderOnlyFileIsFatal) {
  stc_create(cat + ".stc");
  EXPECT_ANY_THROW(stc_find_last(cat, "__101"));
  // The header does not count as a chain, so listing gives nothing, while looking for a name is an
  // error.
  EXPECT_TRUE(stc_catalog(cat).empty());
  EXPECT_TRUE(stc_list(cat).empty());
}

TEST_F(TwoChainsOfOneName, CompressKeepsTheLaterChain) {
  auto chains = stc_catalog(cat);
  ASSERT_EQ(chains.size(), 3u);
  // Chain 0 is not new because chain 2 carries the same name further back in the file.
  EXPECT_FALSE(stc_is_new(chains, 0));
  EXPECT_TRUE(stc_is_new(chains, 1));
  EXPECT_TRUE(stc_is_new(chains, 2));

  stc_compress(cat, chains);
  // One header, one record of "__202" and three of the later "__101".
  EXPECT_EQ(stc_size(cat), 5);
  // Columns are tag, prev and next. Records 4, 5 and 6 become 2, 3 and 4, and their links are
  // renumbered to match.
  const std::array<std::array<int, 3>, 4> want = {{
      {21, -1, -1},  // record 1: "__202"
      {31, -1, 3},   // records 2..4: the later "__101"
      {32, 2, 4},
      {33, 3, -1},
  }};
  for (int r = 1; r <= 4; ++r) {
    statrec s = stc_read(cat, r);
    EXPECT_EQ(s.tag, want[r - 1][0]) << r;
    EXPECT_EQ(stc_prev, want[r - 1][1]) << r;
    EXPECT_EQ(stc_next, want[r - 1][2]) << r;
  }
  // Behind the name stand the chain number, the part number and the first and last record of the
  // chain.
  EXPECT_EQ(file_text(dir / "CATALOG.$$$"),
            " __202    20     2     1     1\n"
            " __101    10     1     2     4\n");
  EXPECT_FALSE(fs::exists(cat + ".stc.new"));
}

TEST_F(TwoChainsOfOneName, CompressFailureKeepsTheCatalogue) {
  auto before = file_bytes(cat + ".stc");
  // A folder under the index's name blocks the writing of that file. The old catalogue must then
  // stay in place, and the new one under construction must be removed.
  fs::create_directory(dir / "CATALOG.$$$");  // the index cannot be written
  EXPECT_ANY_THROW(stc_compress(cat, stc_catalog(cat)));
  EXPECT_EQ(file_bytes(cat + ".stc"), before);
  EXPECT_FALSE(fs::exists(cat + ".stc.new"));
}

TEST_F(StatusCatalogue, CompressInAFolderWithAPoint) {
  fs::create_directories(dir / "my.data");
  std::string c = (dir / "my.data" / "S__set").string();
  stc_create(c + ".stc");
  int link = -1;
  stc_append(c, state("__101", 1), link);
  // After the first append link holds 1, so this one goes behind it and both states form one
  // chain.
  stc_append(c, state("__101", 2), link);
  stc_compress(c, stc_catalog(c));
  EXPECT_EQ(stc_size(c), 3);
  // Cutting the name at the wrong point could leave a file without its extension here.
  EXPECT_FALSE(fs::exists(dir / "my.data" / "S__set"));
  EXPECT_EQ(file_text(dir / "my.data" / "CATALOG.$$$"), " __101    10     1     1     2\n");
}

TEST_F(StatusCatalogue, StoredBytesSurviveReadAndCompress) {
  // A catalogue as an older program left it: arbitrary padding and leftover
  // bytes behind the plot key.
  std::mt19937 gen(42);
  std::vector<char> file(2 * stc_record_size);
  for (auto& x : file) x = static_cast<char>(gen());
  // From here the fields a reader depends on get valid values: links, day, year, text length and
  // the two Booleans. The rest of the record stays random.
  char* rec1 = file.data() + stc_record_size;
  const std::int32_t links[2] = {-1, -1};
  std::memcpy(rec1, links, 8);
  const std::int32_t day_and_year[2] = {100, 2001};
  std::memcpy(rec1 + 8, day_and_year, 8);
  rec1[8 + 8] = 5;
  std::memcpy(rec1 + 8 + 9, "__101", 5);
  rec1[8 + 1176] = 1;
  rec1[8 + 1216] = 0;
  {
    // The inner block closes the stream, so the bytes are in the file before stc_compress opens
    // it.
    std::ofstream f(cat + ".stc", std::ios::binary);
    f.write(file.data(), static_cast<std::streamsize>(file.size()));
  }

  stc_compress(cat, stc_catalog(cat));
  auto after = file_bytes(cat + ".stc");
  ASSERT_EQ(after.size(), 2 * stc_record_size);
  // The comparison begins at record 1; the header is left out of it.
  EXPECT_TRUE(std::equal(after.begin() + stc_record_size, after.end(), file.begin() + stc_record_size));

  std::string copy = (dir / "copy").string();
  stc_create(copy + ".stc");
  int link = -1;
  stc_append(copy, stc_read(cat, 1), link);
  auto copied = file_bytes(copy + ".stc");
  // Starts behind the 8 link bytes, which the append writes itself; the image after them must
  // match the old record exactly.
  EXPECT_TRUE(std::equal(copied.begin() + stc_record_size + 8, copied.end(), file.begin() + stc_record_size + 8));
}

}  // namespace
