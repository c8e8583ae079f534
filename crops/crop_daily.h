#pragma once
// The daily processes the crop models share: the distribution of roots over
// the rooted layers, the water stress of a layer, the root water uptake and
// transpiration, the interception of rain by the canopy, the uptake of
// mineral N, and the common day step of the simple models. They are
// operations of `base_plantobj` (crops/base_crop.h); the pure helpers are
// here.
//
// Water in mm, N in kg N/ha, depths in dm (one layer = 1 dm), soil water and
// its limits in Vol%.
#include "crops/base_crop.h"

// Share of the roots in layer i when n layers are rooted, for root shape x:
// linear decrease with depth for |x| <= 0.001, a logarithmic profile
// otherwise. The shares of one n add up to 1; 0 for i > n.
double root_fraction(int i, int n, double x);

// Water stress of a layer in [0, 1]: 1 when the available water `avail`
// reaches the amount the day's `demand` needs (a share `frac` of the capacity
// `cap` at low demand, rising to the whole capacity at 20 mm), else the ratio.
double water_stress_factor(double frac, double cap, double avail, double demand);

// v_start up to day `start_day`, v_end from `end_day` on, linear between.
double ramp_value(int start_day, int end_day, int day, double v_start, double v_end);
