// A disc read through a drive's block device: a loop device over an image
// file stands in for the drive. Skipped where no loop device can be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/install/source.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/iso_builder.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::install {
namespace {

using testkit::text_bytes;

// A read-only loop device over the file, detached again at the end.
class LoopDevice {
 public:
  explicit LoopDevice(const std::filesystem::path& file) {
    const testkit::ProcessOutput run =
        testkit::run_capture({"losetup", "--find", "--show", "--read-only", file.string()});
    if (run.exit_code != 0) {
      reason_ = "losetup cannot make a loop device here: " +
                (run.err.empty() ? "exit code " + std::to_string(run.exit_code) : run.err);
      return;
    }
    device_ = run.out.substr(0, run.out.find('\n'));
  }
  ~LoopDevice() {
    if (!device_.empty()) (void)testkit::run_capture({"losetup", "--detach", device_});
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& device() const { return device_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string device_;
  std::string reason_;
};

TEST(BlockDevice, DiscInADriveIsReadAsAnImage) {
  testkit::TempDir dir;
  const std::vector<testkit::IsoFile> files = {
      {"SYSTEM.CNF;1", text_bytes("BOOT2 = cdrom0:\\SLUS_391.58;1\n")},
      {"IRX/ZRQ.IRX;1", text_bytes("module bytes")},
  };
  const auto image = dir.write("disc.iso", testkit::build_iso_tree(files, "IN DRIVE"));
  const LoopDevice drive(image);
  if (drive.device().empty()) GTEST_SKIP() << drive.reason();

  auto source = source::open_source(drive.device());
  ASSERT_TRUE(source) << source.error().display();
  EXPECT_TRUE(source->is_image());
  EXPECT_EQ(source::volume_label(*source), "IN DRIVE");
  for (const testkit::IsoFile& file : files) {
    EXPECT_EQ(source::read_file(*source, file.path), file.content) << file.path;
  }
}

}  // namespace
}  // namespace zef::install
