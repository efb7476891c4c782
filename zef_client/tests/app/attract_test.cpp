/*
 * Drives the attract sequence, the movie quad, the in-game movies and the front-end backdrop on a
 * bare engine world, one call at a time. A Scene holds the resources they need, a recorder in
 * place of the audio output, the flags carried from frame to frame and a movie opener that fails.
 * A test sets the current step, runs frames of a chosen length, then reads back the step, the
 * audio calls, the trace lines and the quad's visibility. One case makes a short movie with ffmpeg
 * and plays it through the decoder thread.
 */
#include "zef/client/app/attract.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "zef/client/app/cameras.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/present/markers.hpp"
#include "zef/client/render/blit_material.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/audio_files.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/pss_muxer.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

namespace page = client::menu::page;
using client::movie::Movie;
using client::movie::Picture;

#ifdef ZEF_FFMPEG
constexpr const char* kFfmpeg = ZEF_FFMPEG;
#else
// A null path makes the test that needs ffmpeg skip itself, so a build without the tool can still
// run the others.
constexpr const char* kFfmpeg = nullptr;
#endif

// An audio output that writes down its calls.
struct RecordingAudio {
  std::vector<std::string> calls;
  // The callbacks capture this, so a RecordingAudio has to stay where it was built: a copy's
  // callbacks would still write to the calls of the first object.
  MovieAudio audio{
      [this](std::string_view name, std::uint8_t loop, std::int32_t volume) {
        // to_string promotes the 8-bit loop value to int, so it is written as a digit and not as a
        // character. The order is name, loop, volume, as in "stream CASTLE2B 1 100".
        calls.push_back("stream " + std::string(name) + " " + std::to_string(loop) + " " +
                        std::to_string(volume));
      },
      [this] { calls.emplace_back("stop"); },
      [this](client::movie::Sound sound, std::int32_t volume) {
        // Records the rate and the volume but not the samples, as in "pcm 44100 77".
        calls.push_back("pcm " + std::to_string(sound.rate) + " " + std::to_string(volume));
      }};
};

// A world with the resources for one front end, plus what must live on between frames. Above all
// flags has to persist: it remembers that the credits music is on, so a fresh one for each frame
// would start the music again.
struct Scene {
  engine::World world;
  RecordingAudio audio;
  AttractFlags flags;
  std::vector<std::string> trace;
  AttractCalls calls;

  Scene() {
    world.insert_resource(FrontEnd{});
    world.insert_resource(InLevel{});
    world.insert_resource(MenuFlags{});
    world.insert_resource(engine::ImageStore{});
    world.insert_resource(engine::MeshStore{});
    world.insert_resource(engine::AssetStore<client::render::BlitMaterial>{});
    // By default no movie opens. The error carries the path, so a notice that quotes it proves
    // which file was asked for. A test that wants real decoding replaces calls.
    calls.open_movie = [](const std::filesystem::path& path) -> std::expected<Movie, std::string> {
      return std::unexpected("cannot read " + path.string());
    };
  }
  FrontEnd& front() { return world.resource_mut<FrontEnd>(); }
  void step(attract_step::Picture p) { front().attract_step = AttractStep{p, nullptr, false}; }
  // Runs one frame of the given length. Debug lines are gathered only from traced frames, so a
  // test that traces a single frame can expect a single line.
  void frame(float seconds, bool traced = false) {
    AttractFrame f{seconds, &audio.audio, nullptr};
    if (traced) f.trace = [this](std::string_view t) { trace.emplace_back(t); };
    run_attract(world, flags, f, calls);
  }
  // The position of the current step's type in its variant, or 99 when there is no step. The tests
  // use 0 for Boot, 1 for Picture, 2 for MovieStep and 5 for FlybyStep, so reordering the
  // variant's types breaks these numbers.
  std::size_t kind() { return front().attract_step ? front().attract_step->kind.index() : 99; }
  // One entry for each movie quad in the world. The length matters as much as the values: an empty
  // list means no quad was spawned, and more than one would mean that a quad was not reused.
  std::vector<engine::Visibility> quads() {
    std::vector<engine::Visibility> out;
    for (auto [v] : world.query<const engine::Visibility&, engine::With<MovieQuad>>()) {
      out.push_back(v);
    }
    return out;
  }
};

