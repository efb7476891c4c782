/*
 * Builds small MPEG-2 video streams bit by bit with Mpeg2Writer, decodes them and compares the
 * frames or the error with values worked out by hand. The helpers above the tests hide the stream
 * layers: a sequence start, then pictures, slices and flat intra macroblocks, while tests of one
 * rule write their own macroblocks. Streams go in whole, and decode_all pulls pictures until the
 * end or the first error. Streams that must fail sit in one table, which drives a parameterised
 * test. The last tests leave streams aside and check the code tables and the prediction fetch
 * directly.
 */
#include "zef/formats/mpeg2.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mpeg2_writer.hpp"

namespace zef::formats {
namespace {

using test::Mpeg2Writer;

// Values of picture_coding_type as written into the picture header. The writer does not check
// them, so tests can also pass 0 or 4.
constexpr int kI = 1, kP = 2, kB = 3;

// Decodes every picture; stops at the first error.
struct Decoded {
  // Frames returned before the end or the error, in the order the decoder gives them, which is
  // display order.
  std::vector<VideoFrame> frames;
  // Empty when the stream ended normally; an end of stream is not an error.
  std::optional<Mpeg2Error> error;
};

// Each call has three outcomes: an error, an empty optional for the end of the stream, or a frame.
// The bound of 1000 calls keeps a decoder that never reports its end from hanging the test.
Decoded decode_all(std::vector<std::uint8_t> stream) {
  Mpeg2Decoder decoder(std::move(stream));
  Decoded d;
  for (int guard = 0; guard < 1000; ++guard) {
    auto f = mpeg2::decode_picture(decoder);
    if (!f) {
      d.error = f.error();
      break;
    }
    if (!*f) break;
    d.frames.push_back(std::move(**f));
  }
  return d;
}

// Gives both directions and both components the same f_code. With 1, vectors reach from -16 to 15
// in half samples; each step up doubles that range. The failing cases pass 0 and 15 here on
// purpose.
Mpeg2Writer::Coding coding(int f = 1) {
  Mpeg2Writer::Coding c;
  c.f_code[0][0] = c.f_code[0][1] = c.f_code[1][0] = c.f_code[1][1] = f;
  return c;
}

// A sequence start: sequence header, extension and a closed group.
Mpeg2Writer sequence(int width, int height, bool closed = true) {
  Mpeg2Writer w;
  w.sequence_header(width, height).sequence_extension().group(closed);
  return w;
}

// Intra macroblocks whose blocks are flat: luma `value`, chroma 128.
void intra_macroblock(Mpeg2Writer& w, int type, int increment, int luma_difference) {
  // Only the first luma block carries the step. The other three send a difference of 0 and so
  // repeat the DC predictor, which runs on into the next macroblock of the slice. With the default
  // coding one unit of difference is one luma level, so steps of -118 and 30 after the slice start
  // give 10 and 40.
  w.address_increment(increment).macroblock_type(type, kMacroblockIntra);
  for (int b = 0; b < 4; ++b) w.flat_intra_block(b == 0 ? luma_difference : 0, false);
  w.flat_intra_block(0, true).flat_intra_block(0, true);
}

// A picture of `type` made of flat intra macroblocks of luma `value`, one slice per row.
void flat_picture(Mpeg2Writer& w, int type, int value, int mb_w, int mb_h) {
  // The DC predictor starts at 128 in each slice, so just the first macroblock of a row needs a
  // difference: value 200 sends 72 and then zeros.
  w.picture(type).coding_extension(coding());
  for (int row = 0; row < mb_h; ++row) {
    w.slice(row, 1);
    for (int col = 0; col < mb_w; ++col) {
      intra_macroblock(w, type, 1, col == 0 ? value - 128 : 0);
    }
  }
}

bool all_equal(const std::vector<std::uint8_t>& plane, std::uint8_t value) {
  for (std::uint8_t v : plane) {
    if (v != value) return false;
  }
  return true;
}

// The stored text has no prefix; display() adds it. The other tests compare the bare text.
TEST(Mpeg2Error, Display) {
  EXPECT_EQ(Mpeg2Error{"MPEG-1 video"}.display(), "MPEG-2: MPEG-1 video");
}

TEST(Mpeg2Decoder, PicturesComeOutInDisplayOrder) {
  // Coded order I P B B P B: display order I B B P B P.
  Mpeg2Writer w = sequence(32, 16);
  const int types[] = {kI, kP, kB, kB, kP, kB};
  const int values[] = {10, 40, 20, 30, 70, 50};
  // Even the B pictures are intra coded here, so a wrong sample can only come from the wrong
  // output order and not from prediction.
  for (int n = 0; n < 6; ++n) flat_picture(w, types[n], values[n], 2, 1);
  Mpeg2Decoder decoder(w.finish());
  // A reference picture is held back until the next reference or the end of the stream. P 40 is
  // therefore coded second but comes out fourth, after B 20 and B 30, and P 70 waits for the end.
  for (int expected : {10, 20, 30, 40, 50, 70}) {
    auto f = mpeg2::decode_picture(decoder);
    ASSERT_TRUE(f && *f);
    EXPECT_TRUE(all_equal((*f)->y, static_cast<std::uint8_t>(expected))) << expected;
    EXPECT_TRUE(all_equal((*f)->cb, 128));
  }
  // The end is a lasting state: asking again must give another empty result, not an error or a
  // repeated frame.
  for (int n = 0; n < 2; ++n) {
    auto f = mpeg2::decode_picture(decoder);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->has_value());
  }
}

TEST(Mpeg2Decoder, SingleIntraPicture) {
  Mpeg2Writer w = sequence(16, 16);
  flat_picture(w, kI, 200, 1, 1);
  const Decoded d = decode_all(w.finish(false));
  ASSERT_FALSE(d.error);
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_EQ(d.frames[0].width, 16u);
  EXPECT_EQ(d.frames[0].y.size(), 256u);
  EXPECT_TRUE(all_equal(d.frames[0].y, 200));
}

TEST(Mpeg2Decoder, GarbageBeforeTheFirstStartCodeAndNoStartCode) {
  Mpeg2Writer w;
  // The bytes are FF EE 00 01 02. One zero before the 01 does not make a start code prefix, which
  // needs 00 00 01.
  w.bits(0xFFEE0001, 32).bits(0x02, 8);  // junk, including a stray 00 01
  w.sequence_header(16, 16).sequence_extension();
  flat_picture(w, kI, 90, 1, 1);
  const Decoded d = decode_all(w.finish());
  ASSERT_FALSE(d.error);
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_TRUE(all_equal(d.frames[0].y, 90));

  EXPECT_TRUE(decode_all({}).frames.empty());
  // Here 00 00 is followed by 02, and the last two zeros have nothing after them. Data without a
  // start code counts as an empty stream, not as a failure.
  const Decoded none = decode_all({0x12, 0x00, 0x00, 0x02, 0xFF, 0x00, 0x00});
  EXPECT_FALSE(none.error);
  EXPECT_TRUE(none.frames.empty());
}

TEST(Mpeg2Decoder, OddSizesAreCroppedWithChromaRoundedDown) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{99, 35}, Case{100, 17}, Case{1, 1}}) {
    Mpeg2Writer w = sequence(c.width, c.height);
    // The coded size is rounded up to whole macroblocks: 99x35 needs 7 x 3 of them, although the
    // frame returned is cropped to 99x35.
    flat_picture(w, kI, 60, (c.width + 15) / 16, (c.height + 15) / 16);
    const Decoded d = decode_all(w.finish());
    ASSERT_FALSE(d.error) << d.error->text;
    ASSERT_EQ(d.frames.size(), 1u);
    const VideoFrame& f = d.frames[0];
    // Rounding down turns 99x35 into chroma planes of 49x17, and 1x1 into empty ones, so chroma
    // must not be indexed without looking at its size.
    const std::size_t cw = c.width / 2, ch = c.height / 2;
    EXPECT_EQ(f.y.size(), std::size_t(c.width) * c.height);
    EXPECT_EQ(f.cb.size(), cw * ch);
    EXPECT_EQ(f.cr.size(), cw * ch);
    EXPECT_TRUE(all_equal(f.y, 60));
  }
}

