/*
 * Decides which style of button prompts suits a gamepad, and redraws four button textures with
 * coloured letters. Each letter is a list of lines and arcs on a 32 by 32 grid, so one description
 * fits any texture size. restyle_button_glyph looks the letter up by texture name, then tests 16
 * sample points per pixel against the strokes and turns the number covered into a shade between
 * black and the letter's colour.
 */
#include "zef/client/settings/glyphs.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace zef::client::glyphs {

namespace {

constexpr std::uint16_t kSonyVendor = 0x054C;

// Must be lower case, because the pad's name is lowered before it is searched.
constexpr std::string_view kPlayStationFragments[] = {
    "sony", "playstation", "dualshock", "dualsense", "ps3", "ps4", "ps5"};

// Changes only A to Z, whatever the locale; bytes of multi-byte characters pass through untouched.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A line from (a, b) to (c, d), or an arc of radius a from angle b to c
// (degrees, measured with y down) around (d, e). Grid units.
struct Stroke {
  bool arc;
  float a, b, c, d, e;
};

// A texture's name with the colour and strokes of the letter to draw on it.
struct Glyph {
  std::string_view texture;
  std::uint8_t red, green, blue;
  std::vector<Stroke> strokes;
};

// Names are in upper case because the lookup raises the requested name first. Coordinates run from
// 0 to 32 with y pointing down.
const Glyph kGlyphs[] = {
    {"BUTTON_X",  // A
     48,
     200,
     48,
     {{false, 16, 8, 9.75f, 24, 0},
      {false, 16, 8, 22.25f, 24, 0},
      {false, 11.6f, 19.25f, 20.4f, 19.25f, 0}}},
    {"BUTTON_O",  // B
     224,
     48,
     32,
     {{false, 11, 8, 11, 24, 0},
      {false, 11, 8, 16.5f, 8, 0},
      {true, 3.75f, -90, 90, 16.5f, 11.75f},
      {false, 11, 15.5f, 17, 15.5f, 0},
      {true, 4.25f, -90, 90, 17, 19.75f},
      {false, 11, 24, 17, 24, 0}}},
    {"BUTTON_SQ",  // X
     48,
     112,
     232,
     {{false, 10.25f, 8, 21.75f, 24, 0}, {false, 21.75f, 8, 10.25f, 24, 0}}},
    {"BUTTON_TRI",  // Y
     232,
     192,
     16,
     {{false, 10.25f, 8, 16, 16.25f, 0},
      {false, 21.75f, 8, 16, 16.25f, 0},
      {false, 16, 16.25f, 16, 24, 0}}},
};

// A sample is covered within this distance of a stroke (grid units).
constexpr float kStrokeHalfWidth = 1.25f;
// Degrees in one radian: multiply by it to get degrees, divide by it to get radians.
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;

float distance_to_line(float u, float v, const Stroke& s) {
  const float dx = s.c - s.a;
  const float dy = s.d - s.b;
  const float length_squared = dx * dx + dy * dy;
  // Position of the nearest point along the line, 0 at the start and 1 at the end. A line of no
  // length uses its start, which avoids a division by zero.
  float t = length_squared > 0 ? ((u - s.a) * dx + (v - s.b) * dy) / length_squared : 0;
  // Clamping makes points beyond an end measure to that end. For the line (11, 8) to (11, 24) and
  // the point (14, 28), t is 1.25, becomes 1, and the distance is 5.
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(u - (s.a + t * dx), v - (s.b + t * dy));
}

float distance_to_arc(float u, float v, const Stroke& s) {
  const float radius = s.a;
  const float cx = s.d;
  const float cy = s.e;
  // atan2 gives -180 to 180, so an arc's angles must lie in that range and must not run across
  // 180. With y down, -90 to 90 is the right half of a circle.
  const float angle = std::atan2(v - cy, u - cx) * kDegrees;
  if (angle >= s.b && angle <= s.c) {
    return std::abs(std::hypot(u - cx, v - cy) - radius);
  }
  const auto to_end = [&](float degrees) {
    const float rad = degrees / kDegrees;
    return std::hypot(u - (cx + radius * std::cos(rad)), v - (cy + radius * std::sin(rad)));
  };
  // Outside the arc's angles the nearest point is one of its two ends.
  return std::min(to_end(s.b), to_end(s.c));
}

bool covered(float u, float v, const Glyph& glyph) {
  return std::ranges::any_of(glyph.strokes, [&](const Stroke& s) {
    // The limit applies on both sides of a stroke and around its ends, so strokes are 2.5 units
    // wide with round ends.
    return (s.arc ? distance_to_arc(u, v, s) : distance_to_line(u, v, s)) <= kStrokeHalfWidth;
  });
}

}  // namespace

// Returns false for a PlayStation pad and true for any other. The vendor number decides first;
// with another vendor or none, a name such as "DualSense" still gives false.
bool prompt_style_for_pad(std::optional<std::uint16_t> vendor, std::string_view name) {
  if (vendor == kSonyVendor) return false;
  const std::string lower = ascii_lower(name);
  return std::ranges::none_of(kPlayStationFragments, [&](std::string_view fragment) {
    return lower.find(fragment) != std::string::npos;
  });
}

std::optional<Rgba8Image> restyle_button_glyph(std::string_view name, std::uint32_t width,
                                               std::uint32_t height,
                                               std::span<const std::uint8_t> pixels) {
  const std::string upper = ascii_upper(name);
  const auto glyph = std::ranges::find(kGlyphs, upper, &Glyph::texture);
  if (glyph == std::end(kGlyphs)) return std::nullopt;
  // Zero sizes would divide by zero when samples are scaled to the grid, and a buffer of another
  // length would be indexed wrongly. A 32 by 32 image needs 4096 bytes.
  if (width == 0 || height == 0 ||
      pixels.size() != std::uint64_t{width} * std::uint64_t{height} * 4) {
    return std::nullopt;
  }
  // The highest alpha in the image marks the button's face.
  std::uint8_t face_alpha = 0;
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    face_alpha = std::max(face_alpha, pixels[i]);
  }
  Rgba8Image out{width, height, {pixels.begin(), pixels.end()}};
  const float texels_per_unit_x = static_cast<float>(width) / 32.0f;
  const float texels_per_unit_y = static_cast<float>(height) / 32.0f;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = &out.pixels[(std::size_t{y} * width + x) * 4];
      // Pixels with a lower alpha, such as a soft rim, keep their original colour.
      if (pixel[3] != face_alpha) continue;
      unsigned n = 0;
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          // Samples sit at the centres of a 4 by 4 split of the pixel. In a 64 wide texture, pixel
          // 10 has its first sample at 10.125, which is 5.0625 grid units.
          const float u =
              (static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / 4.0f) / texels_per_unit_x;
          const float v =
              (static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / 4.0f) / texels_per_unit_y;
          if (covered(u, v, *glyph)) ++n;
        }
      }
      // Adding 8 rounds to the nearest step: 5 of 16 samples with a green of 200 give (1000 + 8) /
      // 16 = 63. With no sample covered the pixel turns black. Alpha is not written.
      pixel[0] = static_cast<std::uint8_t>((n * glyph->red + 8) / 16);
      pixel[1] = static_cast<std::uint8_t>((n * glyph->green + 8) / 16);
      pixel[2] = static_cast<std::uint8_t>((n * glyph->blue + 8) / 16);
    }
  }
  return out;
}

}  // namespace zef::client::glyphs
