/*
 * Checks how a disc is judged to be the supported release: from the executable's name in the
 * SYSTEM.CNF boot line, through the comparison of its files with a profile, to the JSON line that
 * reports the verdict. Disc writes a folder that passes, together with its profile; tests alter
 * either of them and then call check, which opens the folder anew. FIFOs and huge sparse files
 * show that checking a disc neither waits for a writer nor reads without a bound.
 */
#include "zef/install/probe.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "test_helpers.hpp"
#include "zef/base/sha256.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/iso_builder.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::install {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::TempDir;
using testkit::text_bytes;
using Buffer = std::vector<std::uint8_t>;
using fixture::disc_record;

constexpr std::string_view kBootLine = "BOOT2 = cdrom0:\\SLUS_391.58;1\r\nVER = 1.00\r\n";
// 16 bytes long. The cases below swap the last letter, which only the digest can show, or add a
// byte, which changes the size too.
constexpr std::string_view kExecutable = "executable bytes";
constexpr std::string_view kSupported = "Sample Title (SLUS_391.58, NTSC-U) \u2014 supported";
constexpr std::string_view kOtherRelease =
    "This is Sample Title (SLUS_391.58), but a release this installer does not support (its "
    "executable differs from the supported one).";

// A disc folder of the supported layout and a profile describing it.
struct Disc {
  TempDir dir;
  json profile;

  Disc() {
    dir.write_text("SYSTEM.CNF", kBootLine);
    dir.write_text("SLUS_391.58", kExecutable);
    dir.write_text("WAD.BIN", "archive");
    dir.write_text("MPEG/A.PSS", "movie a");
    dir.write_text("MPEG/B.PSS", "movie b");
    dir.write_text("OTHER.TXT", "other");
    // The profile has a title but no serial and no region, so the SLUS_391.58 and NTSC-U in the
    // verdicts do not depend on it. The record marked "presence" is still required: without
    // OTHER.TXT the disc counts as incomplete.
    profile = {{"title", "Sample Title"},
               {"files",
                {disc_record("SLUS_391.58", kExecutable, "copy"),
                 disc_record("WAD.BIN", "archive", "extract"),
                 disc_record("MPEG/A.PSS", "movie a", "copy"),
                 disc_record("MPEG/B.PSS", "movie b", "copy"),
                 disc_record("OTHER.TXT", "other", "presence")}}};
  }

  // Opens the source on each call, so changes to the folder or the profile must be made before it.
  DiscVerdict check() {
    auto source = source::open_source(dir.path());
    EXPECT_TRUE(source);
    return install::check_disc(*source, profile);
  }
};

// The key is matched without regard to case or blanks around it, and the first BOOT2 line wins.
// BOOT, BOOT2X and a BOOT2 without an equals sign do not count. Only the first equals sign
// separates key and value, so A=B survives as a name. The folder, with either kind of slash, and
// the ;1 are cut off, and the rest is put in capitals.
TEST(BootExecutable, NameFromTheFirstBootLine) {
  // In the last case the capital form is longer than the original, as ß becomes SS. Its literal is
  // split because a hex escape takes in every hex digit that follows, and the next letter is an e.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string(kBootLine), "SLUS_391.58"},
      {"boot2=cdrom0:\\slus_391.58;1\n", "SLUS_391.58"},
      {"  Boot2 \t=  cdrom0:\\DIR\\SLUS_391.58;1  \r\nBOOT2 = cdrom0:\\SECOND;1\r\n",
       "SLUS_391.58"},
      {"BOOT = cdrom0:\\FIRST;1\nBOOT2 = cdrom:/A/B.ELF\n", "B.ELF"},
      {"VER = 1.00\nBOOT2\nBOOT2X = Y\n", ""},
      {"", ""},
      {"BOOT2 = cdrom0:\\A=B;1", "A=B"},
      {"BOOT2 = host:stra\xC3\x9F"
       "e.elf",
       "STRASSE.ELF"},
  };
  for (const auto& [text, name] : cases) {
    EXPECT_EQ(install::boot_executable(text_bytes(text)), name) << text;
  }
}

