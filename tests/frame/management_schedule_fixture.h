// The schedule tests' parameter rows and fixture, shared with the management step's look-ups above them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/autofert_record.h"
#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/message_list.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "tests/support/test_env.h"

namespace gorvo::test::management_schedule_fixture {

// EWR_IX 4 and KOP_IX 5 of the crop match ITEM_IX values in GVOOPSPA, so renumber them together.
// The two plots differ in CREP, which shows whose row was read.
constexpr const char* parameter_rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, TBED, TUNB, K_STAB, K_AKT, CNR_OBS) values (1, 'NORM', 1, 1, 0.002, 0.02, 10);
insert into GVOPFLAN (ITEM_IX, NAME, CEWR, FEWR, EWR_IX, HI, N_GEHALT, KOP_IX) values (8, 'Ruebe', 10, 0.5, 4, 0.8, 0.2, 5);
insert into GVOOPSPA (ITEM_IX, NAME, CNR, ETA, C_GEH_TS, TS_GEHALT) values (4, 'Wurzeln', 20, 0.2, 0.4, 0.2);
insert into GVOOPSPA (ITEM_IX, NAME, CNR, ETA, C_GEH_TS, TS_GEHALT) values (5, 'Blatt', 15, 0.25, 0.4, 0.2);
insert into GVOOPSPA (ITEM_IX, NAME, CNR, ETA, C_GEH_TS, TS_GEHALT) values (10, 'Mist', 12, 0.5, 0.4, 0.25);
insert into GVOAKTION (ACTION_ID, "ACTION") values (0, 'Umbruch'), (1, 'Aussaat'), (3, 'org. Duengung');
insert into gvo_fxdat (fname, SNR, UTLG, CREP) values ('DEMO_', 1, 0, 33), ('EMPTY', 1, 0, 41);
)sql";

class Schedule : public ::testing::Test {
 protected:
  // Declared before m, so the database is there before SetUp and is destroyed after the management
  // object.
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, parameter_rows};
  std::unique_ptr<mndobj> m;

  // The schedule code works on globals, so each test sets them to a known start. queued() and
  // clear_queue() dereference ess_connex and need it from here until TearDown.
  void SetUp() override {
    ess_connex = std::make_unique<TEssGvoConnex>();
    cur_scenario.standard = true;
    cur_scenario.plotid.clear();
    cur_scenario.actions.clear();
    init_autofert(autofert);
    init_messages();
  }
  void TearDown() override {
    ess_connex.reset();
    cur_scenario.mnmt.reset();
    cur_scenario.standard = true;
    cur_scenario.plotid.clear();
    // Tables a test has opened are global and would otherwise outlive the database in env.
    close_parm_tables();
    gorvo::platform::set_unattended(false);
    msg_list.clear();
  }

  // Rows of gvo_madat for DEMO_ / 1 / 0: (date, code, WERT1, WERT2, ORIGWERT, REIN, detail text).
  void madat(const std::string& values) {
    // Each tuple fills all ten columns, beginning with the plot's FNAME, SNR and UTLG.
    env.exec("insert into gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN, SPEC) values " +
             values);
  }

  // Replaces m, so pointers taken from measures() before a second read are no longer valid. The
  // default key ___10 stands for SNR 1 and UTLG 0, which both seeded plots have.
  void read(const std::string& fname = "DEMO_", const std::string& key = "___10") {
    m = init_management("", fname);
    read_management(*m, "01.01.2001", "31.12.2010", key);
  }

  // Copies the texts, so the result stays usable after clear_queue().
  std::vector<std::string> queued() const {
    std::vector<std::string> out;
    for (const TMsg_rec* q = ess_connex->first_msg; q; q = q->next) out.push_back(q->message);
    return out;
  }
  void clear_queue() { clear_messages(*ess_connex); }

  // The node without a successor ends the list and is left out: three nodes give two measures, a
  // single node gives none. The pointers refer into m.
  std::vector<const TmmtRec*> measures() const {
    std::vector<const TmmtRec*> out;
    for (const Tmmtent* n = m->head; n && n->next; n = n->next) out.push_back(&n->mmt);
    return out;
  }
};

}  // namespace gorvo::test::management_schedule_fixture
