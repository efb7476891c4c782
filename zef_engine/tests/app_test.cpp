/*
 * Drives App through whole frames and checks what its systems and plug-ins leave behind. The stage
 * and plug-in cases work through a shared Log resource: systems from logs() and the Recorder
 * plug-ins append to it, and take_log() empties it, so a comparison covers just what happened
 * since the previous one. The loop tests plan exit messages with ExitPlan and exit_when_planned,
 * then compare the returned AppExit and the frame count. Log must be inserted before a Recorder is
 * added, because build writes to it at once.
 */
#include "zef/engine/app.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zef::engine {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

struct Log {
  std::vector<std::string> entries;
};
struct Greeting {
  std::string text;
};
struct Ping {};

SystemConfig logs(std::string name) {
  return system([name](ResMut<Log> log) { log->entries.push_back(name); }, name);
}

Names take_log(App& app) {
  return std::exchange(app.world().resource_mut<Log>().entries, {});
}

TEST(App, StagesRunInOrderWithStartupOnceAndFixedStepsFromTheClock) {
  App app;
  app.insert_resource(Log{}).insert_resource(FixedClock(10ms));
  // Added in reverse: the stage decides when a system runs.
  for (Stage stage : {Stage::kLast, Stage::kPostUpdate, Stage::kUpdate, Stage::kFixedUpdate,
                      Stage::kPreUpdate, Stage::kFirst, Stage::kStartup}) {
    app.add_systems(stage, logs(std::string(stage_name(stage))));
  }

  // 5 ms is less than the 10 ms step, so FixedUpdate is missing from the first frame. Startup is
  // missing from the second.
  EXPECT_EQ(app.update(5ms), std::nullopt);
  EXPECT_EQ(take_log(app),
            (Names{"Startup", "First", "PreUpdate", "Update", "PostUpdate", "Last"}));
  app.update(20ms);  // 25 ms accumulated: two steps
  EXPECT_EQ(take_log(app), (Names{"First", "PreUpdate", "FixedUpdate", "FixedUpdate", "Update",
                                  "PostUpdate", "Last"}));
  EXPECT_EQ(app.frame_count(), 2U);
}

class Recorder : public Plugin {
 public:
  explicit Recorder(std::string name) : name_(std::move(name)) {}
  void build(App& app) override {
    app.world().resource_mut<Log>().entries.push_back("build " + name_);
  }
  void finish(App& app) override {
    app.world().resource_mut<Log>().entries.push_back("finish " + name_);
  }

 private:
  std::string name_;
};

class First : public Recorder {
 public:
  First() : Recorder("first") {}
};

// Reads a resource inserted before it and adds a plug-in of its own.
class Second : public Recorder {
 public:
  Second() : Recorder("second") {}
  void build(App& app) override {
    // The base logs first, so the entry for this plug-in precedes that of First, which add_plugin
    // builds before returning.
    Recorder::build(app);
    app.world().resource_mut<Log>().entries.push_back(app.world().resource<Greeting>().text);
    app.add_plugin(First{});
    app.init_resource<Greeting>();  // present already: stays as inserted
  }
};

class Configured : public Recorder {
 public:
  explicit Configured(std::string name = "default") : Recorder(std::move(name)) {}
};

TEST(App, PluginsBuildWhenAddedAndFinishInOrderBeforeTheFirstFrame) {
  App app;
  app.insert_resource(Log{}).insert_resource(Greeting{"hello"});
  app.add_plugin(Second{});
  // Replacing the greeting after the build shows that build read it when the plug-in was added:
  // the log holds "hello" while the resource ends as "after".
  app.insert_resource(Greeting{"after"});
  EXPECT_EQ(take_log(app), (Names{"build second", "hello", "build first"}));
  EXPECT_TRUE(app.has_plugin<First>());

  app.update(0ms);
  EXPECT_EQ(take_log(app), (Names{"finish second", "finish first"}));
  app.update(0ms);
  EXPECT_EQ(take_log(app), Names{});
  EXPECT_EQ(app.world().resource<Greeting>().text, "after");
}

TEST(App, PluginGroupsAddTheirEnabledPluginsAsConfigured) {
  App app;
  app.insert_resource(Log{});
  PluginGroup group;
  group.add(First{}).add(Configured{});
  // set replaces the Configured already in the group, so it is built once, under the new name.
  group.set(Configured("configured")).disable<First>();
  EXPECT_FALSE(group.enabled<First>());
  app.add_plugins(std::move(group));
  EXPECT_EQ(take_log(app), Names{"build configured"});
  EXPECT_FALSE(app.has_plugin<First>());
}

TEST(AppDeathTest, APluginTwiceOrAfterFinishingIsAFault) {
  App app;
  app.insert_resource(Log{});
  app.add_plugin(First{});
  // The statement runs in a child process, so its fault leaves this app usable for the checks that
  // follow. The .* allows for whatever qualifies the type name.
  EXPECT_DEATH(app.add_plugin(First{}), "plug-in .*First was already added");
  app.finish();
  EXPECT_DEATH(app.add_plugin(Configured{}),
               "plug-in .*Configured added after the plug-ins were finished");
  PluginGroup group;
  EXPECT_DEATH(group.disable<First>(), "plug-in group: no .*First to disable");
}

// Writes the exits planned for the frame it runs in (1-based).
struct ExitPlan {
  int frame = 0;
  std::vector<AppExit> exits;
};