TEST(AttractSequence, ThirtyHertzTicksCarryTheirFraction) {
  Scene w;
  w.step(attract_step::Picture{.countdown = 60});
  // At 30 ticks a second, 0.05 s is 1.5 ticks: one runs, taking 60 to 58, and half a tick is
  // carried. The next 0.05 s makes 2.0, so two run and 58 becomes 54; without the carry it would
  // be 56. The 0.01 s frame adds only 0.3 of a tick, and the empty frame nothing. The blink value
  // rises by the same two units per tick.
  const struct {
    float seconds;
    std::int32_t countdown;  // two units per tick
    float blink;
  } frames[] = {{0.05f, 58, 2.0f}, {0.05f, 54, 6.0f}, {0.01f, 54, 6.0f}, {0.0f, 54, 6.0f}};
  for (const auto& f : frames) {
    w.frame(f.seconds);
    ASSERT_EQ(w.kind(), 1U);
    EXPECT_EQ(std::get<attract_step::Picture>(w.front().attract_step->kind).countdown, f.countdown);
    EXPECT_EQ(w.front().attract_blink, f.blink);
  }
  // The group shot ends once its 60 units are spent.
  w.frame(1.0f);
  // A full second is 30 ticks, more than the 27 needed for the 54 units left. Only the end of the
  // picture step is checked, not which step comes next.
  EXPECT_NE(w.kind(), 1U);
}

TEST(AttractSequence, IdleTitleLastsAboutThirtySecondsOnThePressStartScreen) {
  for (const bool on_press_start : {true, false}) {
    Scene w;
    w.front().attract_step = AttractStep{attract_step::FlybyStep{}, nullptr, false};
    // The first case relies on a default FrontEnd standing on the press-start screen; only the
    // second one moves it elsewhere.
    if (!on_press_start) w.front().menu.screen = client::menu::Screen{page::Title{}};
    int frames = 0;
    // 3000 frames are 50 seconds, well past the expected end, and they also bound the loop for the
    // case in which the step never ends.
    while (w.kind() == 5U && frames < 3000) {
      w.frame(1.0f / 60.0f);
      ++frames;
    }
    if (on_press_start) {
      // Thirty seconds at 60 frames a second are 1800 frames. The margin leaves room for whole
      // ticks and for rounding in the carried fraction.
      EXPECT_GE(frames, 1795);
      EXPECT_LE(frames, 1810);
    } else {
      EXPECT_EQ(frames, 3000);
      // Away from press-start the idle count still climbs, but it stops at its limit and the step
      // stays.
      EXPECT_EQ(w.front().attract_idle, kAttractIdleFrames);
    }
  }
}

TEST(AttractSequence, CreditsMusicStartsOnceAndStopsOnce) {
  Scene w;
  w.front().attract_step = AttractStep{attract_step::CreditsStep{}, nullptr, false};
  w.front().credits.lines[0] = {"A", "B"};
  // Three frames give one stream call, because the flag set by the first keeps the other two from
  // starting the music again.
  for (int k = 0; k < 3; ++k) w.frame(0.01f);
  EXPECT_EQ(w.audio.calls, (std::vector<std::string>{"stream CASTLE2B 1 100"}));
  w.front().attract_step = AttractStep{attract_step::Boot{}, nullptr, false};
  // The first frame outside the credits stops the music and the second must stay silent, so the
  // list ends with a single "stop".
  w.frame(0.01f);
  w.frame(0.01f);
  EXPECT_EQ(w.audio.calls, (std::vector<std::string>{"stream CASTLE2B 1 100", "stop"}));

  // Without an audio output nothing is called and nothing breaks.
  Scene quiet;
  quiet.front().attract_step = AttractStep{attract_step::CreditsStep{}, nullptr, false};
  run_attract(quiet.world, quiet.flags, AttractFrame{0.01f, nullptr, nullptr}, quiet.calls);
  // The flag is set even though there is no output, so it tells that the credits have asked for
  // their music, not that a sound is playing.
  EXPECT_TRUE(quiet.flags.credits_music);
}

