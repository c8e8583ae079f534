// "create GIS support": a shapefile of map objects imported for a data set,
// driven through the window as the user drives it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/dbase.h"
#include "platform/files.h"
#include "platform/map.h"
#include "results/map_import.h"
#include "tests/support/screenshot.h"
#include "tests/support/shape_fixture.h"
#include "tests/support/test_env.h"

namespace platform = gorvo::platform;
namespace fx = gorvo::test;
using gorvo::test::TestEnv;

namespace {

// Three patches; the first two share plot, soil, station and factor.
const std::vector<fx::patch_row> three_patches = {
    {1, 11, "REG", "P1", "LOESS1", "DEM", 1.0, 2.5, 0},
    {2, 12, "REG", "P1", "LOESS1", "DEM", 1.0, 1.5, 0},
    {3, 13, "REG", "P2", "SAND2", "DEM", 0.8, 4.0, 0},
};

// Each test gets its own folders, database and import window. A test writes a shapefile with its
// table into the source folder, lets import() work the window's controls and then checks three
// things: the protocol lines of the list box, the GIS files in the data path and the rows of
// gvo_gsdat, gvo_simob and gvo_sob2gis.
class MapImport : public ::testing::Test {
 protected:
  // The members are complete when this body runs, so env can already name its folder. The source
  // folder is kept apart from the data path that receives the copies.
  MapImport() { QDir().mkpath(QString::fromStdString(source())); }
  std::string source() const { return env.dir() + "maps/"; }

  void write_region(const std::string& base, const std::vector<fx::patch_row>& rows = three_patches,
                    const std::vector<std::string>& without = {}, const std::vector<std::string>& lower = {}) {
    // One square per row, each 10 further to the right, so that shapes and table records match in
    // number, as the import demands.
    std::vector<fx::shape_rings> squares;
    for (size_t i = 0; i < rows.size(); ++i) squares.push_back(fx::square(10.0 * static_cast<double>(i), 0, 10));
    fx::write_shapes(source() + base + ".shp", squares);
    fx::write_patch_table(source() + base + ".dbf", rows, without, lower);
  }

  // The import of `file` for the data set, as the user starts it.
  std::vector<std::string> import(const std::string& file, const std::string& data_set = "REG",
                                  bool aggregate = true) {
    // The data path and data set must be in place before the click, and the folder before the
    // file, since a file is selected from the list of the chosen folder. The import has finished
    // when click() returns, so the protocol can be read at once.
    window.data_path = env.data_path();
    window.gvo_db = data_set;
    window.set_root(env.dir());
    window.set_directory(source());
    EXPECT_TRUE(window.select_file(file)) << file;
    window.CheckBox1->setChecked(aggregate);
    window.Button1->click();
    std::vector<std::string> lines;
    for (int i = 0; i < window.ListBox1->count(); ++i) lines.push_back(window.ListBox1->item(i)->text().toStdString());
    return lines;
  }

  // Counts the rows of all regions together; tests with two regions add a condition of their own.
  long long count(const std::string& table) const {
    return env.db().query_value("select count(*) from " + table)->integer();
  }
  bool in_data_path(const std::string& name) const { return QFile::exists(QString::fromStdString(env.data_path() + name)); }

  // Declared before the window, so the environment is made first and outlives it.
  TestEnv env;
  Tfrm_gis_menu window;
};

// The order is that in which the import checks the fields, not the order in a table; the protocol
// is compared line by line.
const std::vector<std::string> field_lines = {"ID .. ok",       "PATCH .. ok",    "FLAECHE .. ok",
                                              "BODEN .. ok",    "WETTER .. ok",   "GEBIET .. ok",
                                              "PARZELLE .. ok", "WERT .. ok",     "R_FAKTOR .. ok"};

// The whole protocol of a successful import, where only the base name of the shapefile varies.
std::vector<std::string> complete_protocol(const std::string& base) {
  std::vector<std::string> p = {"SHAPE=" + base, " dbf-file structure: "};
  p.insert(p.end(), field_lines.begin(), field_lines.end());
  p.insert(p.end(), {" IMPORT of " + base, " ................ finished ", " Preparing GIS-Database",
                     " simulation objects created ", " translation table created ", "UNIT .. ok", "I_TYPE .. ok",
                     "!!! IMPORT successful finished !!! "});
  return p;
}

}  // namespace

