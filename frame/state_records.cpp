/*
 * Defines the run-wide globals with their start values and converts a status record to and from
 * its fixed byte image. encode_statrec and decode_statrec walk the same fields at the same
 * offsets, one through `writer` and one through `reader`, which handle numbers byte by byte. A
 * field added, moved or resized must therefore change in both walks. The codec touches none of the
 * globals.
 */
#include "frame/state_records.h"

#include <bit>
#include <cstring>

std::string parmsatz_name = "NORM";
bool parm_ok = false;
std::vector<std::string> msg_list;
bool nied_korr = false;
bool lysimeter = false;
bool out_daily = false;
bool out_pentade = false;
bool out_dekade = false;
bool out_monthly = false;
bool out_annual = false;
std::string y_end = "31.12";
bool run_abort = false;
harvest_data harvest_rec;

// ---- byte image of statrec: every offset is spelled out, so that the two
// walks below read side by side with the file format.

namespace {

class writer {
 public:
  explicit writer(std::span<std::uint8_t, statrec_size> out) : out_(out) {}
  void i32(std::size_t at, int v) { put(at, static_cast<std::uint32_t>(v), 4); }
  void f64(std::size_t at, double v) { put(at, std::bit_cast<std::uint64_t>(v), 8); }
  void u8(std::size_t at, std::uint8_t v) { out_[at] = v; }
  void boolean(std::size_t at, bool v) { out_[at] = v ? 1 : 0; }
  void raw(std::size_t at, const void* p, std::size_t n) { std::memcpy(out_.data() + at, p, n); }
  template <int N>
  void values(std::size_t at, const arr1<double, N>& a) {
    // The array counts from 1 but the image from 0: with 20 layers, layer 1 sits at `at` and layer
    // 20 at `at` + 152.
    for (int i = 1; i <= N; ++i) f64(at + 8 * static_cast<std::size_t>(i - 1), a[i]);
  }

