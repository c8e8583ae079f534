#pragma once
// The protocol of the presentation mode. The system keeps no listing file:
// on the protocol's output days the day's state goes to the pesticide
// list's output, and a page header produces nothing.
#include <string>

struct sysstat;

// Whether day `tag` of `jahr` is an output day: every day with the daily
// switch; otherwise 1 January and the last day of each month, the 5th, 15th
// and 25th with the 5-day switch, the 10th and 20th with the 5-day or the
// 10-day switch. The month's end is found from tomorrow's date, day + 1 of
// the same year, so 31 December counts too.
bool is_output_day(int tag, int jahr, bool daily, bool pentade, bool dekade);

// Called by the driver once a day in presentation mode, after the result
// output: on an output day (switches `out_daily`, `out_pentade`,
// `out_dekade`) the pesticide list writes its output of the state.
void output_step(const sysstat& state);

// Called by the driver when a protocol page starts; there is no listing.
void write_listing_page_header();
