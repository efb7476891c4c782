/*
 * Gives one way to look up and read disc files, whether the source is a folder or a disc image.
 * open_source picks the kind; file_size and read_into then branch on it, with find_entry walking
 * real folders and find_image_file searching the image's entry list. The reading functions all go
 * through read_into, which hands chunks to a sink and reports progress after each one. Names are
 * compared without case and without the ";1" style version suffix. Image reads pass through a
 * buffered window that belongs to the reader.
 */
#include "zef/install/source.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <system_error>

#include "file_io.hpp"
#include "zef/base/platform.hpp"
#include "zef/base/text.hpp"

namespace zef::install {

namespace {

using formats::IsoEntry;
using formats::IsoError;
using formats::IsoImage;

using Fd = UniqueFd;

// The image file behind a 1 MiB window: a read inside the window is served
// from memory, any other read refills the window at its own offset (reads as
// large as the window go straight to the file).
class FileImageReader final : public formats::ImageReader {
 public:
  explicit FileImageReader(Fd fd) : fd_(std::move(fd)) {}

  std::expected<void, std::string> read_exact_at(std::uint64_t offset,
                                                 std::span<std::uint8_t> out) override {
    // A read this large would gain nothing from the window, which is left as it was and stays
    // valid for later small reads.
    if (out.size() >= source::kImageBufferSize) return pread_exact(offset, out);
    // The whole range must lie inside the window. With the window at 0 and 1,048,576 bytes long,
    // 100 bytes at 1,048,500 end at 1,048,600, so the window is refilled from 1,048,500.
    if (offset < window_start_ || offset + out.size() > window_start_ + window_.size()) {
      window_.resize(source::kImageBufferSize);
      auto filled = pread_some(offset, window_);
      if (!filled) {
        // The window may be partly overwritten by now while window_start_ still names the old
        // offset. Emptying it keeps those bytes from being served by a later read.
        window_.clear();
        return std::unexpected(filled.error());
      }
      // Near the end of the file fewer bytes arrive, and the window shrinks to that count so that
      // the range test above stays true to the file.
      window_.resize(*filled);
      window_start_ = offset;
      // The file ends before the requested range does. The shortened window is kept and can still
      // serve reads that fit in it.
      if (out.size() > window_.size()) return std::unexpected(std::string(formats::kShortReadText));
    }
    std::copy_n(window_.begin() + static_cast<std::ptrdiff_t>(offset - window_start_), out.size(),
                out.begin());
    return {};
  }

