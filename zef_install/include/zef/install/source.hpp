// The disc the importer reads: a folder (a mounted disc or a copy of its
// files) or an ISO 9660 image file. This is the one place that knows the
// difference; everything above names files by their disc path ("SYSTEM.CNF",
// "IRX/ZRQ.IRX") and gets bytes back.
//
// Disc paths use "/" or "\" between components; matching ignores letter case
// (full Unicode upper-casing) and an ISO 9660 version suffix (";1"). Folder
// files are looked up in the live file system at each request; image files in
// the image's sorted entry list. Files are streamed: a folder file in reads of
// up to 1 MiB, an image entry in chunks of up to 256 sectors (512 KiB), the
// image itself through a 1 MiB buffered reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zef/formats/iso.hpp"
#include "zef/install/error.hpp"
#include "zef/install/event.hpp"

namespace zef::install {

// The opened SOURCE.
struct DiscSource {
  struct Folder {
    std::filesystem::path path;  // unchanged from the command line
  };
  using Kind = std::variant<Folder, formats::IsoImage>;

  DiscSource(Kind k, std::filesystem::path from = {}) : kind(std::move(k)), origin(std::move(from)) {}

  Kind kind;
  // The path SOURCE was opened from (empty for a source made in memory).
  std::filesystem::path origin;

  bool is_image() const { return std::holds_alternative<formats::IsoImage>(kind); }
};

// Takes a file's bytes chunk by chunk, in order; may refuse a chunk.
using Sink = std::function<ImportResult<>(std::span<const std::uint8_t>)>;

namespace source {

inline constexpr std::size_t kFolderReadSize = 1'048'576;
inline constexpr std::size_t kImageBufferSize = 1'048'576;
inline constexpr std::uint32_t kImageChunkSectors = 256;

// A folder as is; any other path is opened as an image: a regular file or a
// block device (a drive's disc). A FIFO, character device or socket gives
// "cannot open <path>: not a regular file".
ImportResult<DiscSource> open_source(const std::filesystem::path& path);

// An ISO 9660 image read from a file through a 1 MiB buffer.
ImportResult<std::unique_ptr<formats::ImageReader>> open_image_file(
    const std::filesystem::path& path);

// The image's volume label (possibly empty); none for a folder.
std::optional<std::string> volume_label(const DiscSource& source);

// An image file shorter than its volume: the bytes it holds and the bytes its
// volume descriptor gives it (volume blocks in the image's sector layout).
struct ImageShortfall {
  std::uint64_t held = 0;
  std::uint64_t expected = 0;
};

// The shortfall of an image opened from a regular file; none for a folder, a
// device, or an image that holds its whole volume.
std::optional<ImageShortfall> image_shortfall(const DiscSource& source);

// The file's size in bytes; none when it is not found or its size cannot be read.
std::optional<std::uint64_t> file_size(const DiscSource& source, std::string_view disc_path);

// The whole file. A folder's file is opened only when it is a regular file
// (or a folder, whose read then fails): a FIFO, device or socket gives
// "cannot read <path>: not a regular file", as an image that is one gives
// "cannot open <path>: not a regular file".
ImportResult<std::vector<std::uint8_t>> read_file(DiscSource& source, std::string_view disc_path);

// At most `limit` bytes from the file's start: the whole file when it is no
// longer; nothing past the limit is read.
ImportResult<std::vector<std::uint8_t>> read_head(DiscSource& source, std::string_view disc_path,
                                                  std::uint64_t limit);

inline constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The file into the sink, with progress of step "read" (done = bytes so far);
// at most `limit` bytes from its start. A refused chunk ends the read with
// the sink's own error.
ImportResult<> read_with_progress(DiscSource& source, std::string_view disc_path, const Sink& sink,
                                  ProgressReporter& progress, std::uint64_t total,
                                  std::uint64_t limit = kNoLimit);

// The file into the sink, with progress of step "copy" (done = copied_before
// + bytes of this file so far); at most `limit` bytes from its start. A
// refused chunk ends the copy with the sink's own error.
ImportResult<> copy_with_progress(DiscSource& source, std::string_view disc_path, const Sink& sink,
                                  ProgressReporter& progress, std::uint64_t copied_before,
                                  std::uint64_t total, std::uint64_t limit = kNoLimit);

// One step of a folder listing.
struct ListStep {
  enum class Kind : std::uint8_t { Name, End, Failed };
  Kind kind = Kind::End;
  std::string name;  // for Name
};

// Failed steps in a row after which a listing ends.
inline constexpr int kListFailuresInARow = 64;

// The names of a listing, in its order: a failed step (one entry that
// cannot be read) is skipped, and the listing goes on until its end or
// until kListFailuresInARow steps in a row have failed.
std::vector<std::string> list_names(const std::function<ListStep()>& next);

// The names the folder lists (without "." and ".."), in the system's order,
// as the system's bytes; none when it cannot be opened.
// Entries that cannot be read are skipped as list_names does.
std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& folder);

// The system path of the folder's file (or folder) that the disc path names.
std::optional<std::filesystem::path> find_entry(const std::filesystem::path& folder,
                                                std::string_view disc_path);

// The image's file (never a directory) that the disc path names.
const formats::IsoEntry* find_image_file(const formats::IsoImage& image,
                                         std::string_view disc_path);

}  // namespace source
}  // namespace zef::install
