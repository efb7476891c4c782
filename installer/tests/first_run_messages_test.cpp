// What a new user meets on the sample disc: each bad input to the three
// programs (zef_play, zef_import, installer --batch), the text it gives and
// its exit code, from the real programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::installer {
namespace {

namespace fs = std::filesystem;

// Newlines at the end are skipped first, so output that ends in '\n' gives its last real line and
// not an empty one. For "a\nb\n", `end` is 2 and `start` is 1, so the result is "b". Text that is
// empty or holds nothing but newlines gives an empty string.
std::string lastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', end);
  // With no newline before the last line, `start` is npos and the line begins at 0: "ab" gives
  // substr(0, 2).
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The sample disc, a payload with its reference files and one without, and
// the disc installed once; each case works on copies.
class FirstRunMessages : public ::testing::Test {
 protected:
  // Runs once, before the first case, because making the disc and installing it is shared work.
  // Cases must leave `sample`, `bin`, `bare` and `dest` as they are, since later cases start from
  // the same folders.
  static void SetUpTestSuite() {
    dir = new testkit::TempDir("zef-first-run");
    const std::string made = test::makeSamplePayload(*dir / "sample", *dir / "bin" / "payload");
    ASSERT_TRUE(made.empty()) << made;
    // In `bare`, the import folder is created but stays empty, which is the state
    // AnInstallerWithoutReferenceFilesSaysSo needs.
    for (const char* folder : {"bin", "bare"}) {
      fs::create_directories(*dir / folder / "payload" / "import");
      // The installer is copied beside each payload because it looks for the payload next to
      // itself: the `bare` copy names bare/payload/import in its error.
      fs::copy_file(ZEF_INSTALLER_EXE, *dir / folder / "installer");
    }
    // The importer itself is present in `bare`, so the reference files are all that this payload
    // lacks.
    fs::copy_file(ZEF_IMPORT_EXE, *dir / "bare" / "payload" / "zef_import");
    const testkit::ProcessOutput installed = testkit::run_capture(
        {ZEF_IMPORT_EXE, "install", (*dir / "sample" / "disc.iso").string(),
         (*dir / "dest").string(), "--reference", (*dir / "bin" / "payload" / "import").string()});
    ASSERT_EQ(installed.exit_code, 0) << installed.out;
  }
  // The suite owns `dir` through a raw pointer, so it is freed here after the last case and then
  // nulled.
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  // A copy of the installed data folder in a folder of the case's own.
  static fs::path dataCopy(const std::string& name) {
    // `name` must differ from call to call: the copy below has no overwrite option, so a second
    // copy into the same folder would throw on the first file already there.
    const fs::path data = *dir / "cases" / name / "data";
    fs::create_directories(data.parent_path());
    fs::copy(*dir / "dest" / "data", data, fs::copy_options::recursive);
    return data;
  }

  // An image cut to `size` bytes.
  static fs::path cutImage(const char* image, std::uintmax_t size) {
    // The size goes in front of the name, so cuts of one image lie side by side and keep their
    // extension: disc.iso cut to 5000 bytes becomes 5000-disc.iso.
    const fs::path cut = *dir / "cases" / (std::to_string(size) + "-" + image);
    fs::create_directories(cut.parent_path());
    fs::copy_file(*dir / "sample" / image, cut, fs::copy_options::overwrite_existing);
    // `size` must be below the image's own size, since resize_file would lengthen a shorter file
    // instead of cutting it.
    fs::resize_file(cut, size);
    return cut;
  }

  // Runs the game through env, so its surroundings are fixed without changing the test's own
  // environment. XDG_DATA_HOME moves the user folder below `dir`, where the start fault report is
  // read back, and SDL's dummy drivers remove the need for a display or a sound device.
  static testkit::ProcessOutput play(const std::vector<std::string>& args,
                                     const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv{"/usr/bin/env",
                                  "-u",
                                  "APPDATA",
                                  "XDG_DATA_HOME=" + (*dir / "user").string(),
                                  "SDL_VIDEODRIVER=dummy",
                                  "SDL_AUDIODRIVER=dummy"};
    // env takes NAME=value words up to the first word that is not one, so a case's settings must
    // come before the program. Being later than the fixed ones, they win where both set the same
    // name.
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(ZEF_PLAY_EXE);
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::run_capture(argv);
  }

  // The hint stands on a line of its own after the fault, hence the newline at its start. The one
  // at its end closes standard error, so the text can be compared with ends_with.
  static std::string verifyHint(const fs::path& data) {
    return "\nRun zef_import verify " + data.string() +
           " to check the data folder, or the installer to import the game again.\n";
  }