TEST(Mpeg2Decoder, LeadingBPicturesOfAnOpenGroupAreDropped) {
  // Open group: I then B with only one reference: dropped without a message.
  // Closed group: decoded from the backward reference alone.
  for (const bool closed : {false, true}) {
    Mpeg2Writer w = sequence(16, 16, closed);
    flat_picture(w, kI, 30, 1, 1);
    flat_picture(w, kB, 20, 1, 1);
    // The B picture is intra coded, so in the closed group it needs no sample of the missing older
    // reference.
    const Decoded d = decode_all(w.finish());
    ASSERT_FALSE(d.error) << d.error->text;
    std::vector<int> got;
    for (const auto& f : d.frames) got.push_back(f.y[0]);
    EXPECT_EQ(got, closed ? (std::vector<int>{20, 30}) : (std::vector<int>{30}));
  }
}

// The counterpart of the closed group above: there an intra B picture decodes with one reference,
// here a macroblock asks for the forward reference that does not exist. The failure depends on the
// macroblock's prediction, not on the picture type.
TEST(Mpeg2Decoder, ForwardPredictionInAClosedGroupWithoutOlderReferenceFails) {
  Mpeg2Writer w = sequence(16, 16, true);
  flat_picture(w, kI, 30, 1, 1);
  w.picture(kB).coding_extension(coding()).slice(0, 1);
  w.address_increment(1).macroblock_type(kB, kMacroblockMotionForward);
  w.motion_difference(0, 1).motion_difference(0, 1);
  const Decoded d = decode_all(w.finish());
  ASSERT_TRUE(d.error);
  EXPECT_EQ(d.error->text, "prediction from a missing reference picture");
}

