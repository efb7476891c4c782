/*
 * Pins how menu events become sound cues, and how cues requested directly and cues from events are
 * gathered into one list. Gathering empties both source lists, and that must also happen when
 * nothing can be played, or they would grow every frame.
 */
#include "zef/client/present/front_end_sounds.hpp"

#include <gtest/gtest.h>

#include "zef/engine/ecs.hpp"

namespace zef::play {
namespace {

using client::menu::MenuEvent;

TEST(FrontEndCue, CueTable) {
  struct Case {
    MenuEvent event;
    SoundCue cue;
  };
  // Kind 7 picks from the pair passed in: even values take the first sound, odd ones the second.
  // Kinds 9 and 1 << 40 share the cue of kind 1; cutting the latter to 32 bits would wrongly give
  // kind 0.
  const Case cases[] = {
      {{0, 0}, {13, 127, 3}},          {{1, 0}, {14, 127, 3}},  {{2, 0}, {17, 127, 3}},
      {{3, 0}, {16, 127, 3}},          {{4, 0}, {10, 127, 48}}, {{5, 0}, {12, 224, 4}},
      {{6, 0}, {20, 127, 1}},          {{7, 0}, {91, 127, 1}},  {{7, 1}, {92, 127, 1}},
      {{7, 2}, {91, 127, 1}},          {{7, 3}, {92, 127, 1}},  {{9, 0}, {14, 127, 3}},
      {{1ULL << 40, 0}, {14, 127, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(front_end_cue(c.event, {91, 92}), c.cue) << c.event.kind << " " << c.event.value;
  }
}

TEST(TakeFrontEndSounds, DirectRequestsFirstThenEventsInOrder) {
  FrontEnd front;
  // A -1 from the pair is passed on as a cue, not filtered out.
  front.sound_pair = {-1, -1};
  front.cues = {{40, 100, 2}};
  front.menu.events = {{2, 0}, {0, 0}, {7, 1}};
  EXPECT_EQ(take_front_end_sounds(front),
            (std::vector<SoundCue>{{40, 100, 2}, {17, 127, 3}, {13, 127, 3}, {-1, 127, 1}}));
  EXPECT_TRUE(front.cues.empty());
  EXPECT_TRUE(front.menu.events.empty());
}

TEST(PlayFrontEndSounds, WithoutAudioTheListsAreStillEmptiedEveryFrame) {
  engine::World world;
  world.insert_resource(FrontEnd{});
  for (int frame = 0; frame < 2; ++frame) {
    world.resource_mut<FrontEnd>().cues.push_back({1, 2, 3});
    world.resource_mut<FrontEnd>().menu.events.push_back({4, 0});
    play_front_end_sounds(world);
    EXPECT_TRUE(world.resource<FrontEnd>().cues.empty());
    EXPECT_TRUE(world.resource<FrontEnd>().menu.events.empty());
  }
}

}  // namespace
}  // namespace zef::play