  // Static because the suite's set-up and the helpers have no fixture object. It is null outside
  // the time between set-up and tear-down.
  static inline testkit::TempDir* dir = nullptr;
};

// The start and the end of standard error are compared apart, because the words between them, such
// as the parser's position and reason, are not fixed here.
TEST_F(FirstRunMessages, StartFaultsNameTheFileAndWhatToRun) {
  const fs::path deleted = dataCopy("deleted");
  fs::remove(deleted / "disc" / "SLUS_391.58");
  const fs::path truncated = dataCopy("truncated");
  // Half of a JSON object has lost its closing brace, so it cannot parse wherever the cut falls.
  fs::resize_file(truncated / "config.json", fs::file_size(truncated / "config.json") / 2);
  const fs::path nowhere = *dir / "nowhere" / "config.json";

  const struct {
    const char* what;
    fs::path config;
    std::string starts;  // the start of standard error
    std::string ends;    // its end
  } cases[] = {
      {"a wrong configuration path", nowhere,
       nowhere.string() +
           " is missing: run the installer (or zef_import install) to import the game from its "
           "disc\n",
       ""},
      {"a deleted data file", deleted / "config.json",
       (deleted / "disc" / "SLUS_391.58").string() + ": No such file or directory",
       verifyHint(deleted)},
      {"a truncated config.json", truncated / "config.json",
       (truncated / "config.json").string() + " is not valid JSON (parse error at line ",
       verifyHint(truncated)},
  };
  for (const auto& c : cases) {
    const testkit::ProcessOutput out = play({c.config.string()});
    EXPECT_EQ(out.exit_code, 1) << c.what;
    EXPECT_TRUE(out.err.starts_with(c.starts)) << c.what << ": " << out.err;
    EXPECT_TRUE(out.err.ends_with(c.ends)) << c.what << ": " << out.err;
    // The three runs share one user folder, so the report must have been replaced by this run's
    // text. It holds a title line and then standard error without its last newline. If standard
    // error were empty, the length would wrap to the largest value and substr would still return
    // an empty string.
    const std::string report = testkit::read_text(*dir / "user" / "zef-native" / "last-error.txt");
    EXPECT_EQ(report, "The game could not start:\n" + out.err.substr(0, out.err.size() - 1))
        << c.what;
  }
}

TEST_F(FirstRunMessages, TheImporterChecksWhatTheGameReads) {
  const fs::path truncated = dataCopy("verify-truncated");
  fs::resize_file(truncated / "config.json", fs::file_size(truncated / "config.json") / 2);
  const fs::path deleted = dataCopy("verify-deleted");
  fs::remove(deleted / "disc" / "SLUS_391.58");
  const fs::path edited = dataCopy("verify-edited");
  {
    // The result is still valid JSON with one changed value, so verify has to notice it by content
    // and not by a failed parse.
    auto document = nlohmann::json::parse(testkit::read_text(edited / "config.json"));
    document["elf"] = "disc/ELSEWHERE";
    std::ofstream(edited / "config.json", std::ios::trunc) << document.dump(2);
  }

  // A truncated config.json is reported twice: it is listed in `differing`, and the closing error
  // tells how to write it again. The edited one and the deleted file end with the count of
  // differing files.
  const struct {
    const char* what;
    fs::path data;
    int exit_code;
    std::vector<std::string> differing;
    std::string starts;  // the last event's message; empty for a verify event last
    std::string ends;
  } cases[] = {
      {"the data as installed", *dir / "dest" / "data", 0, {}, "", ""},
      {"a truncated config.json",
       truncated,
       1,
       {"config.json"},
       (truncated / "config.json").string() + " does not load (",
       "): run zef_import config " + truncated.string() + " to write it again"},
      {"an edited config.json", edited, 1, {"config.json"}, "1 installed files differ", ""},
      {"a deleted data file", deleted, 1, {"disc/SLUS_391.58"}, "1 installed files differ", ""},
  };
  for (const auto& c : cases) {
    const testkit::ProcessOutput out =
        testkit::run_capture({ZEF_IMPORT_EXE, "verify", c.data.string()});
    EXPECT_EQ(out.exit_code, c.exit_code) << c.what << ": " << out.out;
    // Parsing without exceptions turns a broken line into a discarded value, so the is_object
    // check below can stop the case with the program's output in its message.
    const auto verify =
        nlohmann::json::parse(out.out.substr(0, out.out.find('\n')), nullptr, false);
    ASSERT_TRUE(verify.is_object()) << c.what << ": " << out.out;
    EXPECT_EQ(verify.value("event", ""), "verify") << c.what;
    EXPECT_EQ(verify["differing"], nlohmann::json(c.differing)) << c.what;
    const auto last = nlohmann::json::parse(lastLine(out.out), nullptr, false);
    // Sound data ends with the verify event itself, with no error event after it.
    if (c.starts.empty()) {
      EXPECT_EQ(last.value("event", ""), "verify") << c.what;
      continue;
    }
    EXPECT_EQ(last.value("event", ""), "error") << c.what;
    const std::string message = last.value("message", "");
    EXPECT_TRUE(message.starts_with(c.starts)) << c.what << ": " << message;
    EXPECT_TRUE(message.ends_with(c.ends)) << c.what << ": " << message;
  }

  const testkit::ProcessOutput help = testkit::run_capture({ZEF_IMPORT_EXE, "--help"});
  EXPECT_EQ(help.exit_code, 0) << help.out;
  EXPECT_TRUE(help.out.starts_with("usage: zef_import probe SOURCE")) << help.out;
  EXPECT_EQ(testkit::run_capture({ZEF_IMPORT_EXE, "--nonsense"}).exit_code, 1);
}

TEST_F(FirstRunMessages, ACutImageIsIncompleteAtTheProbe) {
  for (const char* image : {"disc.iso", "disc-mode2.bin"}) {
    // `whole` has to be above 3000, as the subtraction below is unsigned. An image of 10000 bytes
    // would be cut to 5000 and to 7000.
    const std::uintmax_t whole = fs::file_size(*dir / "sample" / image);
    // Cut in its first files, then inside the archive near the end.
    for (const std::uintmax_t size : {whole / 2, whole - 3000}) {
      const fs::path cut = cutImage(image, size);
      const std::string verdict = "The image is incomplete: the image holds " +
                                  std::to_string(size) + " of its " + std::to_string(whole) +
                                  " bytes. Copy or download it again.";
      const testkit::ProcessOutput probe =
          testkit::run_capture({ZEF_IMPORT_EXE, "probe", cut.string(), "--reference",
                                (*dir / "bin" / "payload" / "import").string()});
      // The probe did its work, so it exits with 0 and the verdict stands in the event. The
      // installer's batch mode below turns the same verdict into exit code 2.
      EXPECT_EQ(probe.exit_code, 0) << probe.out;
      const auto event = nlohmann::json::parse(lastLine(probe.out), nullptr, false);
      // The default is true, so an event without the field fails the check.
      EXPECT_EQ(event.value("supported", true), false) << probe.out;
      EXPECT_EQ(event.value("message", ""), verdict) << image << " " << size;

      const testkit::ProcessOutput batch =
          testkit::run_capture({(*dir / "bin" / "installer").string(), "--batch", "--source",
                                cut.string(), "--dest", (*dir / "cases" / "never").string()});
      EXPECT_EQ(batch.exit_code, 2) << batch.out << batch.err;
      EXPECT_EQ(batch.out, "probe: not supported: " + verdict + "\n");
    }
  }
  // All four batch runs name this folder, so one look after the loops shows that none of them
  // created it.
  EXPECT_FALSE(fs::exists(*dir / "cases" / "never"));
}

// The disc given here is whole, so the refusal comes from the payload alone. Exit code 1 sets this
// fault apart from the 2 of an unsupported disc.
TEST_F(FirstRunMessages, AnInstallerWithoutReferenceFilesSaysSo) {
  const testkit::ProcessOutput out = testkit::run_capture(
      {(*dir / "bare" / "installer").string(), "--batch", "--source",
       (*dir / "sample" / "disc.iso").string(), "--dest", (*dir / "cases" / "bare").string()});
  EXPECT_EQ(out.exit_code, 1) << out.out << out.err;
  EXPECT_EQ(out.out, "error: This installer carries no reference files (" +
                         (*dir / "bare" / "payload" / "import").string() +
                         " holds no supported-disc.json and catalog.json), so it cannot check "
                         "any disc. It was built without them: see \"Reference files\" in the "
                         "README.\n");
  EXPECT_FALSE(fs::exists(*dir / "cases" / "bare"));
}

TEST_F(FirstRunMessages, APlayerSeesNoDeveloperNotices) {
  const fs::path data = dataCopy("quiet");
  // The tower through the test start: its last step is where the peak memory is told.
  const std::vector<std::string> env{
      "ZEF_TEST_AUTOSTART=1", "ZEF_EXIT_AFTER=3", "ASAN_OPTIONS=detect_leaks=0",
      "VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"};
  const testkit::ProcessOutput out = play({(data / "config.json").string()}, env);
  ASSERT_EQ(out.exit_code, 0) << out.err;
  EXPECT_TRUE(out.out.starts_with("audio: on (dummy)")) << out.out;
  // Both streams are searched, so a notice cannot slip by on the other one.
  for (const char* notice : {"pan table", "PERF"}) {
    EXPECT_EQ(out.out.find(notice), std::string::npos) << notice << ": " << out.out;
    EXPECT_EQ(out.err.find(notice), std::string::npos) << notice << ": " << out.err;
  }
  // The switches still ask for them.
  std::vector<std::string> asking = env;
  // The second run differs from the first by these two settings alone, which shows that the
  // notices could have appeared and that their absence above means something.
  asking.push_back("ZEF_FRAME_LOG=1");
  asking.push_back("ZEF_SOUND_LOG=" + (*dir / "cases" / "sound.log").string());
  const testkit::ProcessOutput loud = play({(data / "config.json").string()}, asking);
  ASSERT_EQ(loud.exit_code, 0) << loud.err;
  for (const char* notice :
       {"PERF VmHWM: ", "; ZRQ pan table unavailable: APPROXIMATE pan curve"}) {
    EXPECT_NE((loud.out + loud.err).find(notice), std::string::npos)
        << notice << ": " << loud.out << loud.err;
  }
}

}  // namespace
}  // namespace zef::installer
