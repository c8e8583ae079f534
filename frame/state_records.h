#pragma once
// The state records every daily module shares, and the run-wide model globals.
// `statrec` is also the body of a status-catalogue record, so it has a fixed
// byte image (1248 bytes, little-endian) written and read by the codec below,
// never by copying the struct's memory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/one_based.h"

// One value per soil layer, 1 = top ("profil" itself is taken by the C library).
using profil_t = arr1<double, 20>;
using SAEULE = arr1<double, 6>;   // one value per organic-matter zone of 1 dm

// A counted single-byte text of at most N characters, stored as a length byte
// and N character bytes. Bytes beyond the length are kept as they were read,
// so that a record read from a file is written back unchanged.
template <int N>
struct short_text {
  std::uint8_t len = 0;
  char ch[N] = {};

  std::string str() const {
    int n = len < N ? len : N;  // a damaged length byte never reads past the field
    return std::string(ch, static_cast<std::size_t>(n));
  }
  operator std::string() const { return str(); }

  // Longer texts are cut to N characters; unused bytes become zero.
  short_text& operator=(std::string_view s) {
    std::size_t n = s.size() < static_cast<std::size_t>(N) ? s.size() : static_cast<std::size_t>(N);
    len = static_cast<std::uint8_t>(n);
    for (int i = 0; i < N; ++i) ch[i] = static_cast<std::size_t>(i) < n ? s[static_cast<std::size_t>(i)] : '\0';
    return *this;
  }
  friend bool operator==(const short_text& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const short_text& a, const short_text& b) { return a.str() == b.str(); }
};

// One fresh-organic-matter pool of the status: carbon per zone and the kind
// of material (`ITEM_IX` of GVOOPSPA, 0 = no pool).
struct ops_pool {
  SAEULE amount{};
  int kind = 0;
  std::uint8_t pad[4] = {};  // unused bytes of the stored image
};

// Status of one plot at one date.
struct statrec {
  int tag = 0;   // day of the year; 0 = 31 December of the year before
  int jahr = 0;  // year
  short_text<7> schlag;  // plot key
  double snow = 0;       // snow store
  double speisch = 0;    // liquid water held in the snow pack
  double szep = 0;       // interception store
  profil_t botem{};      // soil temperature, °C
  profil_t bofeu{};      // soil water, mm
  profil_t nin{};        // nitrate N, kg/ha
  profil_t amn{};        // ammonium N, kg/ha
  double nobfl = 0;      // N on the soil surface, kg/ha
  SAEULE aos{};          // C of the active organic matter
  SAEULE sos{};          // C of the stable organic matter
  arr1<ops_pool, 6> ops{};  // fresh organic matter; the first sysstat.opsfra are in use
  int pnr = 0;           // current crop, 0 = none
  int veganf = 0;        // day the vegetation period began
  int vegend = 0;        // day the vegetation period ends
  int tempanf = 0;
  int dbgmax = 0;
  int matanf = 0;
  double apool = 0;
  double nvirt = 0;
  double maxpflent = 0;  // maximum withdrawal of the crop
  double kumpflent = 0;  // cumulated withdrawal of the crop
  bool legans = false;
  std::uint8_t pad_legans[7] = {};
  double mtna = 0;
  double wutief = 0;     // rooting depth
  double bedgrd = 0;     // ground cover by the crop
  double bestho = 0;     // canopy height
  bool besruh = false;   // crop at rest
  std::uint8_t pad_besruh[3] = {};
  int forts = 0;         // 1 when the crop continues into a new year
  int pic_point = 0;
  std::uint8_t pad_pic_point[4] = {};
  double aet = 0;        // actual evapotranspiration of the day
  double bw_zuf = 0;     // infiltration of the day
};

inline constexpr std::size_t statrec_size = 1248;

// Byte image of a status record.
void encode_statrec(const statrec& s, std::span<std::uint8_t, statrec_size> out);
void decode_statrec(std::span<const std::uint8_t, statrec_size> in, statrec& s);

// The day's weather and water terms.
struct syswett {
  double ltmin = 0, ltmax = 0;  // minimum and maximum air temperature
  double ltvg = 0;    // mean air temperature two days before
  double ltg = 0;     // mean air temperature of the day before
  double lt = 0;      // mean air temperature, °C
  double gwd = 0;     // groundwater depth
  double ncgw = 0;    // nitrate of the groundwater
  double niedk = 0;   // corrected precipitation, mm
  double wspeed = 0;  // wind speed
  double lfeu = 0;    // air humidity
  double pe = 0;      // potential evaporation, mm
  double pet = 0;     // potential evapotranspiration, mm
  double pei = 0;     // potential evaporation of the interception store, mm
  double wbil = 0;    // niedk - pet
  double kwbil = 0;   // climatic water balance, mm
  double trstr = 0;
  double trans = 0;   // transpiration, mm
  double rf = 0;      // relative humidity, %
  double glob = 0;    // global radiation, MJ/m²
  double btem = 0;    // soil temperature from the climate data
  double theta = 0;   // soil water content from the climate data
  bool inkub = false;      // incubation at constant conditions
  bool theta_opt = false;  // theta is negative
};