TEST_F(MapImport, CompleteShapefileMakesTheDataSetARegion) {
  write_region("region");
  EXPECT_EQ(import("region.shp"), complete_protocol("region"));
  for (const char* f : {"GISREG.shp", "GISREG.shx", "GISREG.dbf"}) EXPECT_TRUE(in_data_path(f)) << f;

  // Three map objects and three links, but only two simulation objects, because patches 1 and 2
  // agree in plot, soil, station and factor.
  EXPECT_EQ(count("gvo_gsdat"), 3);
  EXPECT_EQ(count("gvo_simob"), 2);
  EXPECT_EQ(count("gvo_sob2gis"), 3);
  auto row = env.db().query(
      "select ID, \"range\", area, fname, plot, climate, soil, R_faktor, PATCH from gvo_gsdat where ID = 3");
  // The third patch is the one that differs from the others in plot, soil and factor, so a mix-up
  // of rows would show here.
  ASSERT_TRUE(row.next());
  EXPECT_EQ(row.as_string("range"), "REG");
  EXPECT_DOUBLE_EQ(row.as_double("area"), 4.0);
  EXPECT_EQ(row.as_string("plot"), "P2");
  EXPECT_EQ(row.as_string("climate"), "DEM");
  EXPECT_EQ(row.as_string("soil"), "SAND2");
  EXPECT_DOUBLE_EQ(row.as_double("R_faktor"), 0.8);
  EXPECT_EQ(row.as_int("PATCH"), 13);
  // The two equal patches share one simulation object; the third has its own.
  auto links = env.db().query("select gis_id, sim_obj from gvo_sob2gis order by gis_id");
  std::vector<long long> sim;
  while (links.next()) sim.push_back(links.as_int64("sim_obj"));
  ASSERT_EQ(sim.size(), 3u);
  EXPECT_EQ(sim[0], sim[1]);
  EXPECT_NE(sim[0], sim[2]);
  // The object linked to the third map object must carry that patch's plot, not merely differ from
  // the first one.
  EXPECT_EQ(env.db().query_value("select plot from gvo_simob where sim_obj = ?", {sim[2]})->text(), "P2");

  fx::screenshot(window);
}

TEST_F(MapImport, WithoutAggregationEachPatchHasItsOwnObjectAndOneLink) {
  write_region("region");
  // With the box unchecked even the equal patches 1 and 2 are not merged, which makes three
  // simulation objects instead of two.
  EXPECT_EQ(import("region.shp", "REG", false).back(), import_success_text);
  EXPECT_EQ(count("gvo_gsdat"), 3);
  EXPECT_EQ(count("gvo_simob"), 3);
  EXPECT_EQ(count("gvo_sob2gis"), 3);
  EXPECT_EQ(env.db().query_value("select count(distinct sim_obj) from gvo_sob2gis")->integer(), 3);
  // Every link joins a map object to the object made from its own row.
  EXPECT_EQ(env.db()
                .query_value("select count(*) from gvo_sob2gis l join gvo_simob s on s.sim_obj = l.sim_obj "
                             "join gvo_gsdat g on g.ID = l.gis_id where g.plot = s.plot and g.soil = s.soil")
                ->integer(),
            3);
}

TEST_F(MapImport, ReimportAsksAndReplacesOnlyThatRegion) {
  write_region("region");
  import("region.shp");
  // Two rows with different plots add two map objects, two simulation objects and two links to the
  // 3, 2 and 3 of REG, hence 5, 4 and 5 below.
  write_region("other", {{7, 1, "OTH", "Q1", "LOESS1"}, {8, 2, "OTH", "Q2", "LOESS1"}});
  EXPECT_EQ(import("other.shp", "OTH").back(), import_success_text);
  EXPECT_EQ(count("gvo_gsdat"), 5);
  EXPECT_EQ(count("gvo_simob"), 4);
  EXPECT_EQ(count("gvo_sob2gis"), 5);
  EXPECT_TRUE(in_data_path("GISOTH.shp"));
  EXPECT_TRUE(in_data_path("GISREG.shp"));

  // Emptied so that the log holds nothing but the question of the next import.
  env.dialogs().clear_log();
  // The answer must be queued before the import, because the question comes up during the click.
  env.dialogs().answer_next(platform::answer::yes);
  EXPECT_EQ(import("region.shp").back(), import_success_text);
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "CONFIRM");
  EXPECT_EQ(env.dialogs().log()[0].text, "region REG has been imported before - replace its map objects ?");
  EXPECT_EQ(env.dialogs().log()[0].default_answer, platform::answer::yes);
  // The counts of REG are those of its first import: the old rows were replaced, not added to.
  EXPECT_EQ(env.db().query_value("select count(*) from gvo_gsdat where \"range\" = 'REG'")->integer(), 3);
  EXPECT_EQ(env.db().query_value("select count(*) from gvo_simob where fname = 'REG'")->integer(), 2);
  EXPECT_EQ(env.db().query_value("select count(*) from gvo_sob2gis where fname = 'REG'")->integer(), 3);
  EXPECT_EQ(count("gvo_gsdat"), 5);  // the other region is untouched

  // Refusing ends the import like any other failure, with both regions left as they were.
  env.dialogs().answer_next(platform::answer::no);
  const std::vector<std::string> refused = import("region.shp");
  EXPECT_EQ(refused.back(), import_impossible_text);
  EXPECT_EQ(count("gvo_gsdat"), 5);
  EXPECT_EQ(count("gvo_simob"), 4);
}

