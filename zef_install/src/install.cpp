#include "zef/install/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "file_io.hpp"
#include "zef/base/platform.hpp"
#include "zef/base/sha256.hpp"
#include "zef/base/text.hpp"
#include "zef/formats/wad.hpp"
#include "zef/install/chunk_pipe.hpp"
#include "zef/install/commands.hpp"
#include "zef/install/config.hpp"
#include "zef/install/extract.hpp"
#include "zef/install/probe.hpp"
#include "zef/install/reference.hpp"

namespace zef::install {

namespace fs = std::filesystem;

InstallFileSystem InstallFileSystem::system() {
  return {
      .rename = [](const fs::path& from, const fs::path& to) { return rename_path(from, to); },
      .flush = [](const fs::path& file) { return flush_path(file); },
  };
}

namespace install {

namespace {

std::string differs(std::string_view disc_path) {
  return std::string(disc_path) + " differs from the supported disc's (a damaged disc or image?)";
}

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Removes the staging folder when the run ends, by any path (after a
// successful run it has been renamed away, and nothing is left to remove).
class RemoveStaging {
 public:
  explicit RemoveStaging(fs::path path) : path_(std::move(path)) {}
  ~RemoveStaging() { remove_quietly(path_); }
  RemoveStaging(const RemoveStaging&) = delete;
  RemoveStaging& operator=(const RemoveStaging&) = delete;

 private:
  fs::path path_;
};

// A new file written through a 1 MiB buffer; each full buffer starts on its
// way to the disk at once, so that the flush at the end has little left.
class CopySink {
 public:
  CopySink(UniqueFd fd, fs::path target) : fd_(std::move(fd)), target_(std::move(target)) {
    buffer_.reserve(kCopyBufferSize);
  }

  ImportResult<> take(std::span<const std::uint8_t> chunk) {
    bytes_ += chunk.size();
    while (!chunk.empty()) {
      const std::size_t n = std::min(chunk.size(), kCopyBufferSize - buffer_.size());
      buffer_.insert(buffer_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
      chunk = chunk.subspan(n);
      if (buffer_.size() == kCopyBufferSize) {
        if (auto written = drain(); !written) return written;
      }
    }
    return {};
  }

  // Writes what is buffered and the file through to the disk, and closes it.
  ImportResult<> finish() {
    if (auto written = drain(); !written) return written;
    if (sync_fd(fd_.get()) != 0) return failed(system_text(errno));
    if (fd_.close() != 0) return failed(system_text(errno));
    return {};
  }

  std::uint64_t bytes() const { return bytes_; }

 private:
  ImportResult<> drain() {
    if (auto written = write_all(fd_.get(), buffer_); !written) return failed(written.error());
    // Only a head start for the flush, which reports any failure.
    zef::start_writeback(fd_.get(), bytes_written_, buffer_.size());
    bytes_written_ += buffer_.size();
    buffer_.clear();
    return {};
  }

  std::unexpected<ImportError> failed(std::string_view text) const {
    return import_error("cannot write " + path_to_utf8(target_) + ": " + std::string(text));
  }

  UniqueFd fd_;
  fs::path target_;
  std::uint64_t bytes_ = 0;
  std::uint64_t bytes_written_ = 0;
  std::vector<std::uint8_t> buffer_;
};

std::string process_suffix() {
  return std::to_string(static_cast<long long>(::getpid()));
}

// Asks the system to start writing the file to the disk, without waiting:
// the flushes that follow then find most of the data written, and the file
// system can place and commit all files together instead of one by one.
void start_writeback(const fs::path& file) {
  UniqueFd fd(open_path(file, O_RDONLY));
  if (fd.valid()) zef::start_writeback(fd.get(), 0, 0);
}

// Every file of the tree written through to the disk, then its folders.
ImportResult<> flush_tree(const fs::path& root, const InstallFileSystem& files) {
  std::vector<fs::path> folders{root};
  std::vector<fs::path> regular;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(status)) folders.push_back(it->path());
    if (fs::is_regular_file(status)) regular.push_back(it->path());
  }
  if (ec) return path_error(root, ec.message());
  for (const fs::path& file : regular) start_writeback(file);
  for (const fs::path& file : regular) {
    if (auto flushed = files.flush(file); !flushed) return path_error(file, flushed.error());
  }
  for (const fs::path& folder : folders) sync_folder(folder);
  return {};
}

// A consumer that feeds the digest.
ChunkPipe::Consumer digest_of(Sha256& digest) {
  return [&digest](std::span<const std::uint8_t> chunk) -> ImportResult<> {
    digest.update(chunk);
    return {};
  };
}

// The "read" and "extract" steps: the archive is extracted while it is read
// and its digest taken; nothing of the extraction is reported before the
// archive is proved.
ImportResult<> read_and_extract(DiscSource& source, const DiscFile& archive,
                                const ArchiveCatalog& catalog, const fs::path& staging,
                                ProgressReporter& progress) {
  const std::uint64_t limit = formats::kImporterWadPolicy.max_archive_size;
  if (archive.size > limit) return import_error(archive.path + ": archive size limit exceeded");
  const std::uint64_t length = source::file_size(source, archive.path).value_or(archive.size);
  ArchiveExtractor extractor(length, catalog, staging);
  Sha256 digest;
  std::uint64_t read = 0;
  bool too_long = false;
  {
    // The digest and the extraction's gathering on threads of their own.
    ChunkPipe pipe({digest_of(digest), [&](std::span<const std::uint8_t> chunk) -> ImportResult<> {
                      extractor.take(chunk);
                      return {};
                    }});
    const Sink take = [&](std::span<const std::uint8_t> chunk) -> ImportResult<> {
      if (chunk.size() > archive.size - read) {
        too_long = true;
        return import_error(differs(archive.path));
      }
      read += chunk.size();
      return pipe.push(chunk);
    };
    const auto done = source::read_with_progress(source, archive.path, take, progress, archive.size,
                                                 saturating_sum(archive.size, 1));
    (void)pipe.finish();  // its consumers never fail
    if (!done) {
      if (too_long) return import_error(differs(archive.path));
      return import_error(archive.path + ": " + done.error().display());
    }
  }
  const std::string sha256 = digest.hex_digest();
  const auto source_sha256 = catalog.is_object() ? catalog.find("source_sha256") : catalog.end();
  // A length other than the one found before the read: the file changed meanwhile.
  if (sha256 != archive.sha256 || source_sha256 == catalog.end() || !source_sha256->is_string() ||
      *source_sha256 != sha256 || read != length) {
    return import_error(differs(archive.path));
  }
  if (auto extracted = extractor.finish(sha256, progress); !extracted) {
    return std::unexpected(extracted.error());
  }
  return {};
}

// Step 8: the "copy" files into staging/"disc".
ImportResult<> copy_files(DiscSource& source, const std::vector<DiscFile>& copies,
                          const fs::path& staging, ProgressReporter& progress) {
  std::uint64_t total = 0;
  for (const DiscFile& file : copies) total = saturating_sum(total, file.size);
  emit_event(step_event(Step::Copy), progress.out());
  std::uint64_t copied = 0;
  for (const DiscFile& file : copies) {
    const fs::path target = staging / kDiscFolderName / path_from_utf8(file.path);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return path_error(target.parent_path(), ec.message());
    UniqueFd fd(open_path(target, O_WRONLY | O_CREAT | O_EXCL));
    if (!fd.valid())
      return import_error("cannot write " + path_to_utf8(target) + ": " + system_text(errno));
    CopySink sink(std::move(fd), target);
    // The digest and the writes on threads of their own, while the next
    // bytes are read.
    Sha256 digest;
    ChunkPipe pipe(
        {digest_of(digest), [&](std::span<const std::uint8_t> chunk) { return sink.take(chunk); }});
    const Sink take = [&](std::span<const std::uint8_t> chunk) { return pipe.push(chunk); };
    // One byte past the declared size shows that the file is longer.
    const std::uint64_t limit = saturating_sum(file.size, 1);
    auto done = source::copy_with_progress(source, file.path, take, progress, copied, total, limit);
    // A failed write came before anything the read did after it.
    if (auto written = pipe.finish(); !written) return written;
    if (!done) return import_error(file.path + ": " + done.error().display());
    if (sink.bytes() > file.size) return import_error(differs(file.path));
    if (auto finished = sink.finish(); !finished) return finished;
    if (digest.hex_digest() != file.sha256) return import_error(differs(file.path));
    copied = saturating_sum(copied, file.size);
  }
  return {};
}

// The profile's "copy" records; fails when one of them names anything but a
// plain path inside the data folder.
ImportResult<std::vector<DiscFile>> copy_records(const std::vector<DiscFile>& files) {
  std::vector<DiscFile> copies;
  for (const DiscFile& file : files) {
    if (file.use != "copy") continue;
    if (!is_plain_disc_path(file.path)) {
      return import_error(std::string(kProfileFileName) +
                          " lists a file outside the data folder: " + debug_quoted(file.path));
    }
    copies.push_back(file);
  }
  return copies;
}

// Step 16: parks an earlier data folder, moves the staging folder in its
// place and removes the parked one.
ImportResult<> move_into_place(const fs::path& staging, const fs::path& dest,
                               const InstallFileSystem& files) {
  const fs::path data = dest / kDataFolderName;
  const fs::path backup = dest / (std::string(kBackupPrefix) + process_suffix());
  const bool parked = exists_no_follow(data);
  if (parked) {
    if (auto moved = files.rename(data, backup); !moved) {
      return import_error("cannot move the previous installation's data aside (" +
                          path_to_utf8(data) + "): " + moved.error());
    }
  }
  if (auto moved = files.rename(staging, data); !moved) {
    std::string text =
        "cannot move the new data into place (" + path_to_utf8(data) + "): " + moved.error();
    if (parked) {
      if (auto restored = files.rename(backup, data); !restored) {
        text += "; the previous data is kept in " + path_to_utf8(backup);
      }
    }
    return import_error(std::move(text));
  }
  sync_folder(dest);
  if (parked) remove_quietly(backup);
  return {};
}

// Whether `path` is `folder` or lies inside it, both with links resolved.
bool lies_inside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path inner = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const fs::path outer = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const auto [end, rest] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return end == outer.end();
}

// Fails when SOURCE lies in a folder of DEST that the run removes or
// replaces: its "data" folder, parked data or a staging folder.
ImportResult<> check_source_outside(const fs::path& origin, const fs::path& dest) {
  if (origin.empty()) return {};
  std::vector<fs::path> replaced{dest / kDataFolderName};
  std::error_code ec;
  for (fs::directory_iterator it(dest, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = utf8_lossy(path_to_utf8(it->path().filename()));
    if (name.starts_with(kStagingPrefix) || name.starts_with(kBackupPrefix)) {
      replaced.push_back(it->path());
    }
  }
  for (const fs::path& folder : replaced) {
    if (exists_no_follow(folder) && lies_inside(origin, folder)) {
      return import_error("the disc " + path_to_utf8(origin) + " lies inside " +
                          path_to_utf8(folder) +
                          ", which the install replaces; move or copy it elsewhere first");
    }
  }
  return {};
}

}  // namespace

void clean_up(const fs::path& dest, const InstallFileSystem& files) {
  std::vector<fs::path> staging;
  std::vector<fs::path> parked;
  std::error_code ec;
  for (fs::directory_iterator it(dest, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = utf8_lossy(path_to_utf8(it->path().filename()));
    if (name.starts_with(kStagingPrefix)) staging.push_back(it->path());
    if (name.starts_with(kBackupPrefix)) parked.push_back(it->path());
  }
  const fs::path data = dest / kDataFolderName;
  if (!exists_no_follow(data) && !parked.empty()) {
    // The newest parked folder: the one whose parking rename came last.
    const auto changed = [](const fs::path& p) { return change_time(p).value_or(-1); };
    const auto newest =
        std::max_element(parked.begin(), parked.end(),
                         [&](const auto& a, const auto& b) { return changed(a) < changed(b); });
    if (files.rename(*newest, data)) parked.erase(newest);
  }
  for (const fs::path& path : staging) remove_quietly(path);
  if (exists_no_follow(data)) {
    for (const fs::path& path : parked) remove_quietly(path);
  }
}

ImportResult<> run_install(DiscSource& source, const fs::path& dest, const fs::path& reference,
                           const InstallEnv& env) {
  const auto profile = read_json_file(reference / kProfileFileName);
  if (!profile) return std::unexpected(profile.error());
  const auto catalog_bytes = read_whole_file(reference / kCatalogFileName);
  if (!catalog_bytes)
    return import_error(std::string(kCatalogFileName) + ": " + catalog_bytes.error());
  const auto catalog = parse_json(*catalog_bytes);
  if (!catalog) return std::unexpected(catalog.error());
  const std::vector<DiscFile> files = disc_file_list(*profile);
  const auto copies = copy_records(files);
  if (!copies) return std::unexpected(copies.error());
  if (auto outside = check_source_outside(source.origin, dest); !outside) return outside;

  std::error_code ec;
  fs::create_directories(dest, ec);
  if (ec) return path_error(dest, ec.message());
  clean_up(dest, env.files);

  emit_event(step_event(Step::Identify), env.out);
  const DiscVerdict verdict = check_disc(source, *profile);
  if (!verdict.supported) return import_error(verdict.message);
  emit_event({{"event", "log"}, {"message", verdict.message}}, env.out);

  const fs::path staging = dest / (std::string(kStagingPrefix) + process_suffix());
  if (make_folder(staging) != 0) return path_error(staging, system_text(errno));
  const RemoveStaging guard(staging);
  ProgressReporter progress(env.out, env.clock);

  if (auto copied = copy_files(source, *copies, staging, progress); !copied) return copied;

  const auto archive = std::find_if(files.begin(), files.end(),
                                    [](const DiscFile& f) { return f.use == "extract"; });
  if (archive == files.end()) return import_error("supported-disc.json lists no archive");
  emit_event(step_event(Step::Read), env.out);
  if (auto extracted = read_and_extract(source, *archive, *catalog, staging, progress);
      !extracted) {
    return extracted;
  }

  if (auto written =
          file_io::write_file(staging / kCatalogFileName, *catalog_bytes, file_io::Create::New);
      !written) {
    return path_error(staging / kCatalogFileName, written.error());
  }
  const auto profile_bytes = read_whole_file(reference / kProfileFileName);
  if (!profile_bytes) return path_error(reference / kProfileFileName, profile_bytes.error());
  if (auto written =
          file_io::write_file(staging / kProfileFileName, *profile_bytes, file_io::Create::New);
      !written) {
    return path_error(staging / kProfileFileName, written.error());
  }

  emit_event(step_event(Step::Config), env.out);
  if (auto configured = config::write_config(staging, *catalog); !configured) return configured;
  const StepInfo& config = step_info(Step::Config);
  emit_progress(progress, config.id, 1, 1, config.low, config.high);

  if (auto flushed = flush_tree(staging, env.files); !flushed) return flushed;
  if (auto moved = move_into_place(staging, dest, env.files); !moved) return moved;
  emit_event({{"event", "done"}, {"data", utf8_lossy(path_to_utf8(dest / kDataFolderName))}},
             env.out);
  return {};
}

}  // namespace install

namespace commands {

ImportResult<> install(const fs::path& source, const fs::path& dest, const fs::path& reference) {
  auto opened = source::open_source(source);
  if (!opened) return std::unexpected(opened.error());
  return install::run_install(*opened, dest, reference);
}

}  // namespace commands
}  // namespace zef::install
