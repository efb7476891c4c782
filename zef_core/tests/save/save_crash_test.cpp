// A writer process killed at random points of a slot write: afterwards the
// slot always loads, holding either the save it held before or the new one.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

#include "save_fixture.hpp"
#include "zef/core/save/save.hpp"

namespace zef::core {
namespace {

using save_test::Buffer;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kCounterAt = 100;

Buffer version(std::uint32_t k) {
  Buffer b = save_test::character("KILL");
  for (std::size_t i = 0; i < 4; ++i) b[kCounterAt + i] = static_cast<std::uint8_t>(k >> (8 * i));
  return b;
}

std::uint32_t version_of(const Buffer& region) {
  std::uint32_t k = 0;
  for (std::size_t i = 0; i < 4; ++i) k |= std::uint32_t{region[kCounterAt + i]} << (8 * i);
  return k;
}

// Starts a child that writes version k to slot 1 and ends.
pid_t start_writer(const SaveStore& store, std::uint32_t k) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const auto written = save::write_slot(store, 1, "", version(k));
    ::_exit(written ? 0 : 1);
  }
  return pid;
}

TEST(SaveCrash, KilledWriterLeavesTheOldOrTheNewSave) {
  save_test::StoreFolder f;
  ASSERT_TRUE(save::write_slot(f.store, 1, "new", version(0)));
  std::uint32_t current = 0;

  // How long an undisturbed writer takes, from fork to exit.
  Clock::duration longest{};
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    const pid_t pid = start_writer(f.store, ++current);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    longest = std::max(longest, Clock::now() - start);
  }
  const auto longest_us = std::chrono::duration_cast<std::chrono::microseconds>(longest).count();

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  long upper_us = longest_us + longest_us / 4;

  int kept_old = 0;
  int got_new = 0;
  // Three seconds of kills; up to ten while one outcome has not been seen.
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  const auto last_chance = Clock::now() + std::chrono::seconds(10);
  const auto go_on = [&] {
    const auto now = Clock::now();
    return now < deadline || ((kept_old == 0 || got_new == 0) && now < last_chance);
  };
  const std::uint32_t first = current + 1;
  for (std::uint32_t k = first; go_on() && k < first + 6000; ++k) {
    const long delay = std::uniform_int_distribution<long>(0, upper_us)(rng);
    const pid_t pid = start_writer(f.store, k);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    const auto loaded = save::load_slot(f.store, 1);
    ASSERT_TRUE(loaded) << "killed after " << delay << " us: " << loaded.error();
    const auto region = save::check_region(loaded->envelope);
    ASSERT_TRUE(region);
    const std::uint32_t got = version_of(*region);
    ASSERT_TRUE(got == current || got == k) << "killed after " << delay << " us: version " << got
                                            << " instead of " << current << " or " << k;
    (got == k ? got_new : kept_old) += 1;
    current = got;
    // The calibration runs may have been slower or faster than these writers
    // (a loaded machine): steer the delays toward the outcome not yet seen.
    if (got_new == 0) {
      upper_us += upper_us / 8 + 1;
    } else if (kept_old == 0) {
      upper_us -= upper_us / 8;
    }
  }
  // The delays must have landed both before and after the writes' last step.
  EXPECT_GT(kept_old, 0);
  EXPECT_GT(got_new, 0);
}

}  // namespace
}  // namespace zef::core