TEST_F(MapImport, BaseNameLosesOnlyItsFinalExtension) {
  // Cutting at the first dot would give "my" and miss the .shx and .dbf files beside the
  // shapefile.
  write_region("my.region");
  const std::vector<std::string> p = import("my.region.shp");
  EXPECT_EQ(p, complete_protocol("my.region"));
}

TEST_F(MapImport, IncompleteFilesAreRefusedBeforeAnythingIsWritten) {
  struct refusal {
    const char* remove;                    // file removed after writing
    std::vector<std::string> without;      // fields left out
    std::vector<std::string> expected_end;
  };
  // A missing field does not end the check at once: after WERT the protocol still reports
  // R_FAKTOR, so the user sees all missing fields in one run.
  const refusal cases[] = {
      {".shx", {}, {"SHAPE=region", "SHP-file missing", import_impossible_text}},
      {".dbf", {}, {"SHAPE=region", "DBF-file missing", import_impossible_text}},
      {"", {"WERT"}, {"PARZELLE .. ok", "WERT...missed", "R_FAKTOR .. ok", import_impossible_text}},
      {"", {"R_FAKTOR"}, {"WERT .. ok", "R_FAKTOR...missed", import_impossible_text}},
  };
  for (const refusal& c : cases) {
    // Writes all files anew in each round, so a file removed in the round before is there again.
    write_region("region", three_patches, c.without);
    // An empty text means that no file is removed and the case is about a missing field.
    if (*c.remove) {
      ASSERT_TRUE(QFile::remove(QString::fromStdString(source() + "region" + c.remove)));
    }
    const std::vector<std::string> p = import("region.shp");
    ASSERT_GE(p.size(), c.expected_end.size());
    // Only the end of the protocol is compared, since the cases stop at different points and so
    // differ in length.
    EXPECT_EQ(std::vector<std::string>(p.end() - static_cast<long>(c.expected_end.size()), p.end()), c.expected_end)
        << c.remove;
    EXPECT_EQ(count("gvo_gsdat"), 0);
    EXPECT_FALSE(in_data_path("GISREG.shp"));
    EXPECT_FALSE(in_data_path("GISREG.dbf"));
  }
}

TEST_F(MapImport, FieldNamesAndExtensionsMatchIgnoringCase) {
  write_region("region", three_patches, {}, {"R_FAKTOR", "ID"});
  // The shapefile is chosen as region.shp, so its index has to be found under an extension in
  // another case.
  ASSERT_TRUE(QFile::rename(QString::fromStdString(source() + "region.shx"),
                            QString::fromStdString(source() + "region.SHX")));
  const std::vector<std::string> p = import("region.shp");
  // Two heading lines come first, so the nine fields stand at 2 to 10 and R_FAKTOR, the last, at
  // 10. The protocol names it in capitals whatever the case in the table.
  EXPECT_EQ(p[10], "R_FAKTOR .. ok");
  EXPECT_EQ(p.back(), import_success_text);
  EXPECT_DOUBLE_EQ(env.db().query_value("select R_faktor from gvo_gsdat where ID = 3")->real(), 0.8);
  // The copy gets the extension in lower case, not that of its source.
  EXPECT_TRUE(in_data_path("GISREG.shx"));
}