TEST(AttractSequence, AMovieThatCannotStartLeavesItsNoticeAndMovesOnInTheSameFrame) {
  // A movie the disc does not hold is skipped without a notice.
  const struct {
    const char* name;
    bool listed;
    const char* notice;
  } cases[] = {
      {"GONE.PSS", false, ""},
      {"BAD.PSS", true, "movie MPEG2/BAD.PSS: cannot read /disc/bad.pss"},
  };
  for (const auto& c : cases) {
    Scene w;
    // The step names only the file, while the table's key has the folder in front: "BAD.PSS" is
    // looked up as "MPEG2/BAD.PSS".
    if (c.listed) w.front().config.movie_files["MPEG2/BAD.PSS"] = "/disc/bad.pss";
    w.front().attract_step = AttractStep{attract_step::MovieStep{c.name}, nullptr, false};
    w.frame(0.02f, true);
    EXPECT_EQ(w.front().menu.notice, c.notice) << c.name;
    // One frame has run, so the step must already have moved on; a title that cannot play does not
    // cost a frame of its own.
    EXPECT_NE(w.kind(), 2U) << c.name;
    EXPECT_TRUE(w.quads().empty()) << c.name;
    ASSERT_EQ(w.trace.size(), 1U) << c.name;
    // The line still names the movie step the frame began with, although the step has changed by
    // now. "none" and "blits 0" show that nothing was opened or drawn.
    EXPECT_EQ(w.trace[0],
              std::string("ATTRACT movie ") + c.name + " none blits 0 first None next true");
  }
}

TEST(AttractSequence, DebugLinesNameTheStepItsItemsAndTheEnd) {
  Scene w;
  // The 0.05 s frame runs one tick, which takes two units, so a countdown of 2 is spent at once.
  // This single frame is therefore also the last: it still draws its 4 items and ends with "next
  // true".
  w.step(attract_step::Picture{.countdown = 2});
  w.frame(0.05f, true);
  ASSERT_EQ(w.trace.size(), 1U);
  EXPECT_TRUE(w.trace[0].starts_with("ATTRACT group 0 blits 4 first HudItem { mask: None, "))
      << w.trace[0];
  EXPECT_TRUE(w.trace[0].ends_with(" next true")) << w.trace[0];

  Scene card;
  card.front().attract_step = AttractStep{attract_step::Boot{}, nullptr, false};
  // Bounded to 40 frames, four seconds, so that a card which never ends fails the check below
  // instead of hanging the test.
  for (int k = 0; k < 40 && card.kind() == 0U; ++k) card.frame(0.1f, true);
  EXPECT_NE(card.kind(), 0U);
  EXPECT_EQ(card.front().attract.boot_shown, 2);
  // The loop stops right after the frame that leaves the boot step, so the last line belongs to
  // that frame.
  EXPECT_TRUE(card.trace.back().starts_with("ATTRACT card blits 4 first ")) << card.trace.back();
  EXPECT_TRUE(card.trace.back().ends_with(" next true"));
}

