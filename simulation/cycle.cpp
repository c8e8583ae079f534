/*
 * Runs one simulation from set-up to end. init_cycle builds a grvcycl with default start values,
 * lets the job options or a stored status record replace them, and then creates the modules that
 * depend on the result. daily_step moves the state forward one day, passing it through management,
 * weather, water, crop, turnover and N balance in an order where later steps read what earlier
 * ones left in the state. done_cycle releases the modules, tables and crop. Much is shared through
 * globals (cur_crop, simparm, parmsatz, the message file and modules_of_day()), so set-up resets
 * them before the options are applied.
 */
#include "simulation/cycle.h"

#include <cmath>
#include <fstream>

#include "frame/crop_interface.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_line.h"
#include "frame/status_catalogue.h"
#include "frame/workbench_services.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "simulation/day_modules.h"
#include "soil/mulch.h"
#include "soil/start_values.h"

namespace plat = gorvo::platform;
namespace settings = gorvo::platform::settings;

std::unique_ptr<grvcycl> grv_cycle;
std::vector<cr_res_lst> crop_results;
double c_min_total = 0;

namespace {

// A whole number written in a text (blanks removed); conversion_error when it is none.
int text_to_int(const std::string& text, const std::string& what) {
  if (std::optional<int> v = int_of_text(strip_blanks(text))) return *v;
  throw conversion_error("'" + text + "' is not a whole number (" + what + ")");
}

// A field of the parameter set; a closed set is the table's failure.
double parm_value(std::string_view field) {
  if (!parmsatz) throw ado_table_error("the parameter set GVOAPARM is not open");
  return ado_table_value(*parmsatz, field);
}

// The catalogue file of a name as it exists on disk (found without regard
// to case); the name itself when there is none.
std::string catalogue_on_disk(const std::string& name) {
  std::string file = stc_file_name(name);
  if (auto found = plat::find_existing(file)) return *found;
  return file;
}

// Depth used for the mineral N in both the morning and the evening total; the two must cover the
// same layers or the budget check would report a false difference.
int layers_of_turnover() { return modules_of_day().turnover.n_lay(); }

// Nitrate plus ammonium of layers 1 to n. The layer arrays are counted from 1 and hold 20 layers,
// so a larger n is cut off at 20 and an n of 0 gives 0.
double mineral_n(const sysstat& s, int n) {
  double sum = 0;
  for (int i = 1; i <= n && i <= 20; ++i) sum += s.ks.nin[i] + s.ks.amn[i];
  return sum;
}

std::string today(const sysstat& s) { return day_to_date(s.ks.tag, s.ks.jahr); }

void read_settings(grvcycl& c) {
  c.wd_mode = water_model_setting();
  c.srf_wret = settings::read_int(settings::switches_key, "srf_wret", 0);
}

// The message file of the run, created empty in the result path.
void create_message_file(const TEssGvoConnex& connex) {
  std::string dir = plat::normalise_dir(connex.gvo_res_path);
  std::string name;
  // Map mode takes the file name from the simulation parameters, which is why init_cycle sets
  // simparm.objekt_id before it calls this function. Otherwise scenario numbers below 1 share one
  // fixed name, and scenario 3, say, writes GORVOMSG.3.$$$.
  if (simparm.gis_mode)
    name = gis_file_stem(simparm, dir) + ".MSG";
  else if (simparm.szenario_ix < 1)
    name = plat::join_path(dir, "GORVOMSG.msg");
  else
    name = plat::join_path(dir, "GORVOMSG." + std::to_string(simparm.szenario_ix) + ".$$$");
  name = plat::resolve_case(name);
  plat::detach_link(name);
  close_message_file();  // a handle on an earlier run's file (or one removed since) must not take the new lines
  { std::ofstream create(name, std::ios::binary | std::ios::trunc); }
  msg_file_name = name;
  // A list that already has entries is kept, so messages collected before this point are not lost.
  if (msg_list.empty()) init_messages();
}

// Rebuilding the vector invalidates pointers handed out earlier by crop_result. The value -99
// marks a result that has not been set yet.
void build_crop_results() {
  crop_results.clear();
  for (const char* n : {"N-Entzug total", "N-Entzug netto", "TM-Ertrag(HP)", "TM-Ertrag(NP)", "TM-Ertrag(TT)",
                        "C-Pool(NP)"})
    crop_results.push_back(cr_res_lst{n, -99, nullptr});
}

// Returns the first option of that name. The pointer leads into c.options and becomes invalid when
// that vector is changed or cleared.
const parm_list* option_named(const grvcycl& c, std::string_view name) {
  for (const parm_list& p : c.options)
    if (p.p_bez == name) return &p;
  return nullptr;
}

// The STRECNO option: the start state read from the catalogue.
void start_from_status(grvcycl& c, TEssGvoConnex& connex, std::size_t at) {
  statrec& ks = c.state.ks;
  c.no_status = false;
  c.strec_no = text_to_int(c.options[at].p_string, "STRECNO");
  // The option directly after STRECNO supplies the catalogue name through its value, whatever its
  // own name is. If STRECNO is the last option, status_file keeps the "*" set by init_cycle.
  if (at + 1 < c.options.size()) c.status_file = c.options[at + 1].p_string;
  // Reading the record replaces the whole statrec, including the plot key. The key of the present
  // run is put back because open_observations derives the field number and part from it.
  short_text<7> schlag = ks.schlag;
  ks = stc_read(catalogue_on_disk(c.status_file), c.strec_no);
  ks.schlag = schlag;
  if (ks.pnr >= 1 && ks.pic_point < 3) connex.Aussaat = day_to_datestr(ks.veganf, ks.jahr - 1);
  // Counts the filled operation slots from slot 1 up to the first one of kind 0, at most 6. With
  // slots 1 and 2 filled and slot 3 empty, opsfra becomes 2.
  int used = 0;
  while (used < 6 && ks.ops[used + 1].kind != 0) ++used;
  c.state.opsfra = used;
  if (ks.pnr != 0) {
    c.crop_growing = true;
    ks.forts = 1;
    if (pflan_tab) {
      int key = ks.pnr;
      std::string name;
      bool found = false;
      ado_table_find(*pflan_tab, key, name, found);
    }
    // The crop of a stored state is made like a sown one (data path, scale 1):
    // with an empty path and scale 0 it could read no parameter files and
    // would start with nothing to grow.
    create_crop_model(connex.GVO_Data_Path, connex.gvo_res_path, ks.pic_point, "", nullptr, 1.0, c.state);
  }
  // save_status stores a 31 December state as day 0 of the following year. A run starting on
  // 31.12.2000 from such a record has ks.jahr 2001, so the first expected date is 01.01.2001,
  // which is what next_day makes of day 0.
  connex.Datum_ = connex.aDatum.starts_with("31.12.") ? "01.01." + std::to_string(ks.jahr) : connex.aDatum;
  write_msg("simulation start at " + connex.aDatum + "; StRec=" + real_to_str(3, c.strec_no) + " in " +
            c.status_file);
}

// Sets the option-driven fields to their defaults and then goes through the options in order, so a
// repeated MSG_CLASS or AUTOFERT ends with its last value. PFLMODE is looked up separately after
// the loop and takes its first occurrence. A value that is not a whole number ends the set-up with
// conversion_error.
void apply_options(grvcycl& c, TEssGvoConnex& connex) {
  msg_count = 0;
  c.crop_growing = true;
  c.autofert_on = false;
  c.random_fert_on = false;
  c.no_status = true;
  connex.GorvoMode = 2;
  connex.SimObject = simparm.objekt_id;
  for (std::size_t i = 0; i < c.options.size(); ++i) {
    const parm_list& p = c.options[i];
    if (p.p_bez == "LYSIMETER") lysimeter = true;
    if (p.p_bez == "NIED_KORR") {
      nied_korr = false;
      write_msg("NO CORRECTION of PRECEPITATION data ");
    }
    if (p.p_bez == "MSG_CLASS") c.msg_class = text_to_int(p.p_string, "MSG_CLASS");
    // The index is passed along because the catalogue name sits in the following option.
    if (p.p_bez == "STRECNO") start_from_status(c, connex, i);
    if (p.p_bez == "CYCLMODE") c.cycl_mode = true;
    // Read and kept with the run; the profile's physics do not follow the
    // state in this model, so nothing acts on it.
    if (p.p_bez == "DYNSPARM") c.dyn_sparm = true;
    if (p.p_bez == "AUTOFERT") {
      c.autofert_on = true;
      c.autofert_mode = text_to_int(p.p_string, "AUTOFERT");
    }
    if (p.p_bez == "RANDOM_FERT") {
      c.random_fert_on = true;
      c.random_fert_var = text_to_int(p.p_string, "RANDOM_FERT");
    }
  }
  // no_status is still true only if no STRECNO option was met. The water and mineral N of the run
  // context then replace the defaults from init_start_state; with a stored record they must not
  // overwrite what was read.
  if (c.no_status) {
    for (int i = 1; i <= 20; ++i) {
      c.state.ks.bofeu[i] = connex.wCon[i];
      c.state.ks.nin[i] = connex.nCon[i];
      c.state.ks.amn[i] = connex.aCon[i];
    }
    set_start_pools(c.state, connex.Cums, parm_value("K_STAB"), parm_value("K_AKT"));
  }
  if (const parm_list* p = option_named(c, "PFLMODE")) c.pfl_mode = text_to_int(p->p_string, "PFLMODE");
}

// Fixes snr and utlg for the run; save_status later uses them as the key of its database update.
// It has to follow apply_options, since a start from a status record rewrites the state that holds
// the plot key. In map mode the object id must be a whole number.
void open_observations(grvcycl& c, const TEssGvoConnex& connex) {
  if (simparm.gis_mode) {
    c.snr = text_to_int(simparm.objekt_id, "object number");
    c.utlg = 0;
    modules_of_day().observations.load_patch(c.snr);
    write_msg("experimental values from: gvo_mgdat==> " + connex.DatenBank + ": " + std::to_string(c.snr) + "/" +
              std::to_string(c.utlg));
  } else {
    std::string key = c.state.ks.schlag.str();
    // The plot key's field number and part, as the catalogue decodes them.
    c.snr = stc_chain_nr(key);
    c.utlg = stc_part_nr(key);
    modules_of_day().observations.open_plot(c.snr, c.utlg);
    write_msg("experimental values from: " + connex.DatenBank + ": " + std::to_string(c.snr) + "/" +
              std::to_string(c.utlg));
  }
}

void open_schedule(const TEssGvoConnex& connex) {
  schedule_module& s = modules_of_day().schedule;
  s.init(connex.GVO_Data_Path, connex.DatenBank, connex.aDatum, connex.eDatum, connex.Cums, connex.SchlagNr);
  write_msg("management: " + connex.DatenBank + connex.SchlagNr + " from " + connex.aDatum + " to " +
            connex.eDatum);
  s.read();
}

// Needs the final start state, the water model setting and the lysimeter flag, so it runs after
// the options have been applied.
void create_soil_modules(grvcycl& c, const TEssGvoConnex& connex) {
  day_modules& m = modules_of_day();
  m.turnover.create(c.state, connex.Rain);
  m.water.create(c.state.ks, c.wd_mode, lysimeter);
  m.water.set_srf_wret(c.srf_wret == 1);
  // Hands the water module the two values that save_status wrote into the record from et_day and
  // infil, so a continued run resumes with them.
  m.water.et_day() = c.state.ks.aet;
  m.water.infil() = c.state.ks.bw_zuf;

  m.temperature.create(connex.GVO_Data_Path);
  write_msg("parameters of temperatur module:");
  write_msg(m.temperature.parm_text());
  // A value of -999 counts as not given and is replaced by the run's average air temperature.
  if (m.temperature.mt_up() == -999) m.temperature.mt_up() = run_ltem;
  write_msg("average air temperature=" + general_format(run_ltem) + " °C");

  if (m.water.model_name() == "DARCY") m.water.darcy_init_moisture();
}

}  // namespace

