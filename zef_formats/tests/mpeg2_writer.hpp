// Writer of MPEG-2 video streams for the decoder's tests: headers, slices and
// macroblocks written field by field, with codes taken from the decoder's
// code tables (peer tests check those tables against ffmpeg).
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace zef::formats::test {

class Mpeg2Writer {
 public:
  // Raw bits, most significant first.
  Mpeg2Writer& bits(std::uint32_t value, int count);
  // A code written as text ("0000 01").
  Mpeg2Writer& code(std::string_view text);
  // Zero bits up to the next byte, then 00 00 01 and the code byte.
  Mpeg2Writer& start_code(std::uint8_t value);

  // Matrices are given in the order they are stored (zigzag order).
  Mpeg2Writer& sequence_header(int width, int height, const std::uint8_t* intra = nullptr,
                               const std::uint8_t* non_intra = nullptr);
  Mpeg2Writer& sequence_extension(int chroma_format = 1, int size_extension_bits = 0);
  Mpeg2Writer& group(bool closed);
  Mpeg2Writer& picture(int type);

  struct Coding {
    int f_code[2][2] = {{1, 1}, {1, 1}};
    int intra_dc_precision = 0;
    int picture_structure = 3;
    bool frame_pred_frame_dct = true;
    bool concealment_motion_vectors = false;
    bool q_scale_type = false;
    bool intra_vlc_format = false;
    bool alternate_scan = false;
  };
  Mpeg2Writer& coding_extension(const Coding& c);
  Mpeg2Writer& quant_matrix_extension(const std::uint8_t* intra, const std::uint8_t* non_intra);
  // Slice start code row + 1 and its header.
  Mpeg2Writer& slice(int row, int quantiser_scale_code);

  Mpeg2Writer& address_increment(int increment);
  // macroblock_type code for the flags in a picture of `type`.
  Mpeg2Writer& macroblock_type(int picture_type, int flags);
  Mpeg2Writer& coded_block_pattern(int pattern);
  // One motion vector component difference for f_code f (already wrapped).
  Mpeg2Writer& motion_difference(int difference, int f);
  // Intra DC differential of a luma (chroma false) or chroma block.
  Mpeg2Writer& dc_differential(int difference, bool chroma);
  // A coefficient from the table (table one with `one`); `first` for the
  // first coefficient of a non-intra block. Uses the escape when no code fits.
  Mpeg2Writer& coefficient(int run, int level, bool first = false, bool one = false);
  Mpeg2Writer& escape(int run, int level);
  Mpeg2Writer& end_of_block(bool one = false);
  // A flat intra block: DC differential then end of block.
  Mpeg2Writer& flat_intra_block(int difference, bool chroma, bool one = false);

  // Byte-aligns and returns the stream (optionally after a sequence end code).
  std::vector<std::uint8_t> finish(bool sequence_end = true);

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t acc_ = 0;
  int acc_bits_ = 0;
};

// Every (run, level) pair that has a code in table zero (same set as table one).
std::vector<std::pair<int, int>> coefficient_pairs();

// A valid random stream of the supported kind, closed groups, coded order I P B B ...
struct RandomStreamOptions {
  int width = 64;
  int height = 48;
  int pictures = 7;
  bool alternate_scan = false;
  bool intra_vlc_format = false;
  bool vary_picture_flags = true;  // random precision, q_scale_type, concealment, matrices
  int skip_percent = 20;           // chance of skipping a macroblock where allowed
};
std::vector<std::uint8_t> random_stream(const RandomStreamOptions& options, std::uint32_t seed);

}  // namespace zef::formats::test
