// Long network games: two and four game program processes on 127.0.0.1 in
// lockstep for ten minutes of play (36,000 steps at 60 a second), the
// players walking the campaign's way round and round: the tower's portal,
// the level map, A1 up to its team gate, the screens after it and the
// tower again. Every machine's state lines are the same to the end; each
// machine's resident set is printed per level and stays flat after the
// first round (every level loaded once). Only in trees configured with
// -DZEF_SOAK_TESTS=ON (label soak).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "playthrough_run.hpp"
#include "sample_disc_setup.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play::playthrough {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Pad buttons of the script.
constexpr std::uint64_t kLeft = 0;
constexpr std::uint64_t kUp = 2;
constexpr std::uint64_t kDown = 3;
constexpr std::uint64_t kTriangle = 12;
constexpr std::uint64_t kCross = 13;

constexpr std::uint64_t kPlaySteps = 36'000;

// The script's steps are network steps, which the screens between levels
// (the select, the map, the tally and the shop) take too. One round, from
// its start in the tower with the pads free: the walk left onto the
// portal's line and up into it; the level map; A1's stage start, whose
// camera holds the pads; the walk onto the gate's line and up into it; then
// the menu presses that take the tally and the shop on (down before a
// cross, the triangle after it), and the tower's welcome.
constexpr std::uint64_t kFirstRound = 500;
constexpr std::uint64_t kRound = 1500;

void write_json(const fs::path& path, const json& value) {
  std::ofstream(path) << value.dump();
}

json soak_script() {
  json script = json::array();
  const auto hold = [&](std::uint64_t first, std::uint64_t last, std::uint64_t button) {
    script.push_back({first, last, {button}});
  };
  // Cross every 20 steps takes each player through the select screen.
  for (std::uint64_t at = 10; at <= 130; at += 20) hold(at, at, kCross);
  for (std::uint64_t round = kFirstRound; round < 2 * kPlaySteps; round += kRound) {
    hold(round, round + 35, kLeft);
    hold(round + 45, round + 140, kUp);
    hold(round + 560, round + 600, kLeft);
    hold(round + 605, round + 810, kUp);
    for (std::uint64_t at = round + 850; at < round + 1150; at += 20) {
      hold(at - 5, at - 5, kDown);
      hold(at, at, kCross);
      hold(at + 10, at + 10, kTriangle);
    }
  }
  return script;
}

// The resident set of a running process in MiB; none once it has gone.
std::optional<double> resident_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return std::nullopt;
}

// The level a UI line shows in play ("... |  world W level L ..."), as
// "world W level L"; empty on every other screen.
std::string level_of(const std::string& ui) {
  const auto at = ui.find("|  world ");
  if (!ui.starts_with("playing ") || at == std::string::npos) return {};
  const std::string rest = ui.substr(at + 3);
  const auto end = rest.find(" level ");
  if (end == std::string::npos) return {};
  const auto number_end = rest.find_first_not_of("0123456789", end + 7);
  return rest.substr(0, number_end);
}

// One visit of a level: which, and the largest resident set seen in it.
struct Visit {
  std::string level;
  double peak_mib = 0;
};

// The last UI line of a run folder.
std::string last_ui_line(const fs::path& dir) {
  std::ifstream in(dir / "ui.txt");
  std::string last;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) last = line.substr(line.find(' ') + 1);
  }
  return last;
}

