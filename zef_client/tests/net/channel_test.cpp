/*
 * Tests the channel through its two ends: when the receiver counts as disconnected, how queued
 * items and bytes are charged to each sender, and what wakes a sender that waits for room. Threads
 * appear just in the waiting test, where sleeps of 20 ms let the sender block first.
 */
#include "zef/client/net/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zef::client::net {
namespace {

using namespace std::chrono_literals;

TEST(NetChannel, ReceiverSeesEverySenderGoneOnlyAfterTheLastItem) {
  auto [first, receiver] = make_channel<int>();
  std::optional<Sender<int>> second = first.clone();
  ASSERT_TRUE(first.send(1));
  ASSERT_TRUE(second->send(2));
  { Sender<int> dropped = std::move(first); }
  EXPECT_FALSE(receiver.disconnected());  // one sender left, two items queued
  second.reset();
  EXPECT_FALSE(receiver.disconnected());  // items still queued
  EXPECT_EQ(receiver.recv(), 1);
  EXPECT_EQ(receiver.recv(), 2);
  EXPECT_TRUE(receiver.disconnected());
  EXPECT_EQ(receiver.recv(), std::nullopt);  // does not block
}

TEST(NetChannel, BacklogIsCountedPerSender) {
  auto [a, receiver] = make_channel<int>();
  Sender<int> b = a.clone();
  a.send(1, 100);
  a.send(2, 50);
  b.send(3, 7);
  EXPECT_EQ(a.backlog().items, 2U);
  EXPECT_EQ(a.backlog().bytes, 150U);
  EXPECT_EQ(b.backlog().bytes, 7U);
  EXPECT_EQ(receiver.backlog().bytes, 157U);
  // Takes a's first item, so its 100 bytes leave a's account: 150 becomes 50.
  receiver.try_recv();
  EXPECT_EQ(a.backlog().bytes, 50U);
  EXPECT_EQ(receiver.backlog().items, 2U);
}

TEST(NetChannel, WaitingSenderWakesWhenTheReceiverDrainsOrGoes) {
  auto [sender, receiver] = make_channel<int>();
  sender.send(1);
  sender.send(2);
  std::thread drain([&receiver] {
    std::this_thread::sleep_for(20ms);
    receiver.try_recv();
  });
  // The limits are inclusive: one of the two items remains, and that satisfies a limit of 1.
  EXPECT_TRUE(sender.wait_below(1, 1000));  // woken by the drain
  drain.join();

  std::thread drop([r = std::move(receiver)]() mutable {
    std::this_thread::sleep_for(20ms);
    Receiver<int> gone = std::move(r);
  });
  // One item is still queued, so a limit of 0 cannot be met.
  EXPECT_FALSE(sender.wait_below(0, 0));  // woken by the receiver going
  drop.join();
  EXPECT_FALSE(sender.send(3));
}

}  // namespace
}  // namespace zef::client::net