struct Tmmtent;  // node of the management schedule

// The daily state of the whole soil-plant system.
struct sysstat {
  bool new_ops = false;  // fresh organic matter arrived today
  int opsfra = 0;        // ops pools in use
  double drain_flow = 0;  // water to drains, mm (accumulated)
  double n_drain = 0;     // N to drains, kg/ha (accumulated)
  double z_wasser = 0;    // water added by management
  double obflflux = 0;    // surface runoff of the day, mm
  double fvirt = 0;
  double plantparm1 = 0;
  double plantparm2 = 0;
  SAEULE dnz{};          // denitrification factor per zone
  profil_t wmz{};        // biological activity of the day
  profil_t bat{};        // biologically active time (running sum of wmz)
  profil_t perko{};      // percolation
  profil_t nllay{};      // N moved by leaching
  profil_t n2crop{};     // N taken by the crop
  profil_t entz{};       // crop water uptake
  double symb_n = 0;     // N balance terms, kg/ha
  double mDng_n = 0;
  double oDng_n = 0;
  double nupt = 0;
  double nh4verl = 0;
  double n_system = 0;
  double n_min_system = 0;
  double trnsp_soll = 0;  // water terms, mm
  double Infilt = 0;
  double aet = 0;
  double ae_srf = 0;
  double n_mulch = 0;     // N of the surface mulch
  double c_mulch = 0;     // C of the surface mulch
  double grndwssrbldng = 0;  // groundwater recharge, mm
  double w_marked = 0;
  double ninauswasch = 0;    // N leached from the profile, kg/ha
  double N_marked = 0;
  double n_min = 0;       // N mineralisation, kg/ha
  double c_min = 0;       // C mineralisation
  double c_rep = 0;       // C reproduction flux
  double ngfv = 0;        // gaseous N loss, kg/ha
  syswett wett;
  statrec ks;
  Tmmtent* usp = nullptr;  // first node of the plot's management schedule
  profil_t tension{};    // water tension per layer
};

// Parameters of one fresh-organic-matter kind.
struct OPSt {
  std::string name;
  double k = 0;
  double eta = 0;
  double CNR = 0;
};

// Named crop result, kept in a list by the simulation cycle.
struct cr_res_lst;
using ptr_cr_res_lst = cr_res_lst*;
struct cr_res_lst {
  std::string pname;
  double p_val = 0;
  ptr_cr_res_lst next = nullptr;
};

// Entry of a run-control list (declared for completeness; no run uses it).
struct conrec;
using conpoint = conrec*;
struct conrec {
  std::string wetter, standort, schlabez, madat, daba;
  double geobreit = 0;
  int recno = 0;
  std::string sdat, wetterjahr, edatum, adatum, pfl_mod, erg_dbf, dpath, wpath, mxtname;
  int erg_frq = 0;
  int wdh_anz = 0;
  bool wait_rq = false;
  conpoint next = nullptr;
};

// Harvest results of a crop. The order of the fields is fixed: the
// observation catalogue reads them by position.
struct harvest_data {
  bool harvested = false;
  double dm_yld_mp = 0;    // dry matter of the main product
  double dm_yld_byp = 0;   // dry matter of the by-product
  double yld_x1 = 0;
  double yld_x2 = 0;
  double yld_x3 = 0;
  double c_yld_mp = 0;
  double c_yld_byp = 0;
  double n_yld_mp = 0;
  double n_yld_byp = 0;
  double n_yield = 0;      // N offtake
  double nat_yld_byp = 0;  // fresh yield of the by-product, dt/ha
  double nat_yld_mp = 0;   // fresh yield of the main product, dt/ha
};

// ---- run-wide model globals

extern std::string parmsatz_name;  // parameter set, "NORM" at program start
extern bool parm_ok;               // all main parameter tables are open
// The run's message list; empty until the list is started, then its first
// line is "Meldungen:".
extern std::vector<std::string> msg_list;
extern bool nied_korr;   // precipitation correction on
extern bool lysimeter;   // lysimeter run
// Output frequency of the results.
extern bool out_daily;
extern bool out_pentade;
extern bool out_dekade;
extern bool out_monthly;
extern bool out_annual;
extern std::string y_end;  // end-of-year date "dd.mm" of the annual output
extern bool run_abort;     // the run ends at the next day boundary
extern harvest_data harvest_rec;  // last harvest of the run