TEST_F(MapImport, ResultDefinitionsWithoutITypeAreReported) {
  // The result definitions are made again without I_TYPE, which the import looks at only after its
  // own work.
  env.exec("drop table GVO_RSLT; create table GVO_RSLT (ITEM_IX integer, RESULTNR integer, UNIT text)");
  write_region("region");
  const std::vector<std::string> p = import("region.shp");
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p[p.size() - 3], "UNIT .. ok");
  EXPECT_EQ(p[p.size() - 2], "I_TYPE...missed");
  // Takes the place of the success text, although the map objects have been stored.
  EXPECT_EQ(p.back(), " GVO_RSLT has wrong structure.. please update your system");
  EXPECT_EQ(count("gvo_gsdat"), 3);  // the import itself is complete
}

TEST_F(MapImport, AFailedCopyWritesNothingToTheDatabase) {
  write_region("region");
  // A folder where the copy of the table must go.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(env.data_path() + "GISREG.dbf")));
  // The folder stands at the very path of the copy, so the copy must fail. The database is written
  // only after the copies have succeeded, and so stays empty.
  const std::vector<std::string> p = import("region.shp");
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(p[p.size() - 2], "copy of region.dbf failed");
  EXPECT_EQ(p.back(), import_impossible_text);
  EXPECT_EQ(count("gvo_gsdat"), 0);
  EXPECT_EQ(count("gvo_simob"), 0);
}

TEST_F(MapImport, ARegionOtherThanTheDataSetIsImportedWithAWarning) {
  write_region("region");
  // The blanks around the name are dropped: the warning and the file name GISOTHER both show it
  // trimmed. The copies are named after the data set, not after the GEBIET in the table.
  const std::vector<std::string> p = import("region.shp", "  OTHER ");
  EXPECT_NE(std::find(p.begin(), p.end(), " WARNING: GEBIET REG is not the data set OTHER"), p.end());
  EXPECT_EQ(p.back(), import_success_text);
  EXPECT_TRUE(in_data_path("GISOTHER.shp"));
}

TEST_F(MapImport, AShapefileThatIsItsOwnTargetStays) {
  write_region("region");
  import("region.shp");
  // Imported again from the data path itself, under a name differing in case.
  ASSERT_TRUE(QFile::rename(QString::fromStdString(env.data_path() + "GISREG.shp"),
                            QString::fromStdString(env.data_path() + "GISREG.SHP")));
  // Done by hand instead of with import(), which would go back to the source folder. The data path
  // and data set set by the first import still hold.
  window.set_directory(env.data_path());
  ASSERT_TRUE(window.select_file("GISREG.SHP"));
  // REG has been imported already, so the question about replacing it comes up again.
  env.dialogs().answer_next(platform::answer::yes);
  window.Button1->click();
  EXPECT_EQ(window.ListBox1->item(window.ListBox1->count() - 1)->text().toStdString(), import_success_text);
  // Source and target are the same file here, so replacing the target must not remove the
  // shapefile being read.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(env.data_path() + "GISREG.SHP")));
  EXPECT_TRUE(in_data_path("GISREG.dbf"));
  EXPECT_EQ(count("gvo_gsdat"), 3);
}

TEST_F(MapImport, TheListShowsShapefilesOfTheChosenFolderOnly) {
  write_region("region");
  write_region("b");
  // An extension in capitals must be listed as well, while the .shx and .dbf files and the text
  // file must not.
  ASSERT_TRUE(QFile::rename(QString::fromStdString(source() + "b.shp"), QString::fromStdString(source() + "B.SHP")));
  // Opening for writing creates the empty file, and the temporary object closes it at the end of
  // the statement.
  QFile(QString::fromStdString(source() + "notes.txt")).open(QIODevice::WriteOnly);
  window.set_root(env.dir());
  window.set_directory(source());
  std::vector<std::string> names;
  for (int i = 0; i < window.FileListBox1->count(); ++i) names.push_back(window.FileListBox1->item(i)->text().toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"B.SHP", "region.shp"}));
}

