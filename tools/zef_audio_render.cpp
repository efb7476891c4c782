// Renders a scripted list of audio commands offline into a WAV file (32-bit
// float stereo), with no audio device: the mixer is called directly.
//
//   zef_audio_render SCRIPT OUT.wav
//
// SCRIPT has one command a line; blank lines and lines starting with '#' are
// skipped; file names are relative to the script's folder. Before "open":
//   table FILE | bank NAME FILE | stream NAME FILE | zrq FILE | rate HZ
// then "open", then any of:
//   sfx_volume V STEREO | play_sound H V PAN PRI | play_loop H V PAN PRI
//   stop_sound H | play_stream NAME LOOP V | play_tagged TAG H V PAN PRI
//   stop_tagged TAG | music_volume V | stop_stream | stop_all_sounds | stop_all
//   wait_stream (until no stream request is pending) | render FRAMES
// Numbers may be decimal or 0x hexadecimal. The status line goes to standard
// error; any bad line ends the run with exit code 1.
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zef/client/audio/output.hpp"
#include "zef/client/config/paths.hpp"
#include "zef/formats/audio_table.hpp"

namespace {

namespace audio = zef::client::audio;
namespace fs = std::filesystem;

// Only the sample block needs this, as wav() copies it with memcpy; put16 and put32 build the
// header byte by byte and work on any host.
static_assert(std::endian::native == std::endian::little, "WAV samples are written as in memory");

// Upper limit for one call to the mixer: a request for 1200 frames is rendered as 512, 512 and
// 176.
constexpr std::size_t kBufferFrames = 512;

// Thrown for any error that ends the run. Inside the command loop, run() catches it and throws it
// again with the script name and line number in front; main() prints the text and returns 1.
struct Failure {
  std::string text;
};

// Base 0 lets the prefix choose the base: 0x10 is 16, and a leading zero means octal, so 010 is 8.
// The narrowing keeps the low 32 bits, so 0xFFFFFFFF becomes -1.
std::int32_t number(std::istringstream& in) {
  std::string word;
  if (!(in >> word)) throw Failure{"missing number"};
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 0);
  // The first test catches a word with no digits at all, the second one with something left over,
  // such as 12x.
  if (end == word.c_str() || *end != '\0') throw Failure{"bad number " + word};
  return static_cast<std::int32_t>(v);
}

std::string word(std::istringstream& in) {
  std::string w;
  if (!(in >> w)) throw Failure{"missing argument"};
  return w;
}

// Lowest byte first, as WAV requires: 0x01020304 is stored as 04 03 02 01.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}

std::string wav(const std::vector<float>& samples, std::uint32_t rate) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 4);
  std::string out = "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk, 8 for the
  // data chunk's header, then the samples. For 512 frames the samples take 4096 bytes and the size
  // is 4132.
  put32(out, 4 + 24 + 8 + data_bytes);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 3);  // IEEE float
  put16(out, 2);
  put32(out, rate);
  // One frame is two channels of 4 bytes, so bytes per second are rate * 8 and the block size is
  // 8.
  put32(out, rate * 8);
  put16(out, 8);
  put16(out, 32);
  out += "data";
  put32(out, data_bytes);
  const std::size_t at = out.size();
  out.resize(at + data_bytes);
  std::memcpy(out.data() + at, samples.data(), data_bytes);
  return out;
}