std::string water_model_setting() { return settings::read_string(settings::switches_key, "wdmode", "KoGl"); }

// The pointer leads into crop_results, so it must not be kept across init_cycle or done_cycle,
// which clear the vector.
cr_res_lst* crop_result(const std::string& name) {
  for (cr_res_lst& r : crop_results)
    if (r.pname == name) return &r;
  return nullptr;
}

// ---- set-up -------------------------------------------------------------------

void next_day(statrec& ks) {
  ks.tag += 1;
  // The second test needs no leap-year check: in a common year the day number is already set back
  // at 366, so 367 is reached only in a leap year.
  if ((ks.tag == 366 && !is_leap_year(ks.jahr)) || ks.tag == 367) {
    ks.tag = 1;
    ks.jahr += 1;
  }
}

// Splits a third of cums in each of zones 1 to 3 in the ratio k_stab : k_akt. With cums 90, k_stab
// 2 and k_akt 1, r is 2 and c is 30, giving aos 10 and sos 20, which add up to c again. k_akt must
// not be 0.
void set_start_pools(sysstat& state, double cums, double k_stab, double k_akt) {
  const double r = k_stab / k_akt;
  const double c = cums / 3;
  for (int z = 1; z <= 3; ++z) {
    state.ks.aos[z] = c / (r + 1);
    state.ks.sos[z] = c * r / (r + 1);
  }
  for (int z = 4; z <= 6; ++z) {
    state.ks.aos[z] = 0;
    state.ks.sos[z] = 0;
  }
}