TEST_F(MapImport, ATextWhereANumberBelongsStopsBeforeTheCopies) {
  write_region("region");
  {
    // The block ends the table's life before the import opens the same file.
    platform::dbase_file t = platform::dbase_file::open(source() + "region.dbf", platform::dbase_file::access::read_write);
    // Records count from 0 here but from 1 in the protocol, so record 1 is reported as "record 2".
    t.write_string(1, "FLAECHE", "n/a");
  }
  const std::vector<std::string> p = import("region.shp");
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(p[p.size() - 2], "FLAECHE of record 2: \"n/a\" is no number");
  EXPECT_EQ(p.back(), import_impossible_text);
  EXPECT_EQ(count("gvo_gsdat"), 0);
  EXPECT_FALSE(in_data_path("GISREG.shp"));
}

TEST_F(MapImport, WithoutADataSetNothingIsCopiedOrWritten) {
  write_region("region");
  // A name of blanks only counts as none; otherwise the copies would be called GIS.shp and so on.
  const std::vector<std::string> p = import("region.shp", "  ");
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(p[p.size() - 2], "no data set chosen");
  EXPECT_EQ(p.back(), import_impossible_text);
  EXPECT_EQ(count("gvo_gsdat"), 0);
  EXPECT_FALSE(in_data_path("GIS.shp"));
}

TEST_F(MapImport, FilesThatDoNotHoldWhatTheyClaimImportNothing) {
  struct damage {
    const char* what;
    std::vector<fx::patch_row> rows;
    int shapes;  // squares written, 0: one per row
    std::function<void(const std::string& base)> apply;
    std::string line;  // the protocol line before " IMPORT impossible "
  };
  // The first two cases have sound files that disagree in number. In the other two a header
  // promises more than its file holds: the shapefile is cut after 120 bytes, and the table claims
  // 0x7FFFFFFF = 2147483647 records where three were written.
  const damage cases[] = {
      {"3 records for 1 shape", three_patches, 1, [](auto&) {},
       "region.shp holds 1 shapes, but region.dbf 3 records: nothing imported"},
      {"1 record for 3 shapes", {three_patches[0]}, 3, [](auto&) {},
       "region.shp holds 3 shapes, but region.dbf 1 records: nothing imported"},
      {"shapes cut after 120 bytes", three_patches, 0, [](auto& base) { fx::cut_file(base + ".shp", 120); },
       "region.shp: its header claims"},
      {"table claims 2^31-1 records", three_patches, 0,
       [](auto& base) { fx::claim_dbf_records(base + ".dbf", 0x7FFFFFFF); }, "region.dbf: its header claims 2147483647"},
  };
  for (const damage& d : cases) {
    std::vector<fx::shape_rings> squares;
    // A shapes value of 0 stands for one square per row, so the last two cases write three.
    const size_t n = d.shapes ? static_cast<size_t>(d.shapes) : d.rows.size();
    for (size_t i = 0; i < n; ++i) squares.push_back(fx::square(10.0 * static_cast<double>(i), 0, 10));
    fx::write_shapes(source() + "region.shp", squares);
    fx::write_patch_table(source() + "region.dbf", d.rows);
    // Applied once both files are written, since it damages them in place; the next round writes
    // them anew.
    d.apply(source() + "region");
    const std::vector<std::string> p = import("region.shp");
    ASSERT_GE(p.size(), 2u) << d.what;
    EXPECT_EQ(p.back(), import_impossible_text) << d.what;
    // Searched as a part of the line, because for the header cases only the beginning of the
    // message is given.
    EXPECT_NE(p[p.size() - 2].find(d.line), std::string::npos) << d.what << ": " << p[p.size() - 2];
    EXPECT_EQ(count("gvo_gsdat"), 0) << d.what;
    EXPECT_EQ(count("gvo_simob"), 0) << d.what;
    EXPECT_FALSE(in_data_path("GISREG.shp")) << d.what;
    EXPECT_FALSE(in_data_path("GISREG.dbf")) << d.what;
  }
}

// A second import of the data set that fails at any step leaves the first
// one whole: its three files byte for byte and its rows.
class MapReimport : public MapImport {
 protected:
  // Leaves each test with a finished import of REG, the bytes of its three files, a smaller
  // shapefile for the same region and a queued "yes". The test's own import of second.shp uses up
  // that answer, so another import in the same test would need one of its own.
  void SetUp() override {
    write_region("region");
    ASSERT_EQ(import("region.shp").back(), import_success_text);
    for (const char* ext : {".dbf", ".shp", ".shx"}) earlier.push_back(fx::file_bytes(env.data_path() + "GISREG" + ext));
    write_region("second", {{21, 1, "REG", "Q1", "LOESS1"}});
    env.dialogs().answer_next(platform::answer::yes);  // replace the region's map objects
  }