// A P picture over a reference with distinct macroblocks: skipped macroblocks
// copy the reference at their own place.
TEST(Mpeg2Decoder, SkippedMacroblocksOfPPicturesCopyTheReference) {
  Mpeg2Writer w = sequence(96, 16);
  w.picture(kI).coding_extension(coding()).slice(0, 1);
  // The differences add up along the slice: luma 10, 40, 70, 100, 130, 160 for macroblocks 0 to 5.
  for (int col = 0; col < 6; ++col) intra_macroblock(w, kI, 1, col == 0 ? -118 : 30);
  // P: macroblock 0 intra (value 250), then 4 skipped, then 5 forward with a
  // vector of one sample to the left.
  w.picture(kP).coding_extension(coding()).slice(0, 1);
  // The first macroblock of a slice has to be coded, so skipping can start at macroblock 1 at the
  // earliest.
  intra_macroblock(w, kP, 1, 250 - 128);
  // An increment of 5 from address 0 lands on macroblock 5 and leaves 1 to 4 skipped.
  w.address_increment(5).macroblock_type(kP, kMacroblockMotionForward);
  // Vectors count half samples, so -2 is one whole sample. The difference equals the vector
  // because the predictor is 0 after an intra macroblock and after skips in a P picture.
  w.motion_difference(-2, 1).motion_difference(0, 1);
  const Decoded d = decode_all(w.finish());
  ASSERT_FALSE(d.error) << d.error->text;
  ASSERT_EQ(d.frames.size(), 2u);
  const VideoFrame& ref = d.frames[0];
  const VideoFrame& p = d.frames[1];
  EXPECT_EQ(ref.y[0], 10);
  EXPECT_EQ(ref.y[16], 40);
  EXPECT_EQ(ref.y[80], 160);
  EXPECT_EQ(p.y[0], 250);
  for (int col = 1; col < 5; ++col) EXPECT_EQ(p.y[16 * col + 3], ref.y[16 * col + 3]) << col;
  // Macroblock 5 reads one sample to the left: its first column is macroblock 4's last.
  EXPECT_EQ(p.y[80], ref.y[79]);
  // Column 80 of the reference is macroblock 5 at 160, while column 79 still belongs to macroblock
  // 4 at 130, so the two checks pin down both the direction and the length of the vector.
  EXPECT_EQ(p.y[81], ref.y[80]);
}

// Picture buffers are reused once references retire: macroblocks no slice
// covers still read as zero, in the frame and as a reference.
TEST(Mpeg2Decoder, MacroblocksNoSliceCoversAreZeroInReusedBuffers) {
  Mpeg2Writer w = sequence(32, 16);
  // Three full pictures with luma and chroma other than zero leave old samples in the buffers. If
  // a buffer were reused without clearing, these values would show up in the partial pictures that
  // follow.
  for (int value : {200, 100, 150}) flat_picture(w, kI, value, 2, 1);
  // Only macroblock 1, luma 50.
  w.picture(kI).coding_extension(coding()).slice(0, 1);
  intra_macroblock(w, kI, 2, 50 - 128);
  // Only macroblock 0, copied from the partial picture.
  w.picture(kP).coding_extension(coding()).slice(0, 1);
  w.address_increment(1).macroblock_type(kP, kMacroblockMotionForward);
  w.motion_difference(0, 1).motion_difference(0, 1);
  const Decoded d = decode_all(w.finish());
  ASSERT_FALSE(d.error) << d.error->text;
  ASSERT_EQ(d.frames.size(), 5u);
  const VideoFrame& partial = d.frames[3];
  const VideoFrame& copy = d.frames[4];
  // The copy is zero throughout for two reasons: its macroblock 0 copies an uncovered area of the
  // partial picture, and its macroblock 1 has no slice data at all.
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 32; ++c) {
      EXPECT_EQ(partial.y[32 * r + c], c < 16 ? 0 : 50) << r << "," << c;
      EXPECT_EQ(copy.y[32 * r + c], 0) << r << "," << c;
    }
  }
  // Chroma planes are 16x8, so macroblock 1 starts at column 8. Its 128 is the neutral value of a
  // flat block; the uncovered half stays 0 and not 128.
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 16; ++c) {
      EXPECT_EQ(partial.cb[16 * r + c], c < 8 ? 0 : 128) << r << "," << c;
      EXPECT_EQ(partial.cr[16 * r + c], c < 8 ? 0 : 128) << r << "," << c;
      EXPECT_EQ(copy.cb[16 * r + c], 0) << r << "," << c;
    }
  }
}

TEST(Mpeg2Decoder, SkippedMacroblocksOfBPicturesReuseThePreviousVector) {
  Mpeg2Writer w = sequence(64, 16);
  w.picture(kI).coding_extension(coding()).slice(0, 1);
  // Luma rises by 40 per macroblock: 28, 68, 108, 148. The steps make a shift of 8 samples
  // visible.
  for (int col = 0; col < 4; ++col) intra_macroblock(w, kI, 1, col == 0 ? -100 : 40);
  flat_picture(w, kP, 200, 4, 1);
  // B: macroblock 1 forward with (16, 0) (8 samples right), 2 skipped, 3 backward.
  w.picture(kB).coding_extension(coding(2)).slice(0, 1);
  // An f_code of 2 is needed because 16 lies just past the largest vector of f_code 1, which is
  // 15.
  w.address_increment(2).macroblock_type(kB, kMacroblockMotionForward);
  w.motion_difference(16, 2).motion_difference(0, 2);
  // Increment 2 moves from macroblock 1 to 3, so macroblock 2 is skipped and must repeat the
  // forward vector (16, 0). In a P picture the same skip would use a zero vector.
  w.address_increment(2).macroblock_type(kB, kMacroblockMotionBackward);
  w.motion_difference(0, 2).motion_difference(0, 2);
  const Decoded d = decode_all(w.finish());
  ASSERT_FALSE(d.error) << d.error->text;
  ASSERT_EQ(d.frames.size(), 3u);
  const VideoFrame& i = d.frames[0];
  // Coded order is I P B, so the B picture is the second frame out.
  const VideoFrame& b = d.frames[1];
  EXPECT_EQ(b.y[0], 0) << "macroblock 0 is never decoded";
  for (int col = 1; col < 3; ++col) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(b.y[16 * col + x], i.y[16 * col + x + 8]) << col << " " << x;
    }
  }
  EXPECT_EQ(b.y[48], 200);
}