void init_start_state(sysstat& state, const TEssGvoConnex& connex, double k_stab, double k_akt) {
  statrec& ks = state.ks;
  // The state starts on the day before aDatum because daily_step advances the date before it does
  // anything else.
  reset_start_state(state, date_to_day(connex.aDatum) - 1, sdate_year(connex.aDatum), connex.SchlagNr);
  // A straight line over depth, rising by a third of a degree per layer: about 0.17 in layer 1 and
  // 6.5 in layer 20.
  for (int i = 1; i <= 20; ++i) ks.botem[i] = 10 + 10 * (i - 30.5) / 30;
  set_start_pools(state, connex.Cums, k_stab, k_akt);
  for (int i = 1; i <= 20; ++i) {
    ks.nin[i] = 10;
    ks.amn[i] = 0;
  }
}

// The MSG_CLASS message is itself the name of the first pair. Messages A, B, MSG_CLASS, 3, X give
// the single option MSG_CLASS = 3: A and B come too early and X has no partner. Without a
// MSG_CLASS message there are no options.
void take_options(grvcycl& c, TEssGvoConnex& connex) {
  c.options.clear();
  TMsg_rec* m = connex.first_msg;
  while (m && m->message != "MSG_CLASS") m = m->next;
  while (m && m->next) {
    c.options.push_back(parm_list{m->message, m->next->message});
    m = m->next->next;
  }
  // The options hold their own copies of the texts, so the queue can be emptied here.
  clear_messages(connex);
}