TEST(MoviePicture, TheFirstPictureSpawnsTheQuadAndLaterOnesOnlyReplaceThePixels) {
  Scene w;
  std::vector<std::string> trace;
  const auto tracer = [&](std::string_view t) { trace.emplace_back(t); };
  // Two pixels whose reds are red and red + 2, so the mean is red + 1: reds of 10 and 12 are
  // traced as 11. The mean differs from both pixels, which shows that all of the picture is read.
  const auto picture = [](std::uint8_t red) {
    Picture p{2, 1, {red, 1, 2, 255, static_cast<std::uint8_t>(red + 2), 1, 2, 255}};
    return p;
  };
  show_movie_picture(w.world, picture(10), tracer);
  show_movie_picture(w.world, picture(20), tracer);
  // Two pictures and still one quad: the second call has to reuse the entity from the first.
  EXPECT_EQ(w.quads(), (std::vector<engine::Visibility>{engine::Visibility::kVisible}));
  EXPECT_EQ(trace,
            (std::vector<std::string>{"MOVIE frame mean red 11", "MOVIE frame mean red 21"}));
  const auto handle = w.world.resource<MovieState>().picture;
  ASSERT_TRUE(handle);
  const engine::ImageAsset* image = w.world.resource<engine::ImageStore>().get(*handle);
  ASSERT_NE(image, nullptr);
  // The pixels of the second picture. The colours are kept as they came, but each alpha of 255 is
  // stored as 128.
  EXPECT_EQ(*image->data, (std::vector<std::uint8_t>{20, 1, 2, 128, 22, 1, 2, 128}));
  for (auto [t, material] :
       w.world.query<const engine::Transform&,
                     const engine::MeshMaterial2d<client::render::BlitMaterial>&>()) {
    EXPECT_EQ(t.translation, engine::Vec3(0.0f, 0.0f, 50.0f));
    // The size on screen does not follow the picture: even this 2 x 1 image is scaled to 512 by
    // 384.
    EXPECT_EQ(t.scale, engine::Vec3(512.0f, 384.0f, 1.0f));
    const auto* blit =
        w.world.resource<engine::AssetStore<client::render::BlitMaterial>>().get(material.material);
    ASSERT_NE(blit, nullptr);
    // The material holds the same handle as MovieState, so new pixels under that handle reach the
    // quad without touching the material.
    EXPECT_EQ(blit->base_texture, handle);
  }

  // Before any picture the image is 640 x 480 of (0, 0, 0, 128).
  Scene blank;
  show_movie_picture(blank.world, std::nullopt, nullptr);
  const auto* empty =
      blank.world.resource<engine::ImageStore>().get(*blank.world.resource<MovieState>().picture);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->width, 640U);
  EXPECT_EQ(empty->data->size(), 640U * 480U * 4U);
  EXPECT_EQ((*empty->data)[3], 128);
  EXPECT_EQ((*empty->data)[0], 0);
}

