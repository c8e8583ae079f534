#include "simulation/driver.h"

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/job_record.h"
#include "frame/management_schedule.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/result_output.h"
#include "frame/run_line.h"
#include "frame/run_options.h"
#include "frame/run_records.h"
#include "frame/stand_in.h"
#include "frame/state_records.h"
#include "frame/status_catalogue.h"
#include "frame/up_calls.h"
#include "frame/weather.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/files.h"
#include "simulation/cycle.h"
#include "simulation/management_step.h"
#include "simulation/protocol.h"
#include "soil/pesticide_list.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_temperature.h"
#include "soil/start_values.h"

namespace files = gorvo::platform;

namespace {

// The generator of a run with generated climate lives over the repetitions
// of a risk analysis; while the monthly source of the unit mode is the
// weather, it is kept here unused.
std::unique_ptr<wetterobj> kept_generator;
wetterobj* run_generator = nullptr;  // that generator while it is `wetter`

// Serial day of a valid "dd.mm.yyyy" (the texts here come from the run
// parameters, checked by the run-line parser, and from day numbers).
int serial_of(const std::string& date) {
  const calendar_date d = dmy_of_text(date).value_or(calendar_date{0, 0, 0});
  return day_count(d.day, d.month, d.year);
}

std::string yyyymmdd(const std::string& date) {
  if (date.size() != 10) return date;
  return date.substr(6, 4) + date.substr(3, 2) + date.substr(0, 2);
}

// The day after a stored state (day 0 being 31 December of the year before).
std::string day_after(const statrec& ks) { return day_to_date(ks.tag + 1, ks.jahr); }

// The crop parameter files of older data sets: "sysdat" below the data
// path, found without regard to case (data copied from Windows).
std::string parm_directory(const std::string& data_path) {
  const std::string dir = files::normalise_dir(data_path);
  if (auto found = files::find_below(dir, "sysdat")) return files::normalise_dir(*found);
  return dir + "sysdat/";
}

// ---- site -------------------------------------------------------------------------

struct site_values {
  double geobreite = 0, immission = 0, ltem = 0;
  double nlevel = 0, crep = 0, nied = 0, nfk0 = 0;
  double wmz = -99;
  bool has_wmz = false;
};

site_values read_site(const Tsimparm& p) {
  const int field = stc_chain_nr(p.schlagnr);
  const int part = stc_part_nr(p.schlagnr);
  auto rows = workbench().ado_gvoprm().query("select * from gvo_fxdat where fname = ?", {p.datenbank});
  while (rows.next()) {
    if (std::nearbyint(rows.as_double("SNR")) != field || std::nearbyint(rows.as_double("UTLG")) != part) continue;
    site_values s;
    s.geobreite = rows.as_double("GEOBREITE");
    s.immission = rows.as_double("IMMISSION");
    s.ltem = rows.as_double("LTEM");
    s.nlevel = rows.as_double("NLEVEL");
    s.crep = rows.as_double("CREP");
    s.nied = rows.as_double("NIED");
    s.nfk0 = rows.as_double("NFK0");
    s.has_wmz = rows.has_column("WMZ");
    if (s.has_wmz) s.wmz = rows.as_double("WMZ");
    return s;
  }
  subtext = "gvo_fxdat: " + p.datenbank + " " + p.schlagnr;
  fatal_error(100);
}

// ---- start state ------------------------------------------------------------------

void generated_state(sysstat& st, TEssGvoConnex& cx, const site_values& site, int start_year) {
  const Tsimparm& p = simparm;
  driver_parts& h = driver_parts::current();
  double crep = site.crep;
  if (run_ltem == -99) run_ltem = site.ltem;
  double wmz = p.gis_mode || !site.has_wmz ? -99 : site.wmz;

  h.setup_start_profile(parm_directory(p.gvo_path), p.profil);
  if (p.steady_state)
    crep = plot_mean_c_reproduction(p.gvo_path, p.datenbank, yyyymmdd(p.simanf), yyyymmdd(p.simend), p.schlagnr);
  h.estimate_som_pools(wmz, st, site.nied * p.r_faktor, site.ltem, crep);

  double cums = 0;
  for (int z = 1; z <= 3; ++z) cums += st.ks.aos[z] + st.ks.sos[z];
  cx.Cums = cums;
  h.init_pore_space(3, cums);

  h.init_soil_temperature(p.simanf, st, 0, site.ltem);
  // The water model comes from where the cycle takes it: a GO run never
  // fills the run-options dialog's boxes.
  h.init_soil_moisture(st, water_model_setting() == "DARCY" ? "DARCY" : "?", site.nfk0 / 100);
  h.init_mineral_n(st, site.nlevel);
  h.release_start_profile();

  for (int i = 1; i <= 20; ++i) {
    cx.BTem[i] = st.ks.botem[i];
    cx.wCon[i] = st.ks.bofeu[i];
    cx.nCon[i] = st.ks.nin[i];
    cx.aCon[i] = st.ks.amn[i];
  }
  st.ks.schlag = p.schlagnr.substr(0, 6);
  st.ks.jahr = start_year;
  st.ks.tag = date_to_day(p.simanf);
}

// The stored state the run starts from; the run starts on the day after it.
// Returns the record read last.
int stored_state(sysstat& st, TEssGvoConnex& cx, const site_values& site, std::string& catalogue, int& day) {
  Tsimparm& p = simparm;
  if (run_ltem == -99) run_ltem = site.ltem;
  int rec = 0;
  if (p.gis_mode) {
    catalogue = p.stc_file;
    rec = p.s_recno;
  } else {
    catalogue = files::normalise_dir(p.gvo_path) + "S__" + p.datenbank;
    rec = stc_find_last(catalogue, p.schlagnr.substr(0, 6));
  }
  stc_next = rec;
  stc_walk chain(catalogue);
  st.ks = chain.read(rec);
  std::string d = day_after(st.ks);
  const int start = serial_of(p.simanf);
  while (serial_of(d) > start) {
    if (stc_prev < 0) {
      subtext = stc_file_name(catalogue) + ": " + p.schlagnr + " before " + p.simanf;
      fatal_error(23);
    }
    st.ks = chain.read(stc_prev);
    d = day_after(st.ks);
  }
  // A chosen record followed by later states of the chain: walk forward
  // until the day after the state is not before the start date.
  while (serial_of(d) < start && stc_next > 0) {
    st.ks = chain.read(stc_next);
    d = day_after(st.ks);
  }
  p.simanf = d;
  cx.aDatum = d;
  day = date_to_day(d) - 1;
  return stc_recno;
}

// ---- weather ------------------------------------------------------------------------

void make_weather(const Tsimparm& p, const grvjob& job, double tbed, double tunb, double lat) {
  driver_parts& h = driver_parts::current();
  run_generator = nullptr;
  generated_weather_from.clear();
  if (p.rnd_wett) {
    if (!kept_generator) {
      kept_generator = h.make_generator(p, tbed, tunb, lat);
    } else {
      kept_generator->load_year(0);
      write_msg("climate generator activ");
    }
    if (!job.unit_mode) {
      wetter = std::move(kept_generator);
      run_generator = wetter.get();
    }
  } else if (!job.unit_mode) {
    wetter = h.make_station_source(p, tbed, tunb, lat);
  }
  if (job.unit_mode) wetter = h.make_unit_source(p, tbed, tunb, lat, job.unit_nr);
  if (!wetter) throw std::logic_error("no weather source was made for the run");
}

// The run's weather source is released; the run's generator is kept for the
// next repetition of a risk analysis.
void release_weather() {
  if (run_generator && wetter.get() == run_generator) kept_generator = std::move(wetter);
  wetter.reset();
  run_generator = nullptr;
}

// ---- messages ------------------------------------------------------------------------

// The lines written while the cycle was set up (before it existed, so not in
// the message file), written again: the file then holds them too.
void rewrite_setup_messages() {
  const std::size_t lines = msg_list.size();
  if (lines <= 1) return;
  // The texts are taken first: writing may drop the oldest lines of the list.
  std::vector<std::string> texts;
  texts.reserve(lines - 1);
  for (std::size_t i = 1; i < lines; ++i) {
    std::string& line = msg_list[i];
    const std::size_t colon = line.find(':');
    texts.push_back(colon == std::string::npos ? line : line.substr(colon + 1));
    line.clear();
  }
  write_msg("MESSAGES");
  for (const std::string& text : texts) write_msg(text);
}

void move_queued_messages(TEssGvoConnex& cx) {
  for (const TMsg_rec* m = cx.first_msg; m; m = m->next)
    if (m->code < simparm.msg_class) write_msg(m->message);
  clear_messages(cx);
}

void show_progress(int percent) {
  if (up_calls.run.show_progress) up_calls.run.show_progress(percent);
}

// The cycle ends; its message file stays attached to the message list, so
// that the job's closing lines reach it too. The next run detaches it before
// it sets up its own.
void end_cycle() {
  if (!grv_cycle) return;
  done_cycle(*grv_cycle);
  grv_cycle.reset();
}

// ---- one risk-analysis run --------------------------------------------------------------

struct run_counts {
  int risk_asked = 1;  // runs asked for
};

void one_run(grvjob& job, TEssGvoConnex& cx, const run_counts& counts) {
  Tsimparm& p = simparm;
  driver_parts& h = driver_parts::current();
  h.begin_run();

  // The end of an earlier run closed the parameter tables.
  if (!parm_ok) open_parm_tables();

  // Years of the run.
  int start_year = datestr_year(p.simanf);
  const int end_year = datestr_year(p.simend);
  if (!p.cyc_mode) p.wdh_anz = end_year - start_year + 1;
  int day = date_to_day(p.simanf) - 1;

  // The run context.
  clear_messages(cx);
  cx.GVO_Data_Path = p.gvo_path;
  cx.gvo_res_path = p.res_path;
  cx.DatenBank = p.datenbank;
  cx.SchlagNr = p.schlagnr;
  cx.SoilProfil = p.profil;
  cx.climate = p.wetterst;
  cx.Cums = -1;
  cx.aDatum = cx.Datum_ = p.simanf;
  cx.eDatum = p.simend;
  cx.GorvoMode = 195;
  cx.RunName = "#";
  cx.Aussaat.clear();
  cx.Ernte.clear();
  cx.Cover = cx.Height = 0;
  cx.nRoot = 0;
  for (int i = 1; i <= 20; ++i) cx.wRem[i] = cx.nRem[i] = cx.aRem[i] = cx.nOps[i] = cx.wCon[i] = 0;

  // The plot's site.
  const site_values site = read_site(p);
  const double lat = p.geobreit != -99 ? p.geobreit : site.geobreite;
  cx.Rain = site.immission;
  // Map mode within a plot-network run: the measures are those of the
  // network plot.
  if (p.gis_mode && plot_network_call) {
    cur_scenario.standard = false;
    cur_scenario.plotid = p.objekt_id;
  }

  // The start state.
  sysstat st{};
  std::string catalogue;
  int record = -1;
  if (p.sta_gen)
    generated_state(st, cx, site, start_year);
  else
    record = stored_state(st, cx, site, catalogue, day);

  // Job options and the cycle.
  queue_cycle_options(cx, p, record, catalogue);
  cx.SimObject = p.objekt_id;
  // The set-up lines reach the file through the rewrite below, once.
  cycle_exists = false;
  grv_cycle = init_cycle(cx);
  cycle_exists = true;
  if (up_calls.run.show_messages) up_calls.run.show_messages();

  // The years again, from the start state.
  start_year = st.ks.jahr;
  if (!p.cyc_mode) p.wdh_anz = end_year - start_year + 1;
  const std::optional<int> fixed_year = fixed_climate_year(p.wett_fix);
  int climate_year = fixed_year ? 999 : start_year - 1;

  // The run's heading in the message list.
  rewrite_setup_messages();
  write_msg("VERSION : " + program_version());
  if (p.sta_gen) write_msg("new generated initial conditions ");
  if (p.steady_state) {
    double c = 0;
    for (int z = 1; z <= 6; ++z) c += st.ks.aos[z] + st.ks.sos[z];
    write_msg("steady state Cdec-level=" + real_to_str(8, c) + "kg/ha");
  }
  report_active_n(*grv_cycle);

  // Object identifier of the result rows.
  if (p.objekt_id.empty()) {
    std::string id;
    for (char ch : st.ks.schlag.str())
      if (ch != '_') id += ch;
    p.objekt_id = strip_blanks(id);
  }

  if (p.ergfile != "?" && rlist) result_list_open(*rlist, p);

  cx.GorvoMode = 0;
  write_msg("Datapath:" + (shown_data_path.empty() ? p.gvo_path : shown_data_path));
  if (!parmsatz) throw ado_table_error("the parameter set GVOAPARM is not open");
  const double tbed = ado_table_value(*parmsatz, "TBED");
  const double tunb = ado_table_value(*parmsatz, "TUNB");

  make_weather(p, job, tbed, tunb, lat);
  bool generator_weather = run_generator != nullptr;
  h.reset_pest_list(p.datenbank + ", " + p.schlagnr);

  // The run's start is over: a database held by another program is waited
  // for again up to the busy wait at each commit.
  gorvo::platform::start_of_run_waits::over();

  // Repetitions, years and days.
  const std::string stem = p.gis_mode ? gis_file_stem(p, prmdlgf.gvodpath) : std::string();
  int year_counter = 0;
  int weather_year = climate_year;
  // Result rows are dated in the run's own years: the running climate year,
  // which counts on from the start year also through the repetitions of a
  // cyclic run. A fixed climate year starts its count at 1000, which is no
  // date of the run.
  auto result_year = [&] { return fixed_year ? start_year - 1 + year_counter : climate_year; };
  job.stop = false;
  while (year_counter < p.wdh_anz && !job.stop) {
    int mgmt_year = year_counter == 0 ? start_year : start_year + p.amdy_offset;
    while (mgmt_year <= end_year && !job.stop) {
      climate_year += 1;
      year_counter += 1;
      // The year whose weather the days take: with a fixed climate year the
      // running count (from 1000) is no year of the run's weather.
      write_msg("Year " + real_to_str(3, year_counter) +
                " Climate:" + real_to_str(4, fixed_year ? *fixed_year : climate_year) +
                " Mnmt:" + real_to_str(4, mgmt_year));
      if (p.prst_mode) write_listing_page_header();
      if (generator_weather) wetter->write_weather_file(climate_year);
      std::string date = day_to_date(day, mgmt_year);
      if (st.ks.pnr != 0) grv_cycle->state.ks.forts = 1;

      do {
        day += 1;
        date = day_to_date(day, mgmt_year);
        weather_year = fixed_year ? *fixed_year : climate_year;
        sim_datum.datum = weather_date(day, weather_year);
        if (get_sim_day(nied_korr)) generator_weather = true;
        cx.Datum_ = date;
        if (!p.sta_gen && !p.gis_mode && (date.starts_with("31.12") || cx.Datum_ == cx.eDatum)) cx.GorvoMode = 5;
        daily_step(*grv_cycle, cx, sim_datum.datum);
        st = grv_cycle->state;
        if (rlist && rlist->selected_count > 0) write_results(*rlist, result_year(), mgmt_year, p);
        move_queued_messages(cx);
        if (p.prst_mode) output_step(st);
        bool aborted = false;
        check_pause(aborted);
        job.stop = aborted;
        restart_cycle_year(*grv_cycle);
        if (job.stop) {
          if (p.risk_ana) p.n_risk_ana = 1;
          if (p.gis_mode) files::write_text_file(stem + ".CAN", "");
        }
        if (cx.Datum_ == p.simend && !p.cyc_mode) job.stop = true;
        if (up_calls.run.show_sim_day) up_calls.run.show_sim_day(st.ks.tag, st.ks.jahr);
        if (up_calls.run.shown_message_count && up_calls.run.show_messages && up_calls.run.shown_message_count() < msg_count)
          up_calls.run.show_messages();
      } while (!((date.starts_with("31.12") && day != 0) || job.stop));
      run_ended_on = date.substr(0, 6) + std::to_string(result_year());

      // year end
      if (p.risk_ana) {
        const int started = counts.risk_asked - p.n_risk_ana + 1;
        show_progress(nint(started * 100.0 / counts.risk_asked));
      } else {
        show_progress(nint(year_counter * 100.0 / p.wdh_anz));
      }
      // Cyclic runs end by their count of years, with risk analysis too.
      if (year_counter == p.wdh_anz) job.stop = true;
      day = 0;
      mgmt_year += 1;
    }
  }

  // End of the run.
  if (rlist) result_list_run_ended(*rlist);
  report_active_n(*grv_cycle);
  double amp_sum = 0;
  int amp_years = 0;
  if (h.soil_temperature_amplitude(amp_sum, amp_years) && amp_years > 0)
    write_msg("BOFL_amp=" + general_format(0.7 * amp_sum / (2 * amp_years)) + ",  N=" + std::to_string(amp_years));
  if (p.gis_mode) {
    // The object's final state, in the year of the weather it ended with.
    grvcycl& c = *grv_cycle;
    c.status_file = "*";
    c.state.ks.jahr = weather_year;
    save_status(c, stem + ".stc");
  }
  end_cycle();
  release_weather();
  if (p.risk_ana) p.n_risk_ana -= 1;
}

void write_missing(const std::vector<std::string>& missing) {
  std::string text = "simulation not started; modules missing: ";
  for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? ", " : "") + missing[i];
  if (msg_list.empty()) init_messages();
  write_msg(text);
  if (up_calls.run.show_messages) up_calls.run.show_messages();
  std::cerr << "gorvo: " << text << '\n';
}

}  // namespace