std::unique_ptr<grvcycl> init_cycle(TEssGvoConnex& connex) {
  // A run after an earlier one finds the tables closed by its end.
  if (!parm_ok) open_parm_tables();
  c_min_total = 0;
  reset_crop_interface();

  // The object stays with this local owner until the return, so an exception during set-up
  // destroys it. The global grv_cycle is not touched here.
  auto owner = std::make_unique<grvcycl>();
  grvcycl& c = *owner;
  read_settings(c);
  day_modules& m = modules_of_day();
  m.n_input.create();
  c.status_file = "*";
  c.model_tag = "GRV";
  build_crop_results();
  c.msg_class = INT_MAX;
  c.cycl_mode = false;
  c.dyn_sparm = false;
  // A global that outlives a run. It is reset here, as lysimeter is further down, so that an
  // option of an earlier run does not carry over; both resets must come before apply_options.
  nied_korr = true;
  for (double& v : c.state.bat) v = 0;
  c.strec_no = -1;
  c.connex = &connex;
  simparm.objekt_id = connex.SimObject;
  create_message_file(connex);
  c.pfl_mode = 1;
  // Falls back to 1.0, which leaves amounts unscaled, when no parameter set is open or it lacks
  // the field.
  c.dng_eff = parmsatz && parmsatz->has_field("DNG_EFF") ? parm_value("DNG_EFF") : 1.0;
  take_options(c, connex);
  m.mulch.create();
  c.state.opsfra = 0;
  init_start_state(c.state, connex, parm_value("K_STAB"), parm_value("K_AKT"));
  lysimeter = false;
  m.profile.setup(connex.SoilProfil, plat::join_path(plat::normalise_dir(connex.GVO_Data_Path), "SYSDAT/"),
                  c.wd_mode);
  m.structure.create();
  apply_options(c, connex);
  // Reads the organic-matter slots of the state, so it must wait until apply_options has possibly
  // replaced that state with a stored record.
  m.fertilisation.seed_autofert_events(c.state);
  m.manure.create(connex.DatenBank);
  c.state.new_ops = false;
  write_msg("gvoaparm : PSET = " + parmsatz_name);
  open_observations(c, connex);
  write_msg("soil profile: " + connex.SoilProfil);
  write_msg("climate data: " + connex.climate);
  open_schedule(connex);
  create_soil_modules(c, connex);
  return owner;
}