// One change to a passing disc and the full verdict it must lead to.
struct VerdictCase {
  std::string name;
  std::function<void(Disc&)> change;
  DiscVerdict verdict;
};

TEST(CheckDisc, Verdicts) {
  // The profile record of the executable is looked up by the profile's serial with exact case, so
  // "slus_391.58" finds none. Names on the disc are matched loosely instead: the last case passes
  // with lower-case names and a ;1 in a folder.
  const std::vector<VerdictCase> cases = {
      {"as made", [](Disc&) {}, {true, std::string(kSupported)}},
      {"no SYSTEM.CNF",
       [](Disc& d) { fs::remove(d.dir / "SYSTEM.CNF"); },
       {false, "No PlayStation 2 game was found there (no SYSTEM.CNF)."}},
      {"another game",
       [](Disc& d) { d.dir.write_text("SYSTEM.CNF", "BOOT2 = cdrom0:\\sles_123.45;1\n"); },
       {false,
        "This is a different PlayStation 2 game (SLES_123.45), not Sample Title (SLUS_391.58)."}},
      {"no boot line",
       [](Disc& d) { d.dir.write_text("SYSTEM.CNF", "VER = 1.00\n"); },
       {false,
        "This is a different PlayStation 2 game (unknown), not Sample Title (SLUS_391.58)."}},
      {"one byte changed",
       [](Disc& d) { d.dir.write_text("SLUS_391.58", "executable bytez"); },
       {false, std::string(kOtherRelease)}},
      {"one byte longer",
       [](Disc& d) { d.dir.write_text("SLUS_391.58", "executable bytes!"); },
       {false, std::string(kOtherRelease)}},
      {"executable missing",
       [](Disc& d) { fs::remove(d.dir / "SLUS_391.58"); },
       {false, "The game's executable could not be read: SLUS_391.58 is not on the disc"}},
      {"files missing",
       [](Disc& d) {
         // OTHER.TXT is removed first but reported last, so the message does not follow the order
         // of removal. All missing files are named at once.
         fs::remove(d.dir / "OTHER.TXT");
         fs::remove(d.dir / "MPEG/A.PSS");
       },
       {false, "The disc is missing files: MPEG/A.PSS, OTHER.TXT"}},
      {"profile lists no executable",
       [](Disc& d) { d.profile["files"].erase(0); },
       {false, "supported-disc.json lists no executable"}},
      {"profile spells the serial in another case",
       [](Disc& d) { d.profile["serial"] = "slus_391.58"; },
       {false, "supported-disc.json lists no executable"}},
      {"profile without title",
       [](Disc& d) { d.profile.erase("title"); },
       {true, "Cairnwold: Ember Oath (SLUS_391.58, NTSC-U) \u2014 supported"}},
      {"lower-case names on the disc",
       [](Disc& d) {
         fs::rename(d.dir / "SLUS_391.58", d.dir / "slus_391.58;1");
         fs::rename(d.dir / "MPEG", d.dir / "mpeg");
       },
       {true, std::string(kSupported)}},
  };
  for (const VerdictCase& c : cases) {
    // A new Disc for each case, because the changes are not undone.
    Disc disc;
    c.change(disc);
    EXPECT_EQ(disc.check(), c.verdict) << c.name;
  }
}

