#pragma once
// The surface mulch: organic residues lying on the soil (harvest residues,
// cuts, litter), one pool of carbon and nitrogen per organic-material kind.
// The pools decompose a little each day, faster when it is warm, and tillage
// works them in completely; carbon that leaves the mulch enters the soil as
// fresh organic matter (soil/organic_amendment.h).
//
// One object per run, owned by the global `mulch`: made at the run's
// set-up, released at its end.
#include <memory>
#include <string>
#include <vector>

struct sysstat;

struct mulch_pool {
  double n = 0;     // nitrogen, kg N/ha
  double c = 0;     // carbon, kg C/ha
  int type_ix = 0;  // organic-material kind (ITEM_IX of GVOOPSPA)
};

// Share of the reference decomposition rate at air temperature t (°C):
// 2.1^((t - 35)/10), at most 1; 0 below 0 °C, where nothing decomposes.
double mulch_temp_factor(double t);

class mulch_layer {
 public:
  // `k_mulch`: daily decomposition rate at the reference temperature.
  explicit mulch_layer(double k_mulch = 0) : k_mulch(k_mulch) {}

  // Adds `amount` kg C/ha of a kind with the nitrogen of the kind's CNR.
  // A kind the organic-material table lacks is fatal error 6.
  void add(int type_ix, double amount);

  // The day's decomposition at the state's mean air temperature: each pool
  // hands the decomposed carbon to the soil (message class 9).
  void decompose(sysstat& state);

  // Tillage: every pool hands all its carbon to the soil (message class 99)
  // and is left empty.
  void incorporate(sysstat& state);

  double total_n() const;
  // Carbon of the kind's pool; 0 when the kind has no pool.
  double pool_value(int type_ix) const;

  const std::vector<mulch_pool>& pools() const { return pools_; }

  double k_mulch = 0;

 private:
  std::vector<mulch_pool> pools_;  // in the order of first addition
};

// A mulch with the rate K_MULCH of the current parameter set (0 when the set
// or its column is missing: nothing decomposes).
std::unique_ptr<mulch_layer> mulch_create();

extern std::unique_ptr<mulch_layer> mulch;
