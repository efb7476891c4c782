// The flows of the importer's commands, one function each, called by the
// dispatcher with the command's operands. Each returns success, or the error
// whose text ends the run.
#pragma once

#include <filesystem>

#include "zef/install/error.hpp"

namespace zef::install::commands {

// probe SOURCE: one "probe" event judging the disc or image.
ImportResult<> probe(const std::filesystem::path& source, const std::filesystem::path& reference);
// install SOURCE DEST: the data folder DEST/data.
ImportResult<> install(const std::filesystem::path& source, const std::filesystem::path& dest,
                       const std::filesystem::path& reference);
// config DATA_DIR: rewrites DATA_DIR/config.json.
ImportResult<> config(const std::filesystem::path& data_dir);
// verify DATA_DIR: re-checks the installed files.
ImportResult<> verify(const std::filesystem::path& data_dir);
// make-supported SOURCE PROFILE OUT: writes the supported-disc profile.
ImportResult<> make_supported(const std::filesystem::path& source,
                              const std::filesystem::path& profile,
                              const std::filesystem::path& out);
// make-catalog INPUT OUT: writes the archive catalog.
ImportResult<> make_catalog(const std::filesystem::path& input, const std::filesystem::path& out);

}  // namespace zef::install::commands
