/*
 * Exercises the two ProfileStore cards, NetCard and LocalCard, against real save stores in
 * temporary directories. NetCard keeps regions in a machine's ProfileCopies and also writes them
 * to a store if it was given one, while LocalCard works on the store directly. Card slots count
 * from 0 and store slots from 1, so card slot 2 is read back from disk as store slot 3.
 */
#include "zef/client/app/memory_card.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "zef/core/save/save.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

std::vector<std::uint8_t> region(std::uint8_t fill) {
  return std::vector<std::uint8_t>(core::save::kRegionSize, fill);
}

struct Store {
  // Declared before the store, so the store is destroyed first and the directory after it.
  testkit::TempDir dir{"zef-card"};
  core::SaveStore store = *core::SaveStore::open(dir.path());
};

TEST(memory_card, ASaveInANetworkGameReachesEveryMachineAndOnlyTheHostsDisk) {
  Store host_disk;
  Store guest_disk;
  ProfileCopies host_copies;
  ProfileCopies guest_copies;
  NetCard host(host_copies, &host_disk.store);
  NetCard guest(guest_copies, nullptr);
  // Every machine runs the same save on its own copies.
  EXPECT_TRUE(host.save(2, region(5)));
  EXPECT_TRUE(guest.save(2, region(5)));
  for (NetCard* card : {&host, &guest}) EXPECT_EQ(card->load(2), region(5));
  EXPECT_FALSE(host.load(1));

  const auto saved = core::save::load_slot(host_disk.store, 3);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->envelope.source, "network");
  EXPECT_TRUE(core::save::list_slots(guest_disk.store).empty());
}

TEST(memory_card, CardSlotsOutsideZeroToSevenAreRefused) {
  Store disk;
  ProfileCopies copies;
  NetCard net(copies, &disk.store);
  LocalCard local(disk.store);
  for (core::ProfileStore* card : std::initializer_list<core::ProfileStore*>{&net, &local}) {
    // 8 is the first number past the top slot and -1 the first below the bottom one.
    for (const std::int32_t slot : {8, -1}) {
      EXPECT_FALSE(card->save(slot, region(1))) << slot;
      EXPECT_FALSE(card->load(slot)) << slot;
    }
  }
  EXPECT_EQ(copies, ProfileCopies{});
  EXPECT_TRUE(core::save::list_slots(disk.store).empty());
}

TEST(memory_card, LocalSlotsAreTheStoresSlotsOneToEight) {
  Store disk;
  LocalCard card(disk.store);
  ASSERT_TRUE(card.save(0, region(3)));
  EXPECT_EQ(card.load(0), region(3));
  EXPECT_TRUE(core::save::load_slot(disk.store, 1));
  EXPECT_FALSE(card.load(1));

  // A region whose checksum does not match is listed as damaged, never as empty.
  for (const auto& entry : std::filesystem::directory_iterator(disk.dir.path())) {
    std::stringstream text;
    // The temporary input stream closes at the end of this statement, so the file is free to be
    // rewritten below.
    text << std::ifstream(entry.path()).rdbuf();
    // Zero the digest's hex digits in place.
    std::string broken = text.str();
    const std::size_t key = broken.find("\"region_sha256\"");
    ASSERT_NE(key, std::string::npos);
    const std::size_t open = broken.find('"', broken.find(':', key));
    const std::size_t close = broken.find('"', open + 1);
    ASSERT_NE(close, std::string::npos);
    // As many zeros as there were digits keep the JSON well formed, so that only the checksum
    // comparison can fail.
    broken.replace(open + 1, close - open - 1, std::string(close - open - 1, '0'));
    std::ofstream(entry.path(), std::ios::trunc) << broken;
  }
  EXPECT_FALSE(card.load(0));
  EXPECT_EQ(card.list()[0].name, "Damaged");
  // Card slot 1 was never written, so its entry has no name at all.
  EXPECT_FALSE(card.list()[1].name);
}

}  // namespace
}  // namespace zef::play