// ---- the program's own parts -------------------------------------------------------

driver_parts& driver_parts::current() {
  static driver_parts own;
  return in_use_or(own);
}

std::unique_ptr<wetterobj> driver_parts::make_generator(const Tsimparm& p, double pet_fak, double pe_fak,
                                                        double lat) {
  return make_run_generator(p, pet_fak, pe_fak, lat);
}

std::unique_ptr<wetterobj> driver_parts::make_station_source(const Tsimparm& p, double pet_fak, double pe_fak,
                                                             double lat) {
  return ::make_station_source(p, pet_fak, pe_fak, lat);
}

std::unique_ptr<wetterobj> driver_parts::make_unit_source(const Tsimparm& p, double pet_fak, double pe_fak, double lat,
                                                          int unit_n) {
  return ::make_unit_source(p, pet_fak, pe_fak, lat, unit_n);
}

void driver_parts::setup_start_profile(const std::string& parm_dir, const std::string& profile) {
  soil_profile = setup_profile(parm_dir, profile, 1.0, false, true, "*");
}

void driver_parts::release_start_profile() { profile_done(soil_profile); }

void driver_parts::estimate_som_pools(double& bat, sysstat& state, double precipitation, double t_mean,
                                      double crep) {
  ::estimate_som_pools(bat, *soil_profile, state, precipitation, t_mean, crep);
}