  // Compares the files in the order in which SetUp read them: .dbf, .shp, .shx. Besides the bytes
  // it checks that the rows are those of the first import and that ID 21, the one row of
  // second.shp, has not come in.
  void expect_earlier_map_whole() {
    const char* exts[] = {".dbf", ".shp", ".shx"};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(fx::file_bytes(env.data_path() + "GISREG" + exts[i]), earlier[static_cast<size_t>(i)]) << exts[i];
    // The filter takes every file name that contains GISREG, so a copy left under a longer name
    // would raise the count above 3.
    EXPECT_EQ(QDir(QString::fromStdString(env.data_path())).entryList(QDir::Files).filter("GISREG").size(), 3)
        << "no temporary file stays";
    EXPECT_EQ(count("gvo_gsdat"), 3);
    EXPECT_EQ(count("gvo_simob"), 2);
    EXPECT_EQ(count("gvo_sob2gis"), 3);
    EXPECT_EQ(env.db().query_value("select count(*) from gvo_gsdat where ID = 21")->integer(), 0);
  }

  std::vector<std::string> earlier;
};

TEST_F(MapReimport, AnIndexThatCannotBeCopiedLeavesTheEarlierMap) {
  // Stands in for the window's copying: the .shx fails while the other files are really copied, so
  // the import has copies of its own to clear away.
  window.copy_file = [](const QString& from, const QString& to) {
    return !from.endsWith(".shx") && QFile::copy(from, to);
  };
  const std::vector<std::string> p = import("second.shp");
  EXPECT_EQ(p[p.size() - 2], "copy of second.shx failed");
  EXPECT_EQ(p.back(), import_impossible_text);
  expect_earlier_map_whole();
}

TEST_F(MapReimport, ADatabaseFailureLeavesTheEarlierMap) {
  // The last write of the import fails, as on a full disk.
  env.exec("create trigger full_disk before insert on gvo_sob2gis begin select raise(abort, 'database or disk is full'); end");
  // The trigger refuses every new link, so the import breaks off in the middle of its database
  // work. The deleted and added rows of all three tables must be undone together, and the files
  // must stay the earlier ones.
  const std::vector<std::string> p = import("second.shp");
  EXPECT_EQ(p.back(), import_impossible_text);
  EXPECT_NE(p[p.size() - 2].find("database or disk is full"), std::string::npos) << p[p.size() - 2];
  expect_earlier_map_whole();
}

TEST_F(MapReimport, AMapFileThatCannotBeSwitchedLeavesTheEarlierMap) {
  // The index's earlier copy cannot be moved aside: a folder stands where
  // it must go.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(env.data_path() + "GISREG.shx.old/x")));
  // The folder at GISREG.shx.old is not empty, so it cannot simply be removed or overwritten.
  // Files that were switched before the index must be put back.
  const std::vector<std::string> p = import("second.shp");
  EXPECT_EQ(p.back(), import_impossible_text);
  EXPECT_NE(p[p.size() - 2].find("GISREG.shx cannot be replaced"), std::string::npos) << p[p.size() - 2];
  const char* exts[] = {".dbf", ".shp", ".shx"};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(fx::file_bytes(env.data_path() + "GISREG" + exts[i]), earlier[static_cast<size_t>(i)]) << exts[i];
  // The rows must match the files: with the earlier map back in place, the earlier three map
  // objects belong to it.
  EXPECT_EQ(count("gvo_gsdat"), 3);
  EXPECT_EQ(env.db().query_value("select count(*) from gvo_gsdat where ID = 21")->integer(), 0);
}

TEST_F(MapReimport, ASuccessfulReimportReplacesAllThreeFiles) {
  EXPECT_EQ(import("second.shp").back(), import_success_text);
  // second.shp has one shape and one record against three before, so a count of 1 in both files
  // shows that they were switched together.
  EXPECT_EQ(platform::ShapeLayer::open(env.data_path() + "GISREG.shp").count(), 1);
  EXPECT_EQ(platform::dbase_file::open(env.data_path() + "GISREG.dbf").record_count(), 1);
  EXPECT_EQ(QDir(QString::fromStdString(env.data_path())).entryList(QDir::Files).filter("GISREG").size(), 3);
  // The three earlier map objects are gone and only the new one is left.
  EXPECT_EQ(count("gvo_gsdat"), 1);
}