TEST(CheckDisc, SpecialAndHugeFilesNeitherBlockNorExhaustMemory) {
  {
    Disc disc;
    // mkfifo fails if the path exists, so the regular file has to go first.
    fs::remove(disc.dir / "SYSTEM.CNF");
    // Opening a FIFO for reading normally waits for a writer, and there is none here: code that
    // opened it would hang this test.
    ASSERT_EQ(::mkfifo((disc.dir / "SYSTEM.CNF").c_str(), 0600), 0);
    EXPECT_EQ(disc.check().message, "No PlayStation 2 game was found there (no SYSTEM.CNF).");
  }
  {
    Disc disc;
    fs::remove(disc.dir / "SLUS_391.58");
    ASSERT_EQ(::mkfifo((disc.dir / "SLUS_391.58").c_str(), 0600), 0);
    // The FIFO reports size 0 and the profile expects 16 bytes, so the size alone settles the
    // verdict.
    EXPECT_EQ(disc.check().message, kOtherRelease);
  }
  {
    // A FIFO of the profile's size (0) is still never opened for reading.
    Disc disc;
    fs::remove(disc.dir / "SLUS_391.58");
    ASSERT_EQ(::mkfifo((disc.dir / "SLUS_391.58").c_str(), 0600), 0);
    // With an empty expected file the sizes agree, so the check goes on to reading, where the file
    // type is refused.
    disc.profile["files"][0] = disc_record("SLUS_391.58", "", "copy");
    EXPECT_EQ(disc.check().message, "The game's executable could not be read: cannot read " +
                                        (disc.dir / "SLUS_391.58").string() +
                                        ": not a regular file");
  }
  {
    Disc disc;
    // 64 GiB. The shift is done in 64 bits because the value would overflow a 32-bit int. The size
    // differs from the profile's, so no hashing is needed to refuse it.
    fs::resize_file(disc.dir / "SLUS_391.58", std::uint64_t{64} << 30);  // sparse
    EXPECT_EQ(disc.check().message, kOtherRelease);
  }
  {
    // Only the head of a huge SYSTEM.CNF is read; its boot line counts.
    Disc disc;
    // Growing the file keeps its text at the start and fills the rest with zeros, so the boot line
    // stays within the part that is read.
    fs::resize_file(disc.dir / "SYSTEM.CNF", std::uint64_t{64} << 30);
    EXPECT_EQ(disc.check(), (DiscVerdict{true, std::string(kSupported)}));
  }
}

TEST(CheckDisc, BootLineBeyondTheReadLimitIsNotSeen) {
  Disc disc;
  // After kSystemCnfLimit - 2 newlines only the "BO" of BOOT2 lies within the limit. The cut key
  // is no boot line, so the game is reported as unknown.
  disc.dir.write_text("SYSTEM.CNF",
                      std::string(kSystemCnfLimit - 2, '\n') + std::string(kBootLine));
  EXPECT_EQ(disc.check().message,
            "This is a different PlayStation 2 game (unknown), not Sample Title (SLUS_391.58).");
}

TEST(ProbeEvent, Lines) {
  TempDir dir;
  // Only the profile is wanted; the temporary Disc ends with this statement.
  const json profile = Disc().profile;
  const fs::path text_file = dir.write_text("notes.txt", "just text");
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The second argument gives the image an empty volume name, which must come out as "" and not as
  // the null of a folder.
  const fs::path image = dir.write(
      "blank.iso", testkit::build_iso_tree({{"SYSTEM.CNF;1", text_bytes(kBootLine)}}, ""));
  fs::create_directories(dir / "empty");

  // When the source cannot be opened, the event has no kind and no volume. The text file is 9
  // bytes long, far short of sector 16, which starts at byte 32768 of an image with 2048-byte
  // sectors.
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {dir / "missing",
       "{\"event\":\"probe\",\"message\":\"Not a readable disc or disc image: cannot open " +
           (dir / "missing").string() + ": No such file or directory\",\"supported\":false}\n"},
      {fifo, "{\"event\":\"probe\",\"message\":\"Not a readable disc or disc image: cannot open " +
                 fifo.string() + ": not a regular file\",\"supported\":false}\n"},
      {text_file,
       "{\"event\":\"probe\",\"message\":\"Not a readable disc or disc image: ISO 9660: no primary "
       "volume descriptor at sector 16 (not an ISO 9660 image or disc)\",\"supported\":false}\n"},
      {dir / "empty",
       "{\"event\":\"probe\",\"kind\":\"directory\",\"message\":\"No PlayStation 2 game was found "
       "there (no SYSTEM.CNF).\",\"supported\":false,\"volume\":null}\n"},
      {image,
       "{\"event\":\"probe\",\"kind\":\"image\",\"message\":\"The game's executable could not be "
       "read: SLUS_391.58 is not on the disc\",\"supported\":false,\"volume\":\"\"}\n"},
  };
  for (const auto& [path, line] : cases) {
    // The line is compared as a whole, with its sorted keys and the newline that ends each event.
    EXPECT_EQ(install::event_line(install::probe_event(path, profile)), line) << path;
  }
}

}  // namespace
}  // namespace zef::install
