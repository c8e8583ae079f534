#include "simulation/management_step.h"

#include <algorithm>
#include <cmath>

#include "frame/crop_interface.h"
#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/message_dialog.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/workbench_services.h"
#include "platform/dialogs.h"
#include "simulation/autofert.h"
#include "simulation/cycle.h"
#include "simulation/day_modules.h"
#include "simulation/fertiliser_application.h"
#include "soil/soil_profile.h"

namespace {

// The schedule's code of a harvest that leaves the by-products on the field.
constexpr int harvest_left_code = 9;

void queue(grvcycl& c, const std::string& text) {
  if (c.connex)
    add_message(*c.connex, text, 0);
  else
    add_message(text, 0);
}

// A whole text read as a number (surrounding blanks allowed).
bool read_number(const std::string& text, double& value) {
  std::size_t b = text.find_first_not_of(' ');
  std::size_t e = text.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  const std::optional<double> v = real_of_text(std::string_view(text).substr(b, e - b + 1));
  if (!v || !std::isfinite(*v)) return false;
  value = *v;
  return true;
}

// "dd.mm.yyyy" as a serial day number; false for any other text.
bool date_serial(const std::string& date, int& serial) {
  const std::optional<calendar_date> d = dmy_of_text(date);
  if (!d || d->month < 1 || d->month > 12 || d->day < 1 || d->day > 31) return false;
  serial = day_count(d->day, d->month, d->year);
  return true;
}

// Name and model text of a crop of GVOPFLAN. With `keep_row` the table's
// current row stays where it was, so that the crop growing now still reads
// its own parameters.
void crop_row(int crop, bool keep_row, std::string& name, std::string& modell) {
  if (!pflan_tab) throw ado_table_error("the crop table GVOPFLAN is not open");
  const int row = pflan_tab->row();
  int key = crop;
  bool found = false;
  name.clear();
  ado_table_find(*pflan_tab, key, name, found);
  if (!found) {
    subtext = " crop " + std::to_string(crop) + " not in GVOPFLAN";
    fatal_error(5);
  }
  modell = pflan_tab->has_field("MODELL") ? pflan_tab->string_value("MODELL") : std::string("GORVO_S");
  if (keep_row) pflan_tab->move_to(row);
}

double cnr_alt_of(int kind) {
  if (!opspa_tab) throw ado_table_error("the organic-material table GVOOPSPA is not open");
  int key = kind;
  std::string name;
  bool found = false;
  ado_table_find(*opspa_tab, key, name, found);
  if (!found) {
    subtext = " kind " + std::to_string(kind) + " not in GVOOPSPA";
    fatal_error(6);
  }
  return ado_table_value(*opspa_tab, "CNR_ALT");
}

void clear_n2crop(sysstat& s) {
  for (double& v : s.n2crop) v = 0;
}

// The automatic fertilisation's flag of a crop sown early in the year before.
void set_early_crop(const grvcycl& c) {
  const statrec& ks = c.state.ks;
  autofert.early_crop = is_early_crop(c.connex ? c.connex->Aussaat : std::string(), ks.tag, ks.jahr);
}

// The name of the crop on the field, for the line that refuses a second one:
// most crop models keep no name of their own, their crop number names it.
std::string growing_crop(const sysstat& state) {
  if (!cur_crop->name.empty()) return cur_crop->name;
  if (pflan_tab && state.ks.pnr > 0) {
    const int row = pflan_tab->row();
    int key = state.ks.pnr;
    std::string name;
    bool found = false;
    ado_table_find(*pflan_tab, key, name, found);
    pflan_tab->move_to(row);
    if (found && !name.empty()) return name;
  }
  return "a crop";
}

// Management runs unattended when nobody waits for dialogs.
bool attended() { return !gorvo::platform::unattended() && workbench().wait_on_error(); }

// ---- the measures, in the order of the day -----------------------------------

void sowing(grvcycl& c, mndobj& s, const std::string& today) {
  const int crop = take_sowing_for_autofert(autofert, s, today);
  if (crop == 0) return;

  sysstat& state = c.state;
  std::string name, modell;
  if (cur_crop) {
    crop_row(crop, true, name, modell);
    queue(c, today + " A L E R T :" + name + " could not be initialized ! (" + growing_crop(c.state) +
                 " is still growing)");
    return;
  }
  // The crop object reads its parameters from the row found here.
  crop_row(crop, false, name, modell);
  const int code = crop_model_of(modell, c.pfl_mode);
  std::string stand;
  std::string text;
  switch (code) {
    case -1: text = "sowing " + name + "(ESS)"; break;
    case -2:
      text = today + ": unknown crop model '" + modell + "' of " + name + "; no crop sown";
      break;
    case 100: text = today + " starting " + name + "(PRADOMIX)"; break;
    case 3: text = today + " starting " + name + "(KELM_ZR)"; break;
    case 4:
      text = today + " starting " + name + "(KELM_ZF)";
      stand = "*";
      break;
    case 5: text = today + " starting " + name + "(KELM_WW)"; break;
    case 90: text = today + "Start Dauergruenland"; break;
    case 10: text = today + " starting " + name + "(ZOVIROR)"; break;
    case 2: text = today + " starting " + name + "(GORVO)"; break;
    default: text = today + ": " + c.action_text + name + "(GORVO)"; break;  // GORVO_S: pfl_mode
  }
  queue(c, text);
  if (code == -1) {
    c.crop_growing = false;
    c.outside_crop = true;
  } else if (code >= 0) {
    c.outside_crop = false;
    const std::string data_path = c.connex ? c.connex->GVO_Data_Path : std::string();
    const std::string result_path = c.connex ? c.connex->gvo_res_path : std::string();
    create_crop_model(data_path, result_path, code, stand, s.current, 1.0, state);
    c.crop_growing = true;
  }
  if (c.connex) {
    c.connex->Variety = name;
    c.connex->Aussaat = day_to_datestr(state.ks.tag, state.ks.jahr);
  }
}

void crop_start(grvcycl& c, mndobj& s, const std::string& today) {
  int code = 0;
  const int crop = take_crop_start(s, today, code);
  if (crop == 0) return;
  const std::string data_path = c.connex ? c.connex->GVO_Data_Path : std::string();
  const std::string result_path = c.connex ? c.connex->gvo_res_path : std::string();
  create_crop_model(data_path, result_path, code, std::to_string(crop), s.current, 1.0, c.state);
  c.crop_growing = true;
  c.outside_crop = false;
}

// Mulch worked in, the tilled layers mixed; the depth is at most 3 dm.
double work_soil(grvcycl& c, double depth) {
  modules_of_day().mulch.incorporate(c.state);
  return std::min(depth, 3.0);
}

void mix_layers(grvcycl& c, double depth) { mix_tilled_layers(static_cast<int>(std::trunc(depth)), c.state); }

void termination(grvcycl& c, mndobj& s, const std::string& today) {
  double d = 0;
  if (take_termination_for_autofert(autofert, s, today, d) == 0) return;
  sysstat& state = c.state;
  clear_n2crop(state);
  std::string t = " no crop ";
  if (cur_crop) {
    set_early_crop(c);
    t = " " + cur_crop->name + " ";
    cur_crop->eliminate(state);
  }
  d = work_soil(c, d);
  mix_layers(c, d);
  queue(c, today + ": " + t + c.action_text + real_to_str(3, d) + "dm");
  c.crop_growing = false;
  c.outside_crop = false;
  end_current_crop(state);
}

// Without a schedule (`s` nullptr) only the crop's own request is heard.
void harvest(grvcycl& c, mndobj* s, const std::string& today) {
  sysstat& state = c.state;
  bool removed = false;
  // The detail text of a harvest measure may set the residue parameter; a
  // crop's own request on a day without measures has none (the schedule's
  // current measure then lies in the future).
  bool measure_today = true;
  if (cur_crop && cur_crop->own_harvest && cur_crop->ripe) {
    // The crop's own request; its harvest code plays the measure's qualifier.
    removed = cur_crop->harvest_code == 0;
    measure_today = s && has_measure_today(*s, today);
  } else if (!s || take_harvest_for_autofert(autofert, *s, today, removed) == 0) {
    return;
  }

  if (c.crop_growing && cur_crop) {
    set_early_crop(c);
    state.usp = s ? s->head : nullptr;
    cur_crop->harvest(state);
    clear_n2crop(state);
    if (cr_res_lst* r = crop_result("C-Pool(NP)")) r->p_val = cur_crop->c_byprod;
    if (cr_res_lst* r = crop_result("N-Entzug netto")) r->p_val = cur_crop->n_offtake_net;
    if (!removed) {
      const std::string spez = measure_today ? current_spez(*s) : std::string();
      const double x = residue_parameter(spez, cur_crop->n_gehalt);
      double amount = 0;
      int kind = 0;
      residue_input(*cur_crop, amount, c.day_residue_n, kind, x);
      if (amount > 0) apply_om(0, kind, 0, "0", state, amount);
    }
    c.day_harvest_n = cur_crop->n_offtake_net;
    c.day_crop_res_n = cur_crop->n_res;
    c.day_net_n = c.day_harvest_n - c.day_residue_n;
    c.crop_growing = false;
    end_current_crop(state);
  } else if (c.outside_crop && !c.crop_growing) {
    // A crop supplied from outside: it learns the harvest day from the
    // context. A harvest that leaves the by-products is stored under the
    // code of one that removes them: the line names what the measure was.
    const std::string left = action_name(harvest_left_code);
    queue(c, today + ": " + (removed || left.empty() ? c.action_text : left + " "));
    if (c.connex) c.connex->Ernte = day_to_datestr(state.ks.tag, state.ks.jahr);
  } else {
    // No crop on the field (a harvest dated before its sowing, or a second
    // one after the crop has ended).
    const std::string text = "no crop active; harvest event will be ignored";
    // A message that only informs: it must not end the run.
    if (attended())
      ok_dialog_inform("GORVO", text);
    else
      write_msg(today + ": " + text);
  }
}

void cut(grvcycl& c, mndobj& s, const std::string& today) {
  bool stays = false;
  if (take_cut(s, today, stays) == 0) return;
  if (!cur_crop) {
    queue(c, today + ": no crop active; cut ignored");
    return;
  }
  cur_crop->residues(c.state, stays);
  c.day_harvest_n = cur_crop->n_offtake;
  c.day_net_n = c.day_harvest_n;
}

void mineral_fertilisation(grvcycl& c, mndobj& s, const std::string& today) {
  double a = 0;
  const int fert = take_mineral_fert(s, today, a);
  if (fert == 0) return;
  if (c.random_fert_on) {
    a = random_deviate(c.random_fert_var, a) - total_min_n(c.state, 6);
    if (a < 0) a = 0;
  }
  modules_of_day().fertilisation.apply_min_fert(fert, c.state, c.dng_eff, a);
}

void grazing(grvcycl& c, mndobj& s, const std::string& today) {
  const bool grassland = cur_crop && cur_crop == gras_plant;
  for (bool start : {true, false}) {
    double a = 0;
    const int livestock = start ? take_grazing_start(s, today, a) : take_grazing_end(s, today, a);
    if (livestock == 0) continue;
    if (!grassland) {
      queue(c, today + ": no grassland; grazing " + (start ? "start" : "end") + " ignored");
    } else if (start) {
      cur_crop->start_grazing(livestock, c.state, a);
    } else {
      cur_crop->end_grazing(livestock, c.state, a);
    }
  }
}

void organic_fertilisation(grvcycl& c, mndobj& s, const std::string& today) {
  double a = 0;
  std::string sample;
  const int kind = take_organic_fert(s, today, a, sample);
  if (kind == 0) return;
  const int days = days_to_tillage(s);
  if (a < 0) {
    // The residues of the last harvest: CNR_ALT times its net N offtake.
    const cr_res_lst* netto = crop_result("N-Entzug netto");
    a = cnr_alt_of(kind) * (netto ? netto->p_val : -99);
  }
  apply_om(0, kind, days, sample, c.state, a);
}

void tillage(grvcycl& c, mndobj& s, const std::string& today) {
  double d = 0;
  const int device = take_tillage(s, today, d);
  if (device == 0) return;
  d = work_soil(c, d);
  day_modules& m = modules_of_day();
  const int layers = static_cast<int>(std::ceil(d));
  for (int i = 1; i <= layers; ++i) m.profile.set_tillage_factor(i, 0.8);
  mix_layers(c, d);
  m.structure.tillage_effect(device, d);
  queue(c, today + ": " + c.action_text + real_to_str(3, d) + "dm");
}

void irrigation(grvcycl& c, mndobj& s, const std::string& today) {
  double a = 0;
  if (take_irrigation(s, today, a) == 0) return;
  if (a > 0) {
    modules_of_day().weather.add_to_precipitation(a);
  } else if (a < 0) {
    // Marked water straight into the top layer.
    a = -a;
    // a mm over the whole layer raise the fine earth's content by a / share.
    double& top = c.state.ks.bofeu[1];
    const double added = layer_content(soil_profile.get(), 1, a);
    top += added;
    modules_of_day().water.set_marked(1, added / top);
  }
  queue(c, real_to_str(3, a) + "mm" + c.action_text);
}

void pesticide(grvcycl& c, mndobj& s, const std::string& today) {
  double a = 0;
  const int p = take_pesticide(s, today, a);
  if (p == 0) return;
  modules_of_day().pesticides.apply(p, a / 1000);
  queue(c, real_to_str(3, a) + " g/ha " + c.action_text);
}

void traffic(grvcycl& c, mndobj& s, const std::string& today) {
  double load = 0, pressure = 0;
  const int machine = take_traffic(s, today, load, pressure);
  if (machine == 0) return;
  modules_of_day().structure.set_traffic(c.state, machine, load, pressure);
}

}  // namespace

