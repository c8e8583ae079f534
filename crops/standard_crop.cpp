#include "crops/standard_crop.h"

#include <algorithm>
#include <string>

#include "frame/model_utils.h"

namespace {

std::string today(const sysstat& state) { return day_to_date(state.ks.tag, state.ks.jahr); }

constexpr double winter_max_uptake = 2.0;  // kg N/ha a day of a winter crop
constexpr double t_n_demand = 5;           // °C; colder days need no N

}  // namespace

void stdplantobj::set_season_targets(sysstat& state) {
  statrec& ks = state.ks;
  n_fix_sum = 0;
  transp_sum = 0;
  switch (art) {
    case 1:
    case 3: {
      double f = season_curve(ks.vegend, ks.veganf, steil, vegdau);
      // A season that ends on its first day (or has no length) has no
      // curve to scale by: the target stays the expected uptake.
      if (!(f > 0)) {
        write_msg(today(state) + " " + name + ": season curve 0 at the end of vegetation; 1 used");
        f = 1.0;
      }
      state.fvirt = f;
      ks.nvirt = n_pot / f;
      ks.maxpflent = steil * ks.nvirt / vegdau;
      break;
    }
    case 2:
      ks.nvirt = n_pot;
      ks.maxpflent = winter_max_uptake;
      break;
    case 4:
    case 5:
      ks.mtna = n_pot / vegdau;
      ks.nvirt = n_pot;
      break;
    default: break;
  }
}

void stdplantobj::std_n_demand(sysstat& state) {
  statrec& ks = state.ks;
  day = ks.tag;
  n_extra = 0;
  double d = 0;
  if (!ks.besruh && state.wett.lt >= t_n_demand) {
    // Share of the season's uptake reached today.
    const double s = season_curve(day, ks.veganf, steil, vegdau);
    switch (art) {
      case 1: d = std::min(s * ks.nvirt + ks.apool - ks.kumpflent, ks.maxpflent); break;
      case 2:
        if (ks.forts == 0) {
          d = autumn_n_rate * state.wett.lt;  // before winter
        } else {
          ks.nvirt = std::max(ks.nvirt, ks.apool);
          d = std::min(s * (ks.nvirt - ks.apool) + ks.apool - ks.kumpflent, ks.maxpflent);
        }
        break;
      case 3:
        d = std::min(s * ks.nvirt + ks.apool - ks.kumpflent, ks.maxpflent);
        // A legume above its curve needs nothing: it fixes nothing either,
        // so that no negative fixation takes N out of the balance.
        if (d > 0) n_extra = (1 - nbok) * d;
        d -= n_extra;
        break;
      case 4:
        n_extra = (1 - nbok) * ks.mtna;
        d = ks.mtna - n_extra;
        break;
      case 5: d = ks.mtna; break;
      default: break;
    }
  }
  n_demand_day = d;
  state.symb_n = n_extra;
}

void stdplantobj::std_grow_day(sysstat& state, Tmmtent* entry) {
  n_demand(state);
  plant_day_step(state, entry);
  n_fix_sum += state.symb_n;
  transp_sum += state.wett.trans;
}

void stdplantobj::std_harvest(sysstat& state) {
  plant_harvest(state);
  const std::string d = today(state);
  write_msg(d + " symb. N-Fix.=" + real_to_str2(4, 1, n_fix_sum) + " kg/ha ");
  write_msg(d + " Transpiration=" + real_to_str2(4, 1, transp_sum) + " mm ");
}

void stdplantobj::std_plant_setup(sysstat& state, Tmmtent* entry) {
  hi = 0;
  new_sowing = state.ks.pnr == 0;
  init_plant(state, entry);
  if (new_sowing) set_season_targets(state);
}

std::unique_ptr<stdplantobj> init_std_plant(sysstat& state, Tmmtent* entry) {
  auto p = std::make_unique<stdplantobj>();
  p->std_plant_setup(state, entry);
  return p;
}

void register_standard_crop() {
  for (int code : {0, 1})
    register_crop_model(code, [](const crop_args& a) -> std::unique_ptr<plantobj> {
      return init_std_plant(a.state, a.entry);
    });
}