TEST(Mpeg2Decoder, MotionVectorsWrapAtTheFCodeRange) {
  // Reference macroblocks of 10, 50, 90, 130 luma. With f_code 1 vectors lie
  // in -16..15: 15 + 1 gives -16, then -16 - 1 gives 15.
  Mpeg2Writer w = sequence(64, 16);
  w.picture(kI).coding_extension(coding()).slice(0, 1);
  for (int col = 0; col < 4; ++col) intra_macroblock(w, kI, 1, col == 0 ? -118 : 40);
  w.picture(kP).coding_extension(coding()).slice(0, 1);
  const int differences[] = {15, 1, -1};
  for (int n = 0; n < 3; ++n) {
    // The first increment of 2 starts the slice at macroblock 1, so that a vector pointing 8
    // samples left still stays in the picture.
    w.address_increment(n == 0 ? 2 : 1).macroblock_type(kP, kMacroblockMotionForward);
    w.motion_difference(differences[n], 1).motion_difference(0, 1);
  }
  const Decoded d = decode_all(w.finish());
  ASSERT_FALSE(d.error) << d.error->text;
  const auto& p = d.frames.at(1).y;
  EXPECT_EQ(p[16], (50 + 50 + 1) / 2);  // 7.5 samples right of column 16: inside macroblock 1
  // Column 24 plus 7.5 falls between 31 and 32, the border of macroblocks 1 and 2: (50 + 90 + 1) /
  // 2 = 70.
  EXPECT_EQ(p[16 + 8], (50 + 90 + 1) / 2);
  EXPECT_EQ(p[32], 50);   // -16: eight samples left, in macroblock 1
  EXPECT_EQ(p[48], 130);  // 15: 7.5 samples right, in macroblock 3
}

TEST(Mpeg2Decoder, FirstMacroblockOfASliceAfterAnIncrement) {
  Mpeg2Writer w = sequence(48, 16);
  w.picture(kI).coding_extension(coding()).slice(0, 1);
  intra_macroblock(w, kI, 3, 70);
  const Decoded d = decode_all(w.finish());
  ASSERT_FALSE(d.error) << d.error->text;
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_EQ(d.frames[0].y[0], 0);
  EXPECT_EQ(d.frames[0].y[31], 0);
  EXPECT_EQ(d.frames[0].y[32], 198);
}

TEST(Mpeg2Decoder, StuffingAndEscapedIncrements) {
  // 40 macroblocks in a row: the last one is reached with an escape (33) + 7
  // after a stuffing code.
  Mpeg2Writer w = sequence(40 * 16, 16);
  w.picture(kI).coding_extension(coding()).slice(0, 1);
  w.code("0000 0001 111");  // stuffing
  // The writer splits 40 into one escape and the code for 7. Stuffing adds nothing to the address,
  // so the macroblock must land in column 39 with luma 128 + 20.
  intra_macroblock(w, kI, 40, 20);
  const Decoded d = decode_all(w.finish());
  ASSERT_FALSE(d.error) << d.error->text;
  EXPECT_EQ(d.frames.at(0).y[39 * 16], 148);
  EXPECT_EQ(d.frames.at(0).y[38 * 16], 0);
}

// The intra DC is saturated like every coefficient, however far the
// predictor runs: a stream of large DC steps decodes to white, then black.
TEST(Mpeg2Decoder, IntraDcPredictorFarOutOfRangeSaturates) {
  Mpeg2Writer w = sequence(64, 16);
  w.picture(kI).coding_extension(coding()).slice(0, 1);
  for (int col = 0; col < 4; ++col) {
    w.address_increment(1).macroblock_type(kI, kMacroblockIntra);
    // 2047 is the largest difference of 11 bits. Eight steps take the predictor to 128 + 8 * 2047
    // = 16504, so clamping it instead of the coefficient would change the result on the way down.
    const int step = col < 2 ? 2047 : -2047;
    for (int b = 0; b < 4; ++b) w.flat_intra_block(step, false);
    w.flat_intra_block(0, true).flat_intra_block(0, true);
  }
  const Decoded d = decode_all(w.finish());
  ASSERT_FALSE(d.error) << d.error->text;
  const auto& y = d.frames.at(0).y;
  EXPECT_EQ(y[16], 255);
  EXPECT_EQ(y[24], 255);
  // Column 63 of row 0 is the second block of macroblock 3, after six steps down: 128 + 2 * 2047 =
  // 4222, which still saturates to white.
  EXPECT_EQ(y[63], 255);  // the predictor is still far above the range
  EXPECT_EQ(y[47 + 64 * 15], 255);
  // Eight steps down leave 128 + 8 * 2047 - 8 * 2047 = 128 at the last block.
  EXPECT_EQ(y[16 * 3 + 8 + 64 * 8], 128);
}

// One AC coefficient decoded after a dequantised value of `level` * 16 * 2 / 16.
std::vector<std::uint8_t> single_coefficient_picture(int level, bool escape) {
  // Returns the luma plane of one macroblock whose first block holds a DC difference of 0 and one
  // AC coefficient right after it. The flat matrix of 16 makes the dequantised value easy to work
  // out, and at(0) throws if no frame was decoded.
  Mpeg2Writer w;
  const std::uint8_t flat[64] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
  w.sequence_header(16, 16, flat).sequence_extension();
  w.picture(kI).coding_extension(coding()).slice(0, 1);  // quantiser_scale 2
  w.address_increment(1).macroblock_type(kI, kMacroblockIntra);
  w.dc_differential(0, false);
  // Both forms carry the same run and level. The table form also falls back to an escape in the
  // writer when no code exists.
  if (escape) {
    w.escape(0, level);
  } else {
    w.coefficient(0, level);
  }
  w.end_of_block();
  for (int b = 1; b < 4; ++b) w.flat_intra_block(0, false);
  w.flat_intra_block(0, true).flat_intra_block(0, true);
  return decode_all(w.finish()).frames.at(0).y;
}