void driver_parts::init_soil_temperature(const std::string& start_date, sysstat& state, double t_low,
                                         double t_mean) {
  ::init_soil_temperature(start_date, state, t_low, t_mean);
}

void driver_parts::init_soil_moisture(sysstat& state, const std::string& water_mode, double filling) {
  ::init_soil_moisture(*soil_profile, state, water_mode, filling);
}

void driver_parts::init_mineral_n(sysstat& state, double n_level) { ::init_mineral_n(*soil_profile, state, n_level); }

void driver_parts::begin_run() { vesk_begin_run(vesk_rec); }

void driver_parts::init_pore_space(int zones, double cums) {
  if (vesk_rec.active && soil_profile) init_pore_class_pools(vesk_rec, *soil_profile, zones, cums);
}

void driver_parts::reset_pest_list(const std::string& /*heading*/) {
  if (pest_list) pest_list_reset(*pest_list);
}

bool driver_parts::soil_temperature_amplitude(double& amp_sum, int& amp_years) {
  if (!bodtemp) return false;
  amp_sum = bodtemp->amp_sum;
  amp_years = bodtemp->amp_years;
  return true;
}

// ---- the driver ---------------------------------------------------------------------

void release_driver_objects() {
  if (grv_cycle) {
    // The job is being abandoned: whatever the end of the cycle meets is
    // secondary to the error that got us here.
    try {
      done_cycle(*grv_cycle);
    } catch (const std::exception& e) {
      std::cerr << "gorvo: simulation cycle not ended cleanly: " << e.what() << '\n';
    }
    grv_cycle.reset();
  }
  cycle_exists = false;
  wetter.reset();
  kept_generator.reset();
  run_generator = nullptr;
}