// ---- the day ----------------------------------------------------------------------

void check_n_budget(grvcycl& c) {
  const sysstat& s = c.state;
  day_modules& m = modules_of_day();
  const double n_drain = m.turnover.n_drain();
  const double n_inert = m.turnover.n_inert();
  // The expected N is the morning total less losses, drainage and crop uptake, plus fertiliser,
  // symbiotic N and n_inert. From 100, with losses 5, drainage 1, mineral fertiliser 40 and uptake
  // 20, 114 is expected; an n_end of 114.5 leaves 0.5, which is reported. The difference is only
  // reported and the state is not corrected.
  c.n_diff = c.n_end - (c.n_start - c.n_losses - n_drain + s.mDng_n + s.oDng_n + s.symb_n - s.nupt + n_inert);
  if (std::fabs(c.n_diff) > 0.001)
    write_msg(today(s) + ": Diff. in N-Budget: " + real_to_str2(1, 8, c.n_diff) + " kg/ha");
}

void period_end(grvcycl& c) {
  statrec& ks = c.state.ks;
  // Goes on only when tomorrow falls in another month.
  if (month_of_day(ks.tag, ks.jahr) == month_of_day(ks.tag + 1, ks.jahr)) return;
  c.month_leaching = c.month_gas_loss = c.month_nh4_loss = c.month_recharge = c.month_aet = 0;
  c.month_infiltration = c.month_cover = c.month_precip = c.month_pet = 0;
  // Together with the month test this holds only on 31 December: day 365 of a leap year is 30
  // December and has already returned above.
  if (ks.tag > 364) {
    // Has to be written before the yearly sums are cleared below.
    add_message(*c.connex,
                "coverage with green crop: " + real_to_str2(5, 1, c.year_cover_days) + "d   of " +
                    real_to_str(3, c.year_days) + "d",
                1);
    c.year_recharge = c.year_leaching = c.year_days = c.year_cover_days = 0;
    for (double& v : c.state.bat) v = 0;
  }
}

