#pragma once
// The nitrogen forecast of one stored state, without a model run: first-order
// decay of the fresh organic matter and of the active and stable soil pools
// over the biologically active time until the end of the span, the crop's
// remaining demand from its S-shaped uptake curve, the probable root zone, a
// 100 mm leaching cascade through the layers of a bare soil, and the text of
// the report. Pure functions of the state, the parameters and the profile's
// layer arrays; the window reads those and shows what comes out.
//
// Every "round" here is half to even (std::nearbyint).
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/model_utils.h"
#include "frame/one_based.h"
#include "frame/state_records.h"

// A forecast that cannot be computed from its data ("forecast impossible:
// GVOOPSPA.CNR of kind 3 is 0", "crop 7 not found in GVOPFLAN"): the window
// shows the text and ends the calculation.
class forecast_stop : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws forecast_stop "forecast impossible: <name> is 0" for a zero value.
void require_nonzero(double value, const std::string& name);

// Parameters of the current parameter set, read once per calculation.
struct forecast_parms {
  double cnr_obs = 0;
  double k_aos = 0;
  double k_akt = 0;
  double k_stab = 0;
  double disp_kf = 0;
};

// One fresh organic-matter pool: carbon of zones 1 to 3 and its kind's parameters.
struct opsrec {
  double c = 0;
  om_kind_parms parm;
};
using opsarr = arr1<opsrec, 6>;

struct fom_pools {
  opsarr sops{};
  int fraz = 0;                     // pools read
  std::optional<int> missing_kind;  // the kind that stopped the reading
};

// The leading pools of the state (kind not 0, at most 6). Kind -1 is the
// built-in "BBM"; other kinds come from `lookup`, and a kind it does not know
// ends the list there (`fraz` counts the pools before it).
fom_pools load_fom_pools(const statrec& state, const std::function<const om_kind_parms*(int kind)>& lookup);

// Share of the year's biologically active time reached on day d.
double bat_share(double day);
// Biologically active time between two days for a plot of `a_wmz` a year.
double zeit(int ta, int te, double a_wmz);

struct mineralisation {
  double n = 0;      // N mineralised, kg N/ha
  double a = 0;      // active and stable pool carbon at the end
  double s = 0;
  opsarr sops{};     // the pools at the end
  int steps = 0;     // time steps taken
  double last_step = 0;
};

// N mineralised over `wmz` units of biologically active time, in steps of 1
// and one last step with the remainder (which may be 1, less, 0 or
// negative). Each call starts from the state: pool carbon of zones 1 to 3,
// the pools' parameters from `pools`.
mineralisation Progn_N_MIN(const statrec& state, const fom_pools& pools, double wmz, const forecast_parms& p);

// Remaining N demand of the state's crop up to `day` (at most its vegend).
double pflanzenbedarf(int day, const statrec& state, double vd, double steil);

// Probable rooting depth in layers after t days of root growth `wwg` (layers
// per day) from `wumax`, at most `wtmax` and `tiefe`. A crop without root
// growth (wwg infinite) reaches its full depth on the first day; a depth
// that is not a number counts 0.
double wahrscheinliche_wurzeltiefe(int t, double wwg, double wumax, double wtmax, int tiefe);

// A depth in layers as a whole number, half to even, within -1..21 so
// that any value converts (not a number: 0).
int rounded_layers(double depth);

// Nitrate plus ammonium N of layers 1 to n (n taken within 0..20).
double Nan_Summe(int n, const statrec& state);

// Total N of the system: mineral N of all layers, surface N, active and
// stable pools of zones 1 to 3, and each fresh pool's carbon of zones 1 to 6
// (as the state holds it) by its kind's CNR.
double n_summe(const statrec& state, const fom_pools& pools, double cnr_obs);

// The layer arrays of the forecast's profile.
struct forecast_layers {
  int tiefe = 0;    // layers, at most 20
  profil_t fk{};    // field capacity
  profil_t pwp{};   // wilting point
  profil_t kp{};    // percolation coefficient
  profil_t stones{};  // stone content, vol %: the stones hold no water

  // Share of layer i that is fine earth.
  double fine_share(int i) const { return 1 - stones[i] / 100; }
};

struct leaching {
  std::vector<double> points;  // cumulative leached N after each mm
  double l = 0;                // leached N, kg/ha
  double p = 0;                // percolated water, mm
  double c = 0;                // mean nitrate-N concentration of the seepage, mg/l
  int scale = 0;               // position of the nitrate scale, 80 - nitrate ppm
};

// 100 mm of infiltration, 1 mm at a time, through copies of the state's
// water and nitrate (the water of the fine earth, as the state keeps it; the
// infiltration and the seepage are water over the whole layer). A layer of field capacity 0 stops the forecast.
leaching leaching_risk(const statrec& state, const forecast_layers& layers, double disp_kf);

// What the report shows besides the state and the layers.
struct forecast_report {
  std::string schlagbez;
  int recno = 0;
  bool crop = false;  // a crop stands and is not dormant
  std::string crop_name;
  double expected_uptake = 0;  // pflanzenbedarf(vegend) + kumpflent
  double supply = 0;           // nos + nsonst
  double a_rest = 0;
  double summe = 0;
  double leached = 0;          // without a crop
  double total_n = 0;
  int fraz = 0;
};

// The lines of "PROGNOSE.TXT".
std::vector<std::string> forecast_report_lines(const forecast_report& r, const statrec& state,
                                               const forecast_layers& layers);

// The standing crop's parameters (GVOPFLAN); `wwg` is 1 / WWG.
struct forecast_crop {
  std::string name;
  double vd = 0, steil = 0, wtmax = 0, wwg = 0;
};

struct forecast_outcome {
  double nan = 0;     // mineral N in the probable root zone
  double nnan = 0;    // the same, 0 when it is not at least 0
  double nos = 0;     // N mineralised over the span
  double nsonst = 0;  // N deposition over the span
  double summe = 0;   // expected N supply
  std::optional<leaching> leached;  // the bare soil's leaching cascade
  forecast_report report;           // without plot label and record number
};

// The forecast of a state: with a crop (`pnr` not 0) until 31 October of a
// common year (304 - day, negative after it), without one over 30 days with
// the leaching risk. Zero VEGDAU, STEIL, CNR_OBS or pool CNR stop it.
forecast_outcome forecast_numbers(const statrec& status, const forecast_crop& crop, const fom_pools& pools,
                                  const forecast_layers& layers, const forecast_parms& p, double a_wmz,
                                  double a_immission, double a_rest);

// Whole-number text of a value, right-aligned in at least `width`
// characters, rounded half to even.
std::string whole_number_text(int width, double value);