// ---- public ------------------------------------------------------------------

int crop_model_of(const std::string& modell, int pfl_mode) {
  std::string m = strip_blanks(modell).substr(0, 7);
  if (m.empty()) m = "GORVO_S";
  if (m == "PRADOMI") return 100;
  if (m == "KELM_ZR") return 3;
  if (m == "KELM_ZF") return 4;
  if (m == "KELM_WW") return 5;
  if (m == "GVODGRN") return 90;
  if (m == "ZOVIROR") return 10;
  if (m == "ESS") return -1;
  if (m == "GORVO_S") return pfl_mode;
  if (m == "GORVO_T") return 2;
  return -2;
}

bool is_early_crop(const std::string& aussaat, int tag, int jahr) {
  if (aussaat.empty() || tag >= 120) return false;
  int sown = 0, day215 = 0;
  if (!date_serial(aussaat, sown)) return false;
  if (!date_serial(day_to_datestr(215, jahr - 1), day215)) return false;
  return day215 > sown;
}

double residue_parameter(const std::string& spez, double crop_default) {
  double n = 0;
  if (read_number(spez, n) && n > 0) return 1000 / n;
  return crop_default;
}

void daily_management(grvcycl& c) {
  c.day_harvest_n = c.day_residue_n = c.day_crop_res_n = c.day_net_n = 0;
  mndobj* s = cur_scenario.mnmt.get();
  const std::string today = day_to_date(c.state.ks.tag, c.state.ks.jahr);
  while (s && has_measure_today(*s, today)) {
    c.action_text = action_name(current_code(*s)) + " ";
    sowing(c, *s, today);
    crop_start(c, *s, today);
    termination(c, *s, today);
    harvest(c, s, today);
    cut(c, *s, today);
    mineral_fertilisation(c, *s, today);
    grazing(c, *s, today);
    organic_fertilisation(c, *s, today);
    tillage(c, *s, today);
    irrigation(c, *s, today);
    pesticide(c, *s, today);
    traffic(c, *s, today);
    next_open_measure(*s);
  }
  // A crop that decides its harvest day itself is heard on every day, not
  // only on days that carry a measure.
  if (cur_crop && cur_crop->own_harvest && cur_crop->ripe) {
    constexpr int harvest_measure = 2;  // the schedule's code of a harvest
    c.action_text = action_name(harvest_measure) + " ";
    harvest(c, s, today);
  }
}