TEST(MoviePicture, AMuxedMovieShowsOnTheQuadAndItsEndHidesIt) {
  if (kFfmpeg == nullptr) GTEST_SKIP() << "no ffmpeg";
  const testkit::TempDir dir{"zef-attract"};
  const auto m2v = dir / "v.m2v";
  // Writes three frames as a bare MPEG-2 video stream. Without that file there is nothing to mux,
  // so a non-zero exit code ends the test here.
  ASSERT_EQ(testkit::run_process({kFfmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                  "-f", "lavfi", "-i", "testsrc=size=640x480:rate=30", "-frames:v",
                                  "3", "-c:v", "mpeg2video", "-f", "mpeg2video", m2v.string()}),
            0);
  // A tiny stereo body: 64 bytes make two rounds of 16 bytes for each channel. Its rate is what
  // the audio check looks for later.
  const std::vector<std::uint8_t> sound = testkit::AdsBuilder()
                                              .channels(2)
                                              .sample_rate(44100)
                                              .interleave(16)
                                              .body(std::vector<std::uint8_t>(64, 0x11))
                                              .build();
  const auto pss = dir.write("intro.pss", testkit::PssMuxer::movie(testkit::read_file(m2v), sound));

  Scene w;
  // Drops the failing opener set by Scene and goes back to the default calls, so that the file is
  // really opened.
  w.calls = AttractCalls{};
  w.front().config.movie_files["MPEG2/INTRO.PSS"] = pss;
  // An unusual music volume, so that finding 77 in the sound call shows where the movie's volume
  // comes from.
  w.front().menu.music = 77;
  w.front().attract_step = AttractStep{attract_step::MovieStep{"INTRO.PSS"}, nullptr, false};
  // Each frame waits for the decoder thread to fill its channel or end.
  for (int k = 0; k < 600 && w.kind() == 2U; ++k) {
    // The step keeps its movie behind an untyped pointer, hence the cast. It is null until a frame
    // has opened the file, so the first pass does not wait.
    if (const auto* m = static_cast<const Movie*>(w.front().attract_step->movie.get())) {
      // Waits until the queue is full or the decoder has closed its end, since near the end of the
      // movie the queue may never fill again. The count limits the wait to 10000 sleeps of 1 ms
      // for each frame.
      for (int wait = 0; wait < 10000 && m->pictures->queued() < client::movie::kQueuedPictures &&
                         !m->pictures->sender_closed();
           ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    // Slightly more than a thirtieth of a second, so that rounding cannot leave the frame just
    // short of a tick.
    w.frame(1.0f / 30.0f + 1e-6f, true);
  }
  EXPECT_TRUE(std::ranges::find(w.trace,
                                "ATTRACT movie INTRO.PSS playing blits 0 first None "
                                "next false") != w.trace.end());
  // Pictures that arrive together show only the newest.
  EXPECT_GE(
      std::ranges::count_if(
          w.trace, [](const std::string& t) { return t.starts_with("MOVIE frame mean red "); }),
      1);
  ASSERT_FALSE(w.audio.calls.empty());
  EXPECT_EQ(w.audio.calls.front(), "pcm 44100 77");
  EXPECT_NE(w.kind(), 2U);
  ASSERT_TRUE(w.world.resource<MovieState>().picture);
  const auto* image =
      w.world.resource<engine::ImageStore>().get(*w.world.resource<MovieState>().picture);
  EXPECT_EQ(image->width, 640U);
  // The frame after the movie hides the quad and stops its sound before the
  // credits that follow start their music.
  w.frame(0.01f);
  EXPECT_EQ(w.quads(), (std::vector<engine::Visibility>{engine::Visibility::kHidden}));
  ASSERT_GE(w.audio.calls.size(), 3U);
  // Compares just the last two calls, because their order is the point: a "stop" sent after the
  // stream would fall on the credits music.
  EXPECT_EQ(std::vector<std::string>(w.audio.calls.end() - 2, w.audio.calls.end()),
            (std::vector<std::string>{"stop", "stream CASTLE2B 1 100"}));
}

// The game asks for its special movies in lower case; the movie table's
// keys are upper case.
TEST(GameMovie, ALowerCaseRequestFindsItsUpperCaseEntry) {
  Scene w;
  w.world.insert_resource(PlayState{});
  w.front().config.movie_files["MPEG/GARM"] = "/disc/MPEG/GARM.PSS";
  bool showing = false;
  const AttractFrame frame{0.03f, &w.audio.audio, nullptr};
  w.world.resource_mut<PlayState>().movie_request =
      GameMovieRequest{.folder = "MPEG", .name = "garm", .started = false, .movie = nullptr};
  run_game_movie(w.world, showing, frame, w.calls);
  // The opener's error proves that the entry was found, since a failed lookup gives the "is not on
  // the disc" notice instead. The notice keeps the spelling of the request, while the path comes
  // from the table.
  EXPECT_EQ(w.world.resource<PlayState>().notice,
            "movie MPEG/garm: cannot read /disc/MPEG/GARM.PSS");
}

TEST(GameMovie, ARequestShowsItsMovieAndItsEndHidesTheQuad) {
  Scene w;
  w.world.insert_resource(PlayState{});
  bool showing = false;
  const AttractFrame frame{0.03f, &w.audio.audio, nullptr};
  auto& play = w.world.resource_mut<PlayState>();
  play.movie_request =
      GameMovieRequest{.folder = "MPEG2", .name = "END.PSS", .started = false, .movie = nullptr};
  run_game_movie(w.world, showing, frame, w.calls);
  EXPECT_EQ(w.world.resource<PlayState>().notice, "movie MPEG2/END.PSS is not on the disc");
  // The request stays in place, marked as started, although no movie was opened. The next part
  // relies on this when it puts a movie into the same request.
  EXPECT_TRUE(w.world.resource<PlayState>().movie_request->started);
  EXPECT_FALSE(showing);

  // A running movie: its pictures go to the quad until the request is gone.
  auto movie = std::make_shared<Movie>();
  movie->pictures = std::make_shared<client::audio::Channel<Picture>>(2);
  // The picture is queued by hand before the frame runs, so no decoder thread is needed and the
  // result does not depend on timing.
  movie->pictures->send(Picture{640, 480, std::vector<std::uint8_t>(640 * 480 * 4, 9)});
  w.world.resource_mut<PlayState>().movie_request->movie = movie;
  run_game_movie(w.world, showing, frame, w.calls);
  EXPECT_TRUE(showing);
  EXPECT_EQ(w.quads(), (std::vector<engine::Visibility>{engine::Visibility::kVisible}));
  // Taking the request away ends the movie. showing remembers that the quad is up, so the next
  // call hides it, stops the sound and clears the flag.
  w.world.resource_mut<PlayState>().movie_request.reset();
  run_game_movie(w.world, showing, frame, w.calls);
  EXPECT_FALSE(showing);
  EXPECT_EQ(w.quads(), (std::vector<engine::Visibility>{engine::Visibility::kHidden}));
  // One call in the whole test: the failed request had nothing to stop, and the hand-made movie
  // brought no sound to start.
  EXPECT_EQ(w.audio.calls, (std::vector<std::string>{"stop"}));
}

TEST(FrontEndBackdrop, BackdropsAndPageTextFollowTheTitleScreen) {
  // Each row is one state of the front end. A running attract step hides everything even on the
  // press-start screen, the select page loses the panel but keeps the plain backdrop, and the
  // network page keeps both but has no text.
  const struct {
    const char* name;
    bool in_level;
    bool paused;
    bool attract;  // a group shot runs
    client::menu::ScreenKind screen;
    engine::Visibility backdrop;
    engine::Visibility panel;
    bool text;
    float y;
  } cases[] = {
      {"title", false, false, false, page::PressStart{}, engine::Visibility::kInherited,
       engine::Visibility::kInherited, true, -290.0f},
      {"attract", false, false, true, page::PressStart{}, engine::Visibility::kHidden,
       engine::Visibility::kHidden, false, -290.0f},
      {"select", false, false, false, page::Select{}, engine::Visibility::kInherited,
       engine::Visibility::kHidden, false, -290.0f},
      {"in level", true, false, false, page::PressStart{}, engine::Visibility::kHidden,
       engine::Visibility::kHidden, false, 0.0f},
      {"network", false, false, false, page::Network{}, engine::Visibility::kInherited,
       engine::Visibility::kInherited, false, -290.0f},
  };
  for (const auto& c : cases) {
    Scene w;
    // The panel is a backdrop with an extra FrontPanel mark, so it can be hidden while the plain
    // backdrop stays, as the "select" row expects.
    const engine::Entity backdrop = w.world.spawn(FrontBackdrop{}, engine::Visibility::kInherited);
    const engine::Entity panel =
        w.world.spawn(FrontBackdrop{}, FrontPanel{}, engine::Visibility::kInherited);
    // Starts with some text, so an empty string afterwards shows that the update cleared it.
    const engine::Entity text = w.world.spawn(Text{"old"}, engine::Transform{}, FrontText{});
    w.world.resource_mut<InLevel>().value = c.in_level;
    w.world.resource_mut<MenuFlags>().paused = c.paused;
    w.front().menu.screen = client::menu::Screen{c.screen};
    if (c.attract) w.step(attract_step::Picture{});
    update_front_end_backdrop(w.world);
    EXPECT_EQ(*w.world.get<engine::Visibility>(backdrop), c.backdrop) << c.name;
    EXPECT_EQ(*w.world.get<engine::Visibility>(panel), c.panel) << c.name;
    EXPECT_EQ(w.world.get<Text>(text)->text.empty(), !c.text) << c.name;
    // The height depends only on being in a level: the text is moved to -290 in the front end even
    // in rows where it is empty.
    EXPECT_EQ(w.world.get<engine::Transform>(text)->translation.y, c.y) << c.name;
    // In the front end the text's last line stands on that line.
    EXPECT_EQ(w.world.get<Text>(text)->anchor[1], c.in_level ? 0.0f : -0.5f) << c.name;
  }
}

}  // namespace
}  // namespace zef::play