void daily_step(grvcycl& c, TEssGvoConnex& connex, const std::string& /*date*/) {
  day_modules& m = modules_of_day();
  sysstat& s = c.state;
  statrec& ks = s.ks;
  syswett& w = s.wett;

  // 1-4: the date and the day's inputs
  c.connex = &connex;
  next_day(ks);
  if (cur_crop && cur_crop->model == 99) cur_crop->receive_context(connex);
  // Cleared before management and crop growth, because the budget check at the end of the day
  // reads these as amounts of today alone.
  s.symb_n = s.mDng_n = s.oDng_n = s.nh4verl = 0;
  std::string date = day_to_datestr(ks.tag, ks.jahr);
  // A mismatch is only reported; the day is still simulated with the state's own date.
  if (date != connex.Datum_) add_message(connex, "Datumsfehler:" + connex.Datum_ + "<>" + date, 2);

  // 5-9: observations, N at the start, management
  m.observations.adapt_state(s, c.msg_class);
  // For the rest of the step this copy holds the state as adapted to the observations but before
  // today's management.
  c.yesterday = s;
  // Taken after the state has been adapted to observations, so that such a correction does not
  // appear as a budget difference, and before management, whose fertiliser enters the balance as a
  // separate term.
  c.n_start = total_org_n(s) + ks.nobfl + mineral_n(s, layers_of_turnover());
  m.profile.storage_begin_day();
  s.z_wasser = 0;
  m.management.daily_step(c);

  // 10-13: soil structure, weather, soil temperature, interception
  m.structure.step(s);
  m.weather.pass_weather_to_model(s);
  m.temperature.step(s);
  s.Infilt = w.niedk;
  w.wbil = w.niedk - w.pet;
  c.canopy_evaporation = 0;
  // With little rain-catching leaf area or with snow the interception is skipped: the whole of
  // niedk stays in Infilt and the canopy store is left as it is.
  if (w.lt > 0.5 && ks.snow == 0) {
    if (ks.pnr != 0) {
      if (crop_present(s, "interception")) {
        const double stored = ks.szep;
        cur_crop->interception(s);
        // What of the rain and the old store neither stays on the canopy
        // nor reaches the soil has evaporated from the wet leaves.
        c.canopy_evaporation = w.niedk + stored - s.Infilt - ks.szep;
      }
    } else {
      // Without a crop nothing can hold the canopy store, so it drains to the soil: niedk 5 and
      // szep 1 give an Infilt of 6.
      s.Infilt = w.niedk + ks.szep;
      ks.szep = 0;
    }
  }

  // 14-17: water, crop growth, mulch, deep storage
  s.obflflux = 0;
  m.water.pre_step(s);
  bool grown = false;
  if (ks.pnr != 0 && c.crop_growing) {
    for (double& v : s.n2crop) v = 0;
    if (crop_present(s, "crop growth")) {
      cur_crop->grow_day(s, m.schedule.current());
      // cur_crop is tested again because it is a global that may have changed during grow_day. The
      // request flag is cleared after the application, so one request leads to one application.
      if (cur_crop && cur_crop->model == 10 && c.autofert_on && cur_crop->autofert_req) {
        m.fertilisation.apply_min_fert(c.autofert_mode, s, c.dng_eff, -999);
        cur_crop->autofert_req = false;
      }
      grown = true;
    }
  }
  // Without growth (no crop, or no crop object) nothing was taken up today.
  if (!grown) s.nupt = 0;
  if (ks.pnr != 0) m.water.check_plant_water(s);
  m.water.step(s);
  m.mulch.decompose(s);
  // A reference into the water module. Whatever the storage step takes off the demand has been met
  // from deep storage and counts as evapotranspiration: a demand falling from 3 to 1 adds 2 to
  // aet.
  double& demand = m.water.transp_def();
  const double demand_before = demand;
  m.profile.storage_step(s, demand);
  s.aet += demand_before - demand;
  // Evaporation from the canopy belongs to the day's evapotranspiration and
  // to the surface evaporation, once the soil's water and the crop's demand
  // are settled without it.
  s.aet += c.canopy_evaporation;
  s.ae_srf += c.canopy_evaporation;

  // 18-19: runoff and period sums
  c.day_om_water = s.z_wasser;
  s.z_wasser = 0;
  if (std::fabs(s.obflflux) > 1e-5)
    write_msg(today(s) + ": surface runoff: " + real_to_str2(1, 6, s.obflflux) + " mm");
  c.month_nh4_loss += s.nh4verl;
  c.month_infiltration += s.Infilt;
  c.month_cover += ks.bedgrd;
  c.month_leaching += s.ninauswasch;
  c.month_gas_loss += s.ngfv;
  c.month_aet += s.aet;
  c.month_recharge += s.grndwssrbldng;
  c.year_leaching += s.ninauswasch;
  c.year_recharge += s.grndwssrbldng;
  c.year_days += 1;
  c.year_cover_days += ks.bedgrd;
  c.month_precip += w.niedk;
  c.month_pet += w.pet;

  // 20-25: pesticides, turnover, N balance
  m.pesticides.daily(s);
  m.turnover.step(s);
  m.n_input.add(s);
  c_min_total += s.c_min;
  c.n_losses = s.ninauswasch + s.ngfv + s.nh4verl;
  s.n_mulch = m.mulch.total_n();
  // Built from the same terms as n_start so that the two can be compared. The organic part is
  // taken here; the mineral part is added after report_simulated.
  c.n_end = total_org_n(s) + ks.nobfl;
  m.observations.report_simulated(s, c.msg_class);
  c.n_end += mineral_n(s, layers_of_turnover());
  check_n_budget(c);
  sum_active_n(c);

  // 26-28: month and year end, state save, tomorrow's copy
  period_end(c);
  // The save waits for the end of the step so that the record holds the finished day. Resetting
  // the mode keeps the next day from saving again.
  if (connex.GorvoMode == 5) {
    save_status(c, "*");
    connex.GorvoMode = 0;
  }
  // Replaces the morning copy with the finished state and dates it one day ahead; the running
  // state keeps today's date.
  c.yesterday = s;
  next_day(c.yesterday.ks);
}