 private:
  void put(std::size_t at, std::uint64_t v, int bytes) {
    // The lowest byte goes first whatever the host's byte order: 1999 is 0x07CF and is stored as
    // CF 07 00 00.
    for (int i = 0; i < bytes; ++i) out_[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  std::span<std::uint8_t, statrec_size> out_;
};

class reader {
 public:
  explicit reader(std::span<const std::uint8_t, statrec_size> in) : in_(in) {}
  int i32(std::size_t at) const { return static_cast<int>(static_cast<std::uint32_t>(get(at, 4))); }
  double f64(std::size_t at) const { return std::bit_cast<double>(get(at, 8)); }
  std::uint8_t u8(std::size_t at) const { return in_[at]; }
  bool boolean(std::size_t at) const { return in_[at] != 0; }
  void raw(std::size_t at, void* p, std::size_t n) const { std::memcpy(p, in_.data() + at, n); }
  template <int N>
  void values(std::size_t at, arr1<double, N>& a) const {
    for (int i = 1; i <= N; ++i) a[i] = f64(at + 8 * static_cast<std::size_t>(i - 1));
  }

 private:
  std::uint64_t get(std::size_t at, int bytes) const {
    std::uint64_t v = 0;
    // Each byte is widened to 64 bits before the shift, because the shift reaches 56 bits for a
    // double.
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(in_[at + static_cast<std::size_t>(i)]) << (8 * i);
    return v;
  }
  std::span<const std::uint8_t, statrec_size> in_;
};

// The pools follow `sos`, which ends at 736 + 6 * 8 = 784. Each takes 48 bytes of amounts, 4 of
// kind and 4 of padding, so six of them end at 1120, where `pnr` begins.
constexpr std::size_t ops_at = 784;
constexpr std::size_t ops_stride = 56;

}  // namespace

void encode_statrec(const statrec& s, std::span<std::uint8_t, statrec_size> out) {
  writer w(out);
  w.i32(0, s.tag);
  w.i32(4, s.jahr);
  w.u8(8, s.schlag.len);
  // All 7 characters are written whatever the length says, so bytes past the text survive a round
  // trip.
  w.raw(9, s.schlag.ch, 7);
  w.f64(16, s.snow);
  w.f64(24, s.speisch);
  w.f64(32, s.szep);
  w.values(40, s.botem);
  w.values(200, s.bofeu);
  w.values(360, s.nin);
  w.values(520, s.amn);
  w.f64(680, s.nobfl);
  w.values(688, s.aos);
  w.values(736, s.sos);
  for (int k = 1; k <= 6; ++k) {
    std::size_t at = ops_at + ops_stride * static_cast<std::size_t>(k - 1);
    w.values(at, s.ops[k].amount);
    w.i32(at + 48, s.ops[k].kind);
    w.raw(at + 52, s.ops[k].pad, 4);
  }
  w.i32(1120, s.pnr);
  w.i32(1124, s.veganf);
  w.i32(1128, s.vegend);
  w.i32(1132, s.tempanf);
  w.i32(1136, s.dbgmax);
  w.i32(1140, s.matanf);
  w.f64(1144, s.apool);
  w.f64(1152, s.nvirt);
  w.f64(1160, s.maxpflent);
  w.f64(1168, s.kumpflent);
  w.boolean(1176, s.legans);
  // Padding is carried as data, so the bytes from 1177 up to the next double at 1184 come from the
  // record and not from the buffer's old content.
  w.raw(1177, s.pad_legans, 7);
  w.f64(1184, s.mtna);
  w.f64(1192, s.wutief);
  w.f64(1200, s.bedgrd);
  w.f64(1208, s.bestho);
  w.boolean(1216, s.besruh);
  w.raw(1217, s.pad_besruh, 3);
  w.i32(1220, s.forts);
  w.i32(1224, s.pic_point);
  w.raw(1228, s.pad_pic_point, 4);
  w.f64(1232, s.aet);
  // This double ends at 1248, exactly `statrec_size`.
  w.f64(1240, s.bw_zuf);
}

// Overwrites every field of `s`, padding included, so nothing of its earlier content remains.
void decode_statrec(std::span<const std::uint8_t, statrec_size> in, statrec& s) {
  reader r(in);
  s.tag = r.i32(0);
  s.jahr = r.i32(4);
  // The length is kept as stored, even above 7; short_text::str limits it when the text is used.
  s.schlag.len = r.u8(8);
  r.raw(9, s.schlag.ch, 7);
  s.snow = r.f64(16);
  s.speisch = r.f64(24);
  s.szep = r.f64(32);
  r.values(40, s.botem);
  r.values(200, s.bofeu);
  r.values(360, s.nin);
  r.values(520, s.amn);
  s.nobfl = r.f64(680);
  r.values(688, s.aos);
  r.values(736, s.sos);
  for (int k = 1; k <= 6; ++k) {
    std::size_t at = ops_at + ops_stride * static_cast<std::size_t>(k - 1);
    r.values(at, s.ops[k].amount);
    s.ops[k].kind = r.i32(at + 48);
    r.raw(at + 52, s.ops[k].pad, 4);
  }
  s.pnr = r.i32(1120);
  s.veganf = r.i32(1124);
  s.vegend = r.i32(1128);
  s.tempanf = r.i32(1132);
  s.dbgmax = r.i32(1136);
  s.matanf = r.i32(1140);
  s.apool = r.f64(1144);
  s.nvirt = r.f64(1152);
  s.maxpflent = r.f64(1160);
  s.kumpflent = r.f64(1168);
  s.legans = r.boolean(1176);
  r.raw(1177, s.pad_legans, 7);
  s.mtna = r.f64(1184);
  s.wutief = r.f64(1192);
  s.bedgrd = r.f64(1200);
  s.bestho = r.f64(1208);
  s.besruh = r.boolean(1216);
  r.raw(1217, s.pad_besruh, 3);
  s.forts = r.i32(1220);
  s.pic_point = r.i32(1224);
  r.raw(1228, s.pad_pic_point, 4);
  s.aet = r.f64(1232);
  s.bw_zuf = r.f64(1240);
}
