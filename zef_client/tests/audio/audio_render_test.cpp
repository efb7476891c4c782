// The offline renderer on a scripted command list, pinned by the SHA-256 of
// its WAV file. ZEF_UPDATE_GOLDEN=1 rewrites the digest; review its diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "audio_fixture.hpp"
#include "zef/base/sha256.hpp"
#include "zef/testkit/process.hpp"

namespace zef::client::audio {
namespace {

namespace fs = std::filesystem;

#ifdef ZEF_AUDIO_RENDER_EXE
constexpr const char* kRender = ZEF_AUDIO_RENDER_EXE;
#else
// Null when the build has no renderer; both tests then skip instead of failing.
constexpr const char* kRender = nullptr;
#endif

// Sounds, a tagged sound gliding, two quick stream requests (only the second
// is heard), music and effects volume changes, mono, stops.
constexpr const char* kScript = R"(# every command once
table table.bin
bank sfx sfx.vbnk
stream MUSIC music.ads
stream THEME theme.ads
rate 44100
open
play_sound 0 255 30 1
play_loop 2 200 -100 1
play_tagged 5 0x0 180 100 1
render 300
play_tagged 5 0x0 180 200 1
play_stream MUSIC 1 200
play_stream THEME 0 255
wait_stream
render 600
music_volume 100
sfx_volume 128 0
play_sound 3 255 255 2
render 400
stop_tagged 5
stop_sound 2
render 200
stop_all
render 100
)";

// Runs the renderer as a separate process on files written beside the script. The digest can stay
// fixed because the script waits for the stream before rendering on; otherwise the frame where the
// music enters would depend on the worker's speed.
TEST(AudioRender, ScriptedCommandsRenderToAKnownFile) {
  if (kRender == nullptr) GTEST_SKIP() << "zef_audio_render is not built";
  test::SoundFiles files;
  test::write_sound_files(files);
  files.dir.write("table.bin", files.table_bytes);
  const fs::path script = files.dir.write_text("script.txt", kScript);
  const fs::path wav = files.dir / "out.wav";
  const fs::path log = files.dir / "log.txt";
  ASSERT_EQ(testkit::run_process({kRender, script.string(), wav.string()}, log), 0)
      << testkit::read_text(log);
  // An exact match, so one additional warning from the renderer fails the test.
  EXPECT_EQ(testkit::read_text(log),
            "audio: disabled (ZEF_NO_AUDIO); ZRQ pan table unavailable: APPROXIMATE pan curve\n");

  const std::vector<std::uint8_t> bytes = testkit::read_file(wav);
  // A 44-byte header, then 300 + 600 + 400 + 200 + 100 = 1600 frames of two 4-byte samples.
  // Checked before the digest, so a wrong length shows up as such.
  ASSERT_EQ(bytes.size(), 44U + 1600 * 8);
  const std::string digest = sha256_hex(bytes);
  const fs::path golden = fs::path(ZEF_CLIENT_TEST_DATA) / "audio_render.sha256";
  if (std::getenv("ZEF_UPDATE_GOLDEN") != nullptr) {
    // Binary mode keeps the newline a single byte, as the comparison below expects.
    std::ofstream(golden, std::ios::binary) << digest << '\n';
    GTEST_SKIP() << "rewrote " << golden;
  }
  EXPECT_EQ(digest + "\n", testkit::read_text(golden));
}

TEST(AudioRender, ABadLineEndsTheRun) {
  if (kRender == nullptr) GTEST_SKIP() << "zef_audio_render is not built";
  testkit::TempDir dir("zef-render");
  const fs::path script = dir.write_text("bad.txt", "open\nplay_sound x 1 2 3\n");
  const fs::path log = dir / "log.txt";
  EXPECT_EQ(testkit::run_process({kRender, script.string(), (dir / "o.wav").string()}, log), 1);
  // The message must name the script's second line; the search allows for a folder in front of the
  // file name.
  EXPECT_NE(testkit::read_text(log).find("bad.txt:2: bad number x"), std::string::npos)
      << testkit::read_text(log);
}

}  // namespace
}  // namespace zef::client::audio