// ---- state save, cyclic restart, end ----------------------------------------------

void save_status(grvcycl& c, const std::string& file_name, bool /*flag*/) {
  statrec& ks = c.state.ks;
  const TEssGvoConnex& connex = *c.connex;
  day_modules& m = modules_of_day();
  // The saved record differs from the running state only in the copy.
  const statrec running = ks;
  if (connex.Datum_.starts_with("31.12.")) {
    ks.jahr += 1;
    ks.tag = 0;
  }
  if (file_name == "*") {
    c.status_file = plat::join_path(plat::normalise_dir(connex.GVO_Data_Path), "S__" + connex.DatenBank);
  } else {
    c.status_file = file_name;
    c.strec_no = -1;
  }
  // The stored model code lets start_from_status create the same kind of crop again; 0 stands for
  // no crop object.
  ks.pic_point = cur_crop ? cur_crop->model : 0;
  grass_status_values g;
  if (cur_crop && cur_crop->model == 90 && cur_crop->status_values(g)) {
    ks.apool = g.apool;
    ks.mtna = g.mtna;
    ks.maxpflent = g.maxpflent;
    ks.nobfl = m.mulch.pool_value(g.litter_kind);
  }
  ks.aet = m.water.et_day();
  ks.bw_zuf = m.water.infil();
  try {
    stc_append(catalogue_on_disk(c.status_file), ks, c.strec_no);
  } catch (...) {
    // A failed write must also undo the changes above, or the run would go on with the record's
    // date and pool values.
    ks = running;
    throw;
  }
  ks = running;
  if (!simparm.gis_mode) {
    workbench().ado_gvoprm().exec("update gvo_fxdat set STATUSEND = ? where SNR = ? and UTLG = ? and fname = ?",
                                  {c.strec_no, c.snr, c.utlg, connex.DatenBank});
  }
}

