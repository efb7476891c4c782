// The importer's process tests share this setup: the built zef_import run as
// a process, and the sample disc with its images and the reference files
// that the maintenance commands make of it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "zef/testkit/process.hpp"

namespace zef::install::integration {

// zef_import with the arguments, its standard output captured.
testkit::ProcessOutput run_import(std::vector<std::string> args);

// The sample-disc tool's output in `dir` (the disc folder, its images and
// the maintenance commands' inputs), and the reference files made from it in
// dir/"import". The error names the step that failed.
std::expected<void, std::string> make_sample_disc(const std::filesystem::path& dir);

// The sample disc made in `dir` and installed into `dest`; the installed
// data folder (dest / "data", with its "config.json").
std::expected<std::filesystem::path, std::string> install_sample_data(
    const std::filesystem::path& dir, const std::filesystem::path& dest);

}  // namespace zef::install::integration
