// Small builders shared by the installer's tests: a JSON document that must
// parse, a profile's record of one disc file and an archive extracted from
// memory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zef/base/sha256.hpp"
#include "zef/install/event.hpp"
#include "zef/install/extract.hpp"
#include "zef/install/reference.hpp"

namespace zef::install::fixture {

// The parsed document; a text that does not parse fails the test and gives null.
inline nlohmann::json parse(std::string_view text) {
  auto value = install::parse_json(text);
  EXPECT_TRUE(value) << value.error().display();
  return value ? *value : nlohmann::json();
}

// A profile's "files" record for a disc file holding `content`.
inline nlohmann::json disc_record(std::string_view path, std::string_view content,
                                  std::string_view use) {
  return {{"path", path}, {"sha256", sha256_hex(content)}, {"size", content.size()}, {"use", use}};
}

// The archive extracted as the importer does while it reads it, in pieces of
// 1 MiB.
inline ImportResult<ExtractionManifest> extract_archive(std::span<const std::uint8_t> archive,
                                                        std::string_view archive_sha256,
                                                        const ArchiveCatalog& catalog,
                                                        const std::filesystem::path& staging,
                                                        ProgressReporter& progress) {
  constexpr std::size_t kPiece = 1'048'576;
  install::ArchiveExtractor extractor(archive.size(), catalog, staging);
  for (std::size_t at = 0; at < archive.size(); at += kPiece) {
    extractor.take(archive.subspan(at, std::min(kPiece, archive.size() - at)));
  }
  return extractor.finish(archive_sha256, progress);
}

}  // namespace zef::install::fixture
