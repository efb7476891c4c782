// The error-case tables of the chunk-file readers' tests: each case is a file
// the reader must refuse and the exact error it must give.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zef/formats/binary.hpp"

namespace zef::formats {

struct ParseErrorCase {
  const char* name;
  std::vector<std::uint8_t> file;
  ParseError error;
};

// Runs `parse` on every case's file; each must fail with exactly the case's error.
template <class Parse>
void expect_parse_errors(Parse parse, const std::vector<ParseErrorCase>& cases) {
  for (const ParseErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = parse(c.file);
    ASSERT_FALSE(data.has_value());
    EXPECT_EQ(data.error(), c.error);
  }
}

}  // namespace zef::formats