// Commands before "open" only fill the local variables, which "open" hands to the audio output;
// later ones act on that output. Rendered samples collect in memory and the WAV is written after
// the last line, so a script that fails leaves an existing output file untouched.
int run(const fs::path& script, const fs::path& out_path) {
  std::ifstream in(script);
  if (!in) throw Failure{script.string() + ": cannot open"};
  const fs::path base = script.parent_path();
  zef::formats::AudioTable table;
  audio::FileMap banks;
  audio::FileMap streams;
  std::optional<std::vector<std::uint8_t>> zrq;
  std::uint32_t rate = audio::kTickRate;
  std::optional<audio::AudioOutput> out;
  std::vector<float> rendered;

  auto read = [&](const std::string& name) {
    auto bytes = zef::client::read_file_bounded(base / name);
    if (!bytes) throw Failure{name + ": " + bytes.error().message};
    return std::move(*bytes);
  };
  // Turns a playback command that comes before "open" into an error instead of reading an empty
  // optional.
  auto output = [&]() -> audio::AudioOutput& {
    if (!out) throw Failure{"the output is not open"};
    return *out;
  };

  std::string line;
  // The counter also advances on skipped lines, since continue still runs ++n, so messages show
  // the true line number in the script.
  for (int n = 1; std::getline(in, line); ++n) {
    try {
      std::istringstream args(line);
      std::string cmd;
      if (!(args >> cmd) || cmd.starts_with('#')) continue;
      if (cmd == "table") {
        auto parsed = zef::formats::audio::parse_table(read(word(args)));
        if (!parsed) throw Failure{parsed.error().display()};
        table = std::move(*parsed);
      } else if (cmd == "bank" || cmd == "stream") {
        // The name must be taken from the line before the file. Only the path is stored here, and
        // a repeated name replaces the earlier path.
        const std::string name = word(args);
        (cmd == "bank" ? banks : streams)[name] = base / word(args);
      } else if (cmd == "zrq") {
        zrq = read(word(args));
      } else if (cmd == "rate") {
        // Has to come before "open": the mixer receives the rate there, while the WAV header uses
        // the value held at the end of the script.
        rate = static_cast<std::uint32_t>(number(args));
      } else if (cmd == "open") {
        out.emplace(audio::open_output(table, banks, streams, zrq));
        std::cerr << out->status << (out->pan_notice ? "; " + *out->pan_notice : "") << '\n';
        audio::with_mixer(*out->mixer, [&](audio::Mixer& m) { m.device_rate = rate; });
      } else if (cmd == "sfx_volume") {
        const std::int32_t v = number(args);
        audio::set_sfx_volume(output(), v, number(args) != 0);
      } else if (cmd == "play_sound" || cmd == "play_loop") {
        // Separate variables fix the reading order, left to right. With several number(args) calls
        // inside one argument list, C++ would not say which runs first, and the values could be
        // swapped.
        const std::int32_t h = number(args), v = number(args), p = number(args), pri = number(args);
        if (cmd == "play_sound") {
          audio::play_sound(output(), h, v, p, pri);
        } else {
          audio::play_sound_looped(output(), h, v, p, pri);
        }
      } else if (cmd == "stop_sound") {
        audio::stop_sound(output(), number(args));
      } else if (cmd == "play_stream") {
        const std::string name = word(args);
        const std::int32_t loop = number(args);
        // One number is still read inside the call, which is fine because no other argument reads
        // from the line. The loop value keeps just its low 8 bits.
        audio::play_stream(output(), name, static_cast<std::uint8_t>(loop), number(args));
      } else if (cmd == "play_tagged") {
        const std::int32_t tag = number(args), h = number(args), v = number(args), p = number(args),
                           pri = number(args);
        audio::play_tagged_sound(output(), tag, h, v, p, pri);
      } else if (cmd == "stop_tagged") {
        audio::stop_tagged_sound(output(), number(args));
      } else if (cmd == "music_volume") {
        audio::set_music_volume(output(), number(args));
      } else if (cmd == "stop_stream") {
        audio::stop_stream(output());
      } else if (cmd == "stop_all_sounds") {
        audio::stop_all_sounds(output());
      } else if (cmd == "stop_all") {
        audio::stop_all(output());
      } else if (cmd == "wait_stream") {
        bool pending = true;
        // Polls up to 10000 times with a sleep of at least 1 ms after each miss, so it gives up
        // after ten seconds or more. The sleep is outside the callback, so with_mixer has returned
        // while this thread waits.
        for (int i = 0; pending && i < 10000; ++i) {
          audio::with_mixer(*output().mixer,
                            [&](audio::Mixer& m) { pending = m.stream_pending != 0; });
          if (pending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (pending) throw Failure{"the stream request is still pending"};
      } else if (cmd == "render") {
        std::int32_t frames = number(args);
        if (frames < 0) throw Failure{"negative frame count"};
        std::vector<float> buffer;
        while (frames > 0) {
          const auto now = std::min<std::size_t>(static_cast<std::size_t>(frames), kBufferFrames);
          // Two floats a frame, set back to zero for each block, so nothing from the previous
          // block remains; the last block may be shorter.
          buffer.assign(2 * now, 0.0F);
          audio::render(*output().mixer, buffer);
          rendered.insert(rendered.end(), buffer.begin(), buffer.end());
          frames -= static_cast<std::int32_t>(now);
        }
      } else {
        throw Failure{"unknown command " + cmd};
      }
    } catch (const Failure& f) {
      // Adds the place to the message, for example "song.txt:7: missing number".
      throw Failure{script.string() + ":" + std::to_string(n) + ": " + f.text};
    }
  }

  std::ofstream file(out_path, std::ios::binary | std::ios::trunc);
  file << wav(rendered, rate);
  // The flush pushes buffered data out so that a write error shows up here. A script that renders
  // nothing still gives a valid 44-byte header with no samples.
  if (!file.flush()) throw Failure{out_path.string() + ": cannot write"};
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: zef_audio_render SCRIPT OUT.wav\n";
    return 2;
  }
  // Set before run() so that it is in place when "open" creates the output; the last argument
  // replaces any value already in the environment.
  setenv("ZEF_NO_AUDIO", "1", 1);
  try {
    return run(argv[1], argv[2]);
  } catch (const Failure& f) {
    std::cerr << f.text << '\n';
    return 1;
  }
}
