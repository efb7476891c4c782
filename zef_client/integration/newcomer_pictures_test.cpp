// What a newcomer sees on the sample disc, at a small and a wide window: the
// title screen, the character select's menu, and the tower and A1 with four
// local players. The game runs
// headless (SDL's dummy video, Mesa's CPU Vulkan driver); its pictures are
// kept in the build tree's "pictures/newcomer" folder, and their pixels are
// read: the title is a picture, and every player's panel shows its gold and
// health numbers bright on the dark panel, inside the picture.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "sample_disc_setup.hpp"
#include "zef/base/png.hpp"
#include "zef/testkit/game_executable.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zef::testkit::read_text;
using zef::testkit::TempDir;

struct Window {
  std::uint32_t width, height;
  std::string text() const { return std::to_string(width) + "x" + std::to_string(height); }
};

constexpr Window kWindows[] = {{640, 448}, {1920, 1080}};

// The game on the data folder with these variables, its pictures of the
// listed displayed frames in `shots`; the last one taken, when any.
std::optional<fs::path> last_picture(const fs::path& dir, const fs::path& config,
                                     const std::map<std::string, std::string>& variables) {
  fs::create_directories(dir / "shots");
  fs::create_directories(dir / "user");
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name.starts_with("ZEF_") || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
        name == "SDL_VIDEODRIVER" || name == "XDG_DATA_HOME" || name == "APPDATA") {
      continue;
    }
    environment.push_back(entry);
  }
  std::map<std::string, std::string> all = {
      {"SDL_VIDEODRIVER", "dummy"},
      {"VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"},
      {"ZEF_NO_GAMEPADS", "1"},
      // The CPU driver's own leaks are not ours to report.
      {"ASAN_OPTIONS", "detect_leaks=0"},
      {"XDG_DATA_HOME", (dir / "user").string()},
      {"ZEF_SHOT_DIR", (dir / "shots").string()},
  };
  for (const auto& [name, value] : variables) all[name] = value;
  for (const auto& [name, value] : all) environment.push_back(name + "=" + value);
  const int pid = zef::testkit::start_process({ZEF_PLAY_EXE, config.string()}, environment, dir,
                                              dir / "out.txt", dir / "err.txt");
  if (pid <= 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(dir / "err.txt");
  std::optional<fs::path> last;
  for (const auto& entry : fs::directory_iterator(dir / "shots")) {
    if (!last || entry.path().filename() > last->filename()) last = entry.path();
  }
  return last;
}

// Where the picture shows the HUD's 512 x 384 units: the game's frame, of
// the default window's shape, centred in the window.
struct HudView {
  double x0, y0, width, height;
  explicit HudView(Window w) {
    height = std::min<double>(w.height, w.width * 896.0 / 1280.0);
    width = height * 1280.0 / 896.0;
    x0 = (w.width - width) / 2.0;
    y0 = (w.height - height) / 2.0;
  }
  int x(double hud_x) const { return static_cast<int>(std::lround(x0 + hud_x * width / 512.0)); }
  int y(double hud_y) const { return static_cast<int>(std::lround(y0 + hud_y * height / 384.0)); }
};

double luminance(const zef::Rgba8Image& image, int x, int y) {
  const std::uint8_t* p =
      &image.pixels[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4];
  return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// The pixels of the HUD box [x0, x1] x [y0, y1] brighter than `level`, and
// the box's median luminance.
struct BoxLight {
  int bright = 0;
  double median = 0;
};

BoxLight box_light(const zef::Rgba8Image& image, const HudView& view, double x0, double x1,
                   double y0, double y1, double level) {
  std::vector<double> all;
  BoxLight out;
  for (int y = view.y(y0); y < view.y(y1); ++y) {
    for (int x = view.x(x0); x < view.x(x1); ++x) {
      const double l = luminance(image, x, y);
      all.push_back(l);
      if (l > level) ++out.bright;
    }
  }
  if (!all.empty()) {
    std::ranges::nth_element(all, all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2));
    out.median = all[all.size() / 2];
  }
  return out;
}

class NewcomerPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const auto data = zef::install::integration::install_sample_data(*dir_ / "disc", *dir_ / "dest");
    ASSERT_TRUE(data) << data.error();
    config_ = *data / "config.json";
    out_ = fs::path(ZEF_NEWCOMER_PICTURES);
    fs::create_directories(out_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // The picture, kept as out_/<name>.png.
  static zef::Rgba8Image keep(const fs::path& shot, const std::string& name) {
    fs::copy_file(shot, out_ / (name + ".png"), fs::copy_options::overwrite_existing);
    auto image = zef::png::read_file(shot);
    EXPECT_TRUE(image.has_value()) << name;
    return image.value_or(zef::Rgba8Image{});
  }

  static inline TempDir* dir_ = nullptr;
  static inline fs::path config_;
  static inline fs::path out_;
};