void exit_when_planned(Local<int> frame, Res<ExitPlan> plan, MessageWriter<AppExit> writer) {
  // The count is incremented before the comparison, so the first run counts as frame 1. Testing
  // for equality writes the exits in one frame only.
  if (++*frame != plan->frame) return;
  for (AppExit exit : plan->exits) writer.write(exit);
}

TEST(App, TheLoopEndsAfterTheFrameOfAnExitMessage) {
  struct Case {
    ExitPlan plan;
    std::optional<AppExit> expected;
  };
  const Case cases[] = {
      {{3, {AppExit::error(7)}}, AppExit::error(7)},
      {{1, {AppExit::success()}}, AppExit::success()},
      // An error is not hidden by a success written in the same frame.
      {{2, {AppExit::success(), AppExit::error(3), AppExit::error(4)}}, AppExit::error(3)},
      {{9, {AppExit::error(5)}}, std::nullopt},  // beyond the frames given
  };
  for (const Case& c : cases) {
    App app;
    app.insert_resource(c.plan).insert_resource(Log{});
    app.add_systems(Stage::kUpdate, exit_when_planned);
    app.add_systems(Stage::kLast, logs("last"));
    // Five frames are the limit. A plan for frame 3 stops after 3 frames; the plan for 9 is not
    // reached, so min(9, 5) gives 5 and no exit is returned.
    EXPECT_EQ(run_headless(app, 5, 16ms), c.expected) << c.plan.frame;
    // The exit frame runs to its end, and no frame after it.
    EXPECT_EQ(app.frame_count(), static_cast<std::uint64_t>(std::min(c.plan.frame, 5)));
    EXPECT_EQ(take_log(app).size(), app.frame_count());
  }
}

TEST(App, RunHandsTheAppToItsRunner) {
  App app;
  app.insert_resource(ExitPlan{4, {AppExit::error(9)}});
  app.add_systems(Stage::kUpdate, exit_when_planned);
  // The last argument is the exit handed back when the frame limit is reached. Here frame 4 ends
  // the loop with 9 well before 100; the idle app below gets its 2 after 3 frames.
  app.set_runner(headless_runner(16ms, 100, AppExit::error(1)));
  EXPECT_EQ(app.run(), AppExit::error(9));
  EXPECT_EQ(app.frame_count(), 4U);

  App idle;
  idle.set_runner(headless_runner(16ms, 3, AppExit::error(2)));
  EXPECT_EQ(idle.run().exit_code(), 2);
  EXPECT_EQ(idle.frame_count(), 3U);

  App real_time;  // the default runner
  real_time.insert_resource(ExitPlan{2, {AppExit::success()}});
  real_time.add_systems(Stage::kLast, exit_when_planned);
  EXPECT_EQ(real_time.run(), AppExit::success());
}

// The fixed-step runner gives every frame one fixed step, at the clock's
// rate of that frame, however slow the frames are.
TEST(App, TheFixedStepRunnerRunsOneStepAFrame) {
  struct Steps {
    std::vector<std::uint64_t> per_frame;
    std::uint64_t in_frame = 0;
  };
  App app;
  app.insert_resource(FixedClock::from_hz(30)).insert_resource(Steps{});
  app.add_systems(Stage::kFixedUpdate, [](ResMut<Steps> steps) { ++steps->in_frame; });
  app.add_systems(Stage::kLast, [](ResMut<Steps> steps, ResMut<FixedClock> clock,
                                   MessageWriter<AppExit> exit) {
    // Taking the count and resetting it in Last, after FixedUpdate has run, keeps one frame's
    // steps apart from the next.
    steps->per_frame.push_back(std::exchange(steps->in_frame, 0));
    // A slow frame, then a rate change half way.
    std::this_thread::sleep_for(40ms);
    // The rate changes at the end of frame 3, so frames 1 to 3 advance by 1/30 s and frames 4 to 6
    // by 1/60 s, about 150 ms in all, although the sleeps alone take 240 ms.
    if (steps->per_frame.size() == 3) clock->set_hz(60);
    if (steps->per_frame.size() == 6) exit.write(AppExit::success());
  });
  app.set_runner(fixed_step_runner());
  EXPECT_EQ(app.run(), AppExit::success());
  EXPECT_EQ(app.world().resource<Steps>().per_frame, (std::vector<std::uint64_t>(6, 1)));
  EXPECT_EQ(app.world().resource<FixedClock>().elapsed(),
            3 * FixedClock::from_hz(30).step() + 3 * FixedClock::from_hz(60).step());
}

TEST(App, MessagesAreAgedOncePerFrame) {
  App app;
  app.add_message<Ping>();
  std::vector<std::size_t> read;
  // First runs before Update, so frame 1 finds nothing to read.
  app.add_systems(Stage::kFirst,
                  [&read](MessageReader<Ping> reader) { read.push_back(reader.read().size()); });
  app.add_systems(Stage::kUpdate, [](MessageWriter<Ping> writer) { writer.write(Ping{}); });
  run_headless(app, 4, 16ms);
  // Written in Update, read in the next frame's First.
  EXPECT_EQ(read, (std::vector<std::size_t>{0, 1, 1, 1}));
  // Only the last two frames' messages are kept.
  EXPECT_EQ(app.world().resource<Messages<Ping>>().size(), 2U);
}

}  // namespace
}  // namespace zef::engine
