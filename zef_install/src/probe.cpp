/*
 * Decides whether a disc folder or image is the one supported release and reports the outcome as
 * an event. check_disc runs its tests from cheap to costly and stops at the first failure:
 * completeness of the image, the boot file named by SYSTEM.CNF, the executable's size, its
 * SHA-256, then the presence of the listed files. probe_event opens the source and turns the
 * verdict into JSON, and probe loads the profile and emits the event.
 */
#include "zef/install/probe.hpp"

#include <algorithm>
#include <optional>

#include "zef/base/sha256.hpp"
#include "zef/base/text.hpp"
#include "zef/install/commands.hpp"
#include "zef/install/source.hpp"

namespace zef::install {

namespace {

DiscVerdict refused(std::string message) {
  return {false, std::move(message)};
}

}  // namespace

namespace install {

// Expected values come from the profile, while source supplies the bytes. A refusal is an ordinary
// verdict with a message for the user, not an error.
DiscVerdict check_disc(DiscSource& source, const SupportedDiscProfile& profile) {
  const std::string title = profile_title(profile);
  const std::string serial = profile_serial(profile);

  // A download or copy that stopped early: nothing it holds is worth a look.
  if (const auto shortfall = source::image_shortfall(source)) {
    return refused("The image is incomplete: the image holds " + std::to_string(shortfall->held) +
                   " of its " + std::to_string(shortfall->expected) +
                   " bytes. Copy or download it again.");
  }
  const auto system_cnf = source::read_head(source, "SYSTEM.CNF", kSystemCnfLimit);
  if (!system_cnf) return refused("No PlayStation 2 game was found there (no SYSTEM.CNF).");

  const std::string executable = boot_executable(*system_cnf);
  // Both sides are upper case here, as boot_executable folds its result, so "slus" and "SLUS"
  // agree. An empty name means no usable BOOT2 line and is shown as "unknown".
  if (executable != zef::to_upper(serial)) {
    return refused("This is a different PlayStation 2 game (" +
                   (executable.empty() ? std::string("unknown") : executable) + "), not " + title +
                   " (" + serial + ").");
  }

  const std::vector<DiscFile> files = disc_file_list(profile);
  // This match is exact, case included, unlike the comparison above, so the profile must spell the
  // serial and the file's path alike.
  const auto record =
      std::find_if(files.begin(), files.end(), [&](const DiscFile& f) { return f.path == serial; });
  if (record == files.end()) return refused("supported-disc.json lists no executable");

  const std::string other_release = "This is " + title + " (" + serial +
                                    "), but a release this installer does not support (its "
                                    "executable differs from the supported one).";
  // The size first: a file of another size is never read.
  const std::optional<std::uint64_t> size = source::file_size(source, serial);
  // An unknown size does not refuse yet: it falls through to the read below, whose error text says
  // more.
  if (size && *size != record->size) return refused(other_release);
  // One byte past the recorded size is enough to notice a file that is too long. For a record of
  // 1000 bytes the limit is 1001, so a longer file yields 1001 bytes and fails the size test. The
  // maximum value is kept as it is, since adding one would wrap to 0.
  const std::uint64_t limit = record->size == UINT64_MAX ? record->size : record->size + 1;
  const auto bytes = source::read_head(source, serial, limit);
  if (!bytes) {
    return refused("The game's executable could not be read: " + bytes.error().display());
  }
  // The size is compared first, so bytes of the wrong length are not hashed.
  if (bytes->size() != record->size || sha256_hex(*bytes) != record->sha256) {
    return refused(other_release);
  }

  std::string missing;
  // The loop collects the names of all absent files for one message. Apart from the executable,
  // files are tested for presence here, not for content.
  for (const DiscFile& file : files) {
    if (source::file_size(source, file.path)) continue;
    if (!missing.empty()) missing += ", ";
    missing += file.path;
  }
  if (!missing.empty()) return refused("The disc is missing files: " + missing);

  return {true, title + " (" + serial + ", NTSC-U) \u2014 supported"};
}

Event probe_event(const std::filesystem::path& path, const SupportedDiscProfile& profile) {
  auto source = source::open_source(path);
  // A source that cannot be opened still gives an event, without "kind" and "volume", so a reader
  // of events must not rely on those two keys.
  if (!source) {
    return {{"event", "probe"},
            {"supported", false},
            {"message", "Not a readable disc or disc image: " + source.error().display()}};
  }
  const std::optional<std::string> label = source::volume_label(*source);
  const DiscVerdict verdict = check_disc(*source, profile);
  return {{"event", "probe"},
          {"kind", source->is_image() ? "image" : "directory"},
          {"volume", label ? Event(*label) : Event(nullptr)},
          {"supported", verdict.supported},
          {"message", verdict.message}};
}

}  // namespace install

namespace commands {

// An unsupported or unreadable disc still returns success, because the answer is in the event. The
// error return is for a profile that does not load.
ImportResult<> probe(const std::filesystem::path& source, const std::filesystem::path& reference) {
  const auto profile = install::read_json_file(reference / kProfileFileName);
  if (!profile) return std::unexpected(profile.error());
  install::emit_event(install::probe_event(source, *profile));
  return {};
}

}  // namespace commands
}  // namespace zef::install
