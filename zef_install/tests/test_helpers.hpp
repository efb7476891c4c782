// Small builders shared by the installer's tests: a JSON document that must
// parse and a profile's record of one disc file.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include <nlohmann/json.hpp>

#include "zef/base/sha256.hpp"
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

}  // namespace zef::install::fixture
