/*
 * Checks the byte image that encode_statrec writes and decode_statrec reads back. The expected
 * offsets are plain numbers, so a field that moves in the encoding fails here even if both
 * directions moved together. Numbers are expected lowest byte first, and bytes that carry no field
 * value must survive a decode and encode. The tests go through encoded() and then look at raw
 * bytes, either directly or with f64_at and i32_at.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>

#include "frame/state_records.h"

namespace {

using image = std::array<std::uint8_t, statrec_size>;

// The 0xEE fill exposes gaps: a byte the encoder leaves unwritten stays 0xEE and spoils the
// comparison with zero or with the input image.
image encoded(const statrec& s) {
  image out;
  out.fill(0xEE);
  encode_statrec(s, out);
  return out;
}

// Puts the value together by shifts, so the check on the stored byte order does not depend on the
// byte order of the machine running it.
double f64_at(const image& b, std::size_t at) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(b[at + static_cast<std::size_t>(i)]) << (8 * i);
  return std::bit_cast<double>(u);
}

// The bytes are joined unsigned and cast at the end, so FE FF FF FF comes out as -2.
std::int32_t i32_at(const image& b, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b[at + static_cast<std::size_t>(i)]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// A stored image with arbitrary bytes everywhere, padding and unused text
// bytes included (the Booleans hold 0 or 1, as every writer stores them).
image arbitrary_image(unsigned seed) {
  // A fixed seed repeats the same bytes on each run, so a failing seed can be run again.
  std::mt19937 gen(seed);
  image b;
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  b[8] = 3;  // "schlag" uses 3 of its 7 bytes; bytes 12..15 are leftovers
  // One Boolean byte is set and the other clear, so both values go through the round trip.
  b[1176] = 1;
  b[1216] = 0;
  return b;
}

TEST(StatrecImage, OldRecordRoundTripsByteForByte) {
  for (unsigned seed : {1u, 2u, 3u}) {
    image in = arbitrary_image(seed);
    statrec s;
    decode_statrec(in, s);
    // Equality needs the decoded record to carry the padding and leftover text bytes along; the
    // named fields alone could not rebuild them.
    EXPECT_EQ(encoded(s), in) << "seed " << seed;
  }
}

TEST(StatrecImage, NewRecordHasZeroPadding) {
  image b = encoded(statrec{});
  for (std::size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
}

TEST(StatrecImage, OffsetProbes) {
  statrec s;
  s.tag = 1;
  s.jahr = 2000;
  s.schlag = "__101";
  s.pnr = 7;
  s.legans = true;
  s.besruh = true;
  s.bw_zuf = 1.25;
  image b = encoded(s);
  EXPECT_EQ(i32_at(b, 0), 1);
  EXPECT_EQ(i32_at(b, 4), 2000);
  EXPECT_EQ(b[8], 5);
  EXPECT_EQ(std::memcmp(&b[9], "__101", 5), 0);
  // The text fills bytes 9 to 13, so byte 14 is the first unused one.
  EXPECT_EQ(b[14], 0);
  EXPECT_EQ((std::array<std::uint8_t, 4>{b[1120], b[1121], b[1122], b[1123]}),
            (std::array<std::uint8_t, 4>{7, 0, 0, 0}));
  EXPECT_EQ(b[1176], 1);
  EXPECT_EQ(b[1216], 1);
  // 1.25 is 0x3FF4000000000000 as an IEEE double, here lowest byte first.
  const std::uint8_t ieee_1_25[8] = {0, 0, 0, 0, 0, 0, 0xF4, 0x3F};
  EXPECT_EQ(std::memcmp(&b[1240], ieee_1_25, 8), 0);
}

TEST(StatrecImage, EveryRealLandsAtItsOffset) {
  struct probe {
    std::size_t at;
    std::function<void(statrec&, double)> set;
  };
  // Array indices start at 1: botem[1] lies at 40 and botem[20] at 40 + 19 * 8 = 192. An ops entry
  // takes 56 bytes, so ops[6].amount[6] lies at 784 + 280 + 40 = 1104.
  const probe probes[] = {
      {16, [](statrec& s, double v) { s.snow = v; }},
      {24, [](statrec& s, double v) { s.speisch = v; }},
      {32, [](statrec& s, double v) { s.szep = v; }},
      {40, [](statrec& s, double v) { s.botem[1] = v; }},
      {192, [](statrec& s, double v) { s.botem[20] = v; }},
      {200, [](statrec& s, double v) { s.bofeu[1] = v; }},
      {360, [](statrec& s, double v) { s.nin[1] = v; }},
      {672, [](statrec& s, double v) { s.amn[20] = v; }},
      {680, [](statrec& s, double v) { s.nobfl = v; }},
      {688, [](statrec& s, double v) { s.aos[1] = v; }},
      {776, [](statrec& s, double v) { s.sos[6] = v; }},
      {784, [](statrec& s, double v) { s.ops[1].amount[1] = v; }},
      {784 + 56 * 5 + 40, [](statrec& s, double v) { s.ops[6].amount[6] = v; }},
      {1144, [](statrec& s, double v) { s.apool = v; }},
      {1152, [](statrec& s, double v) { s.nvirt = v; }},
      {1160, [](statrec& s, double v) { s.maxpflent = v; }},
      {1168, [](statrec& s, double v) { s.kumpflent = v; }},
      {1184, [](statrec& s, double v) { s.mtna = v; }},
      {1192, [](statrec& s, double v) { s.wutief = v; }},
      {1200, [](statrec& s, double v) { s.bedgrd = v; }},
      {1208, [](statrec& s, double v) { s.bestho = v; }},
      {1232, [](statrec& s, double v) { s.aet = v; }},
  };
  for (const auto& p : probes) {
    statrec s;
    p.set(s, -3.75);
    image b = encoded(s);
    EXPECT_EQ(f64_at(b, p.at), -3.75) << "offset " << p.at;
    statrec back;
    decode_statrec(b, back);
    // Encoding the decoded record again shows that decode reads the value from the place where
    // encode put it.
    EXPECT_EQ(encoded(back), b) << "offset " << p.at;
  }
}

TEST(StatrecImage, EveryIntegerLandsAtItsOffset) {
  statrec s;
  s.veganf = 101;
  s.vegend = 102;
  s.tempanf = 103;
  s.dbgmax = 104;
  s.matanf = 105;
  s.forts = 1;
  s.pic_point = -2;
  for (int k = 1; k <= 6; ++k) s.ops[k].kind = 10 + k;
  image b = encoded(s);
  EXPECT_EQ(i32_at(b, 1124), 101);
  EXPECT_EQ(i32_at(b, 1128), 102);
  EXPECT_EQ(i32_at(b, 1132), 103);
  EXPECT_EQ(i32_at(b, 1136), 104);
  EXPECT_EQ(i32_at(b, 1140), 105);
  EXPECT_EQ(i32_at(b, 1220), 1);
  EXPECT_EQ(i32_at(b, 1224), -2);
  // The kind follows the six amounts of its entry, at 832 for ops[1] and 1112 for ops[6]. The
  // values 11 to 16 differ, so swapped entries are noticed.
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(i32_at(b, 784 + 56 * static_cast<std::size_t>(k - 1) + 48), 10 + k);
}

TEST(StatrecImage, PlotKeyIsCutToSevenCharacters) {
  statrec s;
  s.schlag = "123456789";
  // The cut happens on assignment, before anything is encoded.
  EXPECT_EQ(s.schlag.str(), "1234567");
  image b = encoded(s);
  EXPECT_EQ(b[8], 7);
  EXPECT_EQ(std::memcmp(&b[9], "1234567", 7), 0);
  EXPECT_EQ(b[16], 0);  // the text never spills into the next field
}

TEST(StatrecImage, DamagedLengthByteReadsAtMostSevenCharacters) {
  image b = arbitrary_image(7);
  b[8] = 200;
  std::memcpy(&b[9], "ABCDEFG", 7);
  statrec s;
  decode_statrec(b, s);
  EXPECT_EQ(s.schlag.str(), "ABCDEFG");
  // The limit applies to reading the text; the stored length byte still comes back as 200.
  EXPECT_EQ(encoded(s), b);
}

}  // namespace