TEST(Mpeg2Decoder, DequantisedValuesSaturateAt2047) {
  // level * 16 * 2 / 16 = 2 * level: 1500 gives 3000, stored as 2047 like 1100 (2200).
  EXPECT_EQ(single_coefficient_picture(1500, true), single_coefficient_picture(1100, true));
  EXPECT_EQ(single_coefficient_picture(-1500, true), single_coefficient_picture(-1100, true));
  // Level 1000 gives 2000, still below the limit, so it must differ from 1100. Without this check
  // a decoder saturating far too early would pass.
  EXPECT_NE(single_coefficient_picture(1000, true), single_coefficient_picture(1100, true));
  // Escapes of 2047 and -2047 are accepted.
  EXPECT_EQ(single_coefficient_picture(2047, true), single_coefficient_picture(1100, true));
  EXPECT_EQ(single_coefficient_picture(-2047, true), single_coefficient_picture(-1100, true));
  // A table code and an escape of the same level decode alike.
  EXPECT_EQ(single_coefficient_picture(3, false), single_coefficient_picture(3, true));
}

TEST(Mpeg2Decoder, SecondSequenceHeaderResetsTheMatrices) {
  // An AC coefficient under a custom matrix, after a second header without one,
  // decodes as under the default matrix.
  auto picture = [](bool custom, bool second_header) {
    std::uint8_t m[64];
    for (auto& v : m) v = 99;
    Mpeg2Writer w;
    w.sequence_header(16, 16, custom ? m : nullptr).sequence_extension();
    // The second header repeats the size, since a changed one is an error. No sequence extension
    // follows it, so the picture relies on the one sent after the first header.
    if (second_header) w.sequence_header(16, 16);
    w.picture(kI).coding_extension(coding()).slice(0, 1);
    w.address_increment(1).macroblock_type(kI, kMacroblockIntra);
    // Run 1 puts the level at the second AC position, and level 4 is large enough for the entry of
    // 99 to alter the samples. The first comparison below makes sure of that.
    w.dc_differential(0, false).coefficient(1, 4).end_of_block();
    for (int b = 1; b < 4; ++b) w.flat_intra_block(0, false);
    w.flat_intra_block(0, true).flat_intra_block(0, true);
    return decode_all(w.finish()).frames.at(0).y;
  };
  EXPECT_NE(picture(true, false), picture(false, false));
  EXPECT_EQ(picture(true, true), picture(false, false));
}

TEST(Mpeg2Decoder, HeightLimit) {
  Mpeg2Writer ok = sequence(16, 2800);
  // 2800 lines are 175 macroblock rows, so the last row is 174 and its start code is 175, or 0xAF,
  // the highest slice start code.
  ok.picture(kI).coding_extension(coding()).slice(174, 1);
  intra_macroblock(ok, kI, 1, 0);
  const Decoded d = decode_all(ok.finish());
  ASSERT_FALSE(d.error) << d.error->text;
  EXPECT_EQ(d.frames.at(0).height, 2800u);
  EXPECT_EQ(d.frames.at(0).y[16 * 2799], 128);

  Mpeg2Writer bad;
  bad.sequence_header(16, 2801);
  EXPECT_EQ(decode_all(bad.finish()).error, Mpeg2Error{"picture size 16x2801"});
}

// Streams that fail, each with the message it must give.
struct ErrorCase {
  // Used as the suffix of the test name, so it has to be unique and made of letters and digits.
  const char* name;
  // Writes the stream up to the fault. The test calls finish() afterwards, which appends the
  // sequence end code.
  std::function<void(Mpeg2Writer&)> write;
  // Compared as a whole, bit positions included, and without the prefix that display() adds.
  std::string message;
};

// Leaves the writer just before the first macroblock, at bit 414: sequence header 96, extension
// 80, group 64, picture 64, coding extension 72 and slice 38 bits, padding included. Any change to
// these headers moves the bit positions in the last three messages.
void i_start(Mpeg2Writer& w) {
  w.sequence_header(16, 16).sequence_extension().group(true);
  w.picture(kI).coding_extension(coding()).slice(0, 1);
}