class NetSoak : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testkit::TempDir();
    auto data = install::integration::install_sample_data(*dir_ / "disc", *dir_ / "dest");
    ASSERT_TRUE(data) << data.error();
    config_ = *data / "config.json";
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static void soak(std::size_t machines) {
    const fs::path dir = *dir_ / ("machines-" + std::to_string(machines));
    fs::create_directories(dir);
    write_json(dir / "script.json", soak_script());
    const auto machine_env = [&](const fs::path& d, std::uint64_t steps) {
      fs::create_directories(d);
      return Env{{"ZEF_NET_MACHINES", std::to_string(machines)},
                 {"ZEF_WINDOW", "64x48"},
                 {"ZEF_NET_SCRIPT", (dir / "script.json").string()},
                 {"ZEF_EXIT_AFTER", std::to_string(steps)}};
    };
    // The host runs on past the others' end, so that every step they take
    // is served.
    std::string error;
    const auto runs = start_network_game(
        dir, config_, machines,
        [&](const fs::path& d, bool host) {
          return machine_env(d, host ? kPlaySteps + 200 : kPlaySteps);
        },
        error);
    ASSERT_FALSE(runs.empty()) << error;

    // Each machine's levels in the order played, with their peak resident
    // sets, sampled each second until every machine has ended.
    std::vector<std::vector<Visit>> visits(machines);
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
      bool running = false;
      for (std::size_t m = 0; m < machines; ++m) {
        const auto mib = runs[m]->pid() > 0 ? resident_mib(runs[m]->pid()) : std::nullopt;
        if (!mib) continue;
        running = true;
        const std::string level = level_of(last_ui_line(runs[m]->dir()));
        if (level.empty()) continue;
        if (visits[m].empty() || visits[m].back().level != level) {
          if (!visits[m].empty()) {
            std::printf("machine %zu visit %zu %s rss_mb=%.1f\n", m + 1, visits[m].size() - 1,
                        visits[m].back().level.c_str(), visits[m].back().peak_mib);
          }
          visits[m].push_back({level, 0});
        }
        visits[m].back().peak_mib = std::max(visits[m].back().peak_mib, *mib);
      }
      if (!running || std::chrono::steady_clock::now() - started > 40min) break;
      std::this_thread::sleep_for(1s);
    }
    for (std::size_t m = 0; m < machines; ++m) {
      if (visits[m].empty()) continue;
      std::printf("machine %zu visit %zu %s rss_mb=%.1f\n", m + 1, visits[m].size() - 1,
                  visits[m].back().level.c_str(), visits[m].back().peak_mib);
    }
    std::fflush(stdout);
    for (std::size_t m = 0; m < machines; ++m) {
      EXPECT_EQ(runs[m]->wait(60s, 60s, [](const Trace&) { return false; }), 0)
          << "machine " << m + 1 << "\n"
          << runs[m]->trace().err;
    }

    // Each machine's state lines up to its end are the host's.
    const std::vector<std::string> host = runs[0]->trace().fingerprints;
    for (std::size_t m = 1; m < machines; ++m) {
      const std::vector<std::string> other = runs[m]->trace().fingerprints;
      ASSERT_GE(other.size() + 1, kPlaySteps) << "machine " << m + 1;
      ASSERT_GE(host.size(), other.size() + 200) << "machine " << m + 1;
      for (std::size_t k = 0; k < other.size(); ++k) {
        ASSERT_EQ(other[k], host[k]) << "machine " << m + 1 << " differs from the host at step " << k;
      }
    }
    for (std::size_t m = 0; m < machines; ++m) {
      const std::vector<Visit>& seen = visits[m];
      // The select's tower, then rounds of the tower and A1.
      ASSERT_GE(seen.size(), 9U) << "machine " << m + 1 << " changed level too seldom";
      // The first round loads every level once and fills the caches.
      double first = 0;
      for (std::size_t v = 0; v < 3; ++v) first = std::max(first, seen[v].peak_mib);
      std::size_t highest = 3;
      for (std::size_t v = 3; v < seen.size(); ++v) {
        if (seen[v].peak_mib > seen[highest].peak_mib) highest = v;
      }
      const double per_visit =
          (seen.back().peak_mib - seen[2].peak_mib) / static_cast<double>(seen.size() - 3);
      EXPECT_LE(seen[highest].peak_mib, first + 24.0)
          << "machine " << m + 1 << " at visit " << highest << " " << seen[highest].level << " ("
          << per_visit << " MiB more each visit after the first round)";
    }
  }

  static inline testkit::TempDir* dir_ = nullptr;
  static inline fs::path config_;
};

TEST_F(NetSoak, TwoMachinesForTenMinutes) {
  soak(2);
}

TEST_F(NetSoak, FourMachinesForTenMinutes) {
  soak(4);
}

}  // namespace
}  // namespace zef::play::playthrough