void restart_cycle_year(grvcycl& c) {
  if (!c.cycl_mode || !c.connex) return;
  schedule_module& schedule = modules_of_day().schedule;
  const std::string ende = schedule.end_date();
  if (c.connex->Datum_ != ende) return;
  // Only the date is set back; pools, water and crop carry over into the repeated period. Day 0
  // becomes day 1 at the next daily_step. A start year of 2001 with an offset of 2 gives day 0 of
  // 2003.
  c.state.ks.tag = 0;
  c.state.ks.jahr = sdate_year(c.connex->aDatum) + simparm.amdy_offset;
  schedule.restart(day_to_datestr(0, c.state.ks.jahr));
}

void done_cycle(grvcycl& c) {
  day_modules& m = modules_of_day();
  c.options.clear();
  crop_results.clear();
  m.water.release();
  m.n_input.release();
  m.temperature.release();
  m.turnover.release();
  m.mulch.release();
  m.structure.release();
  m.schedule.release();
  m.profile.release();
  if (aparm_tab) {
    for (std::unique_ptr<ado_table>* t : {&pflan_tab, &gras_tab, &opspa_tab, &agchm_tab, &mindg_tab, &rslt_tab,
                                          &devpa_tab, &tilldev_tab, &lives_tab, &aparm_tab})
      ado_table_close(*t);
    // From here parm_value fails with a table error, and the cleared parm_ok makes the next
    // init_cycle open the tables again.
    parmsatz = nullptr;
    parm_ok = false;
  }
  // The crop is ended before release_current_crop drops it. Its crop_end still gets a valid state,
  // which belongs to the cycle and not to the modules released above.
  if (cur_crop && c.crop_growing) {
    switch (cur_crop->model) {
      case 1:
      case 2: cur_crop->crop_end(c.state); break;
      case 100:
        // At the run's end the crop ends first; then its library closes.
        cur_crop->crop_end(c.state);
        cur_crop->pdx_plant_close();
        break;
      default: break;
    }
  }
  release_current_crop();
  m.manure.release();
}

grvcycl& cycle_idle(grvcycl& c) { return c; }

// ---- services -------------------------------------------------------------------------

void add_fos(grvcycl& /*cycle*/, int om_type, double amount) {
  // Without a mulch object the residue is dropped without a message.
  if (mulch) mulch->add(om_type, amount);
}

// Forwards to the overload that works on the state. c.connex is dereferenced, so the cycle must
// already have its run context.
void withdraw_layer_n(grvcycl& c, int layer, double nitrate, double ammonium) {
  withdraw_layer_n(c.state, *c.connex, layer, nitrate, ammonium);
}

void store_layer_value(grvcycl& c, int layer, double value) { store_layer_value(c.state, layer, value); }

// Calculates the total afresh and leaves the state unchanged, unlike sum_active_n, which stores
// its totals there.
void report_active_n(grvcycl& c) {
  const sysstat& s = c.state;
  double n = total_org_n(s) + s.ks.nobfl + mineral_n(s, layers_of_turnover());
  write_msg(" total active N in system=" + real_to_str2(5, 1, n) + " kg/ha");
}

void sum_active_n(grvcycl& c) {
  sysstat& s = c.state;
  const double mineral = mineral_n(s, layers_of_turnover());
  s.n_system = total_org_n(s) + s.ks.nobfl + mineral;
  s.n_min_system = mineral;
}