const std::vector<ErrorCase>& error_cases() {
  // Built once on the first call, so the parameter range, the test names and the test body all
  // index the same list.
  static const std::vector<ErrorCase> cases = {
      {"PictureType0", [](Mpeg2Writer& w) { w.sequence_header(16, 16).picture(0); },
       "picture_coding_type 0"},
      {"Width0", [](Mpeg2Writer& w) { w.sequence_header(0, 16); }, "picture size 0x16"},
      {"Height0", [](Mpeg2Writer& w) { w.sequence_header(16, 0); }, "picture size 16x0"},
      {"SizeChange", [](Mpeg2Writer& w) { w.sequence_header(16, 16).sequence_header(32, 16); },
       "the picture size changes within the stream"},
      {"SizeExtension", [](Mpeg2Writer& w) { w.sequence_header(16, 16).sequence_extension(1, 1); },
       "size extension bits"},
      {"ExtensionFirst", [](Mpeg2Writer& w) { w.sequence_extension(); },
       "sequence extension before a sequence header"},
      {"SliceFirst", [](Mpeg2Writer& w) { w.slice(0, 1); }, "a slice before a sequence header"},
      {"Mpeg1", [](Mpeg2Writer& w) { w.sequence_header(16, 16).picture(kI).slice(0, 1); },
       "MPEG-1 video"},
      {"Chroma422",
       [](Mpeg2Writer& w) {
         w.sequence_header(16, 16).sequence_extension(2).picture(kI).coding_extension(coding());
         w.slice(0, 1);
       },
       "chroma_format 2 (only 4:2:0)"},
      {"Chroma444",
       [](Mpeg2Writer& w) {
         w.sequence_header(16, 16).sequence_extension(3).picture(kI).coding_extension(coding());
         w.slice(0, 1);
       },
       "chroma_format 3 (only 4:2:0)"},
      {"NoPictureHeader",
       [](Mpeg2Writer& w) { w.sequence_header(16, 16).sequence_extension().slice(0, 1); },
       "a slice without a picture header and its coding extension"},
      {"NoCodingExtension",
       [](Mpeg2Writer& w) {
         // Has a sequence extension, unlike the MPEG-1 case above, so the missing picture coding
         // extension must give its own message.
         w.sequence_header(16, 16).sequence_extension().picture(kI).slice(0, 1);
       },
       "a slice without a picture header and its coding extension"},
      {"FieldPicture",
       [](Mpeg2Writer& w) {
         auto c = coding();
         // 3 stands for a frame picture; 1 and 2 are the two fields.
         c.picture_structure = 1;
         w.sequence_header(16, 16).sequence_extension().picture(kI).coding_extension(c);
         w.slice(0, 1);
       },
       "field pictures or field prediction"},
      {"FieldPrediction",
       [](Mpeg2Writer& w) {
         auto c = coding();
         // Clearing this flag alone allows field prediction, so the picture is refused even though
         // it is a frame picture and intra.
         c.frame_pred_frame_dct = false;
         w.sequence_header(16, 16).sequence_extension().picture(kI).coding_extension(c);
         w.slice(0, 1);
       },
       "field pictures or field prediction"},
      {"PWithoutReference",
       [](Mpeg2Writer& w) {
         w.sequence_header(16, 16).sequence_extension().picture(kP).coding_extension(coding());
         w.slice(0, 1);
       },
       "a P picture without a reference"},
      {"PictureType4",
       [](Mpeg2Writer& w) {
         w.sequence_header(16, 16).sequence_extension().picture(4).coding_extension(coding());
         w.slice(0, 1);
       },
       "picture_coding_type 4"},
      {"PFCode0",
       [](Mpeg2Writer& w) {
         w.sequence_header(16, 16).sequence_extension();
         // Gives the P picture a reference, so that the f_code is the one thing left to fail on.
         flat_picture(w, kI, 10, 1, 1);
         w.picture(kP).coding_extension(coding(0)).slice(0, 1);
       },
       "f_code"},
      {"BFCode10",
       [](Mpeg2Writer& w) {
         w.sequence_header(16, 16).sequence_extension();
         flat_picture(w, kI, 10, 1, 1);
         flat_picture(w, kP, 10, 1, 1);
         auto c = coding();
         // Just the backward vertical f_code is bad; the valid range ends at 9. The case fails
         // only if all four values of a B picture are checked.
         c.f_code[1][1] = 10;
         w.picture(kB).coding_extension(c).slice(0, 1);
       },
       "f_code"},
      {"SliceRow",
       [](Mpeg2Writer& w) {
         w.sequence_header(16, 16).sequence_extension().picture(kI).coding_extension(coding());
         w.slice(1, 1);
       },
       "slice row 1"},
      {"SliceQuantiser0",
       [](Mpeg2Writer& w) {
         w.sequence_header(16, 16).sequence_extension().picture(kI).coding_extension(coding());
         w.slice(0, 0);
       },
       "quantiser_scale_code 0"},
      {"MacroblockQuantiser0",
       [](Mpeg2Writer& w) {
         i_start(w);
         w.address_increment(1).macroblock_type(kI, kMacroblockIntra | kMacroblockQuant);
         w.bits(0, 5);
       },
       "quantiser_scale_code 0"},
      {"AddressPastPicture",
       [](Mpeg2Writer& w) {
         i_start(w);
         intra_macroblock(w, kI, 2, 0);
       },
       "macroblock address past the picture"},
      {"AddressCheckedBeforeSkips",
       [](Mpeg2Writer& w) {
         w.sequence_header(32, 16).sequence_extension().picture(kI).coding_extension(coding());
         w.slice(0, 1);
         w.code("1").macroblock_type(kI, kMacroblockIntra);
         for (int b = 0; b < 6; ++b) w.flat_intra_block(0, b >= 4);
         w.address_increment(2);
       },
       "macroblock address past the picture"},
      {"SkipInIPictureInside",
       [](Mpeg2Writer& w) {
         w.sequence_header(48, 16).sequence_extension().picture(kI).coding_extension(coding());
         w.slice(0, 1);
         intra_macroblock(w, kI, 1, 0);
         // Address 2 is inside the picture of three macroblocks, so the skipped macroblock 1 is
         // the reason for the failure.
         intra_macroblock(w, kI, 2, 0);
       },
       "a skipped macroblock in an I picture or after an intra one"},
      {"SkipAfterIntraInB",
       [](Mpeg2Writer& w) {
         w.sequence_header(48, 16).sequence_extension().group(true);
         flat_picture(w, kI, 10, 3, 1);
         flat_picture(w, kP, 10, 3, 1);
         w.picture(kB).coding_extension(coding()).slice(0, 1);
         intra_macroblock(w, kB, 1, 0);
         // A skipped macroblock of a B picture repeats the previous prediction, and an intra
         // macroblock has none to repeat.
         intra_macroblock(w, kB, 2, 0);
       },
       "a skipped macroblock in an I picture or after an intra one"},
      {"ConcealmentWithFCode15",
       [](Mpeg2Writer& w) {
         auto c = coding(15);
         c.concealment_motion_vectors = true;
         w.sequence_header(16, 16).sequence_extension().picture(kI).coding_extension(c);
         w.slice(0, 1).address_increment(1).macroblock_type(kI, kMacroblockIntra);
       },
       "f_code 15"},
      {"EscapeLevel0",
       [](Mpeg2Writer& w) {
         i_start(w);
         w.address_increment(1).macroblock_type(kI, kMacroblockIntra);
         w.dc_differential(0, false).escape(0, 0);
       },
       "escape level"},
      {"EscapeLevelMinus2048",
       [](Mpeg2Writer& w) {
         i_start(w);
         w.address_increment(1).macroblock_type(kI, kMacroblockIntra);
         // -2048 goes out as 0x800. Level 0 and this value are the two that an escape may not
         // carry; 2047 and -2047 are accepted.
         w.dc_differential(0, false).escape(0, -2048);
       },
       "escape level"},
      {"MoreThan64Coefficients",
       [](Mpeg2Writer& w) {
         i_start(w);
         w.address_increment(1).macroblock_type(kI, kMacroblockIntra);
         // The DC takes position 0. The first coefficient lands on 1 + 31 = 32 and the second
         // would land on 33 + 31 = 64, past the last position, 63.
         w.dc_differential(0, false).coefficient(31, 1).coefficient(31, 1).coefficient(0, 1);
       },
       "more than 64 coefficients"},
      {"InvalidMacroblockType",
       [](Mpeg2Writer& w) {
         i_start(w);
         // The increment of 1 is a single bit, so the failing code starts at 414 + 1 = 415. The
         // message gives the start of the code, not the bit where decoding gave up.
         w.address_increment(1).code("00");
       },
       "invalid macroblock_type code at bit 415"},
      {"InvalidIncrement",
       [](Mpeg2Writer& w) {
         i_start(w);
         w.code("0000 0000 0001");
       },
       "invalid macroblock_address_increment code at bit 414"},
      {"InvalidCoefficient",
       [](Mpeg2Writer& w) {
         i_start(w);
         w.address_increment(1).macroblock_type(kI, kMacroblockIntra).dc_differential(0, false);
         // One bit each for the increment and the macroblock type and three for a luma DC size of
         // 0 put this code at 414 + 5 = 419.
         w.code("0000 0000 0000 0001");
       },
       "invalid DCT coefficient code at bit 419"},
  };
  return cases;
}