TEST_F(NewcomerPictures, TheTitleScreenIsTheTitlePicture) {
  for (const Window& w : kWindows) {
    const fs::path run = *dir_ / ("title-" + w.text());
    const auto shot = last_picture(run, config_,
                                   {{"ZEF_WINDOW", w.text()},
                                    {"ZEF_NO_ATTRACT", "1"},
                                    {"ZEF_SHOT_FRAMES", "10"},
                                    {"ZEF_EXIT_AFTER", "200"}});
    ASSERT_TRUE(shot.has_value()) << w.text() << "\n" << read_text(run / "err.txt");
    const zef::Rgba8Image image = keep(*shot, "title-" + w.text());
    ASSERT_EQ(image.width, w.width);
    ASSERT_EQ(image.height, w.height);
    // The game's name in gold letters across the picture's top, over the sky.
    const HudView view(w);
    int gold = 0;
    for (int y = view.y(20); y < view.y(100); ++y) {
      for (int x = view.x(0); x < view.x(512); ++x) {
        const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * w.width + x) * 4];
        if (p[0] > 200 && p[1] > 140 && p[2] < 140) ++gold;
      }
    }
    EXPECT_GT(gold, static_cast<int>(view.width * view.height / 200)) << w.text();
    EXPECT_GT(box_light(image, view, 0, 512, 0, 40, -1).median, 8.0) << w.text() << ": the sky";
  }
}

// The character select's menu, which a network game's level opens on: a
// game of one machine shows it with no key pressed, its rows (NEW in the
// cursor's yellow, LOAD SLOT in white) bright on the dark floor; the
// script's crosses then take the player on into the tower, where the run
// ends.
TEST_F(NewcomerPictures, TheCharacterSelectMenuIsReadable) {
  for (const Window& w : kWindows) {
    const std::string name = "select-menu-" + w.text();
    const fs::path run = *dir_ / name;
    fs::create_directories(run);
    const fs::path script = run / "script.json";
    // The select takes a network step a frame: the crosses come after the
    // picture's frame.
    std::ofstream(script) << "[[70, 70, [13]], [90, 90, [13]], [110, 110, [13]], "
                             "[130, 130, [13]], [150, 150, [13]], [170, 170, [13]]]";
    const auto shot = last_picture(run, config_,
                                   {{"ZEF_WINDOW", w.text()},
                                    {"ZEF_NET_HOST", "0"},
                                    {"ZEF_NET_MACHINES", "1"},
                                    {"ZEF_NET_SCRIPT", script.string()},
                                    {"SDL_AUDIODRIVER", "dummy"},
                                    {"ZEF_SHOT_FRAMES", "60"},
                                    {"ZEF_EXIT_AFTER", "60"}});
    ASSERT_TRUE(shot.has_value()) << name << "\n" << read_text(run / "err.txt");
    const zef::Rgba8Image image = keep(*shot, name);
    ASSERT_EQ(image.width, w.width);
    ASSERT_EQ(image.height, w.height);
    // The rows' letters: the menu's column right of the middle.
    const HudView view(w);
    int yellow = 0;
    int white = 0;
    for (int y = view.y(195); y < view.y(235); ++y) {
      for (int x = view.x(300); x < view.x(430); ++x) {
        const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * w.width + x) * 4];
        if (p[0] > 200 && p[1] > 200 && p[2] < 120) ++yellow;
        if (std::min({p[0], p[1], p[2]}) > 200) ++white;
      }
    }
    const int least = static_cast<int>(view.height / 448.0 * view.height / 448.0 * 40);
    EXPECT_GE(yellow, least) << name << ": NEW under the cursor";
    EXPECT_GE(white, 2 * least) << name << ": LOAD SLOT";
    EXPECT_LT(box_light(image, view, 300, 430, 195, 235, -1).median, 110) << name;
  }
}

TEST_F(NewcomerPictures, EveryPanelShowsItsGoldAndHealthBrightInsideThePicture) {
  const auto box_lx = zef::testkit::GameExecutable::sample_fields().hud.box_lx;
  for (const Window& w : kWindows) {
    for (const std::string level : {"tower", "A1"}) {
      const std::string name = level + "-four-players-" + w.text();
      const fs::path run = *dir_ / name;
      std::map<std::string, std::string> variables = {{"ZEF_WINDOW", w.text()},
                                                      {"ZEF_TEST_AUTOSTART", "1"},
                                                      {"ZEF_TEST_PLAYERS", "4"},
                                                      {"ZEF_SHOT_FRAMES", "15,30"},
                                                      {"ZEF_EXIT_AFTER", "300"}};
      if (level != "tower") variables["ZEF_DEBUG_LEVEL"] = level;
      const auto shot = last_picture(run, config_, variables);
      ASSERT_TRUE(shot.has_value()) << name << "\n" << read_text(run / "err.txt");
      const zef::Rgba8Image image = keep(*shot, name);
      ASSERT_EQ(image.width, w.width);
      const HudView view(w);
      for (std::size_t p = 0; p < box_lx.size(); ++p) {
        const double lx = box_lx[p];
        // The whole panel, to its health number's right end, is inside.
        EXPECT_LE(view.x(lx + 120), static_cast<int>(w.width)) << name << " player " << p + 1;
        // The numbers' rows (a 20-unit font at 359): the gold's last digit
        // ends at 60, the health's at 116.
        for (const auto& [what, x0, x1] : {std::tuple{"gold", lx + 48, lx + 61},
                                           std::tuple{"health", lx + 84, lx + 117}}) {
          const BoxLight light = box_light(image, view, x0, x1, 359, 379, 150);
          const int least = std::max(4, static_cast<int>(view.height / 448.0 * 6));
          EXPECT_GE(light.bright, least) << name << " player " << p + 1 << " " << what;
          EXPECT_LT(light.median, 110) << name << " player " << p + 1 << " " << what
                                       << ": the panel behind the number is dark";
        }
      }
    }
  }
}

}  // namespace