std::vector<std::string> missing_for_run(const Tsimparm& p) {
  std::vector<std::string> out;
  if (p.ergfile != "?" && !rlist) out.emplace_back("result output");
  return out;
}

void queue_cycle_options(TEssGvoConnex& cx, const Tsimparm& p, int stc_record, const std::string& catalogue) {
  auto pair = [&cx](const std::string& name, const std::string& value) {
    add_message(cx, name, 1);
    add_message(cx, value, 1);
  };
  pair("MSG_CLASS", std::to_string(p.msg_class));
  if (!p.sta_gen) {
    pair("STRECNO", real_to_str(3, stc_record));
    pair("SFILE", catalogue);
  }
  if (!p.grv_pfl) pair("PFLMODE", "2");
  if (p.random_fert) pair("RANDOM_FERT", std::to_string(p.fert_std));
  if (p.auto_fert) pair("AUTOFERT", std::to_string(p.fertilizer));
  if (p.spm_dyn) pair("DYNSPARM", "ON");
  if (p.lys_mode) pair("LYSIMETER", "ON");
  if (!p.korr_preci) pair("NIED_KORR", "OFF");
  if (p.cyc_mode) pair("CYCLMODE", "ON");
}

std::optional<int> fixed_climate_year(const std::string& wett_fix) {
  const std::optional<int> n = int_of_text(strip_blanks(wett_fix));
  if (!n) return std::nullopt;
  return 1900 + *n;
}

std::string weather_date(int day, int year) { return day_to_datestr(day, year); }

void run_simulation(grvjob& job) {
  run_ended_on.clear();
  ess_connex = std::make_unique<TEssGvoConnex>();
  TEssGvoConnex& cx = *ess_connex;
  cycle_exists = false;
  kept_generator.reset();
  run_generator = nullptr;

  const std::vector<std::string> missing = missing_for_run(simparm);
  if (!missing.empty()) {
    write_missing(missing);
    job.stop = false;
    return;
  }

  run_counts counts;
  if (simparm.risk_ana) {
    // A count below 1 still makes one run.
    if (simparm.n_risk_ana < 1) simparm.n_risk_ana = 1;
    counts.risk_asked = simparm.n_risk_ana;
    while (simparm.n_risk_ana > 0) one_run(job, cx, counts);
  } else {
    one_run(job, cx, counts);
  }
  kept_generator.reset();
  job.stop = false;
}
