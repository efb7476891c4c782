/*
 * Tests message queues that many readers share without taking messages from each other. The queue
 * holds the messages while each cursor remembers how far it has read, so reading moves the cursor
 * and leaves the queue alone. Calling update ages the contents, and a message is gone after its
 * second update whether or not anyone read it. The same queues are then used through system
 * parameters and through the world, where a type has to be added before it can be written.
 */
#include "zef/engine/messages.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zef/engine/ecs.hpp"

namespace zef::engine {
namespace {

// Advances the cursor past everything it returns, so calling this again without a new write gives
// an empty vector.
std::vector<int> read_all(MessageCursor<int>& cursor, const Messages<int>& messages) {
  auto range = cursor.read(messages);
  return std::vector<int>(range.begin(), range.end());
}

TEST(Messages, EachCursorReadsEveryMessageOnce) {
  Messages<int> messages;
  MessageCursor<int> early;
  MessageCursor<int> late;
  messages.write(1);
  messages.write(2);
  EXPECT_EQ(read_all(early, messages), (std::vector<int>{1, 2}));
  messages.update();
  messages.write(3);
  EXPECT_EQ(early.pending(messages), 1U);
  EXPECT_EQ(read_all(early, messages), std::vector<int>{3});
  EXPECT_EQ(read_all(early, messages), std::vector<int>{});
  // Only one update has passed since 1 and 2 were written, so a cursor that has never read still
  // gets them along with 3.
  EXPECT_EQ(read_all(late, messages), (std::vector<int>{1, 2, 3}));
}

TEST(Messages, AreKeptForTwoUpdates) {
  Messages<int> messages;
  MessageCursor<int> a;
  MessageCursor<int> b;
  MessageCursor<int> c;
  messages.write(1);
  messages.update();
  messages.write(2);
  EXPECT_EQ(read_all(a, messages), (std::vector<int>{1, 2}));  // one update old: kept
  messages.update();
  messages.write(3);
  EXPECT_EQ(read_all(b, messages), (std::vector<int>{2, 3}));  // two updates old: dropped
  messages.update();
  messages.update();
  EXPECT_EQ(read_all(c, messages), std::vector<int>{});
  // The total counts writes, so messages that have been dropped stay in it.
  EXPECT_EQ(messages.total_written(), 3U);

  messages.write(4);
  messages.clear();
  // This cursor last read up to 2. It never sees 3, which aged out, or 4, which was cleared, and
  // picks up at 5 without repeating anything.
  EXPECT_EQ(read_all(a, messages), std::vector<int>{});
  messages.write(5);
  EXPECT_EQ(read_all(a, messages), std::vector<int>{5});
}

struct Note {
  std::string text;
};

TEST(Messages, WritersAndReadersAsSystemParameters) {
  World world;
  world.add_message<Note>();
  // The Local counter belongs to this registered system and survives between runs, which is what
  // numbers the notes n0, n1 and so on.
  auto writer = systems::register_system(world, [](MessageWriter<Note> out, Local<int> n) {
    out.write(Note{"n" + std::to_string((*n)++)});
  });
  auto reader = systems::register_system(world, [](MessageReader<Note> in) {
    std::vector<std::string> out;
    for (const Note& note : in.read()) out.push_back(note.text);
    return out;
  });

  systems::run(world, writer);
  systems::run(world, writer);
  EXPECT_EQ(systems::run(world, reader), (std::vector<std::string>{"n0", "n1"}));
  world.update_messages();
  systems::run(world, writer);
  world.update_messages();
  world.update_messages();  // n2 is dropped before the reader gets to it
  systems::run(world, writer);
  // The reader's position also persists between runs, so n0 and n1 do not come back. The writer's
  // counter went on past the dropped n2.
  EXPECT_EQ(systems::run(world, reader), std::vector<std::string>{"n3"});
}

TEST(Messages, WritingWithoutAQueueWarnsAndDrops) {
  World world;
  std::vector<std::string> warnings;
  world.set_warning_sink([&](std::string_view w) { warnings.emplace_back(w); });
  // The write reports failure through its result as well as the warning, and the message is not
  // kept for a queue added later: only the 101 is read below.
  EXPECT_FALSE(world.write_message(AppExit::success()));
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_NE(warnings[0].find("AppExit dropped: no queue for it"), std::string::npos);

  world.add_message<AppExit>();
  EXPECT_TRUE(world.write_message(AppExit::error(101)));
  MessageCursor<AppExit> cursor;
  auto read = cursor.read(world.resource<Messages<AppExit>>());
  ASSERT_EQ(read.size(), 1U);
  EXPECT_EQ(read.begin()->exit_code(), 101);
}

TEST(AppExit, CarriesTheExitCode) {
  EXPECT_TRUE(AppExit::success().is_success());
  EXPECT_EQ(AppExit::success().exit_code(), 0);
  EXPECT_TRUE(AppExit::error().is_error());
  EXPECT_EQ(AppExit::error().exit_code(), 1);
  EXPECT_EQ(AppExit::error(101).exit_code(), 101);
  // Zero is the success code, so an error carrying it could not be told from success by the
  // process exit code.
  EXPECT_DEATH(AppExit::error(0), "AppExit::error needs a code other than 0");
}

}  // namespace
}  // namespace zef::engine