 private:
  // Reads until the span is full or the file ends; the count read.
  std::expected<std::size_t, std::string> pread_some(std::uint64_t offset,
                                                     std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
      // The position is given with each call, so a partial read continues at offset + done. If 300
      // of 1000 bytes arrive, the next call asks for 700 at offset + 300.
      const std::int64_t n = read_at(fd_.get(), out.data() + done, out.size() - done, offset + done);
      if (n < 0) {
        // A signal interrupted the call before any data came; the same range is asked for again.
        if (errno == EINTR) continue;
        return std::unexpected(system_text(errno));
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  // Here the end of the file is an error, whereas pread_some just returns the smaller count.
  std::expected<void, std::string> pread_exact(std::uint64_t offset, std::span<std::uint8_t> out) {
    auto n = pread_some(offset, out);
    if (!n) return std::unexpected(n.error());
    if (*n != out.size()) return std::unexpected(std::string(formats::kShortReadText));
    return {};
  }

  Fd fd_;
  std::vector<std::uint8_t> window_;
  std::uint64_t window_start_ = 0;
};

std::unexpected<ImportError> not_on_disc(std::string_view disc_path) {
  return import_error(std::string(disc_path) + " is not on the disc");
}

// Where the bytes of a read go, how progress is reported after each chunk,
// and how many bytes from the file's start are read at most.
struct Destination {
  // Held by reference, so the Sink must outlive the Destination. The callers below build one for a
  // single read_into call.
  const Sink& sink;
  // May be empty, as in read_head; the readers test it before calling.
  std::function<void(std::uint64_t bytes_so_far)> progress;
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
};

// The extent readers: an entry's bytes in chunks of at most 256 sectors.
ImportResult<> image_read(IsoImage& image, const IsoEntry& entry, const Destination& to) {
  if (entry.size == 0) return {};
  constexpr std::size_t kChunk = source::kImageChunkSectors * formats::iso::kBlockSize;
  std::vector<std::uint8_t> buffer(kChunk, 0);
  const auto failed = [](std::string_view text) {
    return std::unexpected(ImportError::from(IsoError::read_failed(text)));
  };
  // The limit can shorten the read but not extend it past the entry's size.
  const std::uint64_t end = std::min<std::uint64_t>(entry.size, to.limit);
  std::uint64_t done = 0;
  std::uint64_t sector = entry.first_sector;
  while (done < end) {
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - done));
    const std::uint64_t sectors = formats::iso::blocks_for(length);
    // In the plain layout file data is contiguous, so a chunk is one read of exactly the needed
    // length. In the other layout the blocks are not adjacent in the image file, so each is
    // located and read on its own.
    if (image.layout == formats::SectorLayout::Plain) {
      auto read = image.file->read_exact_at(formats::iso::block_position(image.layout, sector),
                                            std::span(buffer).first(length));
      if (!read) return failed(read.error());
    } else {
      for (std::uint64_t k = 0; k < sectors; ++k) {
        auto read = image.file->read_exact_at(
            formats::iso::block_position(image.layout, sector + k),
            std::span(buffer).subspan(k * formats::iso::kBlockSize, formats::iso::kBlockSize));
        if (!read) return failed(read.error());
      }
    }
    // A sink error ends the read and is returned unchanged, before progress counts that chunk.
    if (auto taken = to.sink(std::span(buffer).first(length)); !taken) return taken;
    done += length;
    if (to.progress) to.progress(done);
    // Each chunk but the last is full, so advancing by whole sectors stays in step with done.
    sector += sectors;
  }
  return {};
}

// The common loop of folder reads: up to 1 MiB a read request.
ImportResult<> folder_read(const std::filesystem::path& folder, std::string_view disc_path,
                           const Destination& to) {
  const std::optional<std::filesystem::path> found = source::find_entry(folder, disc_path);
  if (!found) return not_on_disc(disc_path);
  const auto fd = file_io::open_for_reading(*found);
  if (!fd) return import_error("cannot read " + path_to_utf8(*found) + ": " + fd.error());
  std::vector<std::uint8_t> buffer(source::kFolderReadSize, 0);
  std::uint64_t done = 0;
  while (true) {
    // want never exceeds what is left of the limit, so done cannot pass it and the subtraction
    // cannot wrap. A limit of 0 returns success before anything is read.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to.limit - done));
    if (want == 0) return {};
    const auto n = read_some(fd->get(), std::span(buffer).first(want));
    if (!n) return import_error("read error in " + std::string(disc_path) + ": " + n.error());
    if (*n == 0) return {};
    const auto chunk = std::span(buffer).first(*n);
    if (auto taken = to.sink(chunk); !taken) return taken;
    done += chunk.size();
    if (to.progress) to.progress(done);
  }
}

ImportResult<> read_into(DiscSource& source, std::string_view disc_path, const Destination& to) {
  if (auto* image = std::get_if<IsoImage>(&source.kind)) {
    const IsoEntry* entry = source::find_image_file(*image, disc_path);
    if (!entry) return not_on_disc(disc_path);
    return image_read(*image, *entry, to);
  }
  return folder_read(std::get<DiscSource::Folder>(source.kind).path, disc_path, to);
}

// A path component or listed name as compared: before the first ";", upper case.
std::string comparable(std::string_view name) {
  return zef::to_upper(name.substr(0, name.find(';')));
}

}  // namespace

namespace source {

ImportResult<std::unique_ptr<formats::ImageReader>> open_image_file(
    const std::filesystem::path& path) {
  auto fd = file_io::open_for_reading(path, file_io::Devices::Block);
  if (!fd) return import_error("cannot open " + path_to_utf8(path) + ": " + fd.error());
  return std::make_unique<FileImageReader>(std::move(*fd));
}

ImportResult<DiscSource> open_source(const std::filesystem::path& path) {
  std::error_code ec;
  // An error from this test goes into ec and counts as "not a folder"; the open that follows then
  // supplies the message.
  if (std::filesystem::is_directory(path, ec)) return DiscSource{DiscSource::Folder{path}, path};
  auto file = open_image_file(path);
  if (!file) return std::unexpected(file.error());
  auto image = formats::iso::read_image(std::move(*file));
  if (!image) return std::unexpected(ImportError::from(image.error()));
  // The path is kept as the origin because image_shortfall needs it to ask for the file's size.
  return DiscSource{std::move(*image), path};
}

std::optional<std::string> volume_label(const DiscSource& source) {
  if (const auto* image = std::get_if<IsoImage>(&source.kind)) return image->volume_label;
  return std::nullopt;
}

// Compares the image file's size with what its volume claims to hold. Folders, sources without an
// origin and anything but a regular file, such as a block device, give nullopt, which means that
// no shortfall is known. Extra bytes after the volume are accepted.
std::optional<ImageShortfall> image_shortfall(const DiscSource& source) {
  const auto* image = std::get_if<IsoImage>(&source.kind);
  if (image == nullptr || source.origin.empty()) return std::nullopt;
  struct stat info {};
  if (stat_path(source.origin, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto held = static_cast<std::uint64_t>(info.st_size);
  // The size on file of a sector depends on the layout: 1000 blocks need 2,048,000 bytes with
  // plain 2048-byte sectors, and more with raw ones.
  const std::uint64_t sector = image->layout == formats::SectorLayout::Plain
                                   ? formats::iso::kBlockSize
                                   : formats::iso::kRawSectorSize;
  // Widening the block count first makes the product 64-bit, so large volumes do not overflow.
  const std::uint64_t expected = std::uint64_t{image->volume_blocks} * sector;
  if (held >= expected) return std::nullopt;
  return ImageShortfall{held, expected};
}

std::optional<std::uint64_t> file_size(const DiscSource& source, std::string_view disc_path) {
  if (const auto* image = std::get_if<IsoImage>(&source.kind)) {
    const IsoEntry* entry = find_image_file(*image, disc_path);
    if (!entry) return std::nullopt;
    return entry->size;
  }
  const auto found = find_entry(std::get<DiscSource::Folder>(source.kind).path, disc_path);
  if (!found) return std::nullopt;
  struct stat info {};
  if (stat_path(*found, &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

ImportResult<std::vector<std::uint8_t>> read_file(DiscSource& source, std::string_view disc_path) {
  return read_head(source, disc_path, std::numeric_limits<std::uint64_t>::max());
}

// Returns at most limit bytes from the start of the file. A shorter file is no error, so a caller
// that needs an exact length must check it, as check_disc does.
ImportResult<std::vector<std::uint8_t>> read_head(DiscSource& source, std::string_view disc_path,
                                                  std::uint64_t limit) {
  std::vector<std::uint8_t> bytes;
  if (const auto size = file_size(source, disc_path)) {
    try {
      // The reservation is capped at 1 GiB, whatever size the source claims. A 3 GiB file reserves
      // 1 GiB and the vector grows from there.
      bytes.reserve(static_cast<std::size_t>(std::min({*size, limit, std::uint64_t{1} << 30})));
    } catch (const std::bad_alloc&) {
      // Only a hint: the vector grows as the bytes arrive.
    }
  }
  const Sink append = [&bytes](std::span<const std::uint8_t> chunk) -> ImportResult<> {
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return {};
  };
  if (auto read = read_into(source, disc_path, {append, {}, limit}); !read) {
    return std::unexpected(read.error());
  }
  return bytes;
}

// The step's low and high bounds go to emit_progress with done and total. The caller supplies
// total, and it is not checked against the file's size or limit.
ImportResult<> read_with_progress(DiscSource& source, std::string_view disc_path, const Sink& sink,
                                  ProgressReporter& progress, std::uint64_t total,
                                  std::uint64_t limit) {
  const StepInfo& step = step_info(Step::Read);
  return read_into(source, disc_path,
                   {sink,
                    [&](std::uint64_t done) {
                      install::emit_progress(progress, step.id, done, total, step.low, step.high);
                    },
                    limit});
}

ImportResult<> copy_with_progress(DiscSource& source, std::string_view disc_path, const Sink& sink,
                                  ProgressReporter& progress, std::uint64_t copied_before,
                                  std::uint64_t total, std::uint64_t limit) {
  const StepInfo& step = step_info(Step::Copy);
  return read_into(source, disc_path,
                   {sink,
                    [&](std::uint64_t done) {
                      // Progress spans several files: with 700 bytes copied before and 300 of this
                      // file done, 1000 is reported.
                      install::emit_progress(progress, step.id, copied_before + done, total,
                                             step.low, step.high);
                    },
                    limit});
}

// Collects names until the end or until kListFailuresInARow failures come with no name between
// them. A single bad entry therefore does not lose the rest, and a listing that keeps failing
// cannot loop for ever. The names gathered so far are returned in both cases.
std::vector<std::string> list_names(const std::function<ListStep()>& next) {
  std::vector<std::string> names;
  int failures = 0;
  while (failures < kListFailuresInARow) {
    ListStep step = next();
    if (step.kind == ListStep::Kind::End) break;
    if (step.kind == ListStep::Kind::Failed) {
      ++failures;
      continue;
    }
    failures = 0;
    names.push_back(std::move(step.name));
  }
  return names;
}

// nullopt means that the folder could not be opened; an empty vector means that it holds nothing.
std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& folder) {
#ifdef _WIN32
  // Wide-character names, as UTF-8.
  _WDIR* dir = ::_wopendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names = list_names([dir]() -> ListStep {
    errno = 0;
    const _wdirent* entry = ::_wreaddir(dir);
    if (entry == nullptr) return {errno == 0 ? ListStep::Kind::End : ListStep::Kind::Failed, {}};
    return {ListStep::Kind::Name, narrow(entry->d_name)};
  });
  ::_wclosedir(dir);
#else
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names = list_names([dir]() -> ListStep {
    // readdir returns null both at the end and on failure and sets errno only on failure, so errno
    // has to be cleared before each call to tell them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) return {errno == 0 ? ListStep::Kind::End : ListStep::Kind::Failed, {}};
    return {ListStep::Kind::Name, entry->d_name};
  });
  ::closedir(dir);
#endif
  // With these two gone, a ".." component passed to find_entry matches nothing and the lookup
  // fails.
  std::erase_if(names, [](const std::string& name) { return name == "." || name == ".."; });
  return names;
}

// Walks down one component at a time, listing each folder to find the real spelling of the name.
// "\DATA\a.bin;1" finds "data/A.BIN" on a case-sensitive file system too. Empty components are
// skipped, so leading and doubled slashes do no harm. If several names compare equal, the first
// one listed is taken.
std::optional<std::filesystem::path> find_entry(const std::filesystem::path& folder,
                                                std::string_view disc_path) {
  std::string normal(disc_path);
  std::replace(normal.begin(), normal.end(), '\\', '/');
  std::filesystem::path current = folder;
  std::size_t start = 0;
  while (start <= normal.size()) {
    const std::size_t slash = std::min(normal.find('/', start), normal.size());
    const std::string_view component = std::string_view(normal).substr(start, slash - start);
    // Set before the continue below, so that an empty component still moves on. After the last
    // component start is past the size, which ends the loop.
    start = slash + 1;
    if (component.empty()) continue;
    const std::string wanted = comparable(component);
    const std::optional<std::vector<std::string>> names = list_folder(current);
    if (!names) return std::nullopt;
    const auto match = std::find_if(names->begin(), names->end(), [&](const std::string& listed) {
      return comparable(utf8_lossy(std::string_view(listed))) == wanted;
    });
    if (match == names->end()) return std::nullopt;
    // The name as listed is appended, not the wanted one, since the file system may distinguish
    // case.
    current /= path_from_utf8(*match);
  }
  return current;
}

// Compares whole paths, with "\" turned into "/" and leading slashes dropped: "\data\a.bin;1" is
// looked up as "DATA/A.BIN". The result points into image.entries and is valid only while that
// list is unchanged.
const formats::IsoEntry* find_image_file(const formats::IsoImage& image,
                                         std::string_view disc_path) {
  std::string normal(disc_path);
  std::replace(normal.begin(), normal.end(), '\\', '/');
  std::string_view rest(normal);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  const std::string wanted = comparable(rest);
  for (const IsoEntry& entry : image.entries) {
    // The entry's path is folded to upper case but not cut at ";", so it has to be stored without
    // a version suffix to match.
    if (!entry.directory && zef::to_upper(entry.path) == wanted) return &entry;
  }
  return nullptr;
}

}  // namespace source
}  // namespace zef::install
