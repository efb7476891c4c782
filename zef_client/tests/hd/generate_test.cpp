/*
 * Tests the parts around HD texture generation that need no network: the number of writers, the
 * limit setting, the search for missing PNGs, the write queue and the closing line. Decoded images
 * travel as WriteRequests through a bounded WriteChannel to writer_loop, which stores them and
 * puts a failure into an ErrorSlot. Closing the channel ends the loop once the queue is empty.
 */
#include "zef/client/hd/generate.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "zef/base/png.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client::hd::generate {
namespace {

TEST(HdGenerate, WriterCount) {
  // One thread is left for other work and the rest is held between 1 and 8: 3 gives 2, 1 still
  // gives 1, and 32 gives 8. An unknown count or 0 gives 2.
  const std::pair<std::optional<std::size_t>, std::size_t> cases[] = {
      {std::nullopt, 2}, {0, 2}, {1, 1}, {2, 1}, {3, 2}, {9, 8}, {32, 8}};
  for (const auto& [threads, writers] : cases) {
    EXPECT_EQ(writer_count(threads), writers) << threads.value_or(999);
  }
}

TEST(HdGenerate, LimitOnlyFromUnsignedDigits) {
  // The whole text has to be a number: one optional plus sign, then decimal digits that fit 64
  // bits. Spaces, a minus sign or a hex prefix give no limit, whereas "0" is a real limit of zero.
  const std::pair<std::optional<std::string_view>, std::optional<std::uint64_t>> cases[] = {
      {std::nullopt, std::nullopt},
      {"0", 0},
      {"+3", 3},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"-3", std::nullopt},
      {" 3", std::nullopt},
      {"3 ", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [value, limit] : cases) {
    EXPECT_EQ(hd_limit(value), limit) << value.value_or("(unset)");
  }
}

TEST(HdGenerate, PresentAndMissingKeys) {
  testkit::TempDir dir;
  dir.write_text("a.png", "x");
  // A leftover temporary file does not count as present, so "c" is still missing. Presence goes by
  // file name alone; "x" is no PNG.
  dir.write_text("c.png.tmp", "x");
  const std::set<std::string> keys = {"a", "b", "c"};
  EXPECT_EQ(missing_keys(keys, dir.path()), (std::set<std::string>{"b", "c"}));
  EXPECT_EQ(count_present(keys, dir.path()), 1U);
  EXPECT_TRUE(any_missing(keys, dir.path()));
  EXPECT_FALSE(any_missing({"a"}, dir.path()));
  EXPECT_FALSE(any_missing({}, dir.path()));
  // A folder that does not exist counts as empty, not as an error.
  EXPECT_EQ(missing_keys(keys, dir / "none"), keys);
  EXPECT_EQ(count_present(keys, dir / "none"), 0U);
}

WriteRequest one_texel(const std::filesystem::path& path) {
  return {path, 1, 1, {1, 2, 3, 4}};
}

TEST(HdGenerate, WritersKeepTheFirstFailureAndGoOn) {
  testkit::TempDir dir;
  std::filesystem::create_directories(dir / "taken.png" / "inside");  // rename onto it fails
  // Eight places take the four requests without blocking; nothing receives until writer_loop runs
  // below on this same thread.
  WriteChannel channel(8, 1);
  ASSERT_TRUE(channel.send(one_texel(dir / "first.png")));
  ASSERT_TRUE(channel.send(one_texel(dir / "taken.png")));
  ASSERT_TRUE(channel.send(one_texel(dir / "no" / "folder.png")));
  ASSERT_TRUE(channel.send(one_texel(dir / "last.png")));
  // Has to come before writer_loop, which would otherwise wait for more requests and not return.
  channel.close();
  ErrorSlot errors;
  writer_loop(channel, errors);

  const auto decoded = png::read_file(dir / "last.png");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_TRUE(std::filesystem::exists(dir / "first.png"));
  // Two requests fail, but the slot keeps the earlier one, taken.png; the request after both
  // failures was still written.
  ASSERT_TRUE(errors.text);
  EXPECT_TRUE(errors.text->starts_with((dir / "taken.png").string() + ": ")) << *errors.text;
  EXPECT_FALSE(std::filesystem::exists(dir / "taken.png.tmp"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.png"));
  // The writer has ended: the channel takes nothing more.
  EXPECT_FALSE(channel.send(one_texel(dir / "late.png")));
}

TEST(HdGenerate, TheChannelHoldsItsCapacityAndDrainsAfterClosing) {
  WriteChannel channel(2, 1);
  ASSERT_TRUE(channel.send(one_texel("a")));
  ASSERT_TRUE(channel.send(one_texel("b")));
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    EXPECT_TRUE(channel.send(one_texel("c")));
    sent = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sent);  // full: the third waits
  // Taking "a" frees one of the two places, which lets the waiting sender finish, so join comes
  // after it.
  EXPECT_EQ(channel.receive()->path, "a");
  sender.join();
  channel.close();
  EXPECT_EQ(channel.receive()->path, "b");
  EXPECT_EQ(channel.receive()->path, "c");
  // An empty result means closed and drained, which is how a receiver knows to stop.
  EXPECT_FALSE(channel.receive());
}

TEST(HdGenerate, DoneLine) {
  Manifest manifest;
  manifest.complete = true;
  manifest.generated = 7;
  manifest.kept = {{"k1", Keep::Sky}, {"k2", Keep::Particle}};
  manifest.textures = 12;
  // Printed with one decimal, so 3.04 becomes 3.0; the kept textures appear as their number.
  manifest.seconds = 3.04;
  manifest.adapter = "lavapipe (Vulkan, Mesa)";
  EXPECT_EQ(
      done_line("/hd/x", manifest),
      "done /hd/x complete true generated 7 kept 2 textures 12 3.0 s lavapipe (Vulkan, Mesa)");
}

}  // namespace
}  // namespace zef::client::hd::generate