class Mpeg2ErrorCase : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Mpeg2ErrorCase, FailsWithItsMessageAndEndsTheStream) {
  const ErrorCase& c = error_cases()[GetParam()];
  Mpeg2Writer w;
  c.write(w);
  Mpeg2Decoder decoder(w.finish());
  std::optional<Mpeg2Error> error;
  // Valid pictures may come out before the failure, hence several calls. An end of stream without
  // an error leaves the loop and makes the assertion below fail.
  for (int n = 0; n < 10 && !error; ++n) {
    auto f = mpeg2::decode_picture(decoder);
    if (!f) error = f.error();
    if (f && !*f) break;
  }
  ASSERT_TRUE(error) << "no error";
  EXPECT_EQ(error->text, c.message);
  // An error is reported once; after it the decoder acts as if the stream had ended.
  auto later = mpeg2::decode_picture(decoder);
  ASSERT_TRUE(later.has_value());
  EXPECT_FALSE(later->has_value());
}

INSTANTIATE_TEST_SUITE_P(Streams, Mpeg2ErrorCase,
                         ::testing::Range<std::size_t>(0, error_cases().size()),
                         [](const auto& info) {
                           return std::string(error_cases()[info.param].name);
                         });

TEST(Mpeg2Decoder, AnErrorDropsTheFramesNotYetReturned) {
  // Coded I P B P, then a broken picture header: I and B are returned; the
  // finished P pictures are lost with the error.
  Mpeg2Writer w = sequence(16, 16);
  flat_picture(w, kI, 10, 1, 1);
  flat_picture(w, kP, 20, 1, 1);
  flat_picture(w, kB, 30, 1, 1);
  flat_picture(w, kP, 40, 1, 1);
  // The last P picture is complete when this header is met, so the decoder holds finished pictures
  // at the moment it fails.
  w.picture(0);
  Mpeg2Decoder decoder(w.finish());
  // 20 must not come out between or after these two: as a reference it waits for the next one, and
  // the error arrives first.
  for (int expected : {10, 30}) {
    auto f = mpeg2::decode_picture(decoder);
    ASSERT_TRUE(f && *f);
    EXPECT_EQ((*f)->y[0], expected);
  }
  auto c = mpeg2::decode_picture(decoder);
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().text, "picture_coding_type 0");
  // The end follows at once. Flushing the held pictures here would return 20 instead.
  auto d = mpeg2::decode_picture(decoder);
  ASSERT_TRUE(d.has_value());
  EXPECT_FALSE(d->has_value());
}

TEST(Mpeg2Tables, InvalidPatternsAreTheStandardsGaps) {
  // Count of bit patterns (at each table's longest code length) no code starts.
  const VlcTables& t = mpeg2::vlc_tables();
  // A table has one entry for each pattern of maxlen bits, and an entry of length 0 marks a
  // pattern that no code starts.
  auto gaps = [](const VlcTable& table) {
    std::size_t n = 0;
    for (const VlcEntry& e : table.entries) n += e.length == 0;
    return n;
  };
  // At 11 bits, 0000 0000 and 0000 0010 leave 8 patterns each. 0000 0001 leaves 6 of its 8, since
  // the escape and the stuffing code take the other two: 8 + 8 + 6 = 22.
  EXPECT_EQ(gaps(t.macroblock_address_increment),
            22u);                              // 0000 0000, 0000 0010, 0000 0001 0xx/10x/110
  EXPECT_EQ(gaps(t.coded_block_pattern), 1u);  // 0000 0000 0
  // At 10 bits the first prefix leaves 4 patterns and the second 8.
  EXPECT_EQ(gaps(t.motion_code), 12u);         // 0000 0010, 0000 000
  EXPECT_EQ(gaps(t.dct_dc_size_luminance), 0u);
  EXPECT_EQ(gaps(t.dct_dc_size_chrominance), 0u);
  EXPECT_EQ(gaps(t.dct_coefficients), 16u);  // 0000 0000 0000
  EXPECT_EQ(gaps(t.dct_first), 16u);
  EXPECT_EQ(gaps(t.dct_coefficients_one), 16u + 6 * 16 + 4 * 8);
  EXPECT_EQ(t.dct_coefficients.maxlen, 16u);
  EXPECT_EQ(t.macroblock_address_increment.maxlen, 11u);
}

TEST(Mpeg2Tables, BothCoefficientTablesCodeTheSameRunLevelPairs) {
  const VlcTables& t = mpeg2::vlc_tables();
  // A code shorter than maxlen fills several entries with the same value, so the values are
  // reduced to a sorted list without repeats before comparing.
  auto pairs = [](const VlcTable& table) {
    std::vector<std::int16_t> v;
    for (const VlcEntry& e : table.entries) {
      if (e.length != 0 && std::find(v.begin(), v.end(), e.value) == v.end()) v.push_back(e.value);
    }
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(pairs(t.dct_coefficients), pairs(t.dct_coefficients_one));
  // For the first coefficient of a non-intra block a leading 1 already means run 0, level 1. The
  // end of block code 10 would clash with it, so that table lacks it.
  EXPECT_EQ(pairs(t.dct_first).size() + 1, pairs(t.dct_coefficients).size());  // no end of block
}

// Prediction from a 4 x 2 plane (values 10 * column + 100 * row).
TEST(Mpeg2Prediction, FetchClampsToTheBorderAndAveragesHalfSamples) {
  // The plane is 32 x 16 with 4 * column + row in each sample. The largest value is 4 * 31 + 15 =
  // 139, so nothing wraps in a byte, and a wrong row or column shows in the result.
  std::vector<std::uint8_t> plane(32 * 16);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 32; ++c) plane[r * 32 + c] = static_cast<std::uint8_t>(4 * c + r);
  }
  std::vector<std::uint8_t> block(256);
  // (-20, 0) in half samples from column 0: columns 0-10 repeat column 0, then 1-5.
  mpeg2::fetch_prediction(plane, 32, 16, 16, -20, 0, false, block);
  for (int j = 0; j < 16; ++j) EXPECT_EQ(block[j], 4 * std::max(0, j - 10)) << j;
  // Half-sample position on the right edge averages the last column with itself.
  mpeg2::fetch_prediction(plane, 32, 16, 16, 2 * 16 + 1, 0, false, block);
  // 33 half samples are column 16.5, so sample 15 lies between column 31 and a column 32 that is
  // clamped back to 31.
  EXPECT_EQ(block[15], 4 * 31);
  EXPECT_EQ(block[14], (4 * 30 + 4 * 31 + 1) / 2);
  // Both halves: (A + B + C + D + 2) >> 2, rows clamped below the plane.
  mpeg2::fetch_prediction(plane, 32, 16, 8, 3, 2 * 15 + 1, false, block);
  // Position (1.5, 15.5) uses columns 1 and 2 of row 15 twice, as row 16 is clamped: (24 + 60 + 2)
  // >> 2 = 21.
  EXPECT_EQ(block[0], (4 * 1 + 4 * 2 + 4 * 1 + 4 * 2 + 15 * 4 + 2) >> 2);
  // Averaging into what the block holds: (old + new + 1) >> 1.
  std::fill(block.begin(), block.end(), 7);
  mpeg2::fetch_prediction(plane, 32, 16, 8, 4, 2, true, block);
  // Position (4, 2) in half samples is column 2, row 1, which holds 9: (7 + 9 + 1) >> 1 = 8.
  EXPECT_EQ(block[0], (7 + 4 * 2 + 1 + 1) >> 1);
  // Far outside on the top left: every sample is the corner.
  mpeg2::fetch_prediction(plane, 32, 16, 16, -1000, -1000, false, block);
  // The corner sample is 0, while the block still held other values from the averaging step, so
  // the check also proves that all 256 samples were overwritten.
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace zef::formats
